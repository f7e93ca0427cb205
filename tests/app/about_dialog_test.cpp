// The About dialog: its entries with and without the service lines, their actions, the frame rate
// handed over from the frame thread, the QR page, and "Exit process" leaving through the main loop.
#include "about_fixture.h"

#include "drm_graphics.h"
#include "image.h"
#include "screens/qr_code_simple.h"

#include <qrcodegen.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using namespace app_test;
using texts = std::vector<std::wstring>;

namespace {

using AboutDialog = about_fixture;

const std::wstring version_line = L"Version: 2.2.0.381_71d7ud6";

texts extended_lines(const std::wstring& serial, const std::wstring& overscan, const std::wstring& fps,
                     const std::wstring& dhcp, const std::wstring& async)
{
    return {version_line,  serial,         L"---------", overscan,    L"---------",      L"Show QR", fps,
            L"--------",   L"Exit process", dhcp,        async,       L"---------",      L"Start Unit Test"};
}

TEST_F(AboutDialog, four_lines_and_nine_more_with_d)
{
    start(false);
    const auto d = about();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->text(), L"About");
    d->update_items();
    EXPECT_EQ(items(*d->list), (texts{version_line, L"Serial: 1234abcd", L"---------", L"Disable Overscan (restarts)"}));
    const int h = d->list->item_height();
    ASSERT_GT(h, 0);
    EXPECT_EQ(xy(d->list->size()), std::make_pair(d->clientrect().width(), 4 * h + 60));
    EXPECT_EQ(xy(d->size()), std::make_pair(480, 4 * h + 100));

    d->list->set_selected_index(2);
    const orvgx::Message m = key_press(d->list, KEY_D);
    EXPECT_FALSE(m.handled);
    EXPECT_TRUE(d->extended);
    EXPECT_EQ(items(*d->list), extended_lines(L"Serial: 1234abcd", L"Disable Overscan (restarts)",
                                              L"quon-framerate: 0.00", L"Disable DHCP service, current-ip:127.0.0.1",
                                              L"Enable async plane update"));
    EXPECT_EQ(d->list->selected_index(), 2) << "the selection stays where it was";
    EXPECT_EQ(xy(d->size()), std::make_pair(480, 13 * h + 100));
    EXPECT_EQ(xy(d->list->size()), std::make_pair(d->clientrect().width(), 13 * h + 60));

    key_press(d->list, KEY_D);
    EXPECT_FALSE(d->extended);
    EXPECT_EQ(d->list->item_count(), 4);
    EXPECT_EQ(xy(d->size()), std::make_pair(480, 4 * h + 100));
    // D addressed to the window itself is not the list's key.
    key_press(d, KEY_D);
    EXPECT_FALSE(d->extended);
}

TEST_F(AboutDialog, entry_variants_follow_the_board_the_network_and_the_display)
{
    start(false);
    const auto d = about();
    d->extended = true;
    struct row {
        const char* what;
        bool serial;
        const char* interface;
        bool async;
        texts expected;
    };
    const std::vector<row> rows = {
        {"an address, synchronous updates", true, "lo", false,
         extended_lines(L"Serial: 1234abcd", L"Disable Overscan (restarts)", L"quon-framerate: 0.00",
                        L"Disable DHCP service, current-ip:127.0.0.1", L"Enable async plane update")},
        {"no address, asynchronous updates, no serial", false, "kvr-none0", true,
         extended_lines(L"Serial: 0", L"Disable Overscan (restarts)", L"quon-framerate: 0.00", L"Enable DHCP service",
                        L"Disable async plane update")},
    };
    for (const row& r : rows) {
        board(r.serial ? std::optional<std::string>("1234abcd\n") : std::nullopt, board_model);
        raspi_util::test_hooks::set_wired_interface(r.interface);
        display().setAsyncPlaneUpdateEnabled(r.async);
        d->update_items();
        EXPECT_EQ(items(*d->list), r.expected) << r.what;
    }
    display().setAsyncPlaneUpdateEnabled(false);
}

