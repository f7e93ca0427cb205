// The application's stand-in selection: the KVR_SIM_* variables reach the stand-ins, and nothing else does.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include <drm_fourcc.h>
#include <gtest/gtest.h>

#include "app_concerns.h"
#include "core/mount_ops.h"
#include "drm_sys.h"
#include "drm_util.h"
#include "linux_input.h"
#include "standins.h"
#include "system_root.h"
#include "testutil.h"

using namespace orvgx;

namespace {

// std::nullopt stands for an unset variable when handed to scoped_env.
using var = std::optional<std::string>;

// One row: the five variable values to set, whether a virtual display config is expected, and the
// fields it should hold.
struct display_case {
    const char* what;
    var dir, every, series, wait, stop;
    bool chosen;
    unsigned png_every;
    bool png_series, png_wait;
    uint64_t stop_after;
};

}  // namespace

TEST(SimSelect, DisplayVariablesMakeTheVirtualCardsSettings)
{
    // Without KVR_SIM_DISPLAY, or with it empty, no config is made whatever the other variables
    // say. With a directory, png_every defaults to 30, "0" turns pictures off, and "5x" or "-1"
    // keep 30. Series and wait turn on only for exactly "1", and a stop count that does not parse
    // leaves 0.
    const display_case cases[] = {
        {"unset: the real card", std::nullopt, "5", "1", "1", "7", false, 0, false, false, 0},
        {"empty is unset", "", std::nullopt, std::nullopt, std::nullopt, std::nullopt, false, 0, false, false, 0},
        {"a directory alone", "/tmp/out", std::nullopt, std::nullopt, std::nullopt, std::nullopt, true, 30, false,
         false, 0},
        {"every N-th", "/tmp/out", "5", std::nullopt, std::nullopt, std::nullopt, true, 5, false, false, 0},
        {"never", "/tmp/out", "0", std::nullopt, std::nullopt, std::nullopt, true, 0, false, false, 0},
        {"a malformed count keeps the default", "/tmp/out", "5x", std::nullopt, std::nullopt, std::nullopt, true, 30,
         false, false, 0},
        {"a negative count keeps the default", "/tmp/out", "-1", std::nullopt, std::nullopt, std::nullopt, true, 30,
         false, false, 0},
        {"series on", "/tmp/out", std::nullopt, "1", std::nullopt, std::nullopt, true, 30, true, false, 0},
        {"series is on only for 1", "/tmp/out", std::nullopt, "yes", std::nullopt, std::nullopt, true, 30, false, false,
         0},
        {"waiting for the writer", "/tmp/out", std::nullopt, std::nullopt, "1", std::nullopt, true, 30, false, true, 0},
        {"waiting is on only for 1", "/tmp/out", std::nullopt, "1", "yes", std::nullopt, true, 30, true, false, 0},
        {"stop after N", "/tmp/out", std::nullopt, std::nullopt, std::nullopt, "600", true, 30, false, false, 600},
        {"a malformed stop runs on", "/tmp/out", std::nullopt, std::nullopt, std::nullopt, "ten", true, 30, false,
         false, 0},
    };
    // Every row sets or unsets all five variables, so no value from an earlier row reaches this
    // one.
    for (const auto& c : cases) {
        kvr_test::scoped_env dir("KVR_SIM_DISPLAY", c.dir);
        kvr_test::scoped_env every("KVR_SIM_DISPLAY_EVERY", c.every);
        kvr_test::scoped_env series("KVR_SIM_DISPLAY_SERIES", c.series);
        kvr_test::scoped_env wait("KVR_SIM_DISPLAY_WAIT", c.wait);
        kvr_test::scoped_env stop("KVR_SIM_STOP_AFTER", c.stop);
        const auto config = standins::display_config();
        ASSERT_EQ(config.has_value(), c.chosen) << c.what;
        if (!config)
            continue;
        // Each row with chosen true gives a directory, so dereferencing dir is valid here.
        EXPECT_EQ(config->output_dir, *c.dir) << c.what;
        EXPECT_EQ(config->png_every, c.png_every) << c.what;
        EXPECT_EQ(config->png_series, c.png_series) << c.what;
        EXPECT_EQ(config->png_wait, c.png_wait) << c.what;
        EXPECT_EQ(config->stop_after, c.stop_after) << c.what;
    }
}

TEST(SimSelect, SystemRootVariable)
{
    // Unset or empty gives "/". A path is normalised lexically, so "/tmp/board/../other/" becomes
    // "/tmp/other/" with its trailing slash kept, and a relative path is joined to the current
    // directory.
    const struct {
        var value;
        std::filesystem::path root;
    } cases[] = {
        {std::nullopt, "/"},
        {"", "/"},
        {"/tmp/board", "/tmp/board"},
        {"/tmp/board/../other/", "/tmp/other/"},
        {"relative/root", std::filesystem::current_path() / "relative/root"},
    };
    for (const auto& c : cases) {
        // Each row starts from the root "/".
        helper::scoped_system_root restore("/");
        kvr_test::scoped_env root("KVR_SYSROOT", c.value);
        standins::install_system_root();
        EXPECT_EQ(helper::system_root(), c.root) << c.value.value_or("(unset)");
    }
}

