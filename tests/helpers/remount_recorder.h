// Test helper: records sync() as a line "sync" in the recording stubs' log, so its
// order against the remount commands shows in kvr_test::stub_env::calls().
#pragma once

#include "test_hooks.h"
#include "testutil.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace kvr_test {

inline void record_sync() {
    if (const char* log = std::getenv("KVR_STUB_LOG")) std::ofstream(log, std::ios::app) << "sync\n";
}

// stub_env plus the sync recorder, for tests that remount.
class remount_recorder : public stub_env {
public:
    remount_recorder() { linux::test_hooks::set_sync_function(&record_sync); }
    ~remount_recorder() { linux::test_hooks::set_sync_function(nullptr); }
};

using argv = std::vector<std::string>;
inline const argv sync_call = {"sync"};
inline argv remount_call(const std::string& mode, const std::string& mount_point) {
    return {"sudo", "mount", "-o", "remount," + mode, mount_point};
}

// The log holds whole windows only: read-write, then sync and read-only, and again.
inline void expect_remount_windows(const std::vector<argv>& calls) {
    EXPECT_FALSE(calls.empty());
    ASSERT_EQ(calls.size() % 3, 0u);
    for (std::size_t i = 0; i < calls.size(); i += 3) {
        EXPECT_EQ(calls[i], remount_call("rw", "/")) << "call " << i;
        EXPECT_EQ(calls[i + 1], sync_call) << "call " << i + 1;
        EXPECT_EQ(calls[i + 2], remount_call("ro", "/")) << "call " << i + 2;
    }
}

}  // namespace kvr_test
