// What the application's in-process tests share: a test clock and settings in a temporary directory.
#pragma once

#include "helper.h"
#include "test_hooks.h"
#include "testutil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>

namespace app_test {

// The milliseconds every caller of helper::millisecs (and orvgx::millisecs) sees while a test runs.
inline std::atomic<std::int64_t> fake_now{0};
inline std::int64_t fake_clock() { return fake_now.load(); }

class app_fixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        fake_now = 1'000'000;
        helper::test_hooks::set_millisecs_source(&fake_clock);
        helper::setup_directory_paths(dir / "data", dir / "settings");
    }
    void TearDown() override { helper::test_hooks::set_millisecs_source(nullptr); }

    kvr_test::temp_dir dir;
};

}  // namespace app_test