TEST(SimSelect, WithoutVariablesTheRealDevicesStay)
{
    kvr_test::scoped_env display("KVR_SIM_DISPLAY", std::nullopt);
    kvr_test::scoped_env input("KVR_SIM_INPUT", std::nullopt);
    kvr_test::scoped_env root("KVR_SYSROOT", std::nullopt);
    kvr_test::scoped_env usb("KVR_SIM_USB", std::nullopt);
    // With all four variables unset, the DRM, input, mount and root selections must stay on the
    // real system.
    standins::install_for_app();
    EXPECT_EQ(&drm_system(), &libdrm_sys());
    EXPECT_EQ(input_system().keyboard_directory(), "/dev/input/by-id");
    EXPECT_EQ(&app::mount_system(), &app::real_mount_ops());
    EXPECT_EQ(helper::system_root(), "/");
}

// The rest run as the program would: the selection first, with the variables CTest sets.
class SimSelectInstalled : public ::testing::Test {
protected:
    static void SetUpTestSuite() { standins::install_for_app(); }
};

TEST_F(SimSelectInstalled, VirtualDisplayWritesPicturesIntoTheNamedDirectory)
{
    ASSERT_NE(&drm_system(), &libdrm_sys());
    // getenv is not null-checked, so the CTest environment must provide this variable. An old
    // screen.png is removed so that only a fresh write counts.
    const std::filesystem::path out = std::getenv("KVR_SIM_DISPLAY");
    std::filesystem::remove(out / "screen.png");
    drm_device d;
    drm_connector c = d.connector();
    EXPECT_EQ(c.name(), "KVR0001");
    d.set_crtc(c.encoder().crtc_id(), c, c.find_highest_bandwidth_mode());
    auto plane = d.get_plane(c.find_crtc_index(c.encoder().crtc_id()), 1);
    // A 64 × 36 XRGB8888 buffer is shown on a 1920 × 1080 rectangle.
    auto buf = d.create_buffer(64, 36, DRM_FORMAT_XRGB8888);
    for (int i = 0; i < 10; ++i)  // KVR_SIM_DISPLAY_EVERY=5
        ASSERT_EQ(drm_system().set_plane(d.get_fd(), plane->plane_id(), c.encoder().crtc_id(), buf->fb_id, 0, 0, 0,
                                         1920, 1080, 0, 0, 64 << 16, 36 << 16),
                  0);
    // Polls for up to 200 × 25 ms = 5 s, since the picture may be written after set_plane returns.
    for (int i = 0; i < 200 && !std::filesystem::exists(out / "screen.png"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    EXPECT_TRUE(std::filesystem::exists(out / "screen.png"));
}

TEST_F(SimSelectInstalled, ScriptedKeysReachTheToolkitQueries)
{
    auto input = create_input_manager(640, 480);
    bool hit = false;
    // The scripted keyboard appears with the first scan, about a second in.
    for (int i = 0; i < 400 && !hit; ++i) {
        // Up to 400 updates 20 ms apart, about 8 s, for the scripted ENTER press to be seen.
        input->update();
        hit = keyHit(KEY_ENTER);
        if (!hit)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(hit);
    // By the time its hit is seen, ENTER is no longer held.
    EXPECT_FALSE(keyDown(KEY_ENTER));
    EXPECT_EQ(get_mouse_state().x, 25);
}

// KVR_SYSROOT and KVR_SIM_USB: a mount at the mount point under the root lands in the drive directory.
TEST_F(SimSelectInstalled, TheUsbDriveIsTheNamedDirectoryUnderTheSystemRoot)
{
    namespace fs = std::filesystem;
    const fs::path root = std::getenv("KVR_SYSROOT");
    const fs::path drive = std::getenv("KVR_SIM_USB");
    EXPECT_EQ(helper::system_root(), root);
    ASSERT_NE(&app::mount_system(), &app::real_mount_ops());
    ASSERT_TRUE(fs::is_directory(drive));
    // system_path places the absolute path under the system root installed from KVR_SYSROOT.
    const fs::path mount_dir = helper::system_path("/media/kvr-lyvant-images");
    fs::remove_all(mount_dir);
    fs::create_directories(mount_dir);
    auto& ops = app::mount_system();
    // The device path is also given under the root, and the mount ops must accept it and return 0.
    ASSERT_EQ(ops.mount(helper::system_path("/dev/sda1").native(), mount_dir.native(), "vfat", 0, ""), 0);
    EXPECT_TRUE(ops.is_mount_point(mount_dir));
    kvr_test::write_file(mount_dir / "snapshot.bmp", "x");
    ASSERT_EQ(ops.umount2(mount_dir.native(), 0), 0);
    // After unmounting, nothing remains at the mount point, and the file written through it must
    // be in the drive directory.
    EXPECT_TRUE(fs::is_empty(mount_dir));
    EXPECT_EQ(kvr_test::read_file(drive / "snapshot.bmp"), "x");
    fs::remove(drive / "snapshot.bmp");
}
