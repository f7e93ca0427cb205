// USB flash drive watcher: which by-id entry counts as a drive, mounting with the
// file-system types in order, losing, replacing and ejecting a drive, the remount
// windows, and the real mount-point test.
#include "core/mount_ops.h"
#include "core/usb_thumb_util.h"
#include "linux_helper.h"
#include "storage_fixture.h"

#include <sys/mount.h>

#include <dirent.h>

#include <condition_variable>
#include <optional>

namespace fs = std::filesystem;
using kvr_sim::sim_usb;
using kvr_test::remount_call;
using kvr_test::sync_call;
using calls_t = std::vector<kvr_test::argv>;

namespace {

const std::string stick = "usb-Fake_Stick_1234-0:0";
// The flags every mount call is expected to carry: no set-user-id, no device files and no running
// programs from the drive.
constexpr unsigned long safe_flags = MS_NOSUID | MS_NODEV | MS_NOEXEC;
// The file-system types in the order the watcher must try them. If only ext4 is accepted, the
// fourth try succeeds, so exactly four mount calls are recorded.
const std::vector<std::string> all_types = {"vfat", "ext2", "ext3", "ext4", "btrfs", "jfs", "xfs", "iso9660"};

class UsbWatcher : public kvr_test::storage_fixture {
protected:
    fs::path by_id() const { return root / "dev/disk/by-id"; }
    fs::path mount_dir() const { return root / "media/kvr-lyvant-images"; }
    // The full path of a by-id entry, which is the form the watcher keeps in device_name and
    // writes to its log lines.
    std::string entry(const std::string& name) const { return (by_id() / name).native(); }

    // The directories are made first because a row may have removed the whole dev tree.
    // create_symlink throws if the name already exists, so a drive must be pulled before it is
    // plugged again.
    void link(const std::string& name, const std::string& target) {
        fs::create_directories(by_id());
        fs::create_symlink(target, by_id() / name);
    }
    // A plugged drive gets two links: its name to the whole disk and name-part1 to the first
    // partition. Both are relative to by-id, so disk "sda" gives ../../sda1, which resolves to
    // root/dev/sda1.
    void plug(const std::string& drive = stick, const std::string& disk = "sda") {
        link(drive, "../../" + disk);
        link(drive + "-part1", "../../" + disk + "1");
    }
    void pull(const std::string& drive = stick) {
        fs::remove(by_id() / drive);
        fs::remove(by_id() / (drive + "-part1"));
    }

    // Keeps only the recorded calls of one operation, in the order they were made.
    std::vector<sim_usb::call> calls_of(const std::string& op) const {
        std::vector<sim_usb::call> out;
        for (const auto& c : usb.calls())
            if (c.op == op) out.push_back(c);
        return out;
    }

    // A watcher polled by the test itself, its callbacks recorded.
    std::unique_ptr<usb_thumb_util> make_watcher() {
        // Manual polling starts no thread, so each test decides exactly when a poll runs.
        auto w = std::make_unique<usb_thumb_util>(usb_thumb_util::polling::manual);
        // The callbacks are recorded as text so a test can compare the whole sequence, such as
        // mounted(true) then unmounted(false).
        w->on_mounted = [this](bool v) { callbacks.push_back(v ? "mounted(true)" : "mounted(false)"); };
        w->on_unmounted = [this](bool v) { callbacks.push_back(v ? "unmounted(true)" : "unmounted(false)"); };
        return w;
    }
    // One poll; what it printed to standard output.
    std::string poll(usb_thumb_util& w) {
        // stdout is captured because the watcher prints mount and unmount results there rather
        // than to the log.
        testing::internal::CaptureStdout();
        w.poll();
        return testing::internal::GetCapturedStdout();
    }
    void eject(usb_thumb_util& w) {
        // ejected is set and unmount_impl is called with the watcher's own mutex held, the same
        // way the two-thread test and another thread would do it.
        std::lock_guard lock(w.mutex);
        w.ejected = true;
        testing::internal::CaptureStdout();
        w.unmount_impl();
        testing::internal::GetCapturedStdout();
    }

