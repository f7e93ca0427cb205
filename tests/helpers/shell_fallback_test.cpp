// A script without an interpreter line runs under the shell: a program of its own, since under
// qemu-user a failed exec never reaches posix_spawn (its vfork runs as a fork).
#include "linux_helper.h"
#include "testutil.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

TEST(ExecCommand, ScriptWithoutInterpreterLineRunsUnderTheShellAsSystemWould) {
    kvr_test::stub_env stubs;
    kvr_test::temp_dir dir;
    const auto script = dir / "no-hashbang";
    kvr_test::write_file(script, "printf '%s|%s' \"$0\" \"$1\" > \"$(dirname \"$0\")/ran\"\nexit 4\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);

    const auto by_shell = linux::exec_system(script.string() + " -x");
    const auto spawned = linux::exec_command({script.string(), "-x"});
    EXPECT_EQ(spawned.success, by_shell.success);
    EXPECT_EQ(spawned.code, 4);
    EXPECT_EQ(kvr_test::read_file(dir / "ran"), script.string() + "|-x");
    // A bare name is looked up once only: no second search through the shell.
    EXPECT_EQ(linux::exec_command({"kvr-no-such-command-7f3"}).code, 127);
}

}  // namespace
