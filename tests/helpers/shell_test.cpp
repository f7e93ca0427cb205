// Shell and argument-vector commands, remounting, the scope guards and the owned descriptor.
#include "linux_helper.h"
#include "log_capture.h"
#include "remount_recorder.h"
#include "testutil.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <thread>

using kvr_test::argv;
using kvr_test::remount_call;
using kvr_test::sync_call;
using calls_t = std::vector<argv>;

namespace {

// One row: a command, its expected success flag and its exit code. The table shows success is true
// whenever the command exits, whatever the code, and false when it dies by a signal.
struct command_case {
    std::string what;
    bool success;
    int code;
};

TEST(ExecSystem, ExitStatusesThroughTheShell) {
    kvr_test::stub_env stubs;
    // 127 for an unknown command is the shell's own exit status, so it still counts as success.
    for (const auto& c : std::vector<command_case>{{"exit 0", true, 0}, {"exit 3", true, 3}, {"exit 255", true, 255},
                                                   {"kvr-no-such-command-7f3", true, 127}}) {
        const auto r = linux::exec_system(c.what);
        EXPECT_EQ(r.success, c.success) << c.what;
        EXPECT_EQ(r.code, c.code) << c.what;
    }
    EXPECT_FALSE(linux::exec_system("kill -9 $$").success);  // the shell itself dies by a signal
}

TEST(ExecCommand, SameResultMeaningAsTheShell) {
    kvr_test::stub_env stubs;
    // An argument vector gives the same meanings; a missing program yields 127 just as the shell
    // would report it.
    for (const auto& c : std::vector<std::pair<argv, command_case>>{
             {{"sh", "-c", "exit 0"}, {"", true, 0}},
             {{"sh", "-c", "exit 3"}, {"", true, 3}},
             {{"kvr-no-such-command-7f3"}, {"", true, 127}},
         }) {
        const auto r = linux::exec_command(c.first);
        EXPECT_EQ(r.success, c.second.success) << c.first.back();
        EXPECT_EQ(r.code, c.second.code) << c.first.back();
    }
    EXPECT_FALSE(linux::exec_command({"sh", "-c", "kill -9 $$"}).success);
    // An empty argument vector runs nothing and is not a success.
    EXPECT_FALSE(linux::exec_command({}).success);
}

TEST(ExecCommand, WordsReachTheProgramVerbatimWithNoShellInBetween) {
    kvr_test::stub_env stubs;
    // Spaces, a semicolon, command substitution, backticks and quotes: all things a shell would
    // act on.
    const std::string hostile = "/media/a b; reboot $(id) `id` '\"*";
    const auto r = linux::exec_command({"sudo", "mount", "-o", "remount,rw", hostile});
    ASSERT_TRUE(r.success);
    EXPECT_EQ(r.code, 0);
    // The stub records exactly five words with the last one unchanged, so nothing split or
    // expanded it.
    EXPECT_EQ(stubs.calls(), (calls_t{{"sudo", "mount", "-o", "remount,rw", hostile}}));
}

TEST(ExecCommand, ADetachedCommandReadsTheNullDeviceInASessionOfItsOwn) {
    kvr_test::stub_env stubs;
    kvr_test::temp_dir dir;
    int p[2];
    // The pipe holds "from-parent" and its write end is then closed, so a reader gets the text
    // followed by end of file.
    ASSERT_EQ(::pipe(p), 0);
    ::write(p[1], "from-parent", 11);
    ::close(p[1]);
    // Keeps the original stdin so it can be restored after fd 0 is pointed at the pipe.
    const int saved = ::dup(0);
    ::dup2(p[0], 0);
    ::close(p[0]);
    const std::string read_stdin = "cat > " + (dir / "in").string();
    // The detached run goes first. Reading the null device leaves the pipe full for the inherited
    // run, whereas the reverse order would drain it first.
    linux::exec_command({"sh", "-c", read_stdin}, linux::exec_stdin::detached);
    const std::string with_null = kvr_test::read_file(dir / "in");
    linux::exec_command({"sh", "-c", read_stdin});
    const std::string inherited = kvr_test::read_file(dir / "in");
    ::dup2(saved, 0);
    ::close(saved);
    EXPECT_EQ(with_null, "");
    EXPECT_EQ(inherited, "from-parent");

    // Session leader (so no controlling terminal of ours) only when detached: the
    // sixth field of /proc/<pid>/stat is the session.
    const std::string leads = "set -- $(cat /proc/$$/stat); [ \"$6\" = $$ ]";
    // A detached shell is its own session leader; an attached one is not.
    EXPECT_EQ(linux::exec_command({"sh", "-c", leads}, linux::exec_stdin::detached).code, 0);
    EXPECT_NE(linux::exec_command({"sh", "-c", leads}).code, 0);
}

// Runs fn with fd 1 sent to a file and returns what reached it.
template <typename F>
std::string capture_stdout(F fn) {
    kvr_test::temp_dir dir;
    // Flushing first keeps output buffered before the call out of the file.
    std::fflush(stdout);
    const int saved = ::dup(1);
    const int file = ::open((dir / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(file, 1);
    ::close(file);
    fn();
    // Flushing before the restore makes whatever fn left in stdio's buffer land in the file.
    std::fflush(stdout);
    ::dup2(saved, 1);
    ::close(saved);
    return kvr_test::read_file(dir / "out");
}

TEST(ExecSystem, OurBufferedOutputAndTheCommandsAppearInOrder) {
    kvr_test::stub_env stubs;
    const std::string out = capture_stdout([] {
        std::fputs("A", stdout);  // sits in stdio's buffer unless flushed
        linux::exec_system("printf B");
        std::fputs("C", stdout);
        linux::exec_command({"printf", "D"});
        std::fputs("E", stdout);
    });
    // "ABCDE" comes out only if each exec call flushes stdout before the child writes, putting A
    // before B and C before D.
    EXPECT_EQ(out, "ABCDE");
}

TEST(Remount, ArgumentVectorsAndSyncOrder) {
    kvr_test::remount_recorder stubs;
    EXPECT_TRUE(linux::make_filesys_rw());
    EXPECT_TRUE(linux::make_filesys_ro());
    EXPECT_TRUE(linux::remount_filesystem("/boot", linux::rw));
    EXPECT_TRUE(linux::remount_filesystem("/boot", linux::ro));
    // An out-of-range mode value is expected to remount read-write.
    EXPECT_TRUE(linux::remount_filesystem("/boot", static_cast<linux::remount_mode>(7)));
    // Only make_filesys_ro is expected to sync, and it does so before its remount; the /boot calls
    // run no sync.
    EXPECT_EQ(stubs.calls(), (calls_t{remount_call("rw", "/"), sync_call, remount_call("ro", "/"),
                                      remount_call("rw", "/boot"), remount_call("ro", "/boot"),
                                      remount_call("rw", "/boot")}));
}

TEST(Remount, FailureReturnsFalseSilentlySuccessLogsOneTraceLine) {
    kvr_test::remount_recorder stubs;
    kvr_test::log_capture logs;
    // Exit status 32 from the stubbed sudo marks every remount as failed.
    stubs.set_status("sudo", 32);
    EXPECT_FALSE(linux::make_filesys_rw());
    EXPECT_FALSE(linux::make_filesys_ro());
    // Failures log nothing at all.
    EXPECT_TRUE(logs.lines().empty());
    // sync runs even though the remount after it fails
    EXPECT_EQ(stubs.calls(), (calls_t{remount_call("rw", "/"), sync_call, remount_call("ro", "/")}));

    stubs.set_status("sudo", 0);
    EXPECT_TRUE(linux::remount_filesystem("/boot", linux::rw));
    ASSERT_EQ(logs.lines().size(), 1u);
    EXPECT_EQ(logs.lines()[0].first, spdlog::level::trace);
    EXPECT_EQ(logs.lines()[0].second, "Succeeded in remounting '/boot' with 'rw'");
}

TEST(Remount, OnlyAbsoluteMountPointsAreRemounted) {
    kvr_test::remount_recorder stubs;
    // Only paths starting with a slash reach mount. An empty, relative or option-like path returns
    // false before any command runs.
    for (const char* bad : {"", "boot", "-oremount,rw", "./x"})
        EXPECT_FALSE(linux::remount_filesystem(bad, linux::rw)) << bad;
    EXPECT_TRUE(stubs.calls().empty());
}

TEST(FileDescriptor, ClosesOnceAndMovesOwnership) {
    int p[2];
    ASSERT_EQ(::pipe(p), 0);
    ::close(p[1]);
    {
        linux::file_descriptor a(p[0]);
        // A move leaves the source at -1, so its destructor does not close the descriptor the
        // target now owns.
        linux::file_descriptor b(std::move(a));
        EXPECT_EQ(a.fd, -1);
        EXPECT_EQ(b.fd, p[0]);
        linux::file_descriptor c;
        // Move assignment transfers ownership in the same way.
        c = std::move(b);
        EXPECT_EQ(b.fd, -1);
        EXPECT_NE(::fcntl(p[0], F_GETFD), -1);  // still open
    }
    // errno is cleared so that EBADF can only come from this fcntl.
    errno = 0;
    // Only c held the descriptor when the scope ended, and it is now closed.
    EXPECT_EQ(::fcntl(p[0], F_GETFD), -1);
    EXPECT_EQ(errno, EBADF);
}

}  // namespace