    std::vector<std::string> callbacks;
};

// Each row sets up one by-id layout. A row with a source expects exactly one mount of root/source
// under the named entry; any other row expects no mount call at all.
TEST_F(UsbWatcher, FindsTheFirstPartitionOfAUsbDrive) {
    struct row {
        const char* what;
        std::vector<std::pair<std::string, std::string>> links;  // by-id entry -> link target
        std::string source;  // mounted device under the root; empty: none
        std::string name;    // by-id entry of the mount
    };
    const std::vector<row> rows = {
        {"whole disk and its first partition",
         {{stick, "../../sda"}, {stick + "-part1", "../../sda1"}},
         "dev/sda1",
         stick + "-part1"},
        {"a disk beyond sdz", {{"usb-Big_Hub_7-0:0-part1", "../../sdaa1"}}, "dev/sdaa1", "usb-Big_Hub_7-0:0-part1"},
        {"not a SCSI disk", {{"usb-Card_Reader-0:0-part1", "../../mmcblk0p1"}}, "", ""},
        {"no disk letter", {{"usb-Odd-0:0-part1", "../../sd1"}}, "", ""},
        {"no partition number", {{"usb-Odd-0:0-part1", "../../sdb"}}, "", ""},
        {"second partition only", {{stick + "-part2", "../../sda2"}}, "", ""},
        {"not on USB", {{"ata-Disk_99-part1", "../../sdb1"}}, "", ""},
        {"no by-id directory", {}, "", ""},
    };
    auto w = make_watcher();
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        // One watcher serves every row. Each row therefore starts from an empty dev tree and a
        // clean call list, and a mounted row ends with another poll that unmounts the vanished
        // drive.
        fs::remove_all(root / "dev");
        usb.clear_calls();
        for (const auto& [name, target] : r.links) link(name, target);
        poll(*w);
        const auto mounts = calls_of("mount");
        if (r.source.empty()) {
            EXPECT_TRUE(mounts.empty());
            EXPECT_FALSE(w->mounted);
            continue;
        }
        ASSERT_EQ(mounts.size(), 1u);
        EXPECT_EQ(mounts[0].source, (root / r.source).native());
        EXPECT_TRUE(w->mounted);
        // device_name holds the by-id entry, and device_path holds the device that entry resolves
        // to.
        EXPECT_EQ(w->device_name, entry(r.name));
        EXPECT_EQ(w->device_path, root / r.source);
        fs::remove_all(root / "dev");
        poll(*w);  // the drive is gone: unmounted for the next row
    }
}

// The ata entry lives under a root whose own directory name looks like a USB first partition. If
// the whole path were matched it would be mounted, so no mount call shows that only the entry's
// file name is tested.
TEST_F(UsbWatcher, OnlyTheEntrysOwnNameCounts) {
    // A system root whose path reads like a drive's entry; the link in it is a SATA disk.
    const fs::path odd_root = root / "usb-Root-0:0-part1";
    helper::scoped_system_root nested(odd_root);
    fs::create_directories(odd_root / "dev/disk/by-id");
    fs::create_directories(odd_root / "media/kvr-lyvant-images");
    fs::create_symlink("../../sdb1", odd_root / "dev/disk/by-id/ata-Disk_99-0:0");
    auto w = make_watcher();
    poll(*w);
    EXPECT_TRUE(calls_of("mount").empty());
    EXPECT_FALSE(w->mounted);
}

TEST_F(UsbWatcher, TwoDrivesMountTheFirstInDirectoryOrder) {
    plug("usb-Stick_A-0:0", "sdb");
    plug("usb-Stick_B-0:0", "sdc");
    // The order in which the directory lists its entries, straight from readdir.
    std::string first;
    DIR* d = ::opendir(by_id().c_str());
    ASSERT_NE(d, nullptr);
    while (dirent* e = ::readdir(d)) {
        const std::string n = e->d_name;
        if (n.find("-part1") != std::string::npos) {
            first = n;
            break;
        }
    }
    ::closedir(d);
    auto w = make_watcher();
    poll(*w);
    EXPECT_EQ(w->device_name, entry(first));
    EXPECT_EQ(calls_of("mount").size(), 1u);
}

