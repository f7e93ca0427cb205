// The main module between a real model and a recording view and camera: opening the first camera,
// the view's five callbacks, and main-loop passes through plug-in, stall, loss and failed starts.
#include "main_loop.h"
#include "program.h"

#include "app_fixture.h"
#include "log_capture.h"
#include "recording_source.h"
#include "recording_view.h"
#include "test_keyboard.h"
#include "testutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <cstdint>

using namespace app_test;
using strings = std::vector<std::string>;

namespace {

// A saved camera state with format 5@640x480, rate 15 and a gain value of 77. The tests expect
// open_device to apply it after the camera's own defaults.
const char* saved_state = R"({"settings": {"videoformat": "5@640x480", "framerate": 15.0},
                              "properties": {"Gain": {"Gain": {"PT_RANGE": {"value": 77}}}}})";

// Runs a real main_model and application against one recording_source. The recording view writes
// its calls into that same source's log as "view ..." entries, so one list shows camera and view
// steps in the order they happened.
class MainLoop : public app_fixture {
protected:
    void SetUp() override
    {
        app_fixture::SetUp();
        // Joins the view's callbacks to the application; the tests that call view.on_... depend on
        // this.
        app.connect_view_callbacks();
    }

    // The file is named after the camera, so read_From_file("Cam One") finds it.
    void save(const std::string& text) { kvr_test::write_file(dir / "settings" / "Cam One.json", text); }
    // Clears the log first, so the result holds only the calls made by step and none from earlier
    // setup.
    strings calls_of(std::function<void()> step)
    {
        cam->clear_calls();
        step();
        return cam->calls();
    }
    // One main-loop pass; in every expectation its calls begin with "view update" and end with
    // "view sync".
    strings pass() { return calls_of([&] { app.run_pass(); }); }
    void deliver(int frames)
    {
        // An 8 x 8 RGGB8 frame with a pitch of 8 is 64 bytes, the size of this buffer.
        std::vector<uint8_t> pixels(64);
        for (int i = 0; i < frames; ++i) cam->frame_callback(image_descriptor{RGGB8, 8, 8, 8, pixels.data()});
    }

    // Members are built in declaration order, so the camera exists before model and view take it,
    // and model, view and shortcuts exist before the application that refers to them.
    std::shared_ptr<recording_source> cam = std::make_shared<recording_source>();
    main_model model{cam};
    recording_view view{*cam};
    // Empty here; the shortcut test assigns a table after the application is built and expects it
    // to fire, so the application sees later changes.
    app::shortcut_table<recording_view> shortcuts;
    app::application<recording_view> app{model, view, shortcuts};
    // press then read makes hits visible to the next pass; hold and release keep a modifier down
    // across it.
    test_keyboard keys;
};

const std::string no_device = "view status Please connect a video capture device.";
const std::string no_stream = "view status Failed to start live stream. Please try to reconnect the camera.";
const std::string no_images = "view status The device is in live mode, but does not deliver images.";
// The start of every successful open: stop and close whatever was open, list devices, open the
// first one, then set the camera defaults 5@1920x1080 and 60 before any saved state is applied.
const strings open_calls = {"stop", "close", "devices", "open Cam One", "set_videoformat 5@1920x1080", "set_framerate 60"};

