// The harness itself: stubs come first on PATH and record what they were asked.
#include "testutil.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/wait.h>

// Each tool the updater may call must resolve through PATH to the directory named by KVR_STUB_DIR.
// The tool name is streamed into the failure message, so a miss names the tool that escaped the
// stubs.
TEST(Harness, StubsShadowSystemTools) {
    for (const char* tool : {"sudo", "mount", "systemctl", "reboot", "unzip", "pmount", "pumount", "raspi-config"}) {
        const std::string path = kvr_test::which(tool);
        EXPECT_EQ(std::filesystem::path(path).parent_path(), std::filesystem::path(std::getenv("KVR_STUB_DIR"))) << tool;
    }
}

// The shell runs two commands, and each stub appends its own argv to the log. Status 3 is set for
// sudo only, so the first system call ends with reboot's 0, and the second, which runs only sudo,
// ends with 3.
TEST(Harness, StubRecordsArgvAndExitsWithChosenStatus) {
    kvr_test::stub_env stubs;
    stubs.set_status("sudo", 3);
    int rc = std::system("sudo mount -o 'remount,rw' / ; reboot now");
    ASSERT_TRUE(WIFEXITED(rc));
    EXPECT_EQ(WEXITSTATUS(rc), 0);  // reboot's status, the last command
    const auto calls = stubs.calls();
    ASSERT_EQ(calls.size(), 2u);
    // The shell strips the quotes around remount,rw, so the stub records it as a single argument
    // without them.
    EXPECT_EQ(calls[0], (std::vector<std::string>{"sudo", "mount", "-o", "remount,rw", "/"}));
    EXPECT_EQ(calls[1], (std::vector<std::string>{"reboot", "now"}));
    rc = std::system("sudo true");
    EXPECT_EQ(WEXITSTATUS(rc), 3);
}

// The guard defaults to 64 bytes. Index 9 is the last of the 10 usable bytes and leaves the guards
// untouched, while index 10 is the first guard byte, which intact() reports.
TEST(Harness, GuardedBufferSeesOutOfBoundsWrites) {
    kvr_test::guarded_buffer buf(10);
    EXPECT_TRUE(buf.intact());
    buf.data()[9] = 1;
    EXPECT_TRUE(buf.intact());
    buf.data()[10] = 1;  // deliberately one past the end, inside the guard
    EXPECT_FALSE(buf.intact());
}

TEST(Harness, ScopedEnvRestoresWhatWasThere) {
    // An unset variable maps to nullopt, so unset and set-to-empty stay distinguishable in the
    // checks below.
    auto value = [] { const char* v = std::getenv("KVR_TESTUTIL_VAR"); return v ? std::optional<std::string>(v) : std::nullopt; };
    unsetenv("KVR_TESTUTIL_VAR");
    {
        kvr_test::scoped_env outer("KVR_TESTUTIL_VAR", "a");
        EXPECT_EQ(value(), "a");
        {
            // nullopt unsets the variable; leaving this scope must bring back the "a" set by
            // outer.
            kvr_test::scoped_env inner("KVR_TESTUTIL_VAR", std::nullopt);
            EXPECT_EQ(value(), std::nullopt);
        }
        EXPECT_EQ(value(), "a");
        {
            kvr_test::scoped_env inner("KVR_TESTUTIL_VAR", "");
            EXPECT_EQ(value(), "") << "set but empty is not unset";
        }
        EXPECT_EQ(value(), "a");
    }
    // The variable started unset, so the outer guard must restore the unset state, not an empty
    // value.
    EXPECT_EQ(value(), std::nullopt);
}