// vfat, ext2 and ext3 are refused and ext4, the fourth type, succeeds. Each of the four calls
// carries the same source, target, flags and uid/gid options.
TEST_F(UsbWatcher, TriesTheTypesInOrderWithSafeFlags) {
    usb.accept_types({"ext4"});
    plug();
    auto w = make_watcher();
    // The stub calls made while constructing the watcher are cleared, so only the mount's own stub
    // calls are checked below: three calls, forming remount windows.
    stubs.clear();
    EXPECT_EQ(poll(*w), "USB thumb(ext4) mounted successfully. \n");
    const auto mounts = calls_of("mount");
    ASSERT_EQ(mounts.size(), 4u);
    for (std::size_t i = 0; i < mounts.size(); ++i) {
        EXPECT_EQ(mounts[i], (sim_usb::call{"mount", (root / "dev/sda1").native(), mount_dir().native(), all_types[i],
                                            safe_flags, "uid=1000,gid=1000"}));
    }
    EXPECT_EQ(callbacks, (std::vector<std::string>{"mounted(true)"}));
    EXPECT_TRUE(w->mounted);
    EXPECT_EQ(count_lines(spdlog::level::info, "- mount usb thumb " + entry(stick + "-part1")), 1u);
    kvr_test::expect_remount_windows(stubs.calls());
    EXPECT_EQ(stubs.calls().size(), 3u);
    // The same drive stays: nothing more happens.
    usb.clear_calls();
    EXPECT_EQ(poll(*w), "");
    EXPECT_TRUE(calls_of("mount").empty());
}

// With no type accepted, each poll tries all eight types, giving 8 calls after the first poll and
// 16 after the second. Only the last error is printed, the state stays empty so the next poll
// retries, and no callback fires.
TEST_F(UsbWatcher, ADriveNoTypeAcceptsIsRetriedEveryPoll) {
    usb.accept_types({});
    plug();
    auto w = make_watcher();
    for (int i = 1; i <= 2; ++i) {
        EXPECT_EQ(poll(*w), "Failed to mount USB thumb: Invalid argument\n");
        EXPECT_EQ(calls_of("mount").size(), 8u * i);
        EXPECT_FALSE(w->mounted);
        EXPECT_TRUE(w->device_name.empty());
    }
    EXPECT_TRUE(callbacks.empty());
}

// Losing the drive forcibly unmounts the mount directory, with an empty source and type, and
// reports unmounted(false). device_name is cleared while device_path keeps the old device.
TEST_F(UsbWatcher, APulledDriveIsUnmountedForcibly) {
    plug();
    auto w = make_watcher();
    poll(*w);
    ASSERT_TRUE(w->mounted);
    pull();
    usb.clear_calls();
    EXPECT_EQ(poll(*w), "unmount_impl: umount2 ok.\n");
    EXPECT_EQ(count_lines(spdlog::level::info, "lost usb thumb: " + entry(stick + "-part1")), 1u);
    EXPECT_EQ(calls_of("umount2"),
              (std::vector<sim_usb::call>{{"umount2", "", mount_dir().native(), "", MNT_FORCE, ""}}));
    EXPECT_EQ(callbacks, (std::vector<std::string>{"mounted(true)", "unmounted(false)"}));
    EXPECT_FALSE(w->mounted);
    EXPECT_TRUE(w->device_name.empty());
    EXPECT_EQ(w->device_path, root / "dev/sda1");  // kept
    // Nothing left to lose: later polls stay quiet.
    EXPECT_EQ(poll(*w), "");
}

// The drive name holds a raw newline and an escape byte. The log must show them as \n and \x1b, so
// no log line is split and none carries a terminal control sequence.
TEST_F(UsbWatcher, ControlCharactersOfADriveNameAreEscapedInTheLog) {
    const std::string drive = "usb-Evil\n[app,info] forged\x1b[2K-0:0";
    const std::string shown = (by_id() / "usb-Evil\\n[app,info] forged\\x1b[2K-0:0-part1").native();
    plug(drive);
    auto w = make_watcher();
    poll(*w);
    ASSERT_TRUE(w->mounted);
    pull(drive);
    poll(*w);
    EXPECT_EQ(count_lines(spdlog::level::info, "- mount usb thumb " + shown), 1u);
    EXPECT_EQ(count_lines(spdlog::level::info, "lost usb thumb: " + shown), 1u);
    EXPECT_EQ(count_lines(spdlog::level::info, "- umount usb thumb " + shown), 1u);
    // Every captured line is checked for a raw newline or escape byte, not only the three lines
    // counted above.
    for (const auto& [level, text] : log.lines()) EXPECT_EQ(text.find_first_of("\n\x1b"), std::string::npos) << text;
}