// Takes the left list by value, so joining never changes open_calls or the other shared lists.
strings operator+(strings a, const strings& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST_F(MainLoop, open_device_restores_the_saved_format_and_properties)
{
    save(saved_state);
    // After the defaults: overlay and dialog hidden, the saved format and rate, start, and only
    // then the settings dialog.
    const strings expected = open_calls + strings{"view hide_overlay", "view hide_dialog", "set_videoformat 5@640x480",
                                                  "set_framerate 15", "start", "view settings_dialog"};
    EXPECT_EQ(calls_of([&] { app.open_device(); }), expected);
    EXPECT_TRUE(model.is_running());
    EXPECT_EQ(cam->gain_range->value, 77);
    EXPECT_FALSE(app.start_live_failed);
}

TEST_F(MainLoop, open_device_failures)
{
    struct row {
        const char* what;
        std::vector<std::wstring> devices;
        std::string open_error, start_error;
        strings calls;
        std::string log;
        bool start_failed;
    };
    // Each row fails one step later than the one before it: no device, then open, then start.
    const std::vector<row> rows = {
        {"no camera", {}, "", "", {"stop", "close", "devices"}, "", false},
        {"open fails", {L"Cam One"}, "Device does not exist.", "", {"stop", "close", "devices", "open Cam One"},
         "[error] Failed to open device: Device does not exist.", false},
        {"start fails: saved properties and the dialog are skipped", {L"Cam One"}, "", "Failed to start live.",
         open_calls + strings{"view hide_overlay", "view hide_dialog", "set_videoformat 5@640x480", "set_framerate 15", "start"},
         "[error] Failed to start live: Failed to start live.", true},
    };
    // With a saved state present, the last row shows format and rate applied before start fails.
    save(saved_state);
    for (const auto& r : rows) {
        cam->device_list = r.devices;
        cam->open_error = r.open_error;
        cam->start_error = r.start_error;
        // Set to the opposite of the expected value, so the check below proves open_device wrote
        // the flag.
        app.start_live_failed = !r.start_failed;  // cleared by every open
        kvr_test::log_capture log;
        EXPECT_EQ(calls_of([&] { app.open_device(); }), r.calls) << r.what;
        EXPECT_EQ(app.start_live_failed, r.start_failed) << r.what;
        if (!r.log.empty()) {
            EXPECT_TRUE(log.contains(r.log)) << r.what << "\n" << log.text();
        }
        EXPECT_FALSE(model.is_running()) << r.what;
        // Where a gain property exists it keeps 10, so the saved 77 was never applied after a
        // failure.
        if (cam->gain_range) {
            EXPECT_EQ(cam->gain_range->value, 10) << r.what;
        }
    }
}

TEST_F(MainLoop, format_change_saves_changes_restores_and_saves_again)
{
    // The recording camera resets its gain on a format change, so the restore step becomes
    // visible.
    cam->format_resets_properties = true;
    app.open_device();
    cam->gain_range->value = 42;  // changed by the user, not saved yet
    cam->clear_calls();
    view.on_videoformat_selected(L"5@640x480");
    // The rate of 60 is set again for the new format, and the rate dialog is rebuilt with that
    // format's rates.
    EXPECT_EQ(cam->calls(), (strings{"stop", "set_videoformat 5@640x480", "set_framerate 60", "start",
                                     "view rates_dialog 15 30 60 current 60"}));
    // The format change reset the gain; the value recorded before the change came back.
    EXPECT_EQ(cam->gain_range->value, 42);
    // The file holds both the new format and the gain from before the change.
    const std::string saved = app::read_From_file("Cam One");
    EXPECT_NE(saved.find("\"videoformat\": \"5@640x480\""), std::string::npos) << saved;
    EXPECT_NE(saved.find("42"), std::string::npos) << saved;
}

TEST_F(MainLoop, rate_change_saves_changes_restores_and_saves_again)
{
    // Without a format change there is no rates dialog in the expected calls.
    cam->rates_by_format["5@1920x1080"] = {15.0f, 30.0f, 60.0f};
    app.open_device();
    cam->gain_range->value = 33;
    cam->clear_calls();
    view.on_framerate_selected(30.0f);
    EXPECT_EQ(cam->calls(), (strings{"stop", "set_framerate 30", "start"}));
    EXPECT_EQ(cam->gain_range->value, 33);
    const std::string saved = app::read_From_file("Cam One");
    EXPECT_NE(saved.find("\"framerate\": 30.0"), std::string::npos) << saved;
}

TEST_F(MainLoop, failed_reload_is_ignored_and_the_state_saved_again)
{
    app.open_device();
    int names = 0;
    // The first name is the save before the change, the second the reload.
    cam->on_filename = [&] {
        if (++names == 2) throw std::runtime_error("reload broke");
    };
    cam->format_resets_properties = true;
    cam->gain_range->value = 55;
    cam->clear_calls();
    EXPECT_NO_THROW(view.on_videoformat_selected(L"5@640x480"));
    // The gain stays at the camera's reset value of 10, while the dialog and the file still follow
    // the new format.
    EXPECT_EQ(cam->gain_range->value, 10);  // not restored
    EXPECT_EQ(cam->calls().back(), "view rates_dialog 15 30 60 current 60");
    EXPECT_NE(app::read_From_file("Cam One").find("5@640x480"), std::string::npos);
}

// A camera that cannot start in the chosen format or rate (USB bandwidth, pulled out) is left valid
// but not live, as after a failed open; the file keeps the state from before the change, and a loss
// and reconnect bring the picture back.
TEST_F(MainLoop, a_change_the_camera_cannot_start_in_leaves_it_valid_and_the_loop_going)
{
    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"format", [&] { view.on_videoformat_selected(L"5@640x480"); }},
        {"rate", [&] { view.on_framerate_selected(30.0f); }},
    };
    // Each round reopens with a working start, then makes start fail only for the change itself.
    for (const auto& [what, change] : changes) {
        cam->device_list = {L"Cam One"};
        cam->start_error.clear();
        app.open_device();
        ASSERT_TRUE(model.is_running()) << what;
        cam->start_error = "Failed to start live.";
        kvr_test::log_capture log;
        EXPECT_NO_THROW(change()) << what;
        EXPECT_TRUE(log.contains("[error] Failed to start live: Failed to start live.")) << what << "\n" << log.text();
        EXPECT_TRUE(app.start_live_failed) << what;
        EXPECT_TRUE(cam->is_valid()) << what;
        EXPECT_FALSE(model.is_running()) << what;
        // The file still holds 5@1920x1080 at 60, the state saved before the change.
        const std::string saved = app::read_From_file("Cam One");
        EXPECT_NE(saved.find("\"videoformat\": \"5@1920x1080\""), std::string::npos) << what << "\n" << saved;
        EXPECT_NE(saved.find("\"framerate\": 60.0"), std::string::npos) << what << "\n" << saved;

        // Valid but not live: the loop goes on without a message or a new attempt.
        EXPECT_EQ(pass(), (strings{"view update", "view sync"})) << what;

        cam->start_error.clear();
        cam->device_lost_callback(cam.get());
        // The loss is handled in a single pass: close, hide the dialog, show the splash and the
        // stream message for the earlier failed start, then reopen with the saved 5@1920x1080 at
        // 60.
        EXPECT_EQ(pass(), (strings{"view update", "stop", "close", "view hide_dialog", "view splash", no_stream} +
                           open_calls +
                           strings{"view hide_overlay", "view hide_dialog", "set_videoformat 5@1920x1080",
                                   "set_framerate 60", "start", "view settings_dialog", "view sync"}))
            << what;
        EXPECT_TRUE(model.is_running()) << what;
        EXPECT_FALSE(app.start_live_failed) << what;
    }
}

