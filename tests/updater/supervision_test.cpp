// Supervision: the updater restarts, reboots or ends by the application's exit status.
#include "updater_harness.h"

#include <gtest/gtest.h>

namespace {

using kvr_test::argv;
using kvr_test::updater_tree;
namespace fs = std::filesystem;

// The exact argv the recording stub logs for a reboot; calls_of compares whole argv vectors, so a
// reboot with any other arguments is not counted here.
const argv reboot = {"sudo", "reboot"};

// One row of the table: the application's plan, how many starts and reboots follow, log lines that
// must appear somewhere in the output, and an optional fragment of raw output.
struct supervision_case {
    std::string what;
    // One exit per start; once the plan is used up the test application exits 15, so starts is
    // normally the plan's length plus one, e.g. {"3", "255"} gives 3 starts.
    std::vector<std::string> plan;  // then 15
    std::size_t starts;
    int reboots;
    std::vector<std::pair<std::string, std::string>> lines;  // level, text; "{app}" is the application's path
    std::string piece;                                       // a text the output must hold, when not empty
};

// Only the first "{app}" is replaced (5 is its length); each expected line in the table holds at
// most one.
std::string with_app(std::string text, const std::string& app) {
    const auto at = text.find("{app}");
    if (at != std::string::npos) text.replace(at, 5, app);
    return text;
}

TEST(Supervision, ExitStatusesDecideRestartRebootOrEnd) {
    const std::vector<supervision_case> cases = {
        {"four failed runs, then 15",
         {"0", "0", "0", "0"},
         5,
         1,
         {{"info", "Starting '{app}', retry=0"}, {"info", "Starting '{app}', retry=4"}, {"info", "'{app}' returned 0"},
          {"error", "Failed twice to start the app, rebooting."}, {"info", "'{app}' returned 15"},
          {"info", "Started program wants us to exit"}},
         ""},
        {"14 reboots and supervision goes on", {"14"}, 2, 1, {{"info", "__sudo reboot__"}, {"info", "'{app}' returned 14"}}, ""},
        {"15 at once ends without a reboot", {}, 1, 0, {{"info", "Started program wants us to exit"}}, ""},
        {"the shell killed by a signal is a failed run", {"kill-shell"}, 2, 0, {{"info", "Starting '{app}', retry=1"}},
         "[updater,error] Failed with errno="},
        {"any other status restarts", {"3", "255"}, 3, 0, {{"info", "'{app}' returned 3"}, {"info", "'{app}' returned 255"}}, ""},
    };
    // Each case gets a fresh tree, so the plan file and the logs of one case never reach the next.
    for (const supervision_case& c : cases) {
        SCOPED_TRACE(c.what);
        updater_tree tree;
        tree.app_plan(c.plan);
        const auto run = tree.run();
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.app_starts.size(), c.starts);
        EXPECT_EQ(run.calls_of(reboot), c.reboots);
        // Lines are checked for presence only, not for their order or how often they appear.
        for (const auto& [level, text] : c.lines) EXPECT_TRUE(run.logged(level, with_app(text, tree.app().string()))) << text;
        if (!c.piece.empty()) {
            EXPECT_TRUE(run.out_has(c.piece)) << c.piece;
        }
        // Once any expectation in this test has failed, the whole updater output is printed to
        // help find the cause.
        if (::testing::Test::HasFailure()) ADD_FAILURE() << run.out;
    }
}

TEST(Supervision, TheRebootAfterFailedRunsComesOnlyFromTheFourthOn) {
    updater_tree tree;
    tree.app_plan({"0", "0", "0", "0", "0", "0"});
    const auto run = tree.run();
    EXPECT_EQ(run.app_starts.size(), 7u);
    // runs 4, 5 and 6 failed after the third: the counter is never reset
    EXPECT_EQ(run.calls_of(reboot), 3);
    // The error line is logged once per reboot, so its count must match the three reboots.
    EXPECT_EQ(run.count("error", "Failed twice to start the app, rebooting."), 3);
}

// With the file gone, the shell that starts it returns 127; the callback puts the script back
// after that line appears, so the retry really runs it.
TEST(Supervision, AMissingApplicationIsAnOrdinaryFailedRun) {
    updater_tree tree;
    const std::string app_text = kvr_test::read_file(tree.app());
    fs::remove(tree.app());
    bool restored = false;
    const auto run = tree.run("", [&](const std::string& out) {
        // The callback is polled every few milliseconds with all output so far; restored makes the
        // file come back only once.
        if (restored || out.find("' returned 127") == std::string::npos) return;
        kvr_test::write_file(tree.app(), app_text);
        // The rewritten file needs execute permission again, or the retry would fail as well.
        fs::permissions(tree.app(), fs::perms::owner_all);
        restored = true;
    });
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.logged("info", "'" + tree.app().string() + "' returned 127")) << run.out;
    EXPECT_TRUE(run.logged("info", "Starting '" + tree.app().string() + "', retry=1")) << run.out;
    EXPECT_EQ(run.app_starts.size(), 1u);  // the one start once the file was back
}