// A single poll handles the swap: it logs the old entry as invalid, unmounts it and mounts the new
// drive with vfat, the first type.
TEST_F(UsbWatcher, AReplacedDriveIsUnmountedAndTheNewOneMounted) {
    plug("usb-Stick_A-0:0", "sda");
    auto w = make_watcher();
    poll(*w);
    pull("usb-Stick_A-0:0");
    plug("usb-Stick_B-0:0", "sdb");
    usb.clear_calls();
    EXPECT_EQ(poll(*w), "unmount_impl: umount2 ok.\nUSB thumb(vfat) mounted successfully. \n");
    EXPECT_EQ(count_lines(spdlog::level::info, "invalid usb thumb : " + entry("usb-Stick_A-0:0-part1")), 1u);
    EXPECT_EQ(w->device_name, entry("usb-Stick_B-0:0-part1"));
    EXPECT_EQ(w->device_path, root / "dev/sdb1");
    EXPECT_EQ(callbacks, (std::vector<std::string>{"mounted(true)", "unmounted(false)", "mounted(true)"}));
}

// After an eject, polls leave the still-present drive unmounted. Pulling the drive clears ejected.
// On reinsertion the poll first unmounts, which fails with Invalid argument because nothing has
// been mounted since the eject, and then mounts again.
TEST_F(UsbWatcher, AnEjectedDriveStaysUnmountedUntilReinserted) {
    plug();
    auto w = make_watcher();
    poll(*w);
    eject(*w);
    EXPECT_FALSE(usb.mounted(mount_dir()));
    usb.clear_calls();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(poll(*w), "");
    EXPECT_TRUE(calls_of("mount").empty());
    pull();
    poll(*w);
    EXPECT_FALSE(w->ejected);
    plug();
    EXPECT_EQ(poll(*w), "unmount_impl: Failed to unmount USB thumb: Invalid argument\n"
                        "USB thumb(vfat) mounted successfully. \n");
    EXPECT_TRUE(w->mounted);
}

// Even when umount2 fails with EBUSY, the watcher forgets the drive and reports unmounted(false).
TEST_F(UsbWatcher, AFailedUnmountStillResetsTheState) {
    plug();
    auto w = make_watcher();
    poll(*w);
    usb.fail_umount2(EBUSY);
    pull();
    EXPECT_EQ(poll(*w), "unmount_impl: Failed to unmount USB thumb: Device or resource busy\n");
    EXPECT_FALSE(w->mounted);
    EXPECT_TRUE(w->device_name.empty());
    EXPECT_EQ(callbacks.back(), "unmounted(false)");
}

// Construction makes the mount directory and hands it to pi:pi inside a single read-write window:
// remount rw, mkdir, chown, sync, remount ro.
TEST_F(UsbWatcher, SetUpCreatesTheMountDirectoryInOneRemountWindow) {
    auto w = make_watcher();
    const std::string dir = mount_dir().native();
    EXPECT_EQ(stubs.calls(),
              (calls_t{remount_call("rw", "/"), {"sudo", "mkdir", dir}, {"sudo", "chown", "-R", "pi:pi", dir},
                       sync_call, remount_call("ro", "/")}));
    EXPECT_EQ(w->mount_dir, mount_dir());
    EXPECT_FALSE(w->mounted);
    EXPECT_TRUE(w->device_path.empty());
}