// Trigger mode keeps the watchdog quiet: a triggered camera may send no frame for a long time. The
// real source builds its property list only when asked, so the switch must be found on a first
// start without a saved state as well as when the saved state turns trigger mode on.
TEST_F(MainLoop, trigger_mode_keeps_the_no_images_message_away)
{
    struct row {
        const char* what;
        bool camera_in_trigger_mode;
        std::string saved;
        bool message;
    };
    const std::string trigger_saved =
        R"({"properties": {"Trigger Mode": {"Trigger Mode": {"PT_SWITCH": {"value": true}}}}})";
    const std::vector<row> rows = {
        {"trigger mode on, no saved state", true, "", false},
        {"trigger mode on by the saved state", false, trigger_saved, false},
        {"trigger mode off", false, "", true},
    };
    // The camera builds its property list only when asked, as the real source does.
    cam->lazy_properties = true;
    for (const row& r : rows) {
        // Each row starts without a file unless it writes its own.
        std::filesystem::remove(dir / "settings" / "Cam One.json");
        if (!r.saved.empty()) save(r.saved);
        cam->trigger_mode_on = r.camera_in_trigger_mode;
        app.open_device();
        ASSERT_TRUE(model.is_running()) << r.what;
        EXPECT_EQ(model.trigger_is_anebaled(), !r.message) << r.what;
        // Three seconds with no frame, which the "trigger mode off" row answers with exactly one
        // message.
        fake_now += 3000;  // no frame for 3 s
        const strings calls = pass();
        EXPECT_EQ(std::count(calls.begin(), calls.end(), no_images), r.message ? 1 : 0) << r.what;
        // Closing here makes the next row's open_device start from a closed camera.
        model.close();
    }
}