TEST_F(AboutDialog, service_entries_run_their_actions_and_the_list_follows)
{
    start(false);
    const auto d = about();
    key_press(d->list, KEY_D);

    // The DHCP entries name what they do.
    stubs.clear();
    choose(d, L"Disable DHCP service, current-ip:127.0.0.1");
    raspi_util::test_hooks::set_wired_interface("kvr-none0");
    d->update_items();
    choose(d, L"Enable DHCP service");
    using argv = std::vector<std::string>;
    EXPECT_EQ(stubs.calls(), (std::vector<argv>{{"sudo", "systemctl", "disable", "dhcpcd.service"},
                                                 {"sudo", "systemctl", "enable", "dhcpcd.service"},
                                                 {"sudo", "systemctl", "start", "dhcpcd.service"}}));

    // The async entry switches the display the toolkit draws on, and then names the way back.
    choose(d, L"Enable async plane update");
    EXPECT_TRUE(display().async_plane_update_enabled.load());
    EXPECT_GE(d->list->find_item(L"Disable async plane update"), 0);
    choose(d, L"Disable async plane update");
    EXPECT_FALSE(display().async_plane_update_enabled.load());
    EXPECT_GE(d->list->find_item(L"Enable async plane update"), 0);

    // Information lines and separators do nothing.
    stubs.clear();
    for (const wchar_t* line : {L"Version: 2.2.0.381_71d7ud6", L"---------", L"--------", L"Serial: 1234abcd"}) {
        choose(d, line);
    }
    EXPECT_TRUE(stubs.calls().empty());
    EXPECT_EQ(d->list->item_count(), 13);
}

// The entry names the change it makes: with overscan on (disable_overscan=0) it disables it, which
// is raspi-config's do_overscan 1, and the restarted board offers the way back.
TEST_F(AboutDialog, the_overscan_entry_names_the_change_it_makes)
{
    kvr_test::scoped_env effect("KVR_STUB_RASPI_CONFIG", "1");
    kvr_test::scoped_env root("KVR_SYSROOT", sysroot.path().string());
    start(false);
    const auto d = about();
    d->update_items();
    stubs.clear();
    choose(d, L"Disable Overscan (restarts)");
    using argv = std::vector<std::string>;
    EXPECT_EQ(stubs.calls(), (std::vector<argv>{{"sudo", "raspi-config", "nonint", "do_overscan", "1"},
                                                 {"sudo", "reboot"}}));
    EXPECT_EQ(kvr_test::read_file(sysroot.path() / "boot/config.txt"), "disable_overscan=1\n");
    EXPECT_FALSE(raspi_util::is_overscan_enabled());
    EXPECT_EQ(d->list->get_item(3), L"Enable Overscan (restarts)");

    stubs.clear();
    choose(d, L"Enable Overscan (restarts)");
    EXPECT_EQ(stubs.calls(), (std::vector<argv>{{"sudo", "raspi-config", "nonint", "do_overscan", "0"},
                                                 {"sudo", "reboot"}}));
    EXPECT_TRUE(raspi_util::is_overscan_enabled());
    EXPECT_EQ(d->list->get_item(3), L"Disable Overscan (restarts)");
}

// The frame thread posts the new rate only while the service lines can be seen; the GUI thread's
// refresh message rebuilds the entries.
TEST_F(AboutDialog, the_frame_rate_reaches_the_list_through_the_queue_only_while_shown)
{
    start(false);
    const auto d = about();
    main_view_probe::make_active(*view, d);
    d->set_visible(true);
    d->update_items();

    d->update_quon_framerate(12.5f);
    EXPECT_TRUE(queued().empty()) << "no service lines";

    key_press(d->list, KEY_D);
    d->update_quon_framerate(12.5f);
    const std::vector<orvgx::Message> posted = queued();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].type, orvgx::MessageType::user);
    EXPECT_EQ(posted[0].key, 240);
    EXPECT_EQ(posted[0].control, d);
    EXPECT_FALSE(posted[0].handled);
    EXPECT_FALSE(posted[0].action);
    EXPECT_EQ(d->list->get_item(6), L"quon-framerate: 0.00") << "only the GUI thread changes the list";
    orvgx::gui::update();
    EXPECT_EQ(d->list->get_item(6), L"quon-framerate: 12.50");

    // A refresh addressed to the dialog is handled there.
    d->camera_fps = 29.969f;
    orvgx::Message refresh;
    refresh.type = orvgx::MessageType::user;
    refresh.control = d;
    d->send_message(refresh);
    EXPECT_TRUE(refresh.handled);
    EXPECT_EQ(d->list->get_item(6), L"quon-framerate: 29.97");

    // Not while another page covers the list, nor while the dialog is closed.
    choose(d, L"Show QR");
    d->update_quon_framerate(30.0f);
    EXPECT_TRUE(queued().empty());
    key_press(main_view_probe::about(*view)->qr_panel.lock(), KEY_ENTER);
    d->update_quon_framerate(30.0f);
    EXPECT_EQ(queued().size(), 1u);
    orvgx::gui::update();
    d->set_visible(false);
    d->update_quon_framerate(31.0f);
    EXPECT_TRUE(queued().empty()) << "nothing piles up while no update reads the queue";
}

