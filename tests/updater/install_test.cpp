// Installing an update from the stick: the whole updater in a temporary tree, the stick behind the pmount stub.
#include "updater_harness.h"

#include <gtest/gtest.h>

namespace {

using kvr_test::archive_entry;
using kvr_test::argv;
using kvr_test::updater_tree;
namespace fs = std::filesystem;

// Expected stub records, compared as whole argv vectors. The root file system is remounted
// writable only around the unpack and made read-only again afterwards.
const argv reboot = {"sudo", "reboot"};
const argv remount_rw = {"sudo", "mount", "-o", "remount,rw", "/"};
const argv remount_ro = {"sudo", "mount", "-o", "remount,ro", "/"};

// pumount takes the device path. pmount mounts the same device read-only (-r) under the name
// kvr-lyvant-stick.
argv pumount(const updater_tree& t) { return {"pumount", t.device().string()}; }
argv pmount(const updater_tree& t) { return {"pmount", "-r", t.device().string(), "kvr-lyvant-stick"}; }

// A plain file entry, so an archive can carry content without an install script.
const archive_entry payload{"payload/readme.txt", "version abc\n"};

// The whole happy path with the real unzip. "fw_1.2_abc.updfw" gives hash "abc", the archive
// unpacks into base/kvr-lyvant-abc, and the empty file "abc" is left there as the marker.
TEST(Install, UnpacksRunsTheScriptLeavesTheMarkerRebootsThenStartsTheApp) {
    updater_tree tree;
    tree.use_real_unzip();
    tree.stick_archive("fw_1.2_abc.updfw", {updater_tree::logging_script(), payload});
    const fs::path temp = tree.base() / "kvr-lyvant-abc";

    const auto run = tree.run();
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(kvr_test::read_file(temp / "payload/readme.txt"), "version abc\n");
    EXPECT_TRUE(fs::is_regular_file(temp / "abc"));
    EXPECT_EQ(fs::file_size(temp / "abc"), 0u);
    // The script ran in the unpacked tree with nothing to read: not the updater's standard input.
    EXPECT_EQ(run.script_log, "ran " + temp.string() + "\nstdin=\n");
    // The order is pinned: pumount first clears any earlier mount, then comes the read-only
    // pmount, then the root goes writable for the install and read-only after it, the stick is
    // unmounted, and only then does the reboot follow.
    EXPECT_EQ(run.calls, (std::vector<argv>{pumount(tree), pmount(tree), remount_rw, remount_ro, pumount(tree), reboot}));
    EXPECT_TRUE(run.logged("info", "Found file '" + (tree.mount_point() / "fw_1.2_abc.updfw").string() + "' with hash 'abc'"));
    EXPECT_TRUE(run.logged("info", "pmount success=true, result=0, exists"));
    EXPECT_TRUE(run.logged("warning", "Rebooting, due to successfully installing update")) << run.out;
    EXPECT_EQ(run.app_starts.size(), 1u);

    // After the reboot the install script's work shows as prog/abc: that version is installed.
    kvr_test::write_file(tree.program() / "abc", "");
    // On the second run prog/abc is present, so the run stops after mounting: there is no remount,
    // no script and no reboot, yet the app still starts once.
    const auto again = tree.run();
    EXPECT_TRUE(again.logged("warning", "Version already installed")) << again.out;
    EXPECT_EQ(again.calls, (std::vector<argv>{pumount(tree), pmount(tree), pumount(tree)}));
    EXPECT_EQ(again.script_log, "");
    EXPECT_EQ(again.app_starts.size(), 1u);
}

// One archive to install. installed tells whether the marker should appear and a reboot should
// follow.
struct install_case {
    std::string what;
    std::vector<archive_entry> entries;
    bool installed;
    std::string error;  // logged at error level, when not empty; "{temp}" is the temporary directory
};

// Having no script still counts as installed. A script that fails, a script that is a link and a
// directory in the script's place all install nothing.
TEST(Install, ArchivesAndScriptsThatFailInstallNothingAndDoNotReboot) {
    const std::vector<install_case> cases = {
        {"no script", {payload}, true, ""},
        {"the script exits 1",
         {{"install-update.sh", "#!/bin/sh\necho ran >> \"$KVR_TEST_SCRIPT_LOG\"\nexit 1\n", archive_entry::executable}},
         false,
         "Failed to execute update shell script ('{temp}/install-update.sh')"},
        {"the script is a link to a script in the archive",
         {{"real.sh", "#!/bin/sh\necho ran >> \"$KVR_TEST_SCRIPT_LOG\"\n", archive_entry::executable},
          {"install-update.sh", "real.sh", archive_entry::symlink}},
         false,
         "Update script '{temp}/install-update.sh' is not a regular file, not running it"},
        {"the script is a directory", {{"install-update.sh/x", "", archive_entry::file}}, false, ""},
    };
    for (const install_case& c : cases) {
        SCOPED_TRACE(c.what);
        updater_tree tree;
        tree.use_real_unzip();
        tree.stick_archive("fw_1.2_abc.updfw", c.entries);
        const fs::path temp = tree.base() / "kvr-lyvant-abc";
        const auto run = tree.run();
        EXPECT_EQ(fs::exists(temp / "abc"), c.installed);
        EXPECT_EQ(run.calls_of(reboot), c.installed ? 1 : 0);
        // Only a case whose first entry is the script checks the log. The no-script case begins
        // with the payload, so it skips this check.
        if (c.installed && c.entries[0].name == "install-update.sh") {
            EXPECT_EQ(run.script_log, "ran " + temp.string() + "\n");
        }
        // The exit-1 script did run and wrote to the log, so only the other failures must show no
        // run at all.
        if (!c.installed && c.what != "the script exits 1") {
            EXPECT_EQ(run.script_log, "");
        }
        if (!c.error.empty()) {
            std::string error = c.error;
            // "{temp}" is 6 characters long. Every non-empty error in the table contains it, so
            // find never returns npos here.
            error.replace(error.find("{temp}"), 6, temp.string());
            EXPECT_TRUE(run.logged("error", error)) << run.out;
        }
        // Made writable for the install, read-only again after it.
        EXPECT_EQ(run.calls_of(remount_rw), 1);
        EXPECT_EQ(run.calls_of(remount_ro), 1);
        // In every case the stick ends unmounted and the app starts exactly once, whatever the
        // install did.
        kvr_test::expect_stick_left_unmounted(run, tree.device());
        EXPECT_EQ(run.app_starts.size(), 1u);
    }
}

// unzip fails before any marker exists. The last recorded call is the pumount, so no reboot
// follows it.
TEST(Install, AnArchiveUnzipCannotReadIsNotInstalled) {
    updater_tree tree;
    tree.use_real_unzip();
    kvr_test::write_file(tree.stick() / "fw_1.2_abc.updfw", "not a zip file");
    const auto run = tree.run();
    EXPECT_TRUE(run.logged("error", "Failed to execute unzip call")) << run.out;
    EXPECT_FALSE(fs::exists(tree.base() / "kvr-lyvant-abc" / "abc"));
    EXPECT_EQ(run.calls_of(reboot), 0);
    EXPECT_EQ(run.calls.back(), pumount(tree));
    EXPECT_EQ(run.app_starts.size(), 1u);
}

// The script's mkdir takes the marker's path, so creating the marker throws. Even so, the expected
// calls show the root made read-only again and the stick unmounted, with no reboot.
TEST(Install, AnExceptionMidInstallLeavesTheRootReadOnlyAndTheStickUnmounted) {
    updater_tree tree;
    tree.use_real_unzip();
    // The script puts a directory where the marker file must go.
    tree.stick_archive("fw_1.2_abc.updfw",
                       {{"install-update.sh", "#!/bin/sh\nmkdir \"$(dirname \"$0\")/abc\"\n", archive_entry::executable}});
    const auto run = tree.run();
    EXPECT_TRUE(run.logged("error", "Failed update process. Exception: Failed to create lock file")) << run.out;
    EXPECT_EQ(run.calls, (std::vector<argv>{pumount(tree), pmount(tree), remount_rw, remount_ro, pumount(tree)}));
    EXPECT_EQ(run.app_starts.size(), 1u);
}

// Each case leaves something at base/kvr-lyvant-abc before the run: an old tree with an "exit 1"
// script, a link to a directory outside, or a dangling link.
TEST(Install, WhatSitsAtTheTemporaryPathIsReplacedAndALinkIsNeverFollowed) {
    struct temp_case {
        std::string what;
        std::function<void(const updater_tree&, const fs::path& temp, const fs::path& outside)> prepare;
    };
    const std::vector<temp_case> cases = {
        {"an old unpacked tree", [](const updater_tree&, const fs::path& temp,
                                    const fs::path&) { fs::create_directories(temp / "old"); kvr_test::write_file(temp / "install-update.sh", "exit 1"); }},
        {"a link to a directory elsewhere", [](const updater_tree&, const fs::path& temp,
                                               const fs::path& outside) { fs::create_directory_symlink(outside, temp); }},
        {"a dangling link", [](const updater_tree& t, const fs::path& temp,
                               const fs::path&) { fs::create_directory_symlink(t.base() / "nowhere", temp); }},
    };
    for (const temp_case& c : cases) {
        SCOPED_TRACE(c.what);
        updater_tree tree;
        tree.use_real_unzip();
        tree.stick_archive("fw_1.2_abc.updfw", {updater_tree::logging_script(), payload});
        const fs::path temp = tree.base() / "kvr-lyvant-abc";
        // outside sits in the work directory with a file of its own. Its snapshot must be the same
        // before and after the run, so nothing is written or removed through a link.
        const fs::path outside = tree.work() / "elsewhere";
        fs::create_directories(outside / "keep");
        kvr_test::write_file(outside / "keep" / "data.txt", "not the updater's");
        const auto outside_before = kvr_test::snapshot(outside);
        c.prepare(tree, temp, outside);

        const auto run = tree.run();
        EXPECT_FALSE(fs::is_symlink(temp));
        // Whatever was there before, the result is exactly the new unpack plus the empty marker.
        // The old "old" directory is gone, and the old "exit 1" script has been replaced.
        EXPECT_EQ(kvr_test::snapshot(temp),
                  (std::map<std::string, std::string>{{"abc", "file:"},
                                                      {"install-update.sh", "file:" + updater_tree::logging_script().content},
                                                      {"payload", "dir"},
                                                      {"payload/readme.txt", "file:version abc\n"}}));
        EXPECT_EQ(kvr_test::snapshot(outside), outside_before);
        EXPECT_EQ(run.calls_of(reboot), 1) << run.out;
    }
}

// Each archive carries an entry named "abc", the marker's name. A link of any kind is replaced by
// an empty marker and logged as a warning, while a directory makes marker creation fail.
TEST(Install, TheMarkerIsNeverWrittenThroughWhatTheArchivePutsUnderItsName) {
    struct marker_case {
        std::string what;
        archive_entry entry;  // named like the marker, "{work}" standing for the work directory
        bool installed;
        std::string logged;  // "<level>] <text>"; "{temp}" is the temporary directory
    };
    const std::string replaced = "warning] Replacing '{temp}/abc' from the archive with the marker: it is a symbolic link";
    const std::vector<marker_case> cases = {
        {"a link to a file outside", {"abc", "{work}/outside.txt", archive_entry::symlink}, true, replaced},
        {"a link to a missing file outside", {"abc", "{work}/missing.txt", archive_entry::symlink}, true, replaced},
        {"a link to the program directory", {"abc", "../prog", archive_entry::symlink}, true, replaced},
        {"a link to the application", {"abc", "../prog/kvr-lyvant-app", archive_entry::symlink}, true, replaced},
        {"a directory", {"abc/inside.txt", "", archive_entry::file}, false,
         "error] Cannot create the marker '{temp}/abc': the unpacked tree holds a directory of that name"},
    };
    for (const marker_case& c : cases) {
        SCOPED_TRACE(c.what);
        updater_tree tree;
        tree.use_real_unzip();
        const fs::path temp = tree.base() / "kvr-lyvant-abc";
        // Replaces the first occurrence of each placeholder. The work path is filled in before the
        // archive is built, so link targets point at real paths of this tree.
        auto fill = [&](std::string text) {
            for (const auto& [key, value] : {std::pair<std::string, std::string>{"{work}", tree.work().string()},
                                             {"{temp}", temp.string()}})
                if (const auto at = text.find(key); at != std::string::npos) text.replace(at, key.size(), value);
            return text;
        };
        archive_entry entry = c.entry;
        entry.content = fill(entry.content);
        tree.stick_archive("fw_1.0_abc.updfw", {payload, entry});
        kvr_test::write_file(tree.work() / "outside.txt", "not the updater's");
        // Everything outside the unpack directory, down to the modification times.
        const std::vector<fs::path> outside = {tree.program(), tree.settings(), tree.work()};
        std::vector<std::map<std::string, std::string>> before;
        for (const fs::path& dir : outside) before.push_back(kvr_test::snapshot_with_times(dir));

        const auto run = tree.run();
        // Each directory is compared with its own snapshot from before the run. outside[i] is
        // streamed, so a mismatch names the directory.
        for (std::size_t i = 0; i < outside.size(); ++i)
            EXPECT_EQ(kvr_test::snapshot_with_times(outside[i]), before[i]) << outside[i];
        // Matching with the "[updater," prefix and the trailing newline pins the whole log line,
        // level included.
        EXPECT_TRUE(run.out_has("[updater," + fill(c.logged) + "\n")) << run.out;
        EXPECT_FALSE(fs::is_symlink(temp / "abc"));
        if (c.installed) {
            EXPECT_TRUE(fs::is_regular_file(temp / "abc"));
            EXPECT_EQ(fs::file_size(temp / "abc"), 0u);
        } else {
            EXPECT_TRUE(run.logged("error", "Failed update process. Exception: Failed to create lock file")) << run.out;
        }
        // Every case mounts, remounts and unmounts the same way; only the installed ones append
        // the reboot.
        std::vector<argv> calls = {pumount(tree), pmount(tree), remount_rw, remount_ro, pumount(tree)};
        if (c.installed) calls.push_back(reboot);
        EXPECT_EQ(run.calls, calls);
        EXPECT_EQ(run.app_starts.size(), 1u);
    }
}

// Each case makes unzip ask a question: a 64 KiB file-size limit cuts off a megabyte entry, or an
// encrypted entry gets no password. The updater must fail the install instead of waiting until the
// 60-second bound.
TEST(Install, UnzipsQuestionsFailTheInstallInsteadOfWaitingAndTheAppStarts) {
    struct question_case {
        std::string what;
        updater_tree::console console;
        std::string password;  // the archive is encrypted with it
        // RLIM_INFINITY means no limit, so only the disk-full case runs short of space.
        rlim_t file_size_limit;
        std::string unzip_says;  // proves the question came up
    };
    const std::vector<question_case> cases = {
        {"a full disk, standard input open", updater_tree::console::silent_pipe, "", 64 * 1024,
         "write error (disk full?).  Continue? (y/n/^C)"},
        {"an encrypted entry, a terminal", updater_tree::console::silent_terminal, "secret", RLIM_INFINITY,
         "unable to get password"},
    };
    for (const question_case& c : cases) {
        SCOPED_TRACE(c.what);
        updater_tree tree;
        tree.use_real_unzip();
        tree.set_console(c.console);
        // The bound turns a hanging updater into timed_out instead of a stuck test.
        tree.set_bound(std::chrono::seconds(60));
        tree.limit_file_size(c.file_size_limit);
        // A megabyte of zeros: a kilobyte in the archive, beyond the limit unpacked.
        tree.stick_archive("fw_1.0_abc.updfw", {updater_tree::logging_script(), {"big.bin", std::string(1 << 20, '\0')}},
                           c.password);
        const auto run = tree.run();
        EXPECT_FALSE(run.timed_out) << "the updater waited for an answer\n" << run.out;
        // unzip_says proves the question was actually asked, so a pass cannot come from unzip
        // failing for some other reason.
        EXPECT_TRUE(run.out_has(c.unzip_says)) << run.out;
        EXPECT_TRUE(run.logged("error", "Failed to execute unzip call")) << run.out;
        EXPECT_FALSE(fs::exists(tree.base() / "kvr-lyvant-abc" / "abc"));
        EXPECT_EQ(run.script_log, "");
        EXPECT_EQ(run.calls, (std::vector<argv>{pumount(tree), pmount(tree), remount_rw, remount_ro, pumount(tree)}));
        EXPECT_EQ(run.app_starts.size(), 1u);
        // A failed install still lets the updater exit with 0.
        EXPECT_EQ(run.status, 0);
    }
}

// The name carries a newline followed by a forged log line, plus an escape sequence. Written raw,
// it would fake a "Version already installed" warning and erase a terminal line.
TEST(Install, ControlCharactersOfAnArchiveNameAreEscapedInTheLog) {
    updater_tree tree;  // unzip is the recording stub
    const std::string name = "fw\n[updater,warning] Version already installed\x1b[2K_abc.updfw";
    tree.stick_archive(name, {payload});
    const auto run = tree.run();
    EXPECT_EQ(run.count("warning", "Version already installed"), 0) << run.out;
    // The newline appears as the two characters \n and ESC as \x1b, so the whole name stays inside
    // the one "Found file" line.
    EXPECT_TRUE(run.logged("info", "Found file '" + tree.mount_point().string() +
                                       "/fw\\n[updater,warning] Version already installed\\x1b[2K_abc.updfw' with hash 'abc'"))
        << run.out;
    // No raw escape byte reaches the output anywhere, not only in the Found line.
    EXPECT_EQ(run.out.find('\x1b'), std::string::npos);
}

// Each hash would name the settings directory, the program's own directory, a name with blanks or
// with shell or unzip special characters, or a link out of the tree. The updater must refuse it
// before the root is made writable.
TEST(Install, HashesThatWouldUnpackOverTheSystemAreRefused) {
    struct refused_case {
        std::string what;
        std::string program_dir;  // base/<this> holds the updater
        std::string archive;
        std::function<void(const updater_tree&)> prepare;
    };
    const std::vector<refused_case> cases = {
        {"the settings directory", "prog", "fw_settings.updfw", {}},
        {"the program directory's own suffix", "kvr-lyvant-X", "fw_1.0_X.updfw", {}},
        {"a blank", "prog", "fw_a b.updfw", {}},
        {"a semicolon", "prog", "fw_a;b.updfw", {}},
        {"a link to the settings directory", "prog", "fw_lnk.updfw",
         [](const updater_tree& t) { fs::create_directory_symlink(t.settings(), t.base() / "kvr-lyvant-lnk"); }},
        {"a link to the base directory", "prog", "fw_up.updfw",
         [](const updater_tree& t) { fs::create_directory_symlink(t.base(), t.base() / "kvr-lyvant-up"); }},
        {"unzip's wildcard characters in the name", "prog", "fw*_abc.updfw", {}},
    };
    for (const refused_case& c : cases) {
        SCOPED_TRACE(c.what);
        // program_dir names the directory under base that holds the updater. With "kvr-lyvant-X",
        // hash X collides with the program itself.
        updater_tree tree(c.program_dir);
        tree.use_real_unzip();
        // The archive would replace everything with a script that also wipes what it finds.
        tree.stick_archive(c.archive, {{"install-update.sh", "#!/bin/sh\necho ran >> \"$KVR_TEST_SCRIPT_LOG\"\n",
                                        archive_entry::executable}});
        if (c.prepare) c.prepare(tree);
        // A snapshot of the whole base tree: a refused run changes nothing there, not even by
        // leaving a temporary directory behind.
        const auto before = kvr_test::snapshot(tree.base());

        const auto run = tree.run();
        EXPECT_EQ(kvr_test::snapshot(tree.base()), before);
        EXPECT_TRUE(run.out_has("[updater,error] Refusing update '")) << run.out;
        EXPECT_EQ(run.script_log, "");
        // There is no remount: the refusal comes after the stick is mounted and before the root is
        // made writable.
        EXPECT_EQ(run.calls, (std::vector<argv>{pumount(tree), pmount(tree), pumount(tree)}));
        EXPECT_EQ(run.app_starts.size(), 1u);
    }
}

// Names with semicolons, command substitution, backquotes, quotes and a leading "-d" must each
// reach unzip as one argument, recorded unchanged by the stub.
TEST(Install, StickFileNamesNeverReachAShell) {
    const std::vector<std::string> names = {
        "fw 1.2;touch injected;_abc.updfw",
        "fw$(touch injected)_abc.updfw",
        "fw`touch injected`_abc.updfw",
        "fw'\"$(touch injected)\"'_abc.updfw",
        "-d fw_abc.updfw",
    };
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        updater_tree tree;  // unzip is the recording stub: it unpacks nothing
        tree.stick_archive(name, {payload});
        const auto run = tree.run();
        const fs::path temp = tree.base() / "kvr-lyvant-abc";
        // The name appears whole inside the mount point path, so "-d fw_abc.updfw" cannot be read
        // as unzip's option. Its hash is still "abc", taken from after the last underscore.
        EXPECT_EQ(run.calls, (std::vector<argv>{pumount(tree), pmount(tree), remount_rw,
                                                {"unzip", "-o", (tree.mount_point() / name).string(), "-d", temp.string()},
                                                remount_ro, pumount(tree), reboot}));
        EXPECT_FALSE(fs::exists(tree.work() / "injected"));
        // The stub unpacks nothing, yet the marker exists, so the install ran through to the end.
        EXPECT_TRUE(fs::exists(temp / "abc"));
    }
}

