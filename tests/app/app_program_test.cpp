// The staged kvr-lyvant-app run as scripts/run runs it, on the simulated camera and the virtual
// display: no camera, a camera plugged in, its frames stopping, the camera pulled out; an end of the
// display's session while frames arrive; a start that cannot make its settings directory.
#include "font.h"
#include "helper.h"
#include "sim_test_util.h"
#include "testutil.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stb_image.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

const std::string version = "2.2.0.381_71d7ud6";
const std::string board_model = "Raspberry Pi 3 Model B Plus Rev 1.3";

// The camera's two sizes, the larger one the program's choice. Under ThreadSanitizer a
// 1080p frame costs the live path about a second: a small 16:9 camera runs the same
// program on the same threads at a fraction of the cost.
#ifdef __SANITIZE_THREAD__
const std::string camera_sizes = "[[480, 270], [640, 360]]";
const std::string chosen_size = "640x360";
#else
const std::string camera_sizes = "[[1280, 720], [1920, 1080]]";
const std::string chosen_size = "1920x1080";
#endif

std::string camera_json(bool present, int stall_after_frames, const std::string& framerate = R"(["30/1", "60/1"])")
{
    const std::string stall =
        stall_after_frames > 0 ? R"("stall_after_frames": )" + std::to_string(stall_after_frames) + "," : "";
    return R"({"cameras": [{"serial": "E2E00001", "model": "E2E Cam", "identifier": "e2e-1",
        "connection_type": "USB3", )" + stall + R"( "present": )" + (present ? "true" : "false") + R"(,
        "formats": [{"media": "video/x-bayer", "format": "rggb", "sizes": )" + camera_sizes + R"(,
                     "framerate": )" + framerate + "}]}]}";
}

struct screen {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
    bool empty() const { return rgb.empty(); }
    const unsigned char* at(int x, int y) const { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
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
    s.rgb.assign(px, px + static_cast<size_t>(s.width) * s.height * 3);
    stbi_image_free(px);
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
                entry.rfind("KVR_SIM_STOP_AFTER", 0) != 0 && entry.rfind("KVR_SYSROOT", 0) != 0)
                env.push_back(entry);
        }
        env.push_back("KVR_SIM_DISPLAY=" + out().string());
        env.push_back("KVR_SIM_DISPLAY_EVERY=6");
        if (keep_series)
            env.push_back("KVR_SIM_DISPLAY_SERIES=1");
        env.push_back("KVR_SIM_INPUT=" + (root() / "keys.txt").string());
        env.push_back("KVR_SYSROOT=" + sysroot().string());
        if (stop_after > 0)
            env.push_back("KVR_SIM_STOP_AFTER=" + std::to_string(stop_after));
        env.push_back("KVR_STUB_LOG=" + (root() / "stub.log").string());
        std::vector<char*> envp;
        for (std::string& s : env)
            envp.push_back(s.data());
        envp.push_back(nullptr);
        std::string exe = (root() / "app" / "kvr-lyvant-app").string();
        char* argv[] = {exe.data(), nullptr};

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, log_file().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        pid_t pid = -1;
        const int rc = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv, envp.data());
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
                ADD_FAILURE() << "the program did not end";
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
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

    kvr_test::temp_dir dir;
    bool keep_series = false;  // every written screen kept as frame-NNNNNN.png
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

}  // namespace
