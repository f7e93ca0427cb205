// Resource and settings directories: start-up scenarios, reads, atomic remount-aware saves, refused names.
#include "helper.h"
#include "log_capture.h"
#include "remount_recorder.h"
#include "testutil.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;
using kvr_test::argv;
using kvr_test::remount_call;
using kvr_test::sync_call;
using calls_t = std::vector<argv>;

namespace {

// Expected log for one guarded write while the remount flag is set: "/" remounted read-write, a
// sync, then "/" back to read-only. Later tests compare against it or against copies of it joined
// end to end.
const calls_t one_save_remounts = {remount_call("rw", "/"), sync_call, remount_call("ro", "/")};

// The names are sorted so that comparisons do not depend on the order in which directory_iterator
// returns entries.
std::vector<std::string> entries(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Each test gets a fresh temporary tree. settings is initialised from dir, so dir must stay
// declared before it.
class SettingsStore : public ::testing::Test {
protected:
    // Settings directory that exists and is writable, remount flag clear.
    void setup_writable() { helper::setup_directory_paths(dir / "data", settings); }
    // The remount flag set (a file stood where the directory should be), then a
    // writable directory put in its place, as if "/" had been remounted.
    void setup_flagged_writable() {
        // Removes whatever SetUp created so that a plain file can take the directory's name.
        fs::remove_all(settings);
        kvr_test::write_file(settings, "");
        // Setup finds a file where a directory should be, so it records the remount flag without
        // running any remount.
        helper::setup_directory_paths(dir / "data", settings);
        // Swapping in a real directory lets later saves succeed while the flag stays set. No
        // write-test probe is made in it, and later entry lists rely on that.
        fs::remove(settings);
        fs::create_directory(settings);
        // Drops what setup recorded, so tests see only the calls their own saves cause.
        stubs.clear();
    }
    // The directory exists before each test, so setup_writable takes the existing-directory
    // branch.
    void SetUp() override { fs::create_directory(settings); }

    kvr_test::temp_dir dir;
    fs::path settings = dir / "settings";
    // Records the sudo mount commands and sync calls, in order, for the whole test.
    kvr_test::remount_recorder stubs;
};

// An existing writable directory keeps the write-test probe. A later save causes no remount
// because the flag stays clear.
TEST_F(SettingsStore, ExistingWritableDirectoryGetsProbeAndNeedsNoRemount) {
    setup_writable();
    EXPECT_TRUE(fs::exists(settings / "write-test"));
    helper::save_propstore_text_file("a.txt", "x");
    EXPECT_TRUE(stubs.calls().empty());
}

TEST_F(SettingsStore, ExistingButUnwritableSetsTheFlagWithoutRemounting) {
    // A file where the directory should be, and a directory no one may create files in.
    for (const fs::path& path : {fs::path(dir / "plain-file"), fs::path("/proc")}) {
        // /proc already exists, so only the plain file needs creating.
        if (path != "/proc") kvr_test::write_file(path, "");
        stubs.clear();
        // Setup alone runs no commands; the flag only shows once a guard is made.
        helper::setup_directory_paths(dir / "data", path);
        EXPECT_TRUE(stubs.calls().empty()) << path;
        { helper::filesys_rw_raii guard; }  // the flag shows in the guard's remounts
        EXPECT_EQ(stubs.calls(), one_save_remounts) << path;
    }
    // The probe could not be created under /proc, so it is absent.
    EXPECT_FALSE(fs::exists("/proc/write-test"));
}

// A missing path is created together with all its parents. The empty listing shows no probe file
// was written, and the empty guard log shows the flag stays clear.
TEST_F(SettingsStore, MissingDirectoryIsCreatedWithParentsAndNoProbe) {
    const fs::path deep = dir / "a" / "b" / "kvr-lyvant-settings";
    helper::setup_directory_paths(dir / "data", deep);
    EXPECT_TRUE(fs::is_directory(deep));
    EXPECT_TRUE(entries(deep).empty());
    { helper::filesys_rw_raii guard; }
    EXPECT_TRUE(stubs.calls().empty());
}

// Creation that fails even inside a remount window throws, after a full rw, sync, ro sequence.
TEST_F(SettingsStore, MissingAndNotCreatableRemountsOnceEachWayThenFails) {
    const fs::path refused = "/proc/kvr-no-such-dir/settings";  // refuses creation even for root
    EXPECT_EQ(kvr_test::thrown_text<std::runtime_error>([&] { helper::setup_directory_paths(dir / "data", refused); }),
              "Failed to create settings directory");
    EXPECT_EQ(stubs.calls(), one_save_remounts);

    stubs.clear();
    // With sudo failing, the rw remount is the only call: no sync or read-only remount follows a
    // failed remount, and the same error is thrown.
    stubs.set_status("sudo", 1);
    EXPECT_EQ(kvr_test::thrown_text<std::runtime_error>([&] { helper::setup_directory_paths(dir / "data", refused); }),
              "Failed to create settings directory");
    EXPECT_EQ(stubs.calls(), (calls_t{remount_call("rw", "/")}));
}

TEST_F(SettingsStore, StatusErrorOtherThanNotFoundThrowsFilesystemError) {
    // A symlink to itself makes the status query fail with a loop error. That error is passed on
    // instead of being treated as a missing directory.
    fs::create_symlink(dir / "loop", dir / "loop");
    EXPECT_THROW(helper::setup_directory_paths(dir / "data", dir / "loop"), fs::filesystem_error);
}

TEST_F(SettingsStore, LoadsExactBytesAndLogsEachOutcome) {
    setup_writable();
    // The count of 16 takes the 15 characters, embedded NUL included, plus the literal's
    // terminating NUL. A text read that cut at zero or translated line ends would change them.
    const std::string bytes("line1\r\n\0\xff\xfe tail", 16);
    kvr_test::write_file(settings / "bin.txt", bytes);
    kvr_test::write_file(settings / "empty.txt", "");
    fs::create_directories(dir / "data" / "fonts");
    kvr_test::write_file(dir / "data" / "fonts" / "style.json", "{}");

    kvr_test::log_capture logs;
    EXPECT_EQ(helper::load_propstore_text_file("bin.txt"), bytes);
    EXPECT_EQ(helper::load_propstore_text_file("empty.txt"), "");
    // A missing file reads as empty, just like an empty one; only the log line tells them apart.
    EXPECT_EQ(helper::load_propstore_text_file("missing.txt"), "");
    // Resource names are relative to the data directory passed to setup, not to the settings
    // directory.
    EXPECT_EQ(helper::load_resource_text_file("fonts/style.json"), "{}");
    EXPECT_EQ(helper::get_resource_directory(), dir / "data");
    const std::vector<kvr_test::log_capture::line> expected = {
        {spdlog::level::info, "Loading file '" + (settings / "bin.txt").string() + "' succeeded"},
        {spdlog::level::info, "Loading file '" + (settings / "empty.txt").string() + "' succeeded"},
        {spdlog::level::info, "Failed to load file '" + (settings / "missing.txt").string() + "'"},
        {spdlog::level::info, "Loading file '" + (dir / "data" / "fonts" / "style.json").string() + "' succeeded"},
    };
    // All four reads log at info level, failures included.
    EXPECT_EQ(logs.lines(), expected);
}

// The program's own data is not a missing file when it is there but unusable: the caller hears of it.
TEST_F(SettingsStore, AResourceThatIsNoRegularFileThrowsAndAMissingOneReadsEmpty) {
    setup_writable();
    // A directory at the resource name exists but cannot be read as a file, so it throws instead
    // of reading as empty.
    fs::create_directories(dir / "data" / "style.json");
    EXPECT_THROW(helper::load_resource_text_file("style.json"), std::runtime_error);
    EXPECT_EQ(helper::load_resource_text_file("missing.json"), "");
}

TEST_F(SettingsStore, ReadsFilesUpToTheBoundAndRefusesLargerOnes) {
    setup_writable();
    // Sparse: the bytes read are zeros, none written.
    for (const auto& [name, size] : {std::pair{"at.txt", helper::max_text_file_size},
                                     std::pair{"over.txt", helper::max_text_file_size + 1}}) {
        { std::ofstream create(settings / name); }
        // Resizing a fresh file leaves it sparse, so the test writes no data.
        fs::resize_file(settings / name, size);
    }
    kvr_test::log_capture logs;
    // Sizes and bytes checked apart: a failure must not print 16 MiB.
    const std::string at = helper::load_propstore_text_file("at.txt");
    EXPECT_EQ(at.size(), helper::max_text_file_size);
    EXPECT_EQ(at.find_first_not_of('\0'), std::string::npos);
    // One byte past the bound reads as empty and logs a failure, the same as a missing file.
    EXPECT_EQ(helper::load_propstore_text_file("over.txt").size(), 0u);
    EXPECT_TRUE(logs.contains("Loading file '" + (settings / "at.txt").string() + "' succeeded"));
    EXPECT_TRUE(logs.contains("Failed to load file '" + (settings / "over.txt").string() + "'"));
}

// Whatever stands at the temporary file's name is replaced, never written through.
TEST_F(SettingsStore, SaveNeverWritesThroughALinkAtTheTemporaryName) {
    setup_writable();
    kvr_test::write_file(dir / "outside.txt", "secret");
    // Links to the outside file fill serials 0 to 4095 of the temporary-name pattern the test
    // expects for this process. Any of those names the save meets is therefore already taken by a
    // link.
    for (int serial = 0; serial < 4096; ++serial)
        fs::create_symlink(dir / "outside.txt",
                           settings / (".s.txt.tmp-" + std::to_string(::getpid()) + "-" + std::to_string(serial)));
    helper::save_propstore_text_file("s.txt", "saved");
    EXPECT_EQ(kvr_test::read_file(dir / "outside.txt"), "secret");
    // The target must be a regular file, not one of the links renamed into place.
    EXPECT_EQ(fs::symlink_status(settings / "s.txt").type(), fs::file_type::regular);
    EXPECT_EQ(kvr_test::read_file(settings / "s.txt"), "saved");
}

TEST_F(SettingsStore, SaveReplacesContentExactlyAndLogs) {
    setup_writable();
    kvr_test::log_capture logs;
    // Writing 1000 bytes and then "short" checks that the second save leaves no tail of the first.
    helper::save_propstore_text_file("s.txt", std::string(1000, 'x'));
    helper::save_propstore_text_file("s.txt", "short");
    EXPECT_EQ(kvr_test::read_file(settings / "s.txt"), "short");
    helper::save_propstore_text_file("s.txt", "");
    EXPECT_EQ(fs::file_size(settings / "s.txt"), 0u);
    // Only the target and setup's probe remain, so every temporary was renamed or removed.
    EXPECT_EQ(entries(settings), (std::vector<std::string>{"s.txt", "write-test"}));  // no temporary left
    // One log line per save; only the first is checked for its format.
    ASSERT_EQ(logs.lines().size(), 3u);
    EXPECT_EQ(logs.lines()[0], (kvr_test::log_capture::line{spdlog::level::info,
                                                             "Saving file " + (settings / "s.txt").string() + " succeeded"}));
}

TEST_F(SettingsStore, EachSaveWithTheFlagRemountsAroundItself) {
    setup_flagged_writable();
    helper::save_propstore_text_file("a.txt", "1");
    helper::save_propstore_text_file("b.txt", "2");
    // Two saves give the one-save sequence twice. With the flag set, each save opens and closes
    // its own window instead of leaving "/" writable.
    calls_t twice = one_save_remounts;
    twice.insert(twice.end(), one_save_remounts.begin(), one_save_remounts.end());
    EXPECT_EQ(stubs.calls(), twice);
    EXPECT_EQ(kvr_test::read_file(settings / "b.txt"), "2");
}

TEST_F(SettingsStore, FailedRemountLeavesTheFileUntouched) {
    setup_flagged_writable();
    kvr_test::write_file(settings / "a.txt", "old");
    // Makes the rw remount fail.
    stubs.set_status("sudo", 1);
    EXPECT_EQ(kvr_test::thrown_text<std::runtime_error>([] { helper::save_propstore_text_file("a.txt", "new"); }), "Failed to make filesystem rw");
    // The save stops at the failed remount: no sync, no read-only remount, and the old content
    // stays.
    EXPECT_EQ(stubs.calls(), (calls_t{remount_call("rw", "/")}));
    EXPECT_EQ(kvr_test::read_file(settings / "a.txt"), "old");
}

TEST_F(SettingsStore, FailedOpenStillRemountsReadOnly) {
    kvr_test::write_file(dir / "plain-file", "");
    // A plain file as the settings path sets the flag, and every open beneath it will fail.
    helper::setup_directory_paths(dir / "data", dir / "plain-file");
    stubs.clear();
    EXPECT_EQ(kvr_test::thrown_text<std::runtime_error>([] { helper::save_propstore_text_file("a.txt", "x"); }),
              "Failed to open for write : " + (dir / "plain-file" / "a.txt").string());
    // Even though the open fails, the sync and the read-only remount still follow.
    EXPECT_EQ(stubs.calls(), one_save_remounts);
}

TEST_F(SettingsStore, ShortWriteKeepsTheOldFileByteIdentical) {
    setup_flagged_writable();
    const std::string old(300, 'o');
    kvr_test::write_file(settings / "state.json", old);
    // The file-size limit makes the write stop part-way, as a full disk would.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    // 100 bytes is below the 4096 being written, so the write ends short. The existing 300-byte
    // file is never written to, so the lower limit does not touch it.
    small.rlim_cur = 100;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const std::string msg = kvr_test::thrown_text<std::runtime_error>([] { helper::save_propstore_text_file("state.json", std::string(4096, 'n')); });
    ::setrlimit(RLIMIT_FSIZE, &saved);
    // The limit is restored before these checks, which read files and may write output.
    EXPECT_EQ(msg, "Failed to write to : " + (settings / "state.json").string());
    // The old file is byte-identical, so the save never wrote into it.
    EXPECT_EQ(kvr_test::read_file(settings / "state.json"), old);
    // No temporary is left behind, and there is no probe because the flagged setup made the
    // directory itself.
    EXPECT_EQ(entries(settings), (std::vector<std::string>{"state.json"}));
    // The window is still closed after the failure.
    EXPECT_EQ(stubs.calls(), one_save_remounts);
}

TEST_F(SettingsStore, FailedReplaceKeepsTargetAndRemovesTemporary) {
    setup_writable();
    fs::create_directory(settings / "taken");  // rename cannot put a file over a directory
    kvr_test::write_file(settings / "taken" / "inner", "keep");
    // The temporary gets written but the rename fails, and that is reported with the same
    // write-failure text.
    EXPECT_EQ(kvr_test::thrown_text<std::runtime_error>([] { helper::save_propstore_text_file("taken", "x"); }),
              "Failed to write to : " + (settings / "taken").string());
    EXPECT_EQ(kvr_test::read_file(settings / "taken" / "inner"), "keep");
    // The directory's contents survive and the temporary is removed.
    EXPECT_EQ(entries(settings), (std::vector<std::string>{"taken", "write-test"}));
}

TEST_F(SettingsStore, NamesOutsideTheSettingsDirectoryAreRefused) {
    setup_flagged_writable();
    kvr_test::write_file(dir / "outside.txt", "secret");
    kvr_test::write_file(settings / "real.txt", "inside");
    kvr_test::log_capture logs;
    // The list covers parent steps, an absolute path, a subdirectory, the full outside path,
    // empty, ".", "..", a trailing slash and an embedded NUL.
    const std::vector<std::string> names = {"../x", "../outside.txt", "/etc/x", "a/b", (dir / "outside.txt").string(), "", ".", "..",
                                            "real.txt/", std::string("real.txt\0x", 10)};
    for (const auto& name : names) {
        // Joining an absolute name replaces the settings path entirely, so "/etc/x" appears as
        // itself in the expected message.
        const fs::path joined = settings / name;
        // what() ends at an embedded NUL, hence the c_str() on the expected text
        EXPECT_EQ(kvr_test::thrown_text<std::runtime_error>([&] { helper::save_propstore_text_file(name, "pwned"); }),
                  ("Failed to open for write : " + joined.string()).c_str())
            << name;
        // Loading the same refused name reads as empty.
        EXPECT_EQ(helper::load_propstore_text_file(name), "") << name;
        // The name is logged with its NUL escaped.
        std::string shown = joined.string();
        // No name in the list has more than one NUL, so a single replace is enough.
        if (const auto nul = shown.find('\0'); nul != std::string::npos) shown.replace(nul, 1, "\\x00");
        EXPECT_EQ(logs.lines().back(),
                  (kvr_test::log_capture::line{spdlog::level::info, "Failed to load file '" + shown + "'"}))
            << name;
    }
    // Nothing was created outside, and the outside and inside files keep their content.
    EXPECT_FALSE(fs::exists("/etc/x"));
    EXPECT_EQ(kvr_test::read_file(dir / "outside.txt"), "secret");
    EXPECT_EQ(kvr_test::read_file(settings / "real.txt"), "inside");
    // Only the file written before the loop exists; there is no probe because of the flagged
    // setup.
    EXPECT_EQ(entries(settings), (std::vector<std::string>{"real.txt"}));
    EXPECT_TRUE(stubs.calls().empty());  // refused before any remount
}

// Four threads save ten values each into their own file, so each file must end with its last
// value, "9".
TEST_F(SettingsStore, ConcurrentWritersShareOneRemountWindow) {
    setup_flagged_writable();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 10; ++i)
                helper::save_propstore_text_file("f" + std::to_string(t) + ".txt", std::to_string(i));
        });
    for (auto& t : threads) t.join();
    for (int t = 0; t < 4; ++t) EXPECT_EQ(kvr_test::read_file(settings / ("f" + std::to_string(t) + ".txt")), "9");
    // How the threads' windows interleave varies between runs, so a helper checks the recorded
    // calls instead of comparing a fixed list.
    kvr_test::expect_remount_windows(stubs.calls());
}

}  // namespace