// Every way of finding, or not finding, the stick must end with the stick unmounted and one app
// start.
TEST(StickDiscovery, EveryWayThroughMountsReadOnlyAndLeavesTheStickUnmounted) {
    struct discovery_case {
        std::string what;
        std::function<void(updater_tree&)> prepare;
        std::vector<std::string> lines;                  // "<level>] <text>" pieces of the output
        std::function<std::vector<argv>(const updater_tree&)> calls;
    };
    const std::vector<discovery_case> cases = {
        {"no device",
         [](updater_tree& t) { fs::remove(t.device()); },
         {"info] No USBStick under '{device}' found", "warning] Did not find update file"},
         [](const updater_tree&) { return std::vector<argv>{}; }},
        {"an empty stick",
         [](updater_tree&) {},
         {"info] pmount success=true, result=0, exists", "warning] Did not find update file"},
         [](const updater_tree& t) { return std::vector<argv>{pumount(t), pmount(t), pumount(t)}; }},
        {"pmount fails, yet the stick is there",
         [](updater_tree& t) {
             // A failing pmount status alone is not taken as failure. The stick's contents are
             // present, so the run goes on, installs and logs result=1.
             t.set_env("KVR_STUB_STATUS_pmount", "1");
             t.stick_archive("fw_1.2_abc.updfw", {payload});
         },
         {"info] pmount success=true, result=1, exists", "warning] Rebooting, due to successfully installing update"},
         [](const updater_tree& t) {
             const argv unzip = {"unzip", "-o", (t.mount_point() / "fw_1.2_abc.updfw").string(), "-d",
                                 (t.base() / "kvr-lyvant-abc").string()};
             return std::vector<argv>{pumount(t), pmount(t), remount_rw, unzip, remount_ro, pumount(t), reboot};
         }},
        {"an empty hash counts as installed",
         [](updater_tree& t) { t.stick_archive("fw_.updfw", {payload}); },
         {"warning] Version already installed"},
         [](const updater_tree& t) { return std::vector<argv>{pumount(t), pmount(t), pumount(t)}; }},
        {"the mount point cannot be made",
         [](updater_tree& t) {
             // A regular file where a parent directory should be makes creating the mount point
             // fail. The root is made writable and read-only again around the attempt, and no
             // pmount follows.
             kvr_test::write_file(t.work() / "file", "");
             t.set_env("KVR_UPDATER_STICK_MOUNT", (t.work() / "file" / "stick").string());
         },
         {"error] Creating '{work}/file/stick' failed completely, bailing.", "warning] Did not find update file"},
         [](const updater_tree&) { return std::vector<argv>{remount_rw, remount_ro}; }},
        {"nor can the root be made writable for it",
         [](updater_tree& t) {
             kvr_test::write_file(t.work() / "file", "");
             t.set_env("KVR_UPDATER_STICK_MOUNT", (t.work() / "file" / "stick").string());
             // With sudo failing too, the first remount fails and the run throws; that remount is
             // the only call recorded.
             t.set_env("KVR_STUB_STATUS_sudo", "1");
         },
         {"error] Failed update process. Exception: Failed to create stick directory"},
         [](const updater_tree&) { return std::vector<argv>{remount_rw}; }},
    };
    for (const discovery_case& c : cases) {
        SCOPED_TRACE(c.what);
        updater_tree tree;
        c.prepare(tree);
        const auto run = tree.run();
        // The line is taken by value, so each case fills in its own paths.
        for (std::string line : c.lines) {
            for (const auto& [key, value] :
                 {std::pair<std::string, std::string>{"{device}", tree.device().string()}, {"{work}", tree.work().string()}})
                if (const auto at = line.find(key); at != std::string::npos) line.replace(at, key.size(), value);
            EXPECT_TRUE(run.out_has("[updater," + line + "\n")) << line << "\n" << run.out;
        }
        // With no device the expected list is empty: the updater does not call pumount or pmount
        // at all.
        EXPECT_EQ(run.calls, c.calls(tree));
        kvr_test::expect_stick_left_unmounted(run, tree.device());
        EXPECT_EQ(run.app_starts.size(), 1u);
    }
}

}  // namespace