// The frame thread reads what the GUI thread changes (the service lines, the list's page) through
// mirrors: without them this is a data race that ThreadSanitizer reports.
TEST_F(AboutDialog, the_frame_thread_reads_the_pages_without_a_race)
{
    start(false);
    const auto d = about();
    main_view_probe::make_active(*view, d);
    d->set_visible(true);
    d->update_items();
    std::atomic<bool> done{false};
    std::thread frames([&] {
        float fps = 0.0f;
        while (!done.load()) {
            d->update_quon_framerate(fps += 1.0f);
            std::this_thread::yield();
        }
    });
    for (int i = 0; i < 200; ++i) {
        key_press(d->list, KEY_D);
        if (d->extended) {
            choose(d, L"Show QR");
            key_press(d->qr_panel.lock(), KEY_ESC);
        }
        orvgx::gui::update();
    }
    done = true;
    frames.join();
    orvgx::gui::update();
}

// "Exit process" stops the service and leaves the toolkit, the view's update and the main loop's
// pass with status 15.
TEST_F(AboutDialog, exit_process_leaves_through_the_main_loop_with_status_15)
{
    start(false);
    pass({KEY_ENTER});  // the main menu
    const auto d = about();
    view->set_active_dialog(d);
    d->update_items();
    pass({KEY_D});
    ASSERT_TRUE(d->extended);
    d->list->set_selected_index(d->list->find_item(L"Exit process"));
    stubs.clear();
    keys->press({KEY_ENTER});
    keys->read();
    int code = -1;
    try {
        app->run_pass();
    } catch (const helper::exit_process_exception& e) {
        code = e.exit_code;
    }
    EXPECT_EQ(code, 15);
    EXPECT_EQ(stubs.calls(), (std::vector<std::vector<std::string>>{{"sudo", "systemctl", "stop", "kvr-lyvant.service"}}));
}

// ---- the QR code ----

TEST(QrCode, the_grid_is_the_encoders_at_level_high)
{
    for (const std::string& text :
         {std::string("KVR/Lyvant_2.2.0.381_71d7ud6_Raspberry Pi 3 Model B Plus Rev 1.3_1234abcd"),
          std::string("KVR/Lyvant_2.2.0.381_71d7ud6__0"), std::string("x"), std::string(120, 'a')}) {
        const qrcode::qr_image q = qrcode::qr_image::create(text);
        const qrcodegen::QrCode reference = qrcodegen::QrCode::encodeText(text.c_str(), qrcodegen::QrCode::Ecc::HIGH);
        EXPECT_EQ(reference.getErrorCorrectionLevel(), qrcodegen::QrCode::Ecc::HIGH);
        ASSERT_EQ(q.size, reference.getSize()) << text;
        ASSERT_EQ(q.modules.size(), static_cast<size_t>(q.size) * q.size);
        int differences = 0;
        for (int y = 0; y < q.size; ++y)
            for (int x = 0; x < q.size; ++x)
                differences += q.modules[static_cast<size_t>(y) * q.size + x] != reference.getModule(x, y);
        EXPECT_EQ(differences, 0) << text;
    }
}

