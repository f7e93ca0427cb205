// The About dialog's pages (entries, QR code, self-test log), its entries and their actions.
#include "screens/about_menu_dialog.h"

#include "core/raspi_util.h"
#include "core/version.h"
#include "drm_graphics.h"
#include "gui/gui.h"
#include "gui/listbox.h"
#include "gui/widgets.h"
#include "helper.h"
#include "screens/qr_code_simple.h"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <exception>
#include <string>
#include <vector>

namespace {

const std::wstring separator = L"---------";
const std::wstring short_separator = L"--------";

std::wstring widened(const std::string& text) { return helper::utf8_to_wstring(text); }

orvgx::drmGraphics* toolkit_display() { return dynamic_cast<orvgx::drmGraphics*>(orvgx::gui::get_graphics()); }

}  // namespace

// The dialog starts with no items: update_items fills the list from update_entry_list, and each
// chosen text is routed to entry_chosen.
about_menu_dialog::about_menu_dialog(std::shared_ptr<orvgx::Image> icon) : menu_dialog(L"About", std::move(icon), {})
{
    on_item_selected = [this](const std::wstring& text) { entry_chosen(text); };
}

void about_menu_dialog::initialize_component()
{
    menu_dialog::initialize_component();
    // The owning pointer serves as the parent of both child controls, so this needs the dialog
    // already held by a shared pointer.
    const std::shared_ptr<orvgx::Control> me = self.lock();

    // The QR page covers the whole dialog and stays hidden until toggle_qr_code_display shows it.
    // Its paint handler clears a 512 x 512 white square before drawing the code.
    auto panel = orvgx::Control::create_new<orvgx::Panel>(0, 0, size().x, size().y, std::wstring(), me);
    panel->set_visible(false);
    panel->paint += [this](std::shared_ptr<orvgx::Control>, const orvgx::paint_event_args& a) {
        a.graphics->setColor(255.0f, 255.0f, 255.0f);
        a.graphics->drawRectangle(0, 0, 512, 512);
        render_qr_code(*a.graphics);
    };
    // Esc or Enter on the QR page goes back to the entry list and drops the image.
    panel->key_press += [this](std::shared_ptr<orvgx::Control>, const orvgx::key_event_args& a) {
        if (a.key == orvgx::KEY_ESC || a.key == orvgx::KEY_ENTER) {
            toggle_qr_code_display();
        }
    };
    qr_panel = panel;

    const orvgx::Rect client = clientrect();
    // The self-test log fills the client area and stays hidden until start_unit_test. Esc or Enter
    // ends a running test with test_failed, so the title shows "Test Failed".
    auto log = orvgx::Control::create_new<orvgx::ListBox>(0, 0, client.width(), client.height(), me);
    log->set_visible(false);
    log->key_press += [this](std::shared_ptr<orvgx::Control>, const orvgx::key_event_args& a) {
        if (a.key == orvgx::KEY_ESC || a.key == orvgx::KEY_ENTER) {
            stop_unit_test(test_failed);
        }
    };
    test_log = log;
    // The list may not be visible yet, so this usually publishes false until set_visible runs.
    publish_frame_state();
}

void about_menu_dialog::update_entry_list()
{
    std::vector<menu_entry> e;
    // Information lines carry a null action, so entry_chosen skips them and only rebuilds the
    // list.
    e.push_back({L"Version: " + widened(utils::get_program_version_string()), nullptr});
    e.push_back({widened(fmt::format("Serial: {:x}", raspi_util::get_full_serial_number())), nullptr});
    e.push_back({separator, nullptr});
    // The entry names the change it makes: raspi-config's do_overscan 1 disables overscan.
    if (raspi_util::is_overscan_enabled()) {
        e.push_back({L"Disable Overscan (restarts)", [] { raspi_util::set_overscan_setting(true); }});
    } else {
        e.push_back({L"Enable Overscan (restarts)", [] { raspi_util::set_overscan_setting(false); }});
    }
    // extended is flipped by the D key in send_message; the service entries below exist only while
    // it is set.
    if (extended) {
        e.push_back({separator, nullptr});
        e.push_back({L"Show QR", [this] { toggle_qr_code_display(); }});
        // camera_fps comes from the frame thread through update_quon_framerate, shown with two
        // decimals, e.g. 29.97.
        e.push_back({widened(fmt::format("quon-framerate: {:.2f}", camera_fps.load())), nullptr});
        e.push_back({short_separator, nullptr});
        e.push_back({L"Exit process", [] { raspi_util::stop_service_and_exit_process(); }});
        // An empty address is taken as no DHCP lease, so the entry offers to enable the service.
        const std::string ip = raspi_util::get_ipaddress();
        if (ip.empty()) {
            e.push_back({L"Enable DHCP service", [] { raspi_util::enable_dhcp_service(); }});
        } else {
            e.push_back(
                {L"Disable DHCP service, current-ip:" + widened(ip), [] { raspi_util::disable_dhcp_service(); }});
        }
        // Switching may wait for the conversion in progress: the display takes its plane lock.
        if (drm_ && drm_->async_plane_update_enabled.load()) {
            // drm_ only picks the label; the action fetches the toolkit's display when run, and
            // does nothing if that is not a drmGraphics.
            e.push_back({L"Disable async plane update", [] {
                             if (orvgx::drmGraphics* d = toolkit_display())
                                 d->setAsyncPlaneUpdateEnabled(false);
                         }});
        } else {
            e.push_back({L"Enable async plane update", [] {
                             if (orvgx::drmGraphics* d = toolkit_display())
                                 d->setAsyncPlaneUpdateEnabled(true);
                         }});
        }
        e.push_back({separator, nullptr});
        e.push_back({L"Start Unit Test", [this] { start_unit_test(); }});
    }
    // Replaced in one move, so entry_chosen never sees a half-built list.
    entries = std::move(e);
}

