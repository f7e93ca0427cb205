// Shared set-up of the snapshot storage tests: a temporary system root, the mount
// stand-in installed, the recording stubs first on PATH and the log captured.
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
#include <functional>
#include <string>
#include <thread>

namespace kvr_test {

class storage_fixture : public ::testing::Test {
protected:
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

    temp_dir root;
    helper::scoped_system_root system_root{root.path()};
    remount_recorder stubs;
    log_capture log;
    kvr_sim::sim_usb usb;
    app::scoped_mount_ops installed{usb};
};

}  // namespace kvr_test
