// Test helper: records sync() as a line "sync" in the recording stubs' log, so its
// order against the remount commands shows in kvr_test::stub_env::calls().
#pragma once

#include "test_hooks.h"
#include "testutil.h"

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

}  // namespace kvr_test
