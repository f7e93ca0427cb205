// The main view's snapshots and USB flash drive: the hook on the display's plane update, SPACE
// without a drive, the save animation, the eject entry, the watcher's calls reaching the main menu
// on the GUI thread, and the teardown. Over the mount stand-in, whose drive is a directory.
#include "view_fixture.h"

#include "gui/gui.h"
#include "gui/gui_state.h"
#include "screens/menus.h"

#include <stb_image.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using app_test::fake_now;
using orv_imagesource::image_descriptor;

namespace {

// 16:9 and a third of the screen each way: the card shows pixel (x, y) at (3x + 1, 3y + 1).
constexpr uint32_t W = 640, H = 360, scale = 3;

struct rgb_picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    const uint8_t* at(int x, int y) const { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
};

rgb_picture read_bmp(const fs::path& file)
{
    rgb_picture p;
    int channels = 0;
    stbi_uc* px = stbi_load(file.c_str(), &p.width, &p.height, &channels, 3);
    if (px == nullptr) {
        ADD_FAILURE() << "stb_image cannot read " << file << ": " << stbi_failure_reason();
        return p;
    }
    p.rgb.assign(px, px + static_cast<size_t>(p.width) * p.height * 3);
    stbi_image_free(px);
    return p;
}

std::set<std::string> files_in(const fs::path& dir)
{
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        names.insert(e.path().filename().native());
    return names;
}

// A camera frame with a pattern that differs per seed, its rows padded to `pitch` with 0xEE.
struct camera_frame {
    std::vector<uint8_t> bytes;
    image_descriptor desc;
};

camera_frame make_frame(uint32_t type, uint32_t bpp, uint32_t pitch, uint8_t seed)
{
    camera_frame f;
    f.bytes.assign(static_cast<size_t>(pitch) * H, 0xEE);
    for (uint32_t y = 0; y < H; ++y)
        for (uint32_t x = 0; x < W * bpp; ++x)
            f.bytes[static_cast<size_t>(y) * pitch + x] = static_cast<uint8_t>(seed + x * 7 + y * 3 + (x * y) % 13);
    f.desc = {type, W, H, pitch, f.bytes.data()};
    return f;
}

class MainViewSnapshot : public app_test::view_fixture {
protected:
    using sim_call = kvr_sim::sim_usb::call;

    usb_thumb_util& stick(main_view& v) { return main_view_probe::usb_stick(v); }

    // A drive in the slot, mounted by one poll of the view's watcher, whose own polls stop: the
    // test polls when it wants to, and nothing else waits at the stand-in's gate.
    void mount_drive(main_view& v)
    {
        stick(v).poll_thread.stop();
        plug_drive();
        testing::internal::CaptureStdout();
        stick(v).poll();
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(usb.mounted(mount_dir()));
    }
    std::size_t saved() const { return count_lines_starting(spdlog::level::info, "Saved snapshot "); }
    void wait_for_saved(std::size_t n) const
    {
        wait_until([&] { return saved() >= n; });
    }
    void wait_until_idle(main_view& v) const
    {
        wait_until([&] { return !v.snap_image_is_running(); });
    }
    std::vector<sim_call> calls_of(const std::string& op) const
    {
        std::vector<sim_call> out;
        for (const auto& c : usb.calls())
            if (c.op == op)
                out.push_back(c);
        return out;
    }

