// The staged kvr-lyvant-app run as scripts/run runs it, on the simulated camera and the virtual
// display: no camera, a camera plugged in, its frames stopping, the camera pulled out; an end of the
// display's session while frames arrive; a start that cannot make its settings directory; the menus
// and the shortcuts driven by a key script; snapshots onto a fake USB flash drive and its eject; the
// About dialog's pages and service entries; the histogram and the crosshair.
#include "drm_graphics.h"
#include "drm_sys.h"
#include "font.h"
#include "gui/gui.h"
#include "helper.h"
#include "json_text.h"
#include "core/raspi_util.h"
#include "screens/about_menu_dialog.h"
#include "screens/help_menu_dialog.h"
#include "screens/histogram_dialog.h"
#include "screens/qr_code_simple.h"
#include "system_root.h"
#include "screens/menus.h"
#include "sim_test_util.h"
#include "testutil.h"
#include "virtual_drm.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stb_image.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

const std::string version = "2.2.0.381_71d7ud6";
const std::string board_model = "Raspberry Pi 3 Model B Plus Rev 1.3";

// Under ThreadSanitizer a 1080p frame costs the live path about a second, and under qemu-arm
// a good part of one: small cameras run the same program on the same threads at a fraction
// of the cost.
#if defined(__SANITIZE_THREAD__) || defined(__arm__)
#define KVR_SMALL_FRAMES 1
#endif
// Under the sanitizers and under qemu-arm on a loaded machine the live path cannot keep up with a
// camera's rate.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__) || defined(__arm__)
#define KVR_SLOW_LIVE_PATH 1
#endif

// The camera's two sizes, the larger one the program's choice.
#ifdef KVR_SMALL_FRAMES
const std::string camera_sizes = "[[480, 270], [640, 360]]";
const std::string chosen_size = "640x360";
#else
const std::string camera_sizes = "[[1280, 720], [1920, 1080]]";
const std::string chosen_size = "1920x1080";
#endif

// With `image_properties`, the properties the keyboard shortcuts change.
std::string camera_json(bool present, int stall_after_frames, const std::string& framerate = R"(["30/1", "60/1"])",
                        bool image_properties = false)
{
    const std::string stall =
        stall_after_frames > 0 ? R"("stall_after_frames": )" + std::to_string(stall_after_frames) + "," : "";
    const std::string properties = !image_properties ? "" : R"(, "properties": [
        {"name": "Gamma", "type": "integer", "category": "Image", "group": "Gamma", "min": 10, "max": 500, "value": 100},
        {"name": "Reverse X", "type": "boolean", "category": "Image", "group": "Reverse X", "value": false},
        {"name": "Reverse Y", "type": "boolean", "category": "Image", "group": "Reverse Y", "value": false},
        {"name": "Invert Image", "type": "boolean", "value": false}])";
    return R"({"cameras": [{"serial": "E2E00001", "model": "E2E Cam", "identifier": "e2e-1",
        "connection_type": "USB3", )" + stall + R"( "present": )" + (present ? "true" : "false") + R"(,
        "formats": [{"media": "video/x-bayer", "format": "rggb", "sizes": )" + camera_sizes + R"(,
                     "framerate": )" + framerate + "}]" + properties + "}]}";
}

struct screen {
    int width = 0, height = 0;
    std::shared_ptr<unsigned char> rgb;  // rows packed; not copied, a 1080p copy costs seconds under TSan
    bool empty() const { return !rgb; }
    const unsigned char* at(int x, int y) const { return rgb.get() + (static_cast<size_t>(y) * width + x) * 3; }
    bool is(int x, int y, int r, int g, int b, int tolerance = 0) const
    {
        const unsigned char* p = at(x, y);
        return std::abs(p[0] - r) <= tolerance && std::abs(p[1] - g) <= tolerance && std::abs(p[2] - b) <= tolerance;
    }
};

screen load_screen(const fs::path& png)
{
    screen s;
    int n = 0;
    unsigned char* px = stbi_load(png.c_str(), &s.width, &s.height, &n, 3);
    if (px == nullptr)
        return s;
    s.rgb.reset(px, stbi_image_free);
    return s;
}

// What one screen shows: the video plane's picture and the width of the status box at (32, 32).
struct seen {
    bool splash = false;  // the dark blue-grey field of the splash image
    bool live = false;    // the simulated camera's colour bars, full screen
    int box_width = 0;    // 0: no status box
};

seen classify(const screen& s)
{
    seen v;
    if (s.empty() || s.width != 1920 || s.height != 1080)
        return v;
    // Below the status box, away from the splash's lettering and the scene's moving block.
    const unsigned char* p = s.at(1700, 900);
    v.splash = p[2] >= p[0] + 12 && p[0] < 80;
    // The yellow and red bars, and the bright end of the grey ramp below them.
    v.live = s.is(360, 600, 192, 192, 0, 40) && s.is(1320, 600, 192, 0, 0, 40) && s.is(1850, 1000, 230, 230, 230, 25);
    if (s.is(33, 33, 64, 64, 64)) {
        int x = 33;
        while (x < s.width && s.is(x, 33, 64, 64, 64))
            ++x;
        v.box_width = x - 32;
    }
    return v;
}

// The status box width the view draws for the text: the widest 480-wrapped line plus 20.
int box_width_for(const std::wstring& text)
{
    orvgx::FreeTypeFontLoader loader;
    auto font = loader.LoadFont((fs::path(std::getenv("KVR_BINARY_DIR")) / "data" / "OpenSans-Regular.ttf").string(),
                                32, 0);
    std::vector<std::wstring> lines;
    const auto size = font->measureText(nullptr, text, 480, orvgx::HorizontalTextAlignment::center,
                                        orvgx::VerticalTextAlignment::center, lines);
    return static_cast<int>(size.x + 20.0f);
}

// A copy of the staged tree in a temporary directory, with a board identity under a system root.
class StagedApp : public ::testing::Test {
protected:
    StagedApp()
    {
        simtest::ensure_gst();
        const fs::path stage = fs::path(std::getenv("KVR_BINARY_DIR")) / "stage";
        fs::copy(stage / "app", root() / "app", fs::copy_options::recursive);
        fs::create_directories(sysroot() / "sys/firmware/devicetree/base");
        fs::create_directories(sysroot() / "proc/device-tree");
        kvr_test::write_file(sysroot() / "sys/firmware/devicetree/base/serial-number", std::string("000000001234abcd\0", 17));
        kvr_test::write_file(sysroot() / "proc/device-tree/model", board_model + std::string("\0\n", 2));
        kvr_test::write_file(root() / "keys.txt", "");
    }

    fs::path root() const { return dir.path(); }
    fs::path sysroot() const { return root() / "sysroot"; }
    fs::path out() const { return root() / "out"; }
    fs::path log_file() const { return root() / "app.log"; }