TEST_F(AboutDialog, the_qr_page_draws_seven_pixels_a_module_and_keeps_its_image)
{
    start(false);
    const auto d = about();
    main_view_probe::make_active(*view, d);
    d->set_visible(true);
    key_press(d->list, KEY_D);
    d->list->set_selected_index(4);
    choose(d, L"Show QR");
    const auto panel = d->qr_panel.lock();
    ASSERT_TRUE(panel);
    EXPECT_TRUE(d->qr_shown);
    EXPECT_TRUE(panel->visible());
    EXPECT_FALSE(d->list->visible());
    EXPECT_EQ(orvgx::gui::get_focus_ctrl(), panel);
    EXPECT_EQ(xy(panel->size()), std::make_pair(d->clientrect().width(), d->clientrect().height()));
    EXPECT_FALSE(d->qr_image) << "made by the first drawing";

    orvgx::gui::render(display());
    const auto image = std::dynamic_pointer_cast<orvgx::drmImage>(d->qr_image);
    ASSERT_TRUE(image);
    const qrcode::qr_image q = qrcode::qr_image::create(raspi_util::get_full_prod_string());
    const int n = q.size;
    const int side = 7 * n + 4;
    ASSERT_EQ(xy(image->size()), std::make_pair(side, side));
    EXPECT_EQ(image->handle().x, static_cast<float>(7 * n / 2));
    // Each stored pixel is 0xAARRGGBB; grey keeps the three colours equal.
    auto grey = [&](int x, int y) { return image->data()[(static_cast<size_t>(y) * side + x) * 4]; };
    int wrong = 0;
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            const bool border = x < 2 || y < 2 || x >= side - 2 || y >= side - 2;
            const bool dark = !border && q.dark((x - 2) / 7, (y - 2) / 7);
            wrong += grey(x, y) != (dark ? 0 : 255);
        }
    }
    EXPECT_EQ(wrong, 0);

    // Drawn again from the same image while the page stays open, though the board now reads otherwise.
    board(std::string("ffff\n"), std::string("Other"));
    orvgx::gui::render(display());
    EXPECT_EQ(d->qr_image, image);

    // Enter returns to the list with the same selection and forgets the image.
    key_press(panel, KEY_ENTER);
    EXPECT_FALSE(d->qr_shown);
    EXPECT_FALSE(d->qr_image);
    EXPECT_FALSE(panel->visible());
    EXPECT_TRUE(d->list->visible());
    EXPECT_EQ(orvgx::gui::get_focus_ctrl(), d->list);
    EXPECT_EQ(d->list->selected_index(), 5);

    // D drops an image still held, and the page with it.
    choose(d, L"Show QR");
    orvgx::gui::render(display());
    ASSERT_TRUE(d->qr_image);
    key_press(d->list, KEY_D);
    EXPECT_FALSE(d->qr_shown);
    EXPECT_FALSE(d->qr_image);
}

// A product string longer than a level-High symbol holds (a model text of 2,000 bytes) cannot end
// the program: the page shows without a code and the log says why, once; a later opening with a
// model that fits draws the code.
TEST_F(AboutDialog, a_product_string_too_long_for_a_code_leaves_the_page_without_one)
{
    start(false);
    board(std::string("000000001234abcd\0", 17), std::string(2000, 'M') + '\0');
    const auto d = about();
    main_view_probe::make_active(*view, d);
    d->set_visible(true);
    key_press(d->list, KEY_D);
    choose(d, L"Show QR");
    const auto panel = d->qr_panel.lock();
    ASSERT_TRUE(panel);
    orvgx::gui::render(display());
    orvgx::gui::render(display());
    EXPECT_TRUE(d->qr_shown);
    EXPECT_TRUE(panel->visible());
    EXPECT_FALSE(d->qr_image);
    EXPECT_EQ(log.count("[error] No QR code for the product string of 2038 bytes: "), 1u) << log.text();

    key_press(panel, KEY_ENTER);
    EXPECT_TRUE(d->list->visible());
    board(std::string("000000001234abcd\0", 17), board_model + '\0');
    choose(d, L"Show QR");
    orvgx::gui::render(display());
    EXPECT_TRUE(d->qr_image);
}

}  // namespace