void about_menu_dialog::update_items()
{
    update_entry_list();
    const int n = static_cast<int>(entries.size());
    const int h = list->item_height();
    // The list is sized to the entry count plus 60 pixels, the dialog plus 100. Example: 9 entries
    // of 30 pixels give a list of 330 and a dialog of 370.
    list->set_size({clientrect().width(), n * h + 60});
    set_size({size().x, n * h + 100});
    // Cleared and refilled because labels such as the overscan or DHCP entry change with the
    // device state.
    list->clear();
    for (const menu_entry& e : entries) {
        list->add_item(e.text);
    }
}

void about_menu_dialog::entry_chosen(const std::wstring& text)
{
    // The first entry with this text and an action runs. Separators and information lines never
    // match an action, and duplicate texts reach only the first.
    for (const menu_entry& e : entries) {
        if (e.text == text && e.action) {
            // A copy: the action may rebuild the entries.
            const std::function<void()> action = e.action;
            action();
            break;
        }
    }
    // Runs after every choice, so a toggled setting shows its opposite label straight away.
    update_items();
}

void about_menu_dialog::send_message(orvgx::Message& m)
{
    // Only D pressed on the list switches the service entries. The message still goes to the base
    // once, and the return keeps it from reaching the base twice.
    if (list && m.control == list && m.type == orvgx::MessageType::key_press) {
        if (m.key == orvgx::KEY_D) {
            extended = !extended;
            if (!extended && qr_shown) {
                toggle_qr_code_display();  // drops the image and shows the list again
            }
            update_items();
            publish_frame_state();
        }
        menu_dialog::send_message(m);
        return;
    }
    // Messages addressed to the dialog: a user message posted by update_quon_framerate rebuilds
    // the entries on this thread, and each timeout advances a running self test.
    if (m.control.get() == this) {
        if (m.type == orvgx::MessageType::user) {
            update_items();
            m.handled = true;
        } else if (m.type == orvgx::MessageType::timeout && tests.running) {
            self_test_step();
        }
    }
    menu_dialog::send_message(m);
}

void about_menu_dialog::set_visible(bool on)
{
    menu_dialog::set_visible(on);
    publish_frame_state();
}

void about_menu_dialog::publish_frame_state()
{
    // Only while someone can see the line: the toolkit reads its queue only while a dialog is shown.
    frame_updates_wanted.store(extended && list && list->visible() && visible());
}

void about_menu_dialog::update_quon_framerate(float fps)
{
    // Skips the store and the queue when nobody can see the rate line, so the frame thread does
    // not flood the GUI queue.
    if (!frame_updates_wanted.load()) {
        return;
    }
    camera_fps.store(fps);
    orvgx::Message m;
    m.type = orvgx::MessageType::user;
    m.control = self.lock();
    m.key = 240;
    orvgx::gui::queue_message(std::move(m));
}

void about_menu_dialog::show_entry_list(bool on)
{
    list->set_visible(on);
    list->set_focus(on);
    // Published after the visibility change, because frame_updates_wanted depends on the list
    // being visible.
    publish_frame_state();
}

void about_menu_dialog::toggle_qr_code_display()
{
    // Closing the page clears qr_refused, so the next opening tries the encoder again with a
    // freshly read product string.
    qr_shown = !qr_shown;
    if (!qr_shown) {
        qr_image.reset();
        qr_refused = false;
    }
    show_entry_list(!qr_shown);
    // The panel is resized at each toggle, so it matches the client area even after update_items
    // changed the dialog's height.
    if (const std::shared_ptr<orvgx::Panel> panel = qr_panel.lock()) {
        const orvgx::Rect client = clientrect();
        panel->set_size({client.width(), client.height()});
        panel->set_visible(qr_shown);
        panel->set_focus(qr_shown);
    }
}