    static std::size_t queued_messages()
    {
        auto& st = orvgx::gui::gui_state::get_state();
        std::lock_guard lock(st.queue_mutex);
        return st.message_queue.size();
    }
};

// SPACE's request hands exactly the next shown frame to the writer, as the screen shows it: the
// plane's RGB24 for Bayer frames, the camera's grey values with their padded pitch for Y800, and
// the copied rows for BGRx (type 2: as grey bytes red and blue would swap and the padding would
// become a channel). Frames without a request leave the writer alone; a request waits for a frame.
TEST_F(MainViewSnapshot, the_hook_hands_the_next_shown_frame_to_the_writer_as_shown)
{
    struct row {
        const char* what;
        uint32_t type, bpp, pitch;
        bool grey;  // compared with the camera's values, else with the screen
    };
    const std::vector<row> rows = {
        {"Bayer RGGB8, the plane's RGB24", orv_imagesource::RGGB8, 1, W, false},
        {"Y800 with a padded camera pitch", orv_imagesource::Y800, 1, W + 24, true},
        {"BGRx, the copied rows", orv_imagesource::RGB32, 4, W * 4, false},
    };
    main_view view;
    mount_drive(view);
    std::size_t files = 0;
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        const camera_frame first = make_frame(r.type, r.bpp, r.pitch, 10);
        const camera_frame second = make_frame(r.type, r.bpp, r.pitch, 90);

        // Without a request: shown, nothing handed over (a handed frame would be written first).
        view.show_image(second.desc, false);
        EXPECT_FALSE(view.snap_image_is_running());

        // A request with no frame coming stays pending.
        view.snap_image();
        EXPECT_TRUE(main_view_probe::snapshot_requested(view));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(files_in(drive()).size(), files);

        view.show_image(first.desc, false);
        const kvr_sim::rgb_image screen = card.compose();
        EXPECT_FALSE(main_view_probe::snapshot_requested(view));
        view.show_image(second.desc, false);
        ++files;
        wait_for_saved(files);
        wait_until_idle(view);
        ASSERT_EQ(files_in(drive()).size(), files) << "exactly one frame handed over";
        const fs::path file = drive() / ("kvr-lyvant-" + std::to_string(files - 1) + ".bmp");
        ASSERT_TRUE(fs::exists(file));

        const rgb_picture bmp = read_bmp(file);
        ASSERT_EQ(bmp.width, static_cast<int>(W));
        ASSERT_EQ(bmp.height, static_cast<int>(H));
        int wrong = 0;
        for (uint32_t y = 0; y < H; ++y) {
            for (uint32_t x = 0; x < W; ++x) {
                const uint8_t* got = bmp.at(x, y);
                uint8_t want[3];
                if (r.grey) {
                    want[0] = want[1] = want[2] = first.bytes[static_cast<size_t>(y) * r.pitch + x];
                } else {
                    const uint8_t* shown = screen.at(scale * x + 1, scale * y + 1);
                    want[0] = shown[0], want[1] = shown[1], want[2] = shown[2];
                }
                if (got[0] != want[0] || got[1] != want[1] || got[2] != want[2]) {
                    if (wrong++ == 0)
                        ADD_FAILURE() << "first difference at " << x << "," << y << ": " << int(got[0]) << " "
                                      << int(got[1]) << " " << int(got[2]) << " instead of " << int(want[0]) << " "
                                      << int(want[1]) << " " << int(want[2]);
                }
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

// Without a drive SPACE says so for 150 passes, whatever hides the overlay meanwhile.
TEST_F(MainViewSnapshot, without_a_drive_the_status_text_stays_for_150_passes)
{
    main_view view;
    view.show_dialog();  // its hide_dialog must not take the text along
    view.snap_image();
    EXPECT_FALSE(main_view_probe::snapshot_requested(view));
    EXPECT_EQ(main_view_probe::status_countdown(view), 150);
    view.sync();
    const auto shown = overlay();
    EXPECT_EQ(shown.crtc_x, 32);
    EXPECT_EQ(shown.crtc_y, 32);
    const auto screen = card.compose();
    EXPECT_EQ(screen.at(33, 33)[0], 64) << "the status box";

    for (int pass = 1; pass <= 150; ++pass) {
        view.hide_dialog();
        view.hide_overlay();
        view.update();
        main_view_probe::display(view).flip(false);
        if (pass < 150) {
            ASSERT_EQ(overlay().crtc_x, 32) << "pass " << pass;
            ASSERT_EQ(overlay().crtc_w, shown.crtc_w) << "pass " << pass;
        }
    }
    EXPECT_LT(overlay().crtc_x, 0) << "off after the 150th pass";
}

// While the writer works (held by the stand-in's gate) the overlay shows only the bobbing icon and
// no message is taken; the pass after the write redraws the menu, or turns the overlay off.
TEST_F(MainViewSnapshot, the_save_icon_bobs_while_the_writer_works)
{
    main_view view;
    mount_drive(view);
    const camera_frame frame = make_frame(orv_imagesource::Y800, 1, W, 1);
    for (bool with_menu : {true, false}) {
        SCOPED_TRACE(with_menu ? "with the menu" : "without a menu");
        if (with_menu) {
            view.show_dialog();
        } else {
            view.hide_dialog();
        }
        view.update();
        usb.close_gate();
        view.snap_image();
        view.show_image(frame.desc, false);
        usb.wait_until_held(1);
        ASSERT_TRUE(view.snap_image_is_running());

        bool taken = false;
        orvgx::Message m;
        m.type = orvgx::MessageType::invoke;
        m.control = main_view_probe::main_menu(view);
        m.action = [&] { taken = true; };
        orvgx::gui::queue_message(std::move(m));

        for (const auto& [t, y] : std::vector<std::pair<std::int64_t, int>>{{0, 32}, {90, 34}, {180, 35}, {540, 29}}) {
            fake_now = t;
            view.update();
            main_view_probe::display(view).flip(false);
            const auto o = overlay();
            EXPECT_EQ(o.crtc_x, 32) << t;
            EXPECT_EQ(o.crtc_y, y) << t;
            EXPECT_EQ(o.crtc_w, 32u) << t;
            EXPECT_EQ(o.crtc_h, 32u) << t;
        }
        EXPECT_FALSE(taken) << "no message while the writer is busy";

        usb.open_gate();
        wait_until_idle(view);
        view.update();
        main_view_probe::display(view).flip(false);
        if (with_menu) {
            EXPECT_TRUE(taken);
            const auto size = main_view_probe::main_menu(view)->size();
            EXPECT_EQ(overlay().crtc_y, 32);
            EXPECT_EQ(overlay().crtc_w, static_cast<uint32_t>(size.x));
            EXPECT_EQ(overlay().crtc_h, static_cast<uint32_t>(size.y));
        } else {
            EXPECT_LT(overlay().crtc_x, 0);
            view.show_dialog();
            view.update();  // the message still waiting goes now
            EXPECT_TRUE(taken);
        }
    }
}

// The icon is drawn into the shown square when it loaded; without it the square stays clear.
TEST_F(MainViewSnapshot, the_save_animation_draws_its_icon_only_when_it_loaded)
{
    const camera_frame frame = make_frame(orv_imagesource::Y800, 1, W, 1);
    for (bool icon : {true, false}) {
        SCOPED_TRACE(icon ? "with the icon" : "without it");
        if (!icon)
            fs::remove(dir / "data" / "icon_save.png");
        main_view view;
        view.show_image(frame.desc, false);
        main_view_probe::display(view).flip(false);
        const auto before = card.compose();
        fake_now = 90;
        view.show_save_animation();
        main_view_probe::display(view).flip(false);
        EXPECT_EQ(overlay().crtc_y, 34);
        const auto after = card.compose();
        int changed = 0;
        for (int y = 34; y < 34 + 32; ++y)
            for (int x = 32; x < 64; ++x)
                for (int c = 0; c < 3; ++c)
                    changed += before.at(x, y)[c] != after.at(x, y)[c];
        EXPECT_EQ(changed > 0, icon);
    }
}

// "Eject USB Flash Drive" unmounts under the watcher's mutex; the entry goes at the next pass, the
// menu stays, and the drive, still in its slot, is not mounted again.
TEST_F(MainViewSnapshot, eject_unmounts_and_the_entry_goes_while_the_menu_stays)
{
    main_view view;
    mount_drive(view);
    view.show_dialog();
    const auto menu = main_view_probe::main_menu(view);
    const std::wstring eject = main_menu_dialog::ITEM_EJECT_USB_THUMB;
    EXPECT_EQ(menu->list->find_item(eject), menu->list->item_count() - 1);

    testing::internal::CaptureStdout();
    menu->on_item_selected(eject);
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(usb.mounted(mount_dir()));
    EXPECT_EQ(count_lines_starting(spdlog::level::info, "- umount usb thumb "), 1u);
    view.update();
    EXPECT_EQ(menu->list->find_item(eject), -1);
    EXPECT_TRUE(view.visible());
    EXPECT_EQ(main_view_probe::active_dialog(view), menu);

    const auto mounts = calls_of("mount").size();
    stick(view).poll();
    EXPECT_EQ(calls_of("mount").size(), mounts) << "ejected: left alone while it stays";
    view.show_dialog();
    EXPECT_EQ(menu->list->find_item(eject), -1);
}

// The watcher's poll thread changes nothing in the menu itself: a queued message does, on the GUI
// thread, at its next update. A report before the menu was shown is read when it is shown.
TEST_F(MainViewSnapshot, mounts_on_the_poll_thread_reach_the_menu_on_the_gui_thread)
{
    main_view view;
    stick(view).poll_thread.stop();
    plug_drive();
    std::thread([&] {
        testing::internal::CaptureStdout();
        stick(view).poll();  // before the menu exists: no callback yet
        testing::internal::GetCapturedStdout();
    }).join();
    view.show_dialog();
    const auto menu = main_view_probe::main_menu(view);
    const std::wstring eject = main_menu_dialog::ITEM_EJECT_USB_THUMB;
    EXPECT_NE(menu->list->find_item(eject), -1) << "read from the watcher when shown";

    for (bool plugged : {false, true, false}) {
        SCOPED_TRACE(plugged ? "plugged in" : "pulled out");
        plugged ? plug_drive() : unplug_drive();
        const int before = menu->list->find_item(eject);
        std::thread([&] {
            testing::internal::CaptureStdout();
            stick(view).poll();
            testing::internal::GetCapturedStdout();
        }).join();
        EXPECT_EQ(menu->list->find_item(eject), before) << "not on the poll thread";
        EXPECT_EQ(queued_messages(), 1u);
        view.update();
        EXPECT_EQ(menu->list->find_item(eject) != -1, plugged);
    }
}

// A drive that keeps failing to mount reports an unmount every second: while no menu takes
// messages, the queue holds one, not one per poll.
TEST_F(MainViewSnapshot, repeated_reports_of_one_state_queue_one_message)
{
    main_view view;
    view.show_dialog();
    view.hide_dialog();
    mount_drive(view);
    usb.set_mounted(mount_dir(), false);  // the mount went away underneath
    usb.accept_types({});
    const std::size_t before = queued_messages();
    for (int i = 0; i < 5; ++i) {
        testing::internal::CaptureStdout();
        stick(view).poll();
        testing::internal::GetCapturedStdout();
    }
    EXPECT_EQ(queued_messages(), before + 1);
}

// Destroying the view with a drive mounted unmounts it once, after the poll stopped, and posts
// nothing into the toolkit that went before.
TEST_F(MainViewSnapshot, teardown_unmounts_once_and_queues_nothing)
{
    {
        main_view view;
        mount_drive(view);
        view.show_dialog();
        view.update();
        ASSERT_EQ(queued_messages(), 0u);
        usb.clear_calls();
        testing::internal::CaptureStdout();
    }
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(calls_of("umount2").size(), 1u);
    EXPECT_EQ(calls_of("mount").size(), 0u);
    EXPECT_FALSE(usb.mounted(mount_dir()));
    EXPECT_EQ(printed.find("Failed to unmount"), std::string::npos) << printed;
    EXPECT_EQ(queued_messages(), 0u);
}

// The poll thread, the GUI thread drawing the menu and the frame thread's hook at once (for
// ThreadSanitizer): drives come and go, snapshots are asked for and handed to the writer.
TEST_F(MainViewSnapshot, poll_menu_and_hook_run_together)
{
    main_view view;
    view.show_dialog();
    std::atomic<bool> done{false};
    std::thread frames([&] {
        const camera_frame frame = make_frame(orv_imagesource::RGGB8, 1, W, 3);
        while (!done) {
            view.show_image(frame.desc, false);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    std::thread polls([&] {
        bool plugged = false;
        for (int i = 0; !done; ++i) {
            // In for nine polls, out for one.
            if (plugged != (i % 10 != 9)) {
                plugged ? unplug_drive() : plug_drive();
                plugged = !plugged;
            }
            stick(view).poll();
            std::this_thread::sleep_for(std::chrono::milliseconds(7));
        }
    });
    // Written or lost (the drive went meanwhile): either way the hook handed the frame over.
    auto handed_over = [&] { return saved() + count_lines_starting(spdlog::level::err, "failed to save image: "); };
    for (int pass = 0; pass < 60 || handed_over() == 0; ++pass) {
        if (pass % 10 == 0)
            view.snap_image();
        view.update();
        main_view_probe::display(view).flip(false);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    done = true;
    frames.join();
    polls.join();
}

}  // namespace
