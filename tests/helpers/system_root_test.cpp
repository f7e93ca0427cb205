// The system root: system paths stay as given on the appliance and move under a test tree.
#include "system_root.h"
#include "testutil.h"

#include <gtest/gtest.h>

#include <optional>

namespace fs = std::filesystem;

namespace {

TEST(SystemRoot, PlacesSystemPathsUnderTheRoot) {
    kvr_test::temp_dir dir;
    struct row {
        fs::path root;  // empty: the default
        fs::path absolute;
        fs::path expected;
    };
    // An empty root leaves paths unchanged. A set root is joined with the path's relative part,
    // keeping any trailing slash, and "a/../b" is expected to be normalised lexically to b.
    const std::vector<row> rows = {
        {"", "/dev/disk/by-id/", "/dev/disk/by-id/"},
        {"", "/media/kvr-lyvant-images", "/media/kvr-lyvant-images"},
        {dir.path(), "/dev/disk/by-id/", dir.path() / "dev/disk/by-id/"},
        {dir.path(), "/proc/device-tree/model", dir.path() / "proc/device-tree/model"},
        {dir.path() / "a/../b", "/boot/config.txt", dir.path() / "b/boot/config.txt"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.root.native() + " " + r.absolute.native());
        // std::optional means a guard exists only for rows that set a root, and it ends with the
        // loop iteration.
        std::optional<helper::scoped_system_root> installed;
        if (!r.root.empty()) installed.emplace(r.root);
        EXPECT_EQ(helper::system_path(r.absolute).native(), r.expected.native());
    }
    // Every guard has gone, so the root is back to "/".
    EXPECT_EQ(helper::system_root(), fs::path("/"));
}

TEST(SystemRoot, ScopedRootsNestAndRestore) {
    kvr_test::temp_dir a, b;
    {
        helper::scoped_system_root outer(a.path());
        {
            helper::scoped_system_root inner(b.path());
            EXPECT_EQ(helper::system_root(), b.path());
        }
        EXPECT_EQ(helper::system_root(), a.path());
    }
    EXPECT_EQ(helper::system_root(), fs::path("/"));
}

TEST(SystemRoot, RelativeRootIsTakenFromTheWorkingDirectory) {
    helper::scoped_system_root installed("some/tree");
    // A relative root is resolved against the working directory, so system paths stay absolute.
    EXPECT_EQ(helper::system_root(), fs::current_path() / "some/tree");
    EXPECT_TRUE(helper::system_path("/dev").is_absolute());
}

}  // namespace
