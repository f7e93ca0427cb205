// The mount stand-in with a drive directory: the watcher mounts it, snapshots land
// in the drive, and once the drive is pulled the mount directory is empty again.
#include "core/mount_ops.h"
#include "core/save_image_thread.h"
#include "core/usb_thumb_util.h"
#include "remount_recorder.h"
#include "sim_usb.h"
#include "system_root.h"
#include "testutil.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Counts the entries of one directory, not recursing; fs::directory_iterator throws if the
// directory does not exist.
std::size_t entries(const fs::path& dir) {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) ++n;
    return n;
}

TEST(SimUsb, ADriveDirectoryTakesTheSnapshotsWhileMounted) {
    kvr_test::temp_dir root;
    kvr_test::remount_recorder stubs;
    helper::scoped_system_root system_root(root.path());
    const fs::path drive = root / "stick";
    const fs::path mount_dir = root / "media/kvr-lyvant-images";
    kvr_sim::sim_usb usb(drive);
    fs::create_directories(drive);
    fs::create_directories(mount_dir);  // what set-up's mkdir leaves on the appliance
    fs::create_directories(root / "dev/disk/by-id");
    fs::create_symlink("../../sda1", root / "dev/disk/by-id/usb-Sim_Stick-0:0-part1");
    app::scoped_mount_ops installed(usb);

    save_image_thread writer;
    usb_thumb_util watcher(usb_thumb_util::polling::manual);
    // Whatever the watcher prints across both polls is captured here and dropped at the later
    // GetCapturedStdout.
    testing::internal::CaptureStdout();
    watcher.poll();
    ASSERT_TRUE(watcher.mounted);
    ASSERT_TRUE(app::mount_system().is_mount_point(mount_dir));

    // 4 * 3 * 2 = 24 bytes, all 128, which covers the 4, 2 and 12 handed to save_image next.
    const std::vector<uint8_t> pixels(4 * 3 * 2, 128);
    writer.save_image({1, 4, 2, 12, pixels.data()}, watcher.mount_dir);
    // The file can appear before the writer is done with it, so the loop also waits for is_busy to
    // clear; unplugging earlier could cut the write short.
    while (!fs::exists(drive / "kvr-lyvant-0.bmp") || writer.is_busy())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));

    fs::remove(root / "dev/disk/by-id/usb-Sim_Stick-0:0-part1");
    watcher.poll();
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(watcher.mounted);
    // symlink_status makes this check the mount directory itself, so it must be a real directory,
    // not a link; after the unplug it holds nothing, and the one snapshot sits in the drive.
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(mount_dir)));
    EXPECT_EQ(entries(mount_dir), 0u);
    EXPECT_EQ(entries(drive), 1u);
}

// Each row prepares the target from nothing, as remove_all clears whatever the previous row left
// or mounted there.
TEST(SimUsb, OnlyAnEmptyMountDirectoryCanBeCovered) {
    kvr_test::temp_dir root;
    kvr_sim::sim_usb usb(root / "stick");
    const fs::path target = root / "mnt";
    struct row {
        const char* what;
        void (*prepare)(const fs::path&);
        int error;  // 0: mounts
    };
    const row rows[] = {
        {"missing", [](const fs::path&) {}, ENOENT},
        {"a file", [](const fs::path& t) { kvr_test::write_file(t, "x"); }, ENOENT},
        {"not empty", [](const fs::path& t) { fs::create_directory(t), kvr_test::write_file(t / "f", "x"); }, ENOTEMPTY},
        {"empty", [](const fs::path& t) { fs::create_directory(t); }, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        fs::remove_all(target);
        r.prepare(target);
        // Reset so that the empty row, which expects errno 0, sees that a successful mount leaves
        // errno alone.
        errno = 0;
        const int rc = usb.mount("/dev/sda1", target.native(), "vfat", 0, "");
        // A refused mount returns -1 with the row's errno; only the empty directory gives 0 and a
        // mount.
        EXPECT_EQ(rc, r.error == 0 ? 0 : -1);
        EXPECT_EQ(errno, r.error);
        EXPECT_EQ(usb.mounted(target), r.error == 0);
    }
    // Only the last row, "empty", mounted, so this one unmount succeeds and leaves the directory
    // in place.
    EXPECT_EQ(usb.umount2(target.native(), 0), 0);
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(target)));
    EXPECT_EQ(usb.umount2(target.native(), 0), -1);  // nothing mounted any more
    EXPECT_EQ(errno, EINVAL);
}

}  // namespace
