// An install script without an interpreter line: the updater runs it under the shell, as
// system() would. A program of its own: under qemu-user a failed exec never reaches
// posix_spawn, so this one case runs on the host only.
#include "updater_harness.h"

#include <gtest/gtest.h>

namespace {

using kvr_test::archive_entry;
using kvr_test::updater_tree;
namespace fs = std::filesystem;

TEST(Install, AScriptWithoutAnInterpreterLineRunsUnderTheShell) {
    updater_tree tree;
    tree.use_real_unzip();
    tree.stick_archive("fw_1.2_abc.updfw",
                       {{"install-update.sh", "echo \"ran $(dirname \"$0\")\" >> \"$KVR_TEST_SCRIPT_LOG\"\n",
                         archive_entry::executable}});
    const fs::path temp = tree.base() / "kvr-lyvant-abc";
    const auto run = tree.run();
    EXPECT_TRUE(fs::exists(temp / "abc")) << run.out;
    EXPECT_EQ(run.script_log, "ran " + temp.string() + "\n");
    EXPECT_EQ(run.calls_of({"sudo", "reboot"}), 1);
    kvr_test::expect_stick_left_unmounted(run, tree.device());
    EXPECT_EQ(run.app_starts.size(), 1u);
}

}  // namespace