// The poll thread itself mounts a drive; destruction stops it, then unmounts.
TEST_F(UsbWatcher, ThePollThreadMountsAndDestructionUnmountsLast) {
    plug();
    std::mutex m;
    std::condition_variable cv;
    std::vector<bool> seen;
    testing::internal::CaptureStdout();
    {
        // Default construction starts the poll thread, unlike make_watcher.
        usb_thumb_util w;
        {
            // The callbacks are assigned under the watcher's mutex so the poll thread cannot read
            // them while they are being set.
            std::lock_guard lock(w.mutex);  // the first poll runs a second after start
            w.on_mounted = [&](bool v) {
                std::lock_guard l(m);
                seen.push_back(v);
                cv.notify_all();
            };
            w.on_unmounted = [&](bool v) {
                std::lock_guard l(m);
                seen.push_back(v);
            };
        }
        // The test waits for the first mounted callback. Leaving the block then destroys the
        // watcher, which must stop polling before it unmounts, so the forced umount2 is the last
        // recorded call and seen ends with true, false.
        std::unique_lock l(m);
        cv.wait(l, [&] { return !seen.empty(); });
    }
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(seen, (std::vector<bool>{true, false}));
    const auto calls = usb.calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), (sim_usb::call{"umount2", "", mount_dir().native(), "", MNT_FORCE, ""}));
    EXPECT_FALSE(usb.mounted(mount_dir()));
}

// Eject from another thread while the poll runs, for the thread sanitizer; the
// state and the callbacks agree at the end.
TEST_F(UsbWatcher, EjectAndPollOnTwoThreads) {
    plug();
    auto w = make_watcher();
    std::atomic<bool> last_mounted{false};
    w->on_mounted = [&](bool) { last_mounted = true; };
    w->on_unmounted = [&](bool) { last_mounted = false; };
    testing::internal::CaptureStdout();
    std::thread poller([&] {
        for (int i = 0; i < 25; ++i) {
            w->poll();
            if (i % 5 == 4) {
                std::lock_guard lock(w->mutex);
                // Every fifth poll ejected is reset, so later polls can mount again and the
                // threads keep meeting in mount and unmount, not only in reads.
                w->ejected = false;  // as if the drive had been pulled and reinserted
            }
        }
    });
    std::thread gui([&] {
        for (int i = 0; i < 25; ++i) {
            std::lock_guard lock(w->mutex);
            if (i % 2 == 0) {
                w->ejected = true;
                w->unmount_impl();
            } else {
                (void)w->mounted;  // as the snapshot request reads it
                (void)w->mount_dir;
            }
        }
    });
    poller.join();
    gui.join();
    testing::internal::GetCapturedStdout();
    std::lock_guard lock(w->mutex);
    EXPECT_EQ(w->mounted, last_mounted.load());
    EXPECT_EQ(w->mounted, usb.mounted(mount_dir()));
}

// A temporary directory is not a mount point and /proc is. A missing path returns false and writes
// a line to stderr; rfind at position 0 checks that the line starts with the expected text.
TEST(MountPoint, TheRealTestComparesDevices) {
    kvr_test::temp_dir dir;
    auto& real = app::real_mount_ops();
    EXPECT_FALSE(real.is_mount_point(dir.path()));
    EXPECT_TRUE(real.is_mount_point("/proc"));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(real.is_mount_point(dir / "missing"));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.rfind("failed to stat mountpoint:", 0), 0u) << err;

    // The same through an opened directory; a link there is not followed.
    for (const auto& [path, mounted] : {std::pair<std::filesystem::path, bool>{dir.path(), false}, {"/proc", true}}) {
        // The same answers are expected when the check is made through a directory descriptor.
        const linux::file_descriptor fd(real.open_directory(path));
        ASSERT_GE(fd.fd, 0) << path;
        EXPECT_EQ(real.is_mount_point(fd.fd), mounted) << path;
    }
    std::filesystem::create_directory_symlink("/proc", dir / "link");
    // errno is reset first so a value left from an earlier call cannot satisfy the check below.
    // Opening through a link must fail with -1, and either ENOTDIR or ELOOP is accepted.
    errno = 0;
    EXPECT_EQ(real.open_directory(dir / "link"), -1);
    EXPECT_TRUE(errno == ENOTDIR || errno == ELOOP) << errno;
}

TEST(MountPoint, TheRealCallsAreUsedUntilAStandInIsInstalled) {
    // mount_system returns the real operations until a scoped_mount_ops installs another, and
    // returns them again once that scope ends.
    EXPECT_EQ(&app::mount_system(), &app::real_mount_ops());
    sim_usb fake;
    {
        app::scoped_mount_ops installed(fake);
        EXPECT_EQ(&app::mount_system(), &fake);
    }
    EXPECT_EQ(&app::mount_system(), &app::real_mount_ops());
}

}  // namespace