    // Starts the program with every stand-in chosen, as scripts/run does; 0: no end of the session.
    pid_t start(unsigned stop_after)
    {
        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string entry = *e;
            if (entry.rfind("KVR_SIM_DISPLAY", 0) != 0 && entry.rfind("KVR_SIM_INPUT", 0) != 0 &&
                entry.rfind("KVR_SIM_STOP_AFTER", 0) != 0 && entry.rfind("KVR_SYSROOT", 0) != 0 &&
                entry.rfind("KVR_SIM_USB", 0) != 0)
                env.push_back(entry);
        }
        if (drive)
            env.push_back("KVR_SIM_USB=" + drive->string());
        env.push_back("KVR_SIM_DISPLAY=" + out().string());
        env.push_back("KVR_SIM_DISPLAY_EVERY=" + std::to_string(png_every));
        if (keep_series)
            env.push_back("KVR_SIM_DISPLAY_SERIES=1");
        if (wait_for_writer)
            env.push_back("KVR_SIM_DISPLAY_WAIT=1");
        env.push_back("KVR_SIM_INPUT=" + (root() / "keys.txt").string());
        env.push_back("KVR_SYSROOT=" + sysroot().string());
        if (stop_after > 0)
            env.push_back("KVR_SIM_STOP_AFTER=" + std::to_string(stop_after));
        env.push_back("KVR_STUB_LOG=" + (root() / "stub.log").string());
        std::vector<char*> envp;
        for (std::string& s : env)
            envp.push_back(s.data());
        envp.push_back(nullptr);
        kvr_test::program_launch launch = kvr_test::program_command(root() / "app" / "kvr-lyvant-app");
        std::vector<char*> argv;
        for (std::string& a : launch.argv)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        const std::string& exe = launch.file;

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, log_file().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        pid_t pid = -1;
        const int rc = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        EXPECT_EQ(rc, 0) << "spawn " << exe;
        return rc == 0 ? pid : -1;
    }

    // Polls the newest screen until `wanted` holds; false when the program ended or the time ran out.
    bool wait_for(pid_t pid, const std::function<bool(const seen&)>& wanted, const char* what)
    {
        // Generous: under ThreadSanitizer on a loaded machine the camera's 90 frames before a stall take minutes.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(240);
        while (std::chrono::steady_clock::now() < end) {
            if (wanted(classify(load_screen(out() / "screen.png"))))
                return true;
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                ended = true;
                exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                ADD_FAILURE() << "the program ended (" << exit_status << ") before " << what;
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ADD_FAILURE() << "never saw " << what;
        return false;
    }

    int finish(pid_t pid)
    {
        if (ended)
            return exit_status;
        // The bound only decides how long a program that never ends is waited for.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(280);
        int status = 0;
        while (waitpid(pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > end) {
                ::kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                ended = true;
                ADD_FAILURE() << "the program did not end";
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ended = true;
        exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return exit_status;
    }

    // Runs the program until its session ends after `stop_after` screens: it ends with 0,
    // and some screen showed the live picture. Returns the program's log.
    std::string run_live_session(unsigned stop_after)
    {
        keep_series = true;
        const pid_t pid = start(stop_after);
        EXPECT_GT(pid, 0);
        if (pid <= 0)
            return {};
        EXPECT_EQ(finish(pid), 0);
        int live = 0;
        for (const auto& entry : fs::directory_iterator(out()))
            if (entry.path().filename().string().rfind("frame-", 0) == 0)
                live += classify(load_screen(entry.path())).live ? 1 : 0;
        EXPECT_GT(live, 0) << "no screen showed the live picture";
        return kvr_test::read_file(log_file());
    }

    // A camera offering these rates is opened at `chosen` and shows its picture.
    void shows_live_picture_at(const std::string& framerate, const std::string& chosen)
    {
        simtest::camera_file cameras(camera_json(true, 0, framerate));
        const std::string log = run_live_session(90);
        EXPECT_NE(log.find("Set video format to: RGGB8 (" + chosen_size + ")@(" + chosen + ")"), std::string::npos) << log;
        EXPECT_EQ(log.find("Failed to open device"), std::string::npos) << log;
    }

    // Stops a run that did not end by itself; its log, which no sanitizer may have written to.
    std::string stop_and_check_log(pid_t pid)
    {
        if (!ended) {
            ::kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        std::string log = kvr_test::read_file(log_file());
        for (const char* fault : {"runtime error", "ERROR: AddressSanitizer", "WARNING: ThreadSanitizer"})
            EXPECT_EQ(log.find(fault), std::string::npos) << log;
        return log;
    }

    // Waits until the newest screen holds `holds` (a copy of it then lies in seen_png()); false, and
    // a failure, when the program ended or the time ran out.
    bool await_screen(pid_t pid, const char* what, const std::function<bool(const screen&)>& holds)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(240);
        fs::file_time_type seen_at{};
        while (std::chrono::steady_clock::now() < end && !ended) {
            std::error_code ec;
            const auto written = fs::last_write_time(out() / "screen.png", ec);
            if (!ec && written != seen_at) {
                seen_at = written;
                fs::copy_file(out() / "screen.png", seen_png(), fs::copy_options::overwrite_existing, ec);
                if (const screen s = load_screen(seen_png()); !ec && !s.empty() && holds(s))
                    return true;
            }
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                ended = true;
                exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ADD_FAILURE() << (ended ? "the program ended before: " : "no screen showed: ") << what;
        return false;
    }
    fs::path seen_png() const { return root() / "seen.png"; }
    // Keys for the running program, read from its next pass on.
    void send(const std::string& keys) { std::ofstream(root() / "keys.txt", std::ios::app) << keys; }

    kvr_test::temp_dir dir;
    std::optional<fs::path> drive;  // the directory that plays the USB flash drive
    bool keep_series = false;  // every written screen kept as frame-NNNNNN.png
    bool wait_for_writer = false;  // no screen of a camera frame is dropped by the busy picture writer
    unsigned png_every = 6;    // a screen written every this many presentations
    bool ended = false;
    int exit_status = -1;
};

TEST_F(StagedApp, no_camera_then_live_then_stalled_then_unplugged)
{
    const int no_device = box_width_for(L"Please connect a video capture device.");
    const int no_images = box_width_for(L"The device is in live mode, but does not deliver images.");
    ASSERT_NE(no_device, no_images);

    simtest::camera_file cameras(camera_json(false, 0));
    const pid_t pid = start(0);
    ASSERT_GT(pid, 0);

    EXPECT_TRUE(wait_for(pid, [&](const seen& s) { return s.splash && s.box_width == no_device; },
                         "the splash with the no-device message"));
    // About one and a half seconds of frames, then the camera stays live without delivering.
    cameras.rewrite(camera_json(true, 90));
    EXPECT_TRUE(wait_for(pid, [](const seen& s) { return s.live && s.box_width == 0; },
                         "the live picture full screen"));
    EXPECT_TRUE(wait_for(pid, [&](const seen& s) { return s.live && s.box_width == no_images; },
                         "the no-images message over the last picture"));
    cameras.rewrite(camera_json(false, 0));
    EXPECT_TRUE(wait_for(pid, [&](const seen& s) { return s.splash && s.box_width == no_device; },
                         "the splash again after the camera was pulled out"));
    // This run's session has no end; the next test ends one.
    if (!ended) {
        ::kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
}

TEST_F(StagedApp, a_session_that_ends_while_streaming_ends_the_program_with_0)
{
    simtest::camera_file cameras(camera_json(true, 0));
    const std::string log = run_live_session(150);
    EXPECT_NE(log.find("Version=" + version), std::string::npos) << log;
    EXPECT_NE(log.find("Prod-String: KVR/Lyvant_" + version + "_" + board_model + "_1234abcd\n"), std::string::npos)
        << log;
    EXPECT_NE(log.find("Set video format to: RGGB8 (" + chosen_size + ")@(60/1)"), std::string::npos) << log;
    EXPECT_EQ(log.find("runtime error"), std::string::npos) << log;  // UBSan
    EXPECT_TRUE(fs::is_directory(root() / "kvr-lyvant-settings"));
}

// Many cameras report one fixed rate per format, or a range, rather than a list.
TEST_F(StagedApp, a_camera_with_one_fixed_rate_shows_its_picture)
{
    shows_live_picture_at(R"("30/1")", "30/1");
}

TEST_F(StagedApp, a_camera_with_a_rate_range_shows_its_picture_at_the_top_rate)
{
    shows_live_picture_at(R"({"min": "15/2", "max": "60/1"})", "60/1");
}

// ---- the settings dialogs ----

// A key script: a press is a key going down in one pass and up in the next.
class settings_keys {
public:
    void press(int pass, int code)
    {
        text_ += "at " + std::to_string(pass) + " key " + std::to_string(code) + " down\n";
        text_ += "at " + std::to_string(pass + 1) + " key " + std::to_string(code) + " up\n";
    }
    const std::string& text() const { return text_; }

private:
    std::string text_;
};

// The numbered screens under `dir`, in order.
std::vector<std::pair<unsigned, fs::path>> numbered_screens(const fs::path& dir)
{
    std::vector<std::pair<unsigned, fs::path>> found;
    for (const auto& entry : fs::directory_iterator(dir))
        if (const std::string name = entry.path().filename().string(); name.rfind("frame-", 0) == 0)
            found.emplace_back(static_cast<unsigned>(std::stoul(name.substr(6))), entry.path());
    std::sort(found.begin(), found.end());
    return found;
}


// A camera with one item the simple mode shows with an automatic switch, one it shows alone, one it
// hides, and a 4:3 size beside the program's 16:9 choice.
std::string settings_camera_json()
{
#ifdef KVR_SMALL_FRAMES
    const std::string sizes = "[[320, 240], [480, 270], [640, 360]]";
#else
    const std::string sizes = "[[640, 480], [1280, 720], [1920, 1080]]";
#endif
    return R"({"cameras": [{"serial": "E2E00001", "model": "E2E Cam", "identifier": "e2e-1",
        "connection_type": "USB3", "present": true,
        "formats": [{"media": "video/x-bayer", "format": "rggb", "sizes": )" + sizes + R"json(,
                     "framerate": ["15/2", "15/1", "30/1"]}],
        "properties": [
          {"name": "Exposure Auto", "type": "boolean", "category": "Exposure", "group": "Exposure", "value": true},
          {"name": "Exposure Time (us)", "type": "integer", "category": "Exposure", "group": "Exposure",
           "min": 20, "max": 4000000, "value": 10000, "step": 1},
          {"name": "Exposure Auto Reference", "type": "integer", "category": "Exposure", "group": "Exposure",
           "min": 0, "max": 255, "value": 128},
          {"name": "Gamma", "type": "integer", "category": "Image", "group": "Gamma", "min": 10, "max": 500,
           "value": 100},
          {"name": "Trigger Mode", "type": "boolean", "category": "Special", "group": "Trigger Mode", "value": false},
          {"name": "Trigger Polarity", "type": "enum", "category": "Special", "group": "Trigger Mode",
           "entries": ["Falling Edge", "Rising Edge"], "value": "Rising Edge"}]}]})json";
}

// What the device-state file records of the camera's settings.
struct camera_state {
    bool exposure_auto = false;
    int exposure_us = 0;
    int gamma = 0;
    std::string polarity;
    std::string format;
    bool operator==(const camera_state& o) const
    {
        return exposure_auto == o.exposure_auto && exposure_us == o.exposure_us && gamma == o.gamma &&
               polarity == o.polarity && format == o.format;
    }
};

std::string describe(const camera_state& s)
{
    return std::string(s.exposure_auto ? "auto" : "manual") + " " + std::to_string(s.exposure_us) + " us, gamma " +
           std::to_string(s.gamma) + ", " + s.polarity + ", " + s.format;
}