TEST(Supervision, ProgramDirectoryWithBlanksQuotesAndShellWordsStartsTheApplication) {
    // If any of these characters reached a shell unquoted, the touch commands would create
    // "injected" in the run's current directory, which is work().
    updater_tree tree("my prog's \"dir\" $(touch injected) `touch injected`;");
    const auto run = tree.run();
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.app_starts.size(), 1u) << run.out;
    EXPECT_FALSE(fs::exists(tree.work() / "injected"));
}

TEST(Supervision, BareProgramNameMeansTheCurrentDirectoryNeverPath) {
    updater_tree tree;
    // An application of the same name on PATH must never be the one started.
    const fs::path decoy_dir = tree.work() / "on-path";
    fs::create_directories(decoy_dir);
    // The decoy leaves a marker next to itself and exits 15, which ends the updater, so a wrong
    // start would show both as the marker and as a single start.
    kvr_test::write_file(decoy_dir / "kvr-lyvant-app", "#!/bin/sh\ntouch \"$(dirname \"$0\")/decoy-ran\"\nexit 15\n");
    fs::permissions(decoy_dir / "kvr-lyvant-app", fs::perms::owner_all);
    tree.prepend_path(decoy_dir);
    // With a bare argv0 and the program directory as cwd, only the current directory can lead the
    // updater to its own location.
    tree.set_cwd(tree.program());

    const auto run = tree.run("kvr-lyvant-updater");
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.logged("info", "Updater started, cur_path: " + tree.program().string())) << run.out;
    EXPECT_EQ(run.app_starts.size(), 1u);
    EXPECT_FALSE(fs::exists(decoy_dir / "decoy-ran"));
}

TEST(Supervision, DotAndDotDotInTheProgramPathGiveTheRealDirectories) {
    updater_tree tree;
    tree.set_cwd(tree.base());
    // A relative argv0 from base() with "." and ".." parts must still resolve to the plain program
    // directory in the start-up line.
    const auto run = tree.run("./prog/../prog/./kvr-lyvant-updater");
    EXPECT_TRUE(run.logged("info", "Updater started, cur_path: " + tree.program().string())) << run.out;
    EXPECT_EQ(run.app_starts.size(), 1u);
}

// The one test with the board's real pause: a lower bound only.
TEST(Supervision, StartsAreAtLeastTwoSecondsApart) {
    updater_tree tree;
    // Drops the 1 ms pause the tree sets by default, so the updater's own pause applies.
    tree.unset_env("KVR_UPDATER_RESTART_PAUSE_MS");
    tree.app_plan({"0"});
    const auto run = tree.run();
    ASSERT_EQ(run.app_starts.size(), 2u) << run.out;
    // Start times are in nanoseconds, so 2'000'000'000 is two seconds.
    EXPECT_GE(run.app_starts[1] - run.app_starts[0], 2'000'000'000LL);
}

TEST(UpdaterSettings, MalformedValuesStopTheUpdaterBeforeItDoesAnything) {
    // Relative stick paths, "/" and a mount path with "..", then pauses that are not plain
    // numbers, negative, 2001 or carrying a unit must all be refused.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"KVR_UPDATER_STICK_DEVICE", "dev/sda1"},       {"KVR_UPDATER_STICK_MOUNT", "media/stick"},
        {"KVR_UPDATER_STICK_MOUNT", "/"},                {"KVR_UPDATER_STICK_MOUNT", "/media/.."},
        {"KVR_UPDATER_RESTART_PAUSE_MS", "abc"},         {"KVR_UPDATER_RESTART_PAUSE_MS", "-1"},
        {"KVR_UPDATER_RESTART_PAUSE_MS", "2001"},        {"KVR_UPDATER_RESTART_PAUSE_MS", "10ms"},
    };
    for (const auto& [name, value] : cases) {
        SCOPED_TRACE(name + "=" + value);
        updater_tree tree;
        tree.set_env(name, value);
        const auto run = tree.run();
        // Exit status 2, the offending variable named in the output, and no stub call or
        // application start show the updater stopped before any work.
        EXPECT_EQ(run.status, 2);
        EXPECT_TRUE(run.out_has(name)) << run.out;
        EXPECT_TRUE(run.calls.empty());
        EXPECT_TRUE(run.app_starts.empty());
    }
}

}  // namespace
