// Shared set-up of the snapshot storage tests and of every test that builds a main view (which owns
// the storage): a temporary system root, the mount stand-in installed, the recording stubs first on
// PATH and the log captured. Without it the view's USB flash drive watcher would poll the host's
// /dev/disk/by-id and could call mount(2).
#pragma once

#include "core/mount_ops.h"
#include "log_capture.h"
#include "remount_recorder.h"
#include "sim_usb.h"
#include "system_root.h"
#include "testutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

namespace kvr_test {

class storage_env {
protected:
    // With a drive directory (relative to the root), a mount of the stand-in shows that directory
    // at the mount point, so snapshots land there; without one, mounts only change state.
    explicit storage_env(const std::filesystem::path& drive = {})
        : usb(drive.empty() ? drive : root.path() / drive)
    {
    }

    // Lines logged so far with this text at this level.
    std::size_t count_lines(spdlog::level::level_enum level, const std::string& text) const {
        const auto lines = log.lines();
        return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), log_capture::line{level, text}));
    }
    std::size_t count_lines_starting(spdlog::level::level_enum level, const std::string& prefix) const {
        const auto lines = log.lines();
        return static_cast<std::size_t>(std::count_if(lines.begin(), lines.end(), [&](const auto& l) {
            return l.first == level && l.second.rfind(prefix, 0) == 0;
        }));
    }
    // Waits (no time limit: ctest's own timeout ends a hung test) until done() holds.
    static void wait_until(const std::function<bool()>& done) {
        while (!done()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    // The watcher's mount point under the root. Its "sudo mkdir" reaches only the stub, so a test
    // that mounts makes it itself.
    std::filesystem::path mount_dir() const { return root.path() / "media/kvr-lyvant-images"; }
    // A drive in the slot: its by-id entries and the mount point.
    void plug_drive(const std::string& name = "usb-Fake_Stick_1234-0:0") {
        const std::filesystem::path by_id = root.path() / "dev/disk/by-id";
        std::filesystem::create_directories(by_id);
        std::filesystem::create_directories(mount_dir());
        std::filesystem::create_symlink("../../sda", by_id / name);
        std::filesystem::create_symlink("../../sda1", by_id / (name + "-part1"));
    }
    void unplug_drive(const std::string& name = "usb-Fake_Stick_1234-0:0") {
        const std::filesystem::path by_id = root.path() / "dev/disk/by-id";
        std::filesystem::remove(by_id / name);
        std::filesystem::remove(by_id / (name + "-part1"));
    }

    temp_dir root;
    helper::scoped_system_root system_root{root.path()};
    remount_recorder stubs;
    log_capture log;
    kvr_sim::sim_usb usb;
    app::scoped_mount_ops installed{usb};
};

class storage_fixture : public ::testing::Test, protected storage_env {};

}  // namespace kvr_test