TEST_F(MainLoop, dialog_callbacks)
{
    app.open_device();
    // Opening properties shows the settings dialog; opening device settings lists formats and
    // rates with their current values.
    EXPECT_EQ(calls_of([&] { view.on_properties_opened(); }), strings{"view settings_dialog"});
    EXPECT_EQ(calls_of([&] { view.on_device_settings_opened(); }),
              (strings{"view formats_dialog 5@1920x1080 5@640x480 current 5@1920x1080",
                       "view rates_dialog 15 30 60 current 60"}));
    // Closing the settings makes no camera call, yet the file afterwards holds the current format.
    EXPECT_TRUE(calls_of([&] { view.on_settings_closed(); }).empty());
    EXPECT_NE(app::read_From_file("Cam One").find("5@1920x1080"), std::string::npos);
}

// From no camera to live, a stall, recovery, a loss and back.
TEST_F(MainLoop, passes_through_a_camera_lifetime)
{
    cam->device_list = {};
    EXPECT_EQ(pass(), (strings{"view update", no_device, "stop", "close", "devices", "view sync"}));
    // A shown dialog hides the message, but the open attempt still runs.
    view.shown = true;  // a dialog hides the message, not the attempt
    EXPECT_EQ(pass(), (strings{"view update", "stop", "close", "devices", "view sync"}));
    view.shown = false;

    cam->device_list = {L"Cam One"};
    // In the pass that finds the camera, the no-device message still comes first. There is no
    // saved file, so no format or rate follows the defaults.
    EXPECT_EQ(pass(), (strings{"view update", no_device} + open_calls +
                       strings{"view hide_overlay", "view hide_dialog", "start", "view settings_dialog", "view sync"}));
    ASSERT_TRUE(model.is_running());

    deliver(2);
    // Frames delivered before the pass clear the overlay.
    EXPECT_EQ(pass(), (strings{"view update", "view hide_overlay", "view sync"}));
    view.writing = true;  // the overlay belongs to the save animation
    EXPECT_EQ(pass(), (strings{"view update", "view sync"}));
    view.writing = false;

    // Each step of 2501 ends one watchdog window, and the frames delivered before the step count
    // for it.
    fake_now += 2501;  // a window with frames
    EXPECT_EQ(pass(), (strings{"view update", "view hide_overlay", "view sync"}));
    fake_now += 2501;  // a window without
    EXPECT_EQ(pass(), (strings{"view update", no_images, "view sync"}));
    view.shown = true;
    EXPECT_EQ(pass(), (strings{"view update", "view sync"}));
    view.shown = false;
    // With the dialog gone the message is shown again, because the window still has no frames.
    EXPECT_EQ(pass(), (strings{"view update", no_images, "view sync"}));

    deliver(1);  // frames return
    fake_now += 2501;
    EXPECT_EQ(pass(), (strings{"view update", "view hide_overlay", "view sync"}));

    // Loss: closed, dialog hidden, splash, then the message and a reopen in the same pass.
    cam->device_lost_callback(cam.get());
    cam->device_list = {};
    view.shown = true;
    EXPECT_EQ(pass(), (strings{"view update", "stop", "close", "view hide_dialog", "view splash", no_device, "stop",
                               "close", "devices", "view sync"}));
    // The pass that handled the loss also cleared the flag.
    EXPECT_FALSE(model.device_lost);
}

TEST_F(MainLoop, failed_start_waits_for_the_loss_then_says_so_once)
{
    cam->start_error = "Failed to start live.";
    // No camera is open yet, so this first pass opens one, and its start fails.
    app.run_pass();
    ASSERT_TRUE(app.start_live_failed);
    ASSERT_TRUE(cam->is_valid());
    // Valid but not live: no message, no new attempt.
    EXPECT_EQ(pass(), (strings{"view update", "view sync"}));
    EXPECT_EQ(pass(), (strings{"view update", "view sync"}));

    cam->start_error.clear();
    cam->device_lost_callback(cam.get());
    // A failed start is reported only once the loss arrives, together with the reopen.
    EXPECT_EQ(pass(), (strings{"view update", "stop", "close", "view hide_dialog", "view splash", no_stream} + open_calls +
                       strings{"view hide_overlay", "view hide_dialog", "start", "view settings_dialog", "view sync"}));
    EXPECT_FALSE(app.start_live_failed);
    EXPECT_TRUE(model.is_running());
}