void about_menu_dialog::render_qr_code(orvgx::Graphics& g)
{
    // The paint handler runs even while the page is closed; nothing is drawn then.
    if (!qr_shown) {
        return;
    }
    // Built once per opening: later paints reuse qr_image.
    if (!qr_image && !qr_refused) {
        // The product string: version, board model and serial, read again for each new image.
        const std::string text = raspi_util::get_full_prod_string();
        qrcode::qr_image q;
        try {
            q = qrcode::qr_image::create(text);
        } catch (const std::exception& e) {
            // A model text from the device tree can be longer than any symbol holds: the page then
            // stays without a code until it is opened again.
            spdlog::error("No QR code for the product string of {} bytes: {}", text.size(), e.what());
            qr_refused = true;
            return;
        }
        const int n = q.size;
        // The image is 7 pixels per module, and its handle at the middle lets drawImage centre it.
        // Example: 21 modules give 147 pixels and a handle at 73.
        std::shared_ptr<orvgx::Image> image = g.createImage(7 * n, 7 * n, orvgx::PixelFormat::RGB32,
                                                            orvgx::default_texture_flags);
        image->setHandle(static_cast<float>(7 * n / 2), static_cast<float>(7 * n / 2));
        // 7 pixels a module and a white border of 2.
        const int side = 7 * n + 4;
        // The buffer starts all white; only dark modules are painted black. Example: 21 modules
        // give a side of 151.
        std::vector<unsigned char> grey(static_cast<size_t>(side) * side, 255);
        for (int y = 0; y < n; ++y) {
            for (int x = 0; x < n; ++x) {
                if (!q.dark(x, y)) {
                    continue;
                }
                for (int row = 0; row < 7; ++row) {
                    // Module (x, y) fills rows 2+7y to 8+7y and columns 2+7x to 8+7x. Example: x
                    // 1, y 0 covers columns 9 to 15 and rows 2 to 8.
                    unsigned char* p = &grey[static_cast<size_t>(2 + 7 * y + row) * side + 2 + 7 * x];
                    std::fill(p, p + 7, 0);
                }
            }
        }
        // The buffer holds one grey byte per pixel, with rows side bytes long.
        image->updateContent(grey.data(), side, side, side, orvgx::PixelFormat::Y800);
        qr_image = std::move(image);
    }
    // After a refusal nothing is drawn, and the white background stays.
    if (!qr_image) {
        return;
    }
    const orvgx::Rect client = clientrect();
    g.drawImage(qr_image, static_cast<float>(client.width() / 2), static_cast<float>(client.height() / 2));
}

void about_menu_dialog::add_log_line(const std::wstring& line)
{
    // If the log control is gone, the line is dropped.
    if (const std::shared_ptr<orvgx::ListBox> log = test_log.lock()) {
        log->add_item(line);
    }
}

void about_menu_dialog::start_unit_test()
{
    show_entry_list(false);
    if (const std::shared_ptr<orvgx::ListBox> log = test_log.lock()) {
        const orvgx::Rect client = clientrect();
        log->set_size({client.width(), client.height() - 16});
        log->set_visible(true);
        log->set_focus(true);
    }
    // The first step comes with the timeout message half a second later; send_message calls
    // self_test_step while tests.running holds.
    set_timeout(500);
    tests.status = test_running;
    tests.running = true;
    tests.start_pending = true;
}

void about_menu_dialog::self_test_step()
{
    const std::shared_ptr<orvgx::ListBox> log = test_log.lock();
    // Without the log the test stops stepping: no further timeout is set.
    if (!log) {
        return;
    }
    const auto progress = [this](float p) {
        const std::shared_ptr<orvgx::ListBox> l = test_log.lock();
        if (!l) {
            return;
        }
        // Example: p 0.25 gives "Running: ...75%".
        const int n = 100 - static_cast<int>(p * 100.0f);
        // The previous progress line is replaced, so the log keeps one "Running" line at its end.
        if (l->item_count() > 0 && l->get_item(l->item_count() - 1).find(L"Running") != std::wstring::npos) {
            l->remove_item(l->item_count() - 1);
        }
        l->add_item(L"Running: ..." + std::to_wstring(n) + L"%");
    };
    const auto item_done = [this](test_status s) {
        if (s == test_succeeded) {
            add_log_line(L"Succeeded");
        } else if (s == test_failed) {
            add_log_line(L"Failed");
        }
    };
    const auto item_started = [this](const std::string& name) { add_log_line(L"Started: " + widened(name)); };
    const test_status d = tests.step(model_, drm_, progress, item_done, item_started);
    if (d == test_running) {
        log->scroll_to_caret();
        log->set_selected_index(log->item_count() - 1);
        // A 1 ms timeout schedules the next step almost at once, keeping the GUI responsive
        // between steps.
        set_timeout(1);
    } else {
        stop_unit_test(d);
    }
}

void about_menu_dialog::stop_unit_test(test_status s)
{
    // Clearing running makes later timeouts do nothing. Any status other than test_succeeded
    // titles the dialog as failed.
    tests.running = false;
    if (const std::shared_ptr<orvgx::ListBox> log = test_log.lock()) {
        log->clear();
        log->set_visible(false);
        log->set_focus(false);
    }
    show_entry_list(true);
    set_text(s == test_succeeded ? L"About - Test OK" : L"About - Test Failed");
}