std::optional<camera_state> camera_state_of(const std::string& text)
{
    try {
        const auto doc = helper::parse_json(text);
        const auto& p = doc.at("properties");
        return camera_state{p.at("Exposure").at("Exposure Auto").at("PT_SWITCH").at("value").get<bool>(),
                            p.at("Exposure").at("Exposure Time (us)").at("PT_RANGE").at("value").get<int>(),
                            p.at("Gamma").at("Gamma").at("PT_RANGE").at("value").get<int>(),
                            p.at("Trigger Mode").at("Trigger Polarity").at("PT_LIST").at("value").get<std::string>(),
                            doc.at("settings").at("videoformat").get<std::string>()};
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// One screen: the size of the dialog at (32, 32) by its blue frame (0 x 0 for none), the mean level
// of the middle of the grey ramp at the bottom, and whether the picture stands narrower than the
// screen (black at the left end of the colour bars).
struct settings_screen {
    unsigned number = 0;
    int dialog_w = 0, dialog_h = 0;
    double ramp = 0.0;
    bool narrow = false;
};

settings_screen settings_screen_of(unsigned number, const screen& s)
{
    settings_screen out{number};
    const auto frame = [&](int x, int y) { return s.is(x, y, 0, 122, 204, 2); };
    // Along the title bar above its icon and text.
    if (s.is(33, 34, 45, 45, 48, 2)) {
        int x = 33;
        while (x < s.width && s.is(x, 34, 45, 45, 48, 2))
            ++x;
        if (x < s.width && frame(x, 34)) {
            int y = 34;
            while (y < s.height && frame(x, y))
                ++y;
            out.dialog_w = x - 32 + 1;
            out.dialog_h = y - 32;
        }
    }
    const int ry = s.height * 95 / 100;
    double sum = 0.0;
    int n = 0;
    for (int x = s.width / 2 - 100; x < s.width / 2 + 100; ++x, ++n)
        sum += s.at(x, ry)[1];
    out.ramp = sum / n;
    const int by = s.height * 70 / 100;
    out.narrow = s.is(s.width / 32, by, 0, 0, 0, 16) && !s.is(s.width / 2, by, 0, 0, 0, 16);
    return out;
}

// One run, one key script through "Device Properties" and "Device Settings": simple and advanced
// mode, the automatic exposure switched off, the exposure raised three positions on its slider,
// gamma one step, a new format, Reset; each saved in the device-state file when its dialog closes.
TEST_F(StagedApp, the_settings_dialogs_set_the_cameras_properties_format_and_defaults)
{
    // A hidden property saved away from its default, which Reset must bring back.
    fs::create_directories(root() / "kvr-lyvant-settings");
    kvr_test::write_file(root() / "kvr-lyvant-settings" / "E2E Cam.json",
                         R"({"properties": {"Trigger Mode": {"Trigger Polarity": {"PT_LIST": {"value": "Falling Edge"}}}}})");
    simtest::camera_file cameras(settings_camera_json());

#ifdef KVR_SMALL_FRAMES
    const int g = 60;
    const std::string big = "RGGB8 (640x360)", small = "RGGB8 (320x240)";
#else
    const int g = 45;
    const std::string big = "RGGB8 (1920x1080)", small = "RGGB8 (640x480)";
#endif
    enum { esc = 1, enter = 28, up = 103, down = 108 };
    settings_keys keys;
    keys.press(g, enter);                                                   // Menu
    keys.press(2 * g, down);
    keys.press(2 * g + 3, enter);                                           // Device Properties, simple
    keys.press(3 * g, up);                                                  // the mode button
    keys.press(3 * g + 3, enter);                                           // advanced
    keys.press(4 * g, up);
    keys.press(4 * g + 3, enter);                                           // simple again
    keys.press(5 * g, enter);                                               // "Exposure Auto"
    keys.press(5 * g + 3, enter);
    keys.press(5 * g + 6, down);
    keys.press(5 * g + 9, enter);                                           // Off
    keys.press(7 * g, down);                                                // "Exposure Value (s)"
    keys.press(7 * g + 3, enter);                                           // its slider
    for (int i = 0; i < 3; ++i) keys.press(8 * g + 3 * i, up);              // three positions up
    keys.press(9 * g, esc);                                                 // the read-back in the row
    keys.press(10 * g, esc);
    keys.press(10 * g + 3, down);                                           // Image
    keys.press(10 * g + 6, enter);                                          // "Gamma"
    keys.press(10 * g + 9, enter);
    keys.press(10 * g + 12, up);                                            // 100 + 19
    keys.press(11 * g, esc);
    keys.press(11 * g + 3, esc);
    keys.press(11 * g + 6, esc);                                            // saved; Menu
    keys.press(12 * g, up);
    keys.press(12 * g + 3, enter);                                          // Device Settings
    keys.press(13 * g, enter);                                              // the formats
    keys.press(13 * g + 3, up);
    keys.press(13 * g + 6, up);
    keys.press(13 * g + 9, enter);                                          // the 4:3 one
    keys.press(15 * g, down);
    keys.press(15 * g + 3, enter);                                          // the rates
    keys.press(16 * g, esc);
    keys.press(16 * g + 3, esc);                                            // Menu
    keys.press(17 * g, down);
    keys.press(17 * g + 3, enter);                                          // Device Properties
    keys.press(17 * g + 6, down);
    keys.press(17 * g + 9, down);                                           // past the last category: Reset
    keys.press(18 * g, enter);                                              // Reset, once a screen shows the window
    keys.press(19 * g, esc);                                                // saved; Menu
    keys.press(20 * g, esc);                                                // the picture
    kvr_test::write_file(root() / "keys.txt", keys.text());

    keep_series = true;
#ifdef KVR_SMALL_FRAMES
    png_every = 8;
#else
    png_every = 4;
#endif
    const pid_t pid = start(0);
    ASSERT_GT(pid, 0);

    // The device-state file as it changes, until Reset's state is saved and a few more screens came.
    const fs::path state_file = root() / "kvr-lyvant-settings" / "E2E Cam.json";
    std::vector<camera_state> states;
    const camera_state reset{true, 10000, 100, "Rising Edge", small};
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(300);
    size_t screens_at_reset = 0;
    while (std::chrono::steady_clock::now() < limit) {
        if (const auto now = camera_state_of(kvr_test::read_file(state_file)))
            if (states.empty() || !(states.back() == *now))
                states.push_back(*now);
        if (!states.empty() && states.back() == reset) {
            if (screens_at_reset == 0)
                screens_at_reset = numbered_screens(out()).size();
            else if (numbered_screens(out()).size() >= screens_at_reset + 3)
                break;
        }
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            ended = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_FALSE(ended) << "the program ended early\n" << kvr_test::read_file(log_file());
    const std::string log = stop_and_check_log(pid);

    // The saved states: exposure by hand, three positions up (0.01 s to about 0.0146 s on the
    // logarithmic scale), gamma 119, the hidden polarity as loaded; the same values after the new
    // format; Reset's defaults.
    std::string recorded;
    for (const camera_state& s : states)
        recorded += describe(s) + "\n";
    ASSERT_EQ(states.size(), 3u) << recorded;
    EXPECT_FALSE(states[0].exposure_auto) << recorded;
    EXPECT_GT(states[0].exposure_us, 13500) << recorded;
    EXPECT_LT(states[0].exposure_us, 15500) << recorded;
    EXPECT_EQ(states[0].gamma, 119) << recorded;
    EXPECT_EQ(states[0].polarity, "Falling Edge") << recorded;
    EXPECT_EQ(states[0].format, big) << recorded;
    camera_state moved = states[0];
    moved.format = small;
    EXPECT_EQ(states[1], moved) << recorded;
    EXPECT_EQ(states[2], reset) << recorded;

    // The screens in order: the settings window; the picture brighter under it after the slider;
    // Device Settings; the 4:3 picture; after Reset as bright as at first.
    std::vector<settings_screen> seen;
    for (const auto& [number, path] : numbered_screens(out())) {
        const screen s = load_screen(path);
        if (!s.empty())
            seen.push_back(settings_screen_of(number, s));
    }
    std::string all;
    for (const settings_screen& f : seen)
        all += std::to_string(f.number) + ": " + std::to_string(f.dialog_w) + "x" + std::to_string(f.dialog_h) +
               " ramp " + std::to_string(f.ramp) + (f.narrow ? " narrow" : "") + "\n";
    double first_ramp = 0.0;
    const std::vector<std::pair<const char*, std::function<bool(const settings_screen&)>>> expected = {
        {"Device Properties",
         [&](const settings_screen& f) {
             first_ramp = f.ramp;
             return f.dialog_w == 800 && f.dialog_h == 600 && !f.narrow;
         }},
        {"a brighter picture under the exposure's slider",
         [&](const settings_screen& f) { return f.dialog_w == 800 && f.ramp > first_ramp * 1.3; }},
        {"Device Settings", [&](const settings_screen& f) { return f.dialog_w == 480 && f.dialog_h == 320; }},
        {"the 4:3 picture", [&](const settings_screen& f) { return f.narrow; }},
        {"Device Properties again",
         [&](const settings_screen& f) { return f.dialog_w == 800 && f.narrow && f.ramp > first_ramp * 1.3; }},
        {"Reset: as bright as at first",
         [&](const settings_screen& f) { return f.narrow && std::abs(f.ramp - first_ramp) < first_ramp * 0.1; }},
    };
    size_t at = 0;
    for (const auto& [what, holds] : expected) {
        while (at < seen.size() && !holds(seen[at]))
            ++at;
        if (at == seen.size()) {
            ADD_FAILURE() << "no screen shows: " << what << "\n" << all;
            break;
        }
    }
}

TEST_F(StagedApp, an_unusable_settings_directory_ends_the_start_with_status_1)
{
    // A link into a plain file: the directory can be made by no one, not even with a remount.
    kvr_test::write_file(root() / "plain-file", "not a directory");
    fs::create_symlink(root() / "plain-file" / "settings", root() / "kvr-lyvant-settings");
    simtest::camera_file cameras(camera_json(false, 0));
    const pid_t pid = start(10);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(finish(pid), 1);
    const std::string log = kvr_test::read_file(log_file());
    EXPECT_NE(log.find("quitting program due to an exception. Exception what: Failed to create settings directory"),
              std::string::npos)
        << log;
}

// ---- the keyboard: menus and shortcuts ----

// Keys for the scripted keyboard, appended to its script as the test goes: the program reads
// them at its next pass, one key every three passes from then on.
class key_batch {
public:
    key_batch& press(int code)
    {
        line(at, code, "down");
        line(at + 1, code, "up");
        at += 3;
        return *this;
    }
    // A key pressed while the left Alt is held.
    key_batch& alt(int code)
    {
        line(at, 56, "down");
        line(at + 1, code, "down");
        line(at + 2, code, "up");
        line(at + 3, 56, "up");
        at += 5;
        return *this;
    }
    const std::string& text() const { return text_; }
    operator const std::string&() const { return text_; }  // for StagedApp::send

private:
    void line(int pass, int code, const char* how)
    {
        text_ += "in " + std::to_string(pass) + " key " + std::to_string(code) + " " + how + "\n";
    }
    int at = 1;
    std::string text_;
};

// The camera's colour bars along a row below the menus: which bar each run of pixels shows, left
// to right (0 white ... 7 black), and whether the picture is inverted.
struct bar_run {
    int bar;
    int start;
    int width;
};

struct bars {
    bool inverted = false;
    std::vector<bar_run> runs;  // of at least 4 pixels

    bool ordered(bool ascending) const
    {
        if (runs.size() < 5)
            return false;
        for (size_t i = 1; i < runs.size(); ++i)
            if ((runs[i].bar - runs[i - 1].bar) != (ascending ? 1 : -1))
                return false;
        return true;
    }
    // The whole bars, between the first and the last, start about `width` apart (their edges blur
    // with the demosaic and the scaling, their starts do not drift).
    bool spaced(double width) const
    {
        if (runs.size() < 4)
            return false;
        for (size_t i = 1; i + 2 < runs.size(); ++i)
            if (std::abs(runs[i + 1].start - runs[i].start - width) > 3.0)
                return false;
        return true;
    }
};

bars bars_of(const screen& s)
{
    static const int palette[8][3] = {{192, 192, 192}, {192, 192, 0}, {0, 192, 192}, {0, 192, 0},
                                      {192, 0, 192},   {192, 0, 0},   {0, 0, 192},   {0, 0, 0}};
    auto nearest = [](const unsigned char* p, bool inverted) {
        for (int b = 0; b < 8; ++b) {
            int d = 0;
            for (int c = 0; c < 3; ++c) {
                const int level = inverted ? 255 - palette[b][c] : palette[b][c];
                d += (p[c] - level) * (p[c] - level);
            }
            if (d < 60 * 60)
                return b;
        }
        return -1;
    };
    bars out;
    if (s.empty())
        return out;
    const int y = s.height * 3 / 5;
    int normal_votes = 0, inverted_votes = 0;
    for (int x = 0; x < s.width; ++x) {
        normal_votes += nearest(s.at(x, y), false) >= 0;
        inverted_votes += nearest(s.at(x, y), true) >= 0;
    }
    out.inverted = inverted_votes > normal_votes;
    int x = 0;
    while (x < s.width) {
        const int bar = nearest(s.at(x, y), out.inverted);
        int end = x + 1;
        while (end < s.width && nearest(s.at(end, y), out.inverted) == bar)
            ++end;
        if (bar >= 0 && end - x >= 4)
            out.runs.push_back({bar, x, end - x});
        x = end;
    }
    return out;
}

// The dialogs as the toolkit draws them, made in this process on a virtual card from the staged
// resource directory: what the program's overlay must show at (32, 32), pixel for pixel.
class dialog_pictures {
public:
    dialog_pictures(const fs::path& data, const fs::path& settings)
    {
        helper::setup_directory_paths(data, settings);
        display = std::make_unique<orvgx::drmGraphics>(width, height, 60, true);
        orvgx::gui::initialize(*display);
        orvgx::gui::set_mouse_enabled(false);
        icon = display->loadImage(L"icon.png");
    }
    ~dialog_pictures()
    {
        orvgx::gui::deinitialize();
        display.reset();
    }
    dialog_pictures(const dialog_pictures&) = delete;
    dialog_pictures& operator=(const dialog_pictures&) = delete;

    // The dialog alone in the overlay as the view draws its shown dialog, written out here so the
    // comparison does not take the view's word for where and how.
    screen draw(const std::shared_ptr<orvgx::Control>& dialog)
    {
        const orvgx::Vec2<int> size = dialog->size();
        display->begin_render();
        display->set_overlay_enabled(true);
        display->set_overlay_dst_rect(32, 32, size.x, size.y);
        display->set_overlay_src_rect(0, 0, size.x, size.y);
        display->clear(0, 0, 0, 0);
        orvgx::gui::render(*display);
        display->end_render();
        display->flip(true);
        const kvr_sim::rgb_image all = card.compose();
        screen out;
        out.width = size.x;
        out.height = size.y;
        const size_t row = static_cast<size_t>(size.x) * 3;
        out.rgb.reset(new unsigned char[row * size.y], std::default_delete<unsigned char[]>());
        for (int y = 0; y < size.y; ++y)
            std::memcpy(out.rgb.get() + row * y, all.at(32, 32 + y), row);
        dialog->dispose();
        return out;
    }

    std::shared_ptr<orvgx::Image> icon;

private:
    // Just room for the tallest dialog: every picture is composed whole, slowly under TSan.
    static constexpr int width = 640, height = 820;
    static kvr_sim::device_config card_config()
    {
        kvr_sim::device_config c;
        c.monitor.modes = {kvr_sim::make_mode(width, height, 60, true)};
        return c;
    }

    kvr_sim::virtual_drm card{card_config()};
    orvgx::scoped_drm_system use_card{card};
    std::unique_ptr<orvgx::drmGraphics> display;
};

// The region of `s` at (32, 32) is `dialog`, except in the rows where `mask` is set (an empty mask
// sets none). Blending leaves the drawn overlay a shade short of opaque (alpha 254 where text and
// icons were drawn), so the picture below shows by a level or two.
bool shows_except(const screen& s, const screen& dialog, const std::vector<bool>& mask)
{
    if (s.width < 32 + dialog.width || s.height < 32 + dialog.height)
        return false;
    for (int y = 0; y < dialog.height; ++y) {
        if (static_cast<size_t>(y) < mask.size() && mask[y])
            continue;
        const unsigned char* a = s.at(32, 32 + y);
        const unsigned char* b = dialog.at(0, y);
        for (int i = 0; i < dialog.width * 3; ++i)
            if (std::abs(a[i] - b[i]) > 3)
                return false;
    }
    return true;
}

bool shows(const screen& s, const screen& dialog) { return shows_except(s, dialog, {}); }

// What one screen shows.
struct frame_seen {
    int width = 0, height = 0;
    std::string dialog;  // the matching dialog picture; "" for none
    bool bare = false;   // no dialog at all
    bars picture;
};

std::string describe(const frame_seen& f)
{
    std::string order;
    for (const bar_run& r : f.picture.runs)
        order += std::to_string(r.bar) + "@" + std::to_string(r.start) + "+" + std::to_string(r.width) + " ";
    return std::to_string(f.width) + "x" + std::to_string(f.height) + " " +
           (f.bare ? "bare" : f.dialog.empty() ? "?" : f.dialog) + (f.picture.inverted ? " inverted " : " ") + order;
}

// The (gamma, inversion) a device-state text records; nothing for an unreadable one.
std::optional<std::pair<int, bool>> gamma_and_inversion(const std::string& text)
{
    try {
        const auto doc = helper::parse_json(text);
        const auto& p = doc.at("properties");
        return std::make_pair(p.at("Gamma").at("Gamma").at("PT_RANGE").at("value").get<int>(),
                              p.at("Invert Image").at("Invert Image").at("PT_SWITCH").at("value").get<bool>());
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// One run of the program, keys sent as the screens show their effect: Enter opens "Menu"; "Help",
// "Display" and a new display mode through it; Esc back; then the flip, zoom and scroll shortcuts
// with and without the menu, and gamma and the inversion, saved in the device-state file.
TEST_F(StagedApp, the_keyboard_opens_the_menus_and_acts_by_its_shortcuts)
{
    // The saved state makes the camera's property model at start, so the shortcuts find its properties.
    fs::create_directories(root() / "kvr-lyvant-settings");
    const fs::path state_file = root() / "kvr-lyvant-settings" / "E2E Cam.json";
    kvr_test::write_file(state_file, R"({"properties": {"Gamma": {"Gamma": {"PT_RANGE": {"value": 120}}}}})");
    simtest::camera_file cameras(camera_json(true, 0, R"(["15/1"])", true));

    // The dialogs the screens must show, drawn here from the staged resources.
    std::map<std::string, screen> dialogs;
    {
        dialog_pictures draw(root() / "app" / "data", root() / "reference-settings");
        const std::vector<orvgx::gfx_mode> monitor{{1920, 1080, 60}, {1920, 1080, 50}, {1280, 720, 60}, {1280, 1024, 75},
                                                   {1024, 768, 60},  {640, 480, 60},   {320, 240, 60}};
        for (int selected : {0, 2}) {
            auto menu = orvgx::Control::create_new<main_menu_dialog>(draw.icon);
            menu->list->set_selected_index(selected);
            dialogs["Menu, row " + std::to_string(selected)] = draw.draw(menu);
        }
        dialogs["Help"] = draw.draw(orvgx::Control::create_new<help_menu_dialog>(draw.icon));
        for (const orvgx::gfx_mode& current : {orvgx::gfx_mode{1920, 1080, 60}, orvgx::gfx_mode{1280, 720, 60}}) {
            auto menu = orvgx::Control::create_new<display_menu_dialog>(draw.icon);
            menu->update_items(monitor, current);
            dialogs["Display, " + helper::wstring_to_utf8(mode_to_string(current))] = draw.draw(menu);
        }
    }
    auto look = [&](const screen& s) {
        frame_seen f{s.width, s.height, "", false, bars_of(s)};
        for (const auto& [name, picture] : dialogs)
            if (shows(s, picture))
                f.dialog = name;
        f.bare = f.dialog.empty() && !s.is(33, 33, 0, 122, 204) && !s.is(32, 32, 0, 122, 204);
        return f;
    };

    png_every = 3;
    const pid_t pid = start(0);
    ASSERT_GT(pid, 0);

    // Waits until the newest screen shows `what`; the screen it saw then.
    frame_seen last;
    auto await = [&](const char* what, const std::function<bool(const frame_seen&)>& holds) {
        if (await_screen(pid, what, [&](const screen& s) { return holds(last = look(s)); }))
            return true;
        ADD_FAILURE() << "the last one: " << describe(last);
        return false;
    };
    auto saved = [&](const char* what, std::pair<int, bool> wanted) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(240);
        while (std::chrono::steady_clock::now() < end)
            if (gamma_and_inversion(kvr_test::read_file(state_file)) == wanted)
                return;
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ADD_FAILURE() << "the device-state file never recorded " << what << ":\n" << kvr_test::read_file(state_file);
    };

    const double bar = 1280.0 / 8;
    const double zoomed_bar = bar * 1.41;
    auto mirrored = [](const frame_seen& f) { return f.picture.ordered(false); };
    auto upright = [](const frame_seen& f) { return f.picture.ordered(true); };
    auto zoomed = [&](const frame_seen& f) { return f.picture.spaced(zoomed_bar); };
    auto at_720 = [](const frame_seen& f) { return f.width == 1280 && f.height == 720; };
    enum { esc = 1, enter = 28, up = 103, down = 108, left = 105, key_x = 45, key_a = 30, key_n = 49, key_b = 48,
           key_m = 50, key_i = 23 };

    [&] {
        ASSERT_TRUE(await("the live picture", [&](const frame_seen& f) { return f.bare && upright(f); }));
        send(key_batch().press(enter));
        ASSERT_TRUE(await("Menu at (32, 32), its first row selected",
                          [&](const frame_seen& f) { return f.dialog == "Menu, row 0" && f.width == 1920; }));
        send(key_batch().press(down).press(down).press(down).press(down).press(down).press(enter));
        ASSERT_TRUE(await("Help", [&](const frame_seen& f) { return f.dialog == "Help" && f.width == 1920; }));
        send(key_batch().press(esc).press(up).press(up).press(up).press(enter));
        ASSERT_TRUE(await("Display, titled for 1920x1080@60Hz and that row selected", [&](const frame_seen& f) {
            return f.dialog == "Display, 1920x1080@60Hz" && f.width == 1920;
        }));
        send(key_batch().press(down).press(down).press(enter));
        ASSERT_TRUE(await("1280x720@60Hz chosen: the screen at 1280 x 720, the title follows",
                          [&](const frame_seen& f) { return f.dialog == "Display, 1280x720@60Hz" && at_720(f); }));
        send(key_batch().press(esc));
        ASSERT_TRUE(await("Esc: back to Menu", [&](const frame_seen& f) { return f.dialog == "Menu, row 2" && at_720(f); }));
        send(key_batch().press(esc));
        ASSERT_TRUE(await("Esc again: the bare picture",
                          [&](const frame_seen& f) { return f.bare && at_720(f) && upright(f) && f.picture.spaced(bar); }));

        send(key_batch().alt(key_x));
        ASSERT_TRUE(await("Alt+X mirrors", [&](const frame_seen& f) { return f.bare && mirrored(f) && f.picture.spaced(bar); }));
        send(key_batch().alt(key_a));
        ASSERT_TRUE(await("Alt+A zooms", [&](const frame_seen& f) { return f.bare && mirrored(f) && zoomed(f); }));
        const bars unscrolled = last.picture;
        send(key_batch().press(enter));
        ASSERT_TRUE(await("Menu over the zoomed picture",
                          [&](const frame_seen& f) { return f.dialog == "Menu, row 2" && mirrored(f) && zoomed(f); }));
        send(key_batch().alt(left).alt(key_x));
        ASSERT_TRUE(await("Alt+X flips with the menu open",
                          [&](const frame_seen& f) { return f.dialog == "Menu, row 2" && upright(f) && zoomed(f); }));
        // Back to the mirror without the menu: Alt+Left under the menu left the picture where it was.
        send(key_batch().press(esc).alt(key_x));
        ASSERT_TRUE(await("Esc and Alt+X: the zoomed mirror", [&](const frame_seen& f) { return f.bare && mirrored(f) && zoomed(f); }));
        ASSERT_EQ(last.picture.runs.size(), unscrolled.runs.size()) << describe(last);
        for (size_t i = 0; i < unscrolled.runs.size(); ++i)
            EXPECT_EQ(last.picture.runs[i].start, unscrolled.runs[i].start) << "Alt+Left scrolled under the menu: " << describe(last);

        // Without the menu Alt+Left scrolls: the whole bars move right by 16 frame pixels on the screen.
        send(key_batch().alt(key_x));
        ASSERT_TRUE(await("Alt+X: upright again", [&](const frame_seen& f) { return f.bare && upright(f) && zoomed(f); }));
        const bars before = last.picture;
        const double shift = 16.0 * 1280.0 * 1.41 / (chosen_size == "1920x1080" ? 1920.0 : 640.0);
        send(key_batch().alt(left));
        ASSERT_TRUE(await("Alt+Left scrolls", [&](const frame_seen& f) {
            if (!(f.bare && upright(f) && zoomed(f)))
                return false;
            int common = 0;
            for (size_t i = 1; i + 1 < before.runs.size(); ++i)
                for (size_t j = 1; j + 1 < f.picture.runs.size(); ++j)
                    if (before.runs[i].bar == f.picture.runs[j].bar) {
                        if (std::abs(f.picture.runs[j].start - before.runs[i].start - shift) > 3.0)
                            return false;
                        ++common;
                    }
            return common >= 3;
        }));

        send(key_batch().alt(key_n).alt(key_n).alt(key_b).alt(key_i));
        saved("gamma 120 + 5 and the inversion", {125, true});
        ASSERT_TRUE(await("Alt+I inverts", [&](const frame_seen& f) { return f.bare && f.picture.inverted; }));
        send(key_batch().alt(key_m).alt(key_i));
        saved("the default gamma and no inversion", {100, false});
        ASSERT_TRUE(await("Alt+I again", [&](const frame_seen& f) { return f.bare && !f.picture.inverted && upright(f); }));
    }();

    const std::string log = stop_and_check_log(pid);
}

// ---- snapshots onto the USB flash drive ----

// The simulated camera's frame counter (eight digits of a 3x5 font scaled by H/96, white on black
// at the top left), read at the centres of its font pixels; the first two digits are left out:
// they are 0 in any run, and on a small camera the save icon's travel covers the second.
std::optional<unsigned> frame_counter(const screen& s, int camera_height, int scale, int offset)
{
    static const int font[10][5] = {{7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7}, {5, 5, 7, 1, 1},
                                    {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 1, 1}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7}};
    if (s.empty())
        return std::nullopt;
    const int c = std::max(1, camera_height / 96);
    unsigned n = 0;
    for (int k = 2; k < 8; ++k) {
        int rows[5] = {};
        for (int gy = 0; gy < 5; ++gy)
            for (int gx = 0; gx < 3; ++gx) {
                const int x = (2 * c + 4 * k * c + gx * c + c / 2) * scale + offset;
                const int y = (2 * c + gy * c + c / 2) * scale + offset;
                if (s.at(x, y)[1] >= 128)
                    rows[gy] |= 4 >> gx;
            }
        int digit = -1;
        for (int d = 0; d < 10; ++d)
            if (std::equal(rows, rows + 5, font[d]))
                digit = d;
        if (digit < 0)
            return std::nullopt;
        n = n * 10 + static_cast<unsigned>(digit);
    }
    return n;
}

// One run, a drive in the slot, keys sent as the screen shows each step: the drive is mounted;
// SPACE saves the next shown frame as kvr-lyvant-0.bmp, which is the screen of that frame outside
// the overlay; the menu ends with "Eject USB Flash Drive", which unmounts the drive and goes while
// the menu stays; Esc, then SPACE again says that no drive is there, and the text goes (after 150
// passes, pinned in process: a screen is written per presentation, which the passes do not all
// make, and the text covers the camera's frame counter).
TEST_F(StagedApp, space_saves_the_shown_frame_onto_the_drive_and_eject_unmounts_it)
{
    drive = root() / "drive";
    fs::create_directories(*drive);
    const fs::path mount_point = sysroot() / "media/kvr-lyvant-images";
    fs::create_directories(mount_point);
    fs::create_directories(sysroot() / "dev/disk/by-id");
    const std::string stick = "usb-E2E_Stick_42-0:0";
    fs::create_symlink("../../sda", sysroot() / "dev/disk/by-id" / stick);
    fs::create_symlink("../../sda1", sysroot() / "dev/disk/by-id" / (stick + "-part1"));
    // The screen of every camera frame is written: showing a frame waits until the picture writer has
    // taken the frame before, so the snapshot's frame has its screen however slow the writer. A slow
    // camera keeps that wait rare: under the sanitizers and qemu-arm a picture can take the writer over
    // half a second, and the wait holds the frames' thread, which must pass a frame within the live
    // watchdog's 2.5 s.
#ifdef KVR_SLOW_LIVE_PATH
    simtest::camera_file cameras(camera_json(true, 0, R"(["1/1"])"));
#else
    simtest::camera_file cameras(camera_json(true, 0, R"(["2/1"])"));
#endif

    // The menu as the program must draw it: with the entry selected, and after it went.
    screen entry_selected, entry_gone;
    {
        dialog_pictures draw(root() / "app" / "data", root() / "reference-settings");
        // One at a time: the toolkit draws every dialog under its root.
        auto menu = orvgx::Control::create_new<main_menu_dialog>(draw.icon);
        menu->update_eject_item(true);
        menu->list->set_selected_index(7);
        entry_selected = draw.draw(menu);
        menu = orvgx::Control::create_new<main_menu_dialog>(draw.icon);
        menu->update_eject_item(true);
        menu->list->set_selected_index(7);
        menu->update_eject_item(false);
        ASSERT_EQ(menu->list->item_count(), 7);
        entry_gone = draw.draw(menu);
    }
    const int no_drive_box = box_width_for(L"Image could not be saved. No USB stick is connected.");

    keep_series = true;
    wait_for_writer = true;
    png_every = 1;
    const pid_t pid = start(0);
    ASSERT_GT(pid, 0);
    auto logged = [&](const std::string& text) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(240);
        while (std::chrono::steady_clock::now() < end && !ended) {
            if (kvr_test::read_file(log_file()).find(text) != std::string::npos)
                return true;
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid)
                ended = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ADD_FAILURE() << "never logged: " << text;
        return false;
    };
    auto screen_shows = [&](const screen& dialog) {
        return [&](const seen&) { return shows(load_screen(out() / "screen.png"), dialog); };
    };
    enum { esc = 1, enter = 28, down = 108, space = 57 };
    [&] {
        ASSERT_TRUE(wait_for(pid, [](const seen& s) { return s.live; }, "the live picture"));
        ASSERT_TRUE(logged("USB thumb(vfat) mounted successfully. "));
        send(key_batch().press(space));
        ASSERT_TRUE(logged("Saved snapshot "));
        key_batch to_eject;
        to_eject.press(enter);
        for (int i = 0; i < 7; ++i)
            to_eject.press(down);
        send(to_eject);
        ASSERT_TRUE(wait_for(pid, screen_shows(entry_selected), "the menu ending with its eject entry, selected"));
        send(key_batch().press(enter));
        ASSERT_TRUE(wait_for(pid, screen_shows(entry_gone), "the menu without the entry, still shown"));
        send(key_batch().press(esc));
        ASSERT_TRUE(wait_for(pid, [](const seen& s) { return s.live && s.box_width == 0; }, "the menu gone"));
        send(key_batch().press(space));
        ASSERT_TRUE(wait_for(pid, [&](const seen& s) { return s.box_width == no_drive_box; }, "the no-drive text"));
        ASSERT_TRUE(wait_for(pid, [](const seen& s) { return s.live && s.box_width == 0; }, "the text gone"));
    }();
    const std::string log = stop_and_check_log(pid);

    // Mounted, then unmounted by the eject and by nothing else (the drive stays in the slot).
    const std::string entry = (sysroot() / "dev/disk/by-id" / (stick + "-part1")).string();
    EXPECT_NE(log.find("- mount usb thumb " + entry), std::string::npos) << log;
    EXPECT_NE(log.find("USB thumb(vfat) mounted successfully. "), std::string::npos) << log;
    EXPECT_NE(log.find("- umount usb thumb " + entry), std::string::npos) << log;
    EXPECT_EQ(log.find("Failed to unmount"), std::string::npos) << log;
    const std::string stubs = kvr_test::read_file(root() / "stub.log");
    EXPECT_NE(stubs.find("sudo\tmkdir\t" + mount_point.string() + "\n"), std::string::npos) << stubs;
    EXPECT_NE(stubs.find("sudo\tchown\t-R\tpi:pi\t" + mount_point.string() + "\n"), std::string::npos) << stubs;

    // One snapshot.
    std::vector<std::string> saved;
    for (const auto& e : fs::directory_iterator(*drive))
        saved.push_back(e.path().filename().string());
    ASSERT_EQ(saved, std::vector<std::string>{"kvr-lyvant-0.bmp"});
    const screen bmp = load_screen(*drive / "kvr-lyvant-0.bmp");
    const int camera_width = chosen_size == "1920x1080" ? 1920 : 640;
    const int camera_height = camera_width * 9 / 16;
    ASSERT_EQ(bmp.width, camera_width);
    ASSERT_EQ(bmp.height, camera_height);
    const int scale = 1920 / camera_width, offset = scale / 2;
    const std::optional<unsigned> counter = frame_counter(bmp, camera_height, 1, 0);
    ASSERT_TRUE(counter) << "the snapshot's frame counter";

    // The screens of the snapshot's frame.
    int matched = 0;
    for (const auto& e : fs::directory_iterator(out())) {
        if (e.path().filename().string().rfind("frame-", 0) != 0)
            continue;
        const screen s = load_screen(e.path());
        if (s.width != 1920 || s.height != 1080 || frame_counter(s, camera_height, scale, offset) != counter)
            continue;
        ++matched;
        int wrong = 0;
        for (int y = 0; y < bmp.height; ++y)
            for (int x = 0; x < bmp.width; ++x) {
                const int sx = x * scale + offset, sy = y * scale + offset;
                if (sx >= 32 && sx < 64 && sy >= 28 && sy < 68)
                    continue;  // the save icon's travel
                if (std::memcmp(bmp.at(x, y), s.at(sx, sy), 3) != 0)
                    ++wrong;
            }
        EXPECT_EQ(wrong, 0) << e.path();
    }
    EXPECT_GT(matched, 0) << "no screen shows frame " << *counter;
}

// ---- the About dialog ----

// The rows in which two pictures of one size differ, widened by two rows each way.
std::vector<bool> rows_differing(const screen& a, const screen& b)
{
    std::vector<bool> rows(a.height, false);
    for (int y = 0; y < a.height; ++y)
        if (std::memcmp(a.at(0, y), b.at(0, y), static_cast<size_t>(a.width) * 3) != 0)
            for (int k = std::max(0, y - 2); k <= std::min(a.height - 1, y + 2); ++k)
                rows[k] = true;
    return rows;
}

// The smallest rectangle around the dark pixels in a region of the screen (right and bottom exclusive).
struct box {
    int left = 0, top = 0, right = 0, bottom = 0;
};

box dark_box(const screen& s, int x0, int y0, int w, int h)
{
    box b{x0 + w, y0 + h, x0, y0};
    for (int y = y0; y < y0 + h && y < s.height; ++y)
        for (int x = x0; x < x0 + w && x < s.width; ++x)
            if (s.at(x, y)[0] < 64 && s.at(x, y)[1] < 64 && s.at(x, y)[2] < 64) {
                b.left = std::min(b.left, x);
                b.top = std::min(b.top, y);
                b.right = std::max(b.right, x + 1);
                b.bottom = std::max(b.bottom, y + 1);
            }
    return b;
}

// The text zbarimg reads from the picture; "" when it finds no code.
std::string zbar_decode(const fs::path& png)
{
    const std::string zbar = kvr_test::which("zbarimg");
    if (zbar.empty())
        return "(zbarimg not installed)";
    const fs::path out = png.parent_path().parent_path() / "zbar.txt";  // beside the screens, not among them
    const std::string command = "'" + zbar + "' --quiet --raw '" + png.string() + "' > '" + out.string() + "' 2>/dev/null";
    if (std::system(command.c_str()) != 0)
        return "";
    std::string text = kvr_test::read_file(out);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

// One run, keys sent as the screen shows each step: About from the main menu, D, the QR code, the
// overscan entry, the start and the Esc of a self test, and "Exit process".
TEST_F(StagedApp, the_about_dialog_shows_the_board_changes_overscan_and_ends_the_service)
{
    fs::create_directories(sysroot() / "boot");
    kvr_test::write_file(sysroot() / "boot/config.txt", "# written by the test\ndisable_overscan=0\n");
    kvr_test::scoped_env raspi_config("KVR_STUB_RASPI_CONFIG", "1");
    simtest::camera_file cameras(camera_json(true, 0, R"(["15/1"])"));
    const std::string product = "KVR/Lyvant_" + version + "_" + board_model + "_1234abcd";

    // The dialog's pages as this process draws them, from a board like the program's.
    kvr_test::temp_dir reference_root;
    fs::copy(sysroot(), reference_root.path(), fs::copy_options::recursive);
    helper::scoped_system_root use_reference(reference_root.path());
    auto overscan_state = [&](int value) {
        kvr_test::write_file(reference_root.path() / "boot/config.txt", "disable_overscan=" + std::to_string(value) + "\n");
    };
    dialog_pictures draw(root() / "app" / "data", root() / "reference-settings");
    raspi_util::test_hooks::reset_caches();
    auto about_page = [&](bool extended, int selected, float fps, const std::wstring& title) {
        auto d = orvgx::Control::create_new<about_menu_dialog>(draw.icon);
        d->extended = extended;
        d->camera_fps = fps;
        d->update_items();
        d->list->set_selected_index(selected);
        d->set_text(title);
        return d;
    };
    // Each page with the rows of its rate line, which are compared apart.
    std::map<std::string, screen> pages;
    std::map<std::string, std::vector<bool>> masks;
    auto extended_page = [&](const std::string& name, int selected, const std::wstring& title) {
        pages[name] = draw.draw(about_page(true, selected, 0.0f, title));
        masks[name] = rows_differing(pages[name], draw.draw(about_page(true, selected, 99.99f, title)));
    };
    overscan_state(0);
    pages["About"] = draw.draw(about_page(false, 0, 0.0f, L"About"));
    masks["About"] = {};
    extended_page("About+D", 0, L"About");
    extended_page("About+D, Show QR", 5, L"About");
    overscan_state(1);
    extended_page("About+D, overscan off", 3, L"About");
    extended_page("Test Failed", 12, L"About - Test Failed");
    extended_page("Test Failed, Exit process", 8, L"About - Test Failed");
    // The rate line as it reads at the camera's 15 frames a second, measured over about a second.
    std::vector<screen> at_camera_rate;
#ifndef KVR_SLOW_LIVE_PATH
    for (int centi = 1480; centi <= 1520; ++centi)
        at_camera_rate.push_back(draw.draw(about_page(true, 3, static_cast<float>(centi) / 100.0f, L"About")));
#endif
    // After the first step, or on a slow pass the second (2 s later).
    std::vector<screen> test_log_pages;
    for (const wchar_t* progress : {L"Running: ...10%", L"Running: ...20%"}) {
        auto d = about_page(true, 12, 0.0f, L"About");
        d->start_unit_test();
        const auto test_log = d->test_log.lock();
        test_log->add_item(L"Started: test hdmi formats");
        test_log->add_item(progress);
        test_log->scroll_to_caret();
        test_log->set_selected_index(1);
        d->tests.running = false;
        test_log_pages.push_back(draw.draw(d));
    }
    // Where the code must lie: centred in the dialog's client area (the image's handle is half the
    // code's size, so with its 2-pixel border the code sits 2 pixels right of and below the centre).
    const auto measured = about_page(true, 5, 0.0f, L"About");
    const orvgx::Rect client = measured->clientrect();
    measured->dispose();
    const int modules = qrcode::qr_image::create(product).size;
    const int qr_left = client.x1 + client.width() / 2 - 7 * modules / 2 + 2;
    const int qr_top = client.y1 + client.height() / 2 - 7 * modules / 2 + 2;

    png_every = 3;
    const pid_t pid = start(0);
    ASSERT_GT(pid, 0);

    auto await = [&](const char* what, const std::function<bool(const screen&)>& holds) {
        return await_screen(pid, what, holds);
    };
    auto page = [&](const std::string& name) {
        return [&, name](const screen& s) { return shows_except(s, pages.at(name), masks.at(name)); };
    };
    auto rate_line = [&](const screen& s, const screen& candidate) {
        const std::vector<bool>& band = masks.at("About+D, overscan off");
        std::vector<bool> outside(band.size());
        for (size_t y = 0; y < band.size(); ++y)
            outside[y] = !band[y];
        return shows_except(s, candidate, outside);
    };
    enum { esc = 1, enter = 28, up = 103, down = 108, key_d = 32 };
    std::string qr_text;
    box qr_box;

    [&] {
        ASSERT_TRUE(await("the live picture", [](const screen& s) { return classify(s).live; }));
        key_batch to_about;
        to_about.press(enter);
        for (int i = 0; i < 6; ++i) to_about.press(down);
        send(to_about.press(enter));
        ASSERT_TRUE(await("About: version, serial, separator, overscan entry", page("About")));
        send(key_batch().press(key_d));
        ASSERT_TRUE(await("D: nine lines more", page("About+D")));
        send(key_batch().press(down).press(down).press(down).press(down).press(down).press(enter));
        ASSERT_TRUE(await("Show QR: a code zbarimg reads", [&](const screen& s) {
            if (!s.is(32 + qr_left - 2, 32 + qr_top - 2, 255, 255, 255, 3))
                return false;
            qr_text = zbar_decode(seen_png());
            qr_box = dark_box(s, 32 + qr_left - 8, 32 + qr_top - 8, 7 * modules + 16, 7 * modules + 16);
            return !qr_text.empty();
        }));
        send(key_batch().press(enter));
        ASSERT_TRUE(await("Enter: the list again, Show QR still selected", page("About+D, Show QR")));
        send(key_batch().press(up).press(up).press(enter));
        ASSERT_TRUE(await("the overscan entry turned", page("About+D, overscan off")));
#ifndef KVR_SLOW_LIVE_PATH
        ASSERT_TRUE(await("the camera's 15 frames a second in the rate line", [&](const screen& s) {
            return page("About+D, overscan off")(s) &&
                   std::any_of(at_camera_rate.begin(), at_camera_rate.end(),
                               [&](const screen& candidate) { return rate_line(s, candidate); });
        }));
#else
        // The line shows what arrives.
        ASSERT_TRUE(await("a rate in the rate line", [&](const screen& s) {
            return page("About+D, overscan off")(s) && !rate_line(s, pages.at("About+D, overscan off"));
        }));
#endif
        key_batch to_test;
        for (int i = 0; i < 9; ++i) to_test.press(down);
        send(to_test.press(enter));
        ASSERT_TRUE(await("the test log: the first item started and its progress", [&](const screen& s) {
            return std::any_of(test_log_pages.begin(), test_log_pages.end(),
                               [&](const screen& p) { return shows(s, p); });
        }));
        send(key_batch().press(esc));
        ASSERT_TRUE(await("Esc: the list, the title says the test failed", page("Test Failed")));
        send(key_batch().press(up).press(up).press(up).press(up));
        ASSERT_TRUE(await("Exit process selected", page("Test Failed, Exit process")));
        send(key_batch().press(enter));
    }();
    if (HasFatalFailure()) {
        stop_and_check_log(pid);
        return;
    }
    const int status = finish(pid);
    const std::string log = stop_and_check_log(pid);
    EXPECT_EQ(status, 15) << log;

    // The service commands in their order.
    const std::string stub_log = kvr_test::read_file(root() / "stub.log");
    const size_t overscan = stub_log.find("sudo\traspi-config\tnonint\tdo_overscan\t1\n");
    const size_t reboot = stub_log.find("sudo\treboot\n");
    const size_t stop = stub_log.find("sudo\tsystemctl\tstop\tkvr-lyvant.service\n");
    EXPECT_NE(overscan, std::string::npos) << stub_log;
    EXPECT_NE(reboot, std::string::npos) << stub_log;
    EXPECT_NE(stop, std::string::npos) << stub_log;
    EXPECT_LT(overscan, reboot) << stub_log;
    EXPECT_LT(reboot, stop) << stub_log;
    EXPECT_EQ(kvr_test::read_file(sysroot() / "boot/config.txt"), "# written by the test\ndisable_overscan=1\n");

    EXPECT_EQ(qr_text, product);
    EXPECT_EQ(qr_box.left, 32 + qr_left);
    EXPECT_EQ(qr_box.top, 32 + qr_top);
    EXPECT_EQ(qr_box.right - qr_box.left, 7 * modules);
    EXPECT_EQ(qr_box.bottom - qr_box.top, 7 * modules);
}

// ---- the histogram and the crosshair ----

// Where the red crosshair lies: the run of red pixels along the screen's middle lines and columns.
struct reticle {
    int left = -1, right = -1, top = -1, bottom = -1;
    bool only_a_cross = false;  // nothing red off the two arms inside its square
    bool none() const { return left < 0 && top < 0; }
    // A cross of `edge` x `edge` pixels at the centre of the screen and nothing else.
    bool centred(const screen& s, int edge) const
    {
        return left == s.width / 2 - edge / 2 && right - left + 1 == edge && top == s.height / 2 - edge / 2 &&
               bottom - top + 1 == edge && only_a_cross;
    }
};

std::string describe(const reticle& r)
{
    return r.none() ? "no crosshair"
                    : "red at " + std::to_string(r.left) + ".." + std::to_string(r.right) + " x " +
                          std::to_string(r.top) + ".." + std::to_string(r.bottom) + (r.only_a_cross ? ", a cross" : "");
}

bool is_red(const unsigned char* p) { return p[0] > 200 && p[1] < 80 && p[2] < 80; }

reticle reticle_of(const screen& s)
{
    reticle r;
    const int cx = s.width / 2, cy = s.height / 2;
    for (int x = 0; x < s.width; ++x)
        for (int y = cy - 2; y <= cy + 1; ++y)
            if (is_red(s.at(x, y))) {
                if (r.left < 0) r.left = x;
                r.right = x;
            }
    for (int y = 0; y < s.height; ++y)
        for (int x = cx - 2; x <= cx + 1; ++x)
            if (is_red(s.at(x, y))) {
                if (r.top < 0) r.top = y;
                r.bottom = y;
            }
    if (r.left >= 0 && r.top >= 0) {
        r.only_a_cross = true;
        for (int y = r.top; y <= r.bottom; y += 3)
            for (int x = r.left; x <= r.right; x += 3)
                if (std::abs(x - cx) > 4 && std::abs(y - cy) > 4 && is_red(s.at(x, y)))
                    r.only_a_cross = false;
    }
    return r;
}

// The histogram window as the program draws it at (32, 32): its grid band, drawn opaque, and where
// its plots lie, taken from the same dialog made in this process.
struct histogram_window {
    screen band;                             // the title bar and the grid's rows
    int plot_x = 0, plot_y = 0, plot_w = 0;  // the first plot's top-left on the screen, its width
    int height = 0;
};

histogram_window histogram_window_of(dialog_pictures& draw, bool grayscale)
{
    auto dialog = orvgx::Control::create_new<histogram_menu_dialog>(draw.icon);
    if (grayscale) {
        dialog->grid->add_list_paramater(L"Channels:", L"Grayscale", {L"Grayscale"}, nullptr);
        dialog->set_channels(L"Grayscale");
    }
    histogram_window w;
    const orvgx::Rect client = dialog->clientrect();
    w.plot_x = 32 + client.x1 + dialog->plot_panel->position().x;
    w.plot_y = 32 + client.y1 + dialog->plot_panel->position().y;
    w.plot_w = dialog->plot_panel->size().x;
    w.height = dialog->size().y;
    const int band_height = client.y1 + dialog->grid->size().y;
    w.band = draw.draw(dialog);
    w.band.height = band_height;
    return w;
}

// The window's grid band at (32, 32), and its bottom border line where its height puts it.
bool shows_window(const screen& s, const histogram_window& w)
{
    if (s.width < 32 + w.band.width || s.height < 32 + w.height)
        return false;
    for (int y = 0; y < w.band.height; ++y)
        for (int i = 0; i < w.band.width * 3; ++i)
            if (std::abs(s.at(32, 32 + y)[i] - w.band.at(0, y)[i]) > 3)
                return false;
    return s.is(100, 32 + w.height - 1, 0, 122, 204);
}

// The heights of one plot's bars, column by column, told by their colour over whatever lies below.
std::vector<int> plot_bars(const screen& s, const histogram_window& w, int plot, int plot_height,
                           const std::function<bool(int r, int g, int b)>& bar)
{
    std::vector<int> heights(static_cast<size_t>(w.plot_w), 0);
    const int top = w.plot_y + plot * (plot_height + 16);
    for (int i = 0; i < w.plot_w; ++i)
        for (int y = top; y < top + plot_height; ++y) {
            const unsigned char* p = s.at(w.plot_x + i, y);
            heights[static_cast<size_t>(i)] += bar(p[0], p[1], p[2]) ? 1 : 0;
        }
    return heights;
}

// Bars at the values 0 and 192 (the scene's dark and bright bars) stand out over the rest; with
// the whole ramp, most values between show a bar. "" when so, else what is wrong.
std::string plot_fault(const std::vector<int>& h, bool with_spread)
{
    const int w = static_cast<int>(h.size());
    const int tallest = *std::max_element(h.begin(), h.end());
    auto around = [&](int value) {
        const int at = value * (w - 1) / 255;
        int m = 0;
        for (int i = std::max(0, at - 3); i <= std::min(w - 1, at + 3); ++i)
            m = std::max(m, h[static_cast<size_t>(i)]);
        return m;
    };
    std::string shape;
    for (int i = 0; i < w; i += 8)
        shape += std::to_string(h[static_cast<size_t>(i)]) + " ";
    if (tallest < 20)
        return "no plot: " + shape;
    if (around(0) < tallest * 8 / 10 || around(192) < tallest * 8 / 10)
        return "no peaks at 0 and 192: " + shape;
    int middle = 0, filled = 0;
    for (int i = w * 20 / 255; i < w * 180 / 255; ++i, ++middle)
        filled += h[static_cast<size_t>(i)] > 0 ? 1 : 0;
    if (with_spread && filled * 2 < middle)
        return "no ramp: " + shape;
    return "";
}

// The crosshair settings file as the program writes it.
std::string crosshair_text(const std::string& size, bool visible)
{
    return "{\n  \"settings\": {\n    \"colorKey\": \"Red\",\n    \"shape\": \"None\",\n    \"size\": \"" + size +
           "\",\n    \"variation\": \"Fine\",\n    \"visible\": " + (visible ? "true" : "false") + "\n  }\n}";
}

// The staged program with keys sent as its screens show what the last ones did.
class StagedViewer : public StagedApp {
protected:
    fs::path crosshair_file() const { return root() / "kvr-lyvant-settings" / "crosshair_settings.txt"; }

    void run()
    {
        kvr_test::write_file(root() / "keys.txt", "");
        ended = false;
        pid = start(0);
        ASSERT_GT(pid, 0);
    }
    // Ends the run; nothing in its log may tell of a fault, nor of a frame the display refused.
    void end()
    {
        if (pid <= 0)
            return;
        const std::string log = stop_and_check_log(pid);
        pid = -1;
        EXPECT_EQ(log.find("Failed to set plane data"), std::string::npos) << log;
    }
    void TearDown() override { end(); }

    // Waits until the newest screen passes `check` (which says what is wrong, or ""); false, with
    // what the last screen showed, when none does in time.
    bool await(const char* what, const std::function<std::string(const screen&)>& check)
    {
        std::string last = "no screen";
        if (await_screen(pid, what, [&](const screen& s) { return (last = check(s)).empty(); }))
            return true;
        ADD_FAILURE() << "the last one: " << last;
        return false;
    }

    pid_t pid = -1;
    enum { esc = 1, enter = 28, up = 103, down = 108, key_c = 46, key_h = 35 };
};

// No dialog at (32, 32) and no crosshair.
std::string bare(const screen& s)
{
    return !s.is(32, 300, 0, 122, 204) && reticle_of(s).none() ? "" : "a dialog or a crosshair";
}

// A red crosshair of `edge` x `edge` pixels at the centre of a screen of `width` pixels.
std::function<std::string(const screen&)> crosshair(int width, int edge, bool dialog_allowed = true)
{
    return [=](const screen& s) -> std::string {
        const reticle r = reticle_of(s);
        if (s.width == width && r.centred(s, edge) && (dialog_allowed || !s.is(32, 300, 0, 122, 204)))
            return "";
        return std::to_string(s.width) + " wide, " + describe(r);
    };
}

// A colour camera: Alt+H shows three plots with the scene's peaks, Alt+H closes them, Alt+C shows
// a red "Fine" crosshair of 256 x 256 at the centre and saves it, the crosshair dialog makes it
// "Large", and a display mode of 1280x720 puts it at the new centre. A restart shows it again as
// it was left.
TEST_F(StagedViewer, the_histogram_and_the_crosshair_over_the_live_picture)
{
    png_every = 3;
    histogram_window window;
    {
        dialog_pictures draw(root() / "app" / "data", root() / "reference-settings");
        window = histogram_window_of(draw, false);
    }
    simtest::camera_file cameras(camera_json(true, 0));
#ifdef KVR_SMALL_FRAMES
    const bool full_size = false;  // the small camera: a ramp of few samples
#else
    const bool full_size = true;
#endif
    const std::function<bool(int, int, int)> bar_colour[3] = {
        [](int r, int g, int b) { return r - g > 40 && r - b > 40; },
        [](int r, int g, int b) { return g - r > 40 && g - b > 40; },
        [](int r, int g, int b) { return b - r > 40 && b - g > 20; }};
    auto three_plots = [&](const screen& s) -> std::string {
        if (s.width != 1920 || !shows_window(s, window))
            return "no histogram window of three plots";
        for (int p = 0; p < 3; ++p)
            if (std::string fault = plot_fault(plot_bars(s, window, p, 128, bar_colour[p]), full_size); !fault.empty())
                return "plot " + std::to_string(p) + ": " + fault;
        return "";
    };

    run();
    [&] {
        ASSERT_TRUE(await("the live picture", [](const screen& s) { return classify(s).live ? bare(s) : "not live"; }));
        send(key_batch().alt(key_h));
        ASSERT_TRUE(await("Alt+H: three plots, their peaks at 0 and 192", three_plots));
        send(key_batch().alt(key_h));
        ASSERT_TRUE(await("Alt+H again: the bare picture", bare));
        send(key_batch().alt(key_c));
        ASSERT_TRUE(await("Alt+C: a red cross of 256 at the centre", crosshair(1920, 256, false)));
        EXPECT_EQ(kvr_test::read_file(crosshair_file()), crosshair_text("Medium", true));
        // Menu, "Crosshair", "Size:", its list, "Large".
        send(key_batch().press(enter).press(down).press(down).press(down).press(down).press(enter).press(down)
                 .press(down).press(down).press(down).press(enter).press(down).press(enter));
        ASSERT_TRUE(await("Large: a cross of 384 at the centre", crosshair(1920, 384)));
        EXPECT_EQ(kvr_test::read_file(crosshair_file()), crosshair_text("Large", true));
        // Back to Menu, "Display", 1280x720@60Hz.
        send(key_batch().press(esc).press(up).press(up).press(enter).press(down).press(down).press(enter));
        ASSERT_TRUE(await("1280x720: the cross at the new centre", crosshair(1280, 384)));
        send(key_batch().press(esc).press(esc));
        ASSERT_TRUE(await("Esc, Esc: the cross alone", crosshair(1280, 384, false)));
    }();
    end();

    // A restart: the crosshair as it was left, at the centre of the saved mode.
    run();
    EXPECT_TRUE(await("the crosshair after a restart", crosshair(1280, 384, false)));
    EXPECT_EQ(kvr_test::read_file(crosshair_file()), crosshair_text("Large", true));
}

// A GRAY8 camera's histogram has one plot, and "Grayscale" alone.
TEST_F(StagedViewer, a_gray_camera_histogram_offers_only_grayscale)
{
    png_every = 3;
    histogram_window rgb, gray;
    {
        dialog_pictures draw(root() / "app" / "data", root() / "reference-settings");
        rgb = histogram_window_of(draw, false);
        gray = histogram_window_of(draw, true);
    }
    simtest::camera_file cameras(
        R"({"cameras": [{"serial": "E2E00002", "model": "E2E Mono", "identifier": "e2e-2", "connection_type": "USB3",
            "present": true, "formats": [{"media": "video/x-raw", "format": "GRAY8", "sizes": )" +
        camera_sizes + R"(, "framerate": ["30/1", "60/1"]}]}]})");
    run();
    [&] {
        // The grey scene's ramp ends bright at the right.
        ASSERT_TRUE(await("the live picture", [](const screen& s) {
            return s.width == 1920 && s.is(1850, 1000, 230, 230, 230, 25) ? bare(s) : "not live";
        }));
        send(key_batch().alt(key_h));
        EXPECT_TRUE(await("Alt+H: the histogram with \"Grayscale\" alone", [&](const screen& s) -> std::string {
            return shows_window(s, gray) && !s.is(100, 32 + rgb.height - 1, 0, 122, 204) ? "" : "not that window";
        }));
    }();
}

// ---- settings and system files that are no plain files ----

// Settings files that are no plain files count as missing: a FIFO as the camera's device state and a
// directory as the crosshair settings neither hang the start nor end it. The live picture shows and
// Alt+C is answered, though its save cannot replace the directory. A model text with a line end in
// it stays within its one Prod-String line.
TEST_F(StagedApp, settings_files_that_are_no_plain_files_count_as_missing)
{
    const fs::path settings = root() / "kvr-lyvant-settings";
    fs::create_directories(settings / "crosshair_settings.txt");
    ASSERT_EQ(::mkfifo((settings / "E2E Cam.json").c_str(), 0600), 0);
    kvr_test::write_file(sysroot() / "proc/device-tree/model",
                         board_model + "\n[app,error] forged" + std::string("\0\n", 2));
    simtest::camera_file cameras(camera_json(true, 0));
    png_every = 3;
    const pid_t pid = start(0);
    ASSERT_GT(pid, 0);

    auto crosshair_shown = [](const screen& s) { return !reticle_of(s).none(); };
    [&] {
        ASSERT_TRUE(await_screen(pid, "the live picture",
                                 [&](const screen& s) { return classify(s).live && !crosshair_shown(s); }));
        send(key_batch().alt(46));
        ASSERT_TRUE(await_screen(pid, "Alt+C: the crosshair over the live picture",
                                 [&](const screen& s) { return classify(s).live && crosshair_shown(s); }));
    }();
    const std::string log = stop_and_check_log(pid);
    EXPECT_NE(log.find("Failed to load file '" + (settings / "E2E Cam.json").string() + "'"), std::string::npos) << log;
    EXPECT_NE(log.find("Failed to load file '" + (settings / "crosshair_settings.txt").string() + "'"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("Prod-String: KVR/Lyvant_" + version + "_" + board_model + "\\n[app,error] forged_1234abcd\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("\n[app,error] forged"), std::string::npos) << log;
    EXPECT_EQ(fs::symlink_status(settings / "crosshair_settings.txt").type(), fs::file_type::directory);
}

// ---- what a camera of the same model may differ in ----

// A saved format this camera does not offer (a unit of the model with another sensor, or other
// firmware): it goes live in the program's own choice, and Enter reaches the menu.
TEST_F(StagedApp, a_saved_format_the_camera_lacks_leaves_it_live_in_the_chosen_one)
{
    fs::create_directories(root() / "kvr-lyvant-settings");
    kvr_test::write_file(root() / "kvr-lyvant-settings" / "E2E Cam.json",
                         R"J({"settings": {"framerate": 30.0, "videoformat": "RGGB8 (800x600)"}})J");
    screen menu;
    {
        dialog_pictures draw(root() / "app" / "data", root() / "reference-settings");
        menu = draw.draw(orvgx::Control::create_new<main_menu_dialog>(draw.icon));
    }
    simtest::camera_file cameras(camera_json(true, 0));
    png_every = 3;
    const pid_t pid = start(0);
    ASSERT_GT(pid, 0);
    [&] {
        ASSERT_TRUE(wait_for(pid, [](const seen& s) { return s.live && s.box_width == 0; }, "the live picture"));
        send(key_batch().press(28));
        EXPECT_TRUE(await_screen(pid, "Enter: Menu at (32, 32)", [&](const screen& s) { return shows(s, menu); }));
    }();
    const std::string log = stop_and_check_log(pid);
    EXPECT_NE(log.find("Failed to load video format. what(): Videoformat: Value is not available."), std::string::npos)
        << log;
    EXPECT_NE(log.find("Set video format to: RGGB8 (" + chosen_size + ")"), std::string::npos) << log;
    // The file stays as it was until the user saves.
    EXPECT_NE(kvr_test::read_file(root() / "kvr-lyvant-settings" / "E2E Cam.json").find("RGGB8 (800x600)"),
              std::string::npos);
}

// A camera in trigger mode sends no frame until it is triggered: that is no fault to report, also on
// a first start without a saved state.
TEST_F(StagedApp, a_camera_in_trigger_mode_is_not_reported_for_sending_no_frames)
{
    const int no_images = box_width_for(L"The device is in live mode, but does not deliver images.");
    simtest::camera_file cameras(
        R"({"cameras": [{"serial": "E2E00003", "model": "E2E Triggered", "identifier": "e2e-3", "connection_type": "USB3",
            "present": true, "formats": [{"media": "video/x-bayer", "format": "rggb", "sizes": )" +
        camera_sizes + R"(, "framerate": ["30/1"]}],
            "properties": [{"name": "Trigger Mode", "type": "boolean", "category": "Special", "group": "Trigger Mode",
                            "value": true}]}]})");
    keep_series = true;
    png_every = 3;
    const pid_t pid = start(0);
    ASSERT_GT(pid, 0);
    [&] {
        // The start (logged with its format) is where the watchdog's first window begins.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(240);
        while (kvr_test::read_file(log_file()).find("Set video format to:") == std::string::npos) {
            ASSERT_LT(std::chrono::steady_clock::now(), end) << "the camera never started";
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // Well past the 2.5 s window, a screen is made (a still screen is not presented again): Alt+C
        // puts the crosshair over it.
        std::this_thread::sleep_for(std::chrono::milliseconds(3500));
        send(key_batch().alt(46));
        ASSERT_TRUE(await_screen(pid, "Alt+C: the crosshair", [](const screen& s) { return !reticle_of(s).none(); }));
        EXPECT_NE(classify(load_screen(seen_png())).box_width, no_images);
    }();
    stop_and_check_log(pid);
    for (const auto& [number, png] : numbered_screens(out()))
        EXPECT_NE(classify(load_screen(png)).box_width, no_images) << png;
}

}  // namespace