// Enter, or else Esc, opens the main menu after the live-status step; never while a menu is shown or
// in the pass whose update closed one (the key that closed it must not open it again).
TEST_F(MainLoop, enter_or_esc_opens_the_main_menu_only_without_a_menu)
{
    app.open_device();
    struct row {
        const char* what;
        std::vector<int> keys;
        bool shown;
        bool closes_in_update;
        bool opens;
    };
    const std::vector<row> rows = {
        {"Enter", {KEY_ENTER}, false, false, true},
        {"Esc", {KEY_ESC}, false, false, true},
        {"Enter and Esc: one menu", {KEY_ENTER, KEY_ESC}, false, false, true},
        {"another key", {KEY_SPACE}, false, false, false},
        {"no key", {}, false, false, false},
        {"Enter while a menu is shown", {KEY_ENTER}, true, false, false},
        {"Esc while a menu is shown", {KEY_ESC}, true, false, false},
        {"Esc in the pass that closed the menu", {KEY_ESC}, true, true, false},
        {"Enter in the pass that closed the menu", {KEY_ENTER}, true, true, false},
    };
    for (const row& r : rows) {
        view.shown = r.shown;
        view.closes_in_update = r.closes_in_update;
        // Keys pressed and read before the pass are the ones the pass sees.
        keys.press(r.keys);
        keys.read();
        strings expected{"view update"};
        // The overlay is hidden when no menu is up at the live-status step, either because none
        // was shown or because update closed it.
        if (!r.shown || r.closes_in_update) expected.push_back("view hide_overlay");  // live, no message
        if (r.opens) expected = expected + strings{"view main_menu with camera entries", "view show_dialog"};
        expected.push_back("view sync");
        EXPECT_EQ(pass(), expected) << r.what;
        // A menu ends up shown if this pass opened one or if one was already up and update left
        // it.
        EXPECT_EQ(view.shown, r.opens || (r.shown && !r.closes_in_update)) << r.what;
    }

    // Without a camera the menu comes without its camera entries, after the attempt to open one.
    view.shown = false;
    view.closes_in_update = false;
    // Closing and emptying the device list makes the pass try an open before the menu appears.
    model.close();
    cam->device_list = {};
    keys.press({KEY_ESC});
    keys.read();
    EXPECT_EQ(pass(), (strings{"view update", no_device, "stop", "close", "devices", "view main_menu without camera entries",
                               "view show_dialog", "view sync"}));
}

// The scan: each entry in table order, its constraint first, then its modifier (none, or held),
// then the first of its keys that was hit; every entry gets its turn in every pass.
TEST_F(MainLoop, shortcuts_fire_in_table_order_each_once_by_their_first_hit_key)
{
    app.open_device();
    strings fired;
    // Builds a table entry that records its name when fired. The last argument adds a constraint
    // on the view's visible(), and the menu row expects that entry to be skipped.
    auto entry = [&](const std::string& name, int modifier, std::vector<int> codes, bool skipped_under_a_menu) {
        app::shortcut_entry<recording_view> e;
        e.modifier = static_cast<orvgx::Keys>(modifier);
        for (int c : codes) e.keys.push_back(static_cast<orvgx::Keys>(c));
        if (skipped_under_a_menu) e.constraint = [](main_model*, recording_view* v) { return v->visible(); };
        // name is captured by value because the entry outlives this call.
        e.action = [&, name](main_model* m, recording_view* v) {
            EXPECT_EQ(m, &model);
            EXPECT_EQ(v, &view);
            fired.push_back(name);
        };
        return e;
    };
    // Table order is flip, snap, zoom, and the rows expect firing in that order, whatever order
    // the keys were hit in.
    shortcuts = {entry("flip", KEY_LEFTALT, {KEY_Y, KEY_Z}, false), entry("snap", KEY_UNKNOWN, {KEY_SPACE}, false),
                 entry("zoom", KEY_LEFTALT, {KEY_A, KEY_KPPLUS}, true)};
    struct row {
        const char* what;
        bool alt;
        std::vector<int> hits;
        bool menu;
        strings fired;
    };
    const std::vector<row> rows = {
        {"no modifier: alone", false, {KEY_SPACE}, false, {"snap"}},
        {"no modifier: with Alt held", true, {KEY_SPACE}, false, {"snap"}},
        {"a modifier not held", false, {KEY_Y, KEY_A}, false, {}},
        {"a modifier held", true, {KEY_Y}, false, {"flip"}},
        {"the second key", true, {KEY_Z}, false, {"flip"}},
        {"two keys of one entry: once", true, {KEY_Z, KEY_Y, KEY_KPPLUS, KEY_A}, false, {"flip", "zoom"}},
        {"two entries: table order", true, {KEY_A, KEY_SPACE, KEY_Y}, false, {"flip", "snap", "zoom"}},
        {"a constrained entry under a menu", true, {KEY_A, KEY_Y, KEY_SPACE}, true, {"flip", "snap"}},
        {"the modifier alone", true, {}, false, {}},
    };
    for (const row& r : rows) {
        view.shown = r.menu;
        // Alt is held before the hits are read and released after the pass, so it does not leak
        // into the next row.
        if (r.alt) keys.hold(KEY_LEFTALT);
        keys.press(r.hits);
        keys.read();
        // Cleared after the read and before the pass, so only this pass's firings count.
        fired.clear();
        app.run_pass();
        EXPECT_EQ(fired, r.fired) << r.what;
        if (r.alt) keys.release(KEY_LEFTALT);
    }
}

