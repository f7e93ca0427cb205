// The remount scope guards and the counted hold: flag handling, nesting and
// concurrent holders sharing one count.
#include "helper.h"
#include "log_capture.h"
#include "remount_recorder.h"
#include "testutil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>

using kvr_test::argv;
using kvr_test::remount_call;
using kvr_test::sync_call;
using calls_t = std::vector<argv>;

namespace {

// Start-up found the settings directory not writable: the remount flag is set.
class GuardsWithFlag : public ::testing::Test {
protected:
    void SetUp() override {
        kvr_test::write_file(dir / "settings", "");  // a file where the directory should be
        helper::setup_directory_paths(dir / "data", dir / "settings");
        stubs.clear();
    }
    kvr_test::temp_dir dir;
    kvr_test::remount_recorder stubs;
};

TEST(Guards, FlagClearRunsNoCommand) {
    kvr_test::temp_dir dir;
    kvr_test::remount_recorder stubs;
    helper::setup_directory_paths(dir / "data", dir.path());
    {
        helper::filesys_rw_raii root;
        helper::bootsys_rw_raii boot;
    }
    EXPECT_TRUE(stubs.calls().empty());
}

TEST_F(GuardsWithFlag, RootAndBootGuardsRemountAroundTheirScope) {
    {
        helper::filesys_rw_raii root;
        EXPECT_EQ(stubs.calls(), (calls_t{remount_call("rw", "/")}));
    }
    {
        helper::bootsys_rw_raii boot;
    }
    EXPECT_EQ(stubs.calls(), (calls_t{remount_call("rw", "/"), sync_call, remount_call("ro", "/"),
                                      remount_call("rw", "/boot"), remount_call("ro", "/boot")}));
}

TEST_F(GuardsWithFlag, FailedRemountThrowsAndNoReadOnlyFollows) {
    stubs.set_status("sudo", 1);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(kvr_test::thrown_text<std::runtime_error>([i] {
                      if (i == 0) helper::filesys_rw_raii root;
                      else helper::bootsys_rw_raii boot;
                  }),
                  "Failed to make filesystem rw") << i;
    }
    EXPECT_EQ(stubs.calls(), (calls_t{remount_call("rw", "/"), remount_call("rw", "/boot")}));
    // The failed holder left no count behind: the next one remounts again.
    stubs.set_status("sudo", 0);
    stubs.clear();
    { helper::filesys_rw_raii root; }
    EXPECT_EQ(stubs.calls(), (calls_t{remount_call("rw", "/"), sync_call, remount_call("ro", "/")}));
}

TEST_F(GuardsWithFlag, NestedGuardsRemountOnceEachWay) {
    {
        helper::filesys_rw_raii outer;
        helper::bootsys_rw_raii boot;
        {
            helper::filesys_rw_raii inner;
            helper::bootsys_rw_raii inner_boot;
        }
        // the inner ones ended: both file systems are still writable
        EXPECT_EQ(stubs.calls(), (calls_t{remount_call("rw", "/"), remount_call("rw", "/boot")}));
    }
    EXPECT_EQ(stubs.calls(), (calls_t{remount_call("rw", "/"), remount_call("rw", "/boot"),
                                      remount_call("ro", "/boot"), sync_call, remount_call("ro", "/")}));
}

TEST_F(GuardsWithFlag, ConcurrentHoldersNeverSeeTheFileSystemReadOnly) {
    std::atomic<int> violations{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 8; ++i) {
                helper::filesys_rw_raii root;
                // While any holder lives no command runs, so the log ends in the read-write remount.
                const auto calls = stubs.calls();
                if (calls.empty() || calls.back() != remount_call("rw", "/")) ++violations;
                std::this_thread::yield();
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(violations.load(), 0);
    kvr_test::expect_remount_windows(stubs.calls());
}

// The hold counts whatever start-up decided; a settings save inside it shares its window.
TEST(RootHold, NestedHoldsAndASettingsSaveInsideGiveOneWindow) {
    for (const bool flag : {false, true}) {
        SCOPED_TRACE(flag ? "remount flag set" : "remount flag clear");
        kvr_test::temp_dir dir;
        kvr_test::remount_recorder stubs;
        const auto settings = dir / "settings";
        if (flag) kvr_test::write_file(settings, "");  // start-up cannot write here: flag set
        helper::setup_directory_paths(dir / "data", settings);
        std::filesystem::remove(settings);
        std::filesystem::create_directory(settings);
        stubs.clear();
        {
            helper::filesys_rw_hold outer;
            {
                helper::filesys_rw_hold inner;
                helper::save_propstore_text_file("a.txt", "x");
            }
            helper::filesys_rw_raii guard;
            EXPECT_EQ(stubs.calls(), (calls_t{remount_call("rw", "/")}));
        }
        EXPECT_EQ(stubs.calls(), (calls_t{remount_call("rw", "/"), sync_call, remount_call("ro", "/")}));
        EXPECT_EQ(kvr_test::read_file(settings / "a.txt"), "x");
    }
}

TEST_F(GuardsWithFlag, HoldsAndGuardsOnTwoThreadsNeverSeeTheFileSystemReadOnly) {
    std::atomic<int> violations{0};
    auto holder = [&](bool use_hold) {
        for (int i = 0; i < 20; ++i) {
            std::optional<helper::filesys_rw_hold> hold;
            std::optional<helper::filesys_rw_raii> guard;
            if (use_hold) hold.emplace();
            else guard.emplace();
            const auto calls = stubs.calls();
            if (calls.empty() || calls.back() != remount_call("rw", "/")) ++violations;
            std::this_thread::yield();
        }
    };
    std::thread a(holder, true), b(holder, false), c(holder, true);
    a.join();
    b.join();
    c.join();
    EXPECT_EQ(violations.load(), 0);
    kvr_test::expect_remount_windows(stubs.calls());
}

TEST(RootHold, FailedRemountIsLoggedAndNotCounted) {
    kvr_test::temp_dir dir;
    kvr_test::remount_recorder stubs;
    kvr_test::log_capture log;
    helper::setup_directory_paths(dir / "data", dir.path());
    stubs.set_status("sudo", 1);
    {
        helper::filesys_rw_hold failed;
        EXPECT_FALSE(failed.held());
        stubs.set_status("sudo", 0);
        {
            // Had the failure been counted, this holder would find "/" writable and not remount.
            helper::filesys_rw_hold next;
            EXPECT_TRUE(next.held());
        }
    }
    // The failed holder ends without a read-only remount of its own.
    EXPECT_EQ(stubs.calls(),
              (calls_t{remount_call("rw", "/"), remount_call("rw", "/"), sync_call, remount_call("ro", "/")}));
    const auto lines = log.lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), (kvr_test::log_capture::line{spdlog::level::err, "Failed to make filesystem rw"}));
}

}  // namespace