TEST_F(MainLoop, loop_ends_when_the_view_turns_invalid)
{
    // The view stays valid for three passes, and run syncs once in each and returns 0. With zero
    // valid passes, run returns 0 without a single sync.
    view.valid_passes = 3;
    EXPECT_EQ(app.run(), 0);
    EXPECT_EQ(view.syncs, 3);
    view.valid_passes = 0;
    view.syncs = 0;
    EXPECT_EQ(app.run(), 0);
    EXPECT_EQ(view.syncs, 0);
}

// The first argument is how many values follow. maxof(1, -7) gives -7 even though 1 is larger,
// because 1 is the count and not a value.
TEST(MainModule, maxof)
{
    EXPECT_EQ(app::maxof(1, -7), -7);
    EXPECT_EQ(app::maxof(3, 1, 9, 4), 9);
    EXPECT_EQ(app::maxof(4, -5, -2, -9, -3), -2);
    EXPECT_EQ(app::maxof(2, INT32_MIN, INT32_MAX), INT32_MAX);
    EXPECT_EQ(app::maxof(2, 5, 5), 5);
}

TEST(MainModule, directories_beside_the_program)
{
    const auto own = app::get_main_executable_path();
    // Checked against the Linux link to the running executable.
    EXPECT_EQ(own, std::filesystem::read_symlink("/proc/self/exe").parent_path());

    struct row {
        std::filesystem::path program_dir, resource, settings;
    };
    // Resources sit in "data" inside the program's directory, and settings in a sibling folder of
    // it. An empty program directory gives relative paths.
    for (const auto& r : {row{"/opt/kvr/app", "/opt/kvr/app/data", "/opt/kvr/kvr-lyvant-settings"},
                          row{"", "data", "kvr-lyvant-settings"}}) {
        const auto d = app::directories_beside(r.program_dir);
        EXPECT_EQ(d.resource, r.resource);
        EXPECT_EQ(d.settings, r.settings);
    }
}

TEST_F(MainLoop, saved_state_is_read_by_camera_name)
{
    save("{\"x\": 1}");
    EXPECT_EQ(app::read_From_file("Cam One"), "{\"x\": 1}");
    // An unknown camera name gives an empty string.
    EXPECT_EQ(app::read_From_file("Nobody"), "");
}

}  // namespace

namespace {

// A view that notes its destruction in the camera's log.
struct noting_view : recording_view {
    // Writes its destruction into the camera's log, so it can be ordered against the camera calls.
    explicit noting_view(recording_source& log) : recording_view(log), log_(log) {}
    ~noting_view() { log_.note("view destroyed"); }
    // Held by reference, so the camera must outlive this view.
    recording_source& log_;
};

TEST_F(MainLoop, on_exit_the_live_camera_stops_and_closes_before_the_view_goes)
{
    auto own_model = std::make_unique<main_model>(cam);
    auto own_view = std::make_unique<noting_view>(*cam);
    const app::shortcut_table<noting_view> none;
    app::application<noting_view> run{*own_model, *own_view, none};
    run.open_device();
    ASSERT_TRUE(own_model->is_running());
    cam->clear_calls();
    // shut_down resets both owners: the camera is stopped and closed first, and the view is
    // destroyed only after that.
    app::shut_down(own_model, own_view);
    const strings calls = cam->calls();
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(strings(calls.begin(), calls.begin() + 3), (strings{"stop", "close", "view destroyed"}));
    EXPECT_FALSE(own_model);
    EXPECT_FALSE(own_view);
}

}  // namespace
