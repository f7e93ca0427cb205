// Finding the update archive in the stick's top directory.
#include "update_install.h"

#include "testutil.h"

#include <gtest/gtest.h>

#include <dirent.h>

namespace {

namespace fs = std::filesystem;

// One stick layout: files are written with placeholder content, directories are created empty, and
// the expected result is a file name relative to the stick plus its hash, or nothing.
struct find_case {
    std::string what;
    std::vector<std::string> files;
    std::vector<std::string> dirs;
    std::optional<std::pair<std::string, std::string>> found;  // file name, hash
};

// A match needs a regular entry whose name ends exactly in ".updfw" and whose stem holds an
// underscore. The hash is what follows the last underscore, so "a_b_c_d.updfw" gives "d" and
// "fw_.updfw" gives an empty hash.
TEST(FindUpdate, NameTypeAndExtensionRules) {
    const std::vector<find_case> cases = {
        {"the archive beside one without an underscore", {"fw_1.2_abc.updfw", "other.updfw"}, {}, {{"fw_1.2_abc.updfw", "abc"}}},
        {"no underscore in the stem", {"other.updfw"}, {}, std::nullopt},
        {"the extension is compared exactly", {"fw_1.2_abc.UPDFW", "fw_abc.updfw.zip", "fw_abc.updf"}, {}, std::nullopt},
        {"a directory is not an archive", {}, {"x_y.updfw"}, std::nullopt},
        {"the hash follows the last underscore", {"a_b_c_d.updfw"}, {}, {{"a_b_c_d.updfw", "d"}}},
        {"an empty hash", {"fw_.updfw"}, {}, {{"fw_.updfw", ""}}},
        {"a name that is only the extension", {".updfw"}, {}, std::nullopt},
        {"an empty stick", {}, {}, std::nullopt},
    };
    for (const find_case& c : cases) {
        SCOPED_TRACE(c.what);
        kvr_test::temp_dir stick;
        for (const auto& f : c.files) kvr_test::write_file(stick / f, "zip");
        for (const auto& d : c.dirs) fs::create_directories(stick / d);
        const auto found = find_update_in_directory(stick.path());
        // Presence is asserted first, so the dereferences below run only on a found result.
        ASSERT_EQ(found.has_value(), c.found.has_value());
        if (!found) continue;
        EXPECT_EQ(found->file, stick / c.found->first);
        EXPECT_EQ(found->hash, c.found->second);
    }
}

// Dangling links, a link to a directory and a link to itself are all passed over. Only a link that
// resolves to a regular file counts, and its hash comes from the link's own name, "d_link.updfw",
// not from the target.
TEST(FindUpdate, LinksAreFollowedToRegularFilesOnly) {
    kvr_test::temp_dir stick;
    kvr_test::write_file(stick / "target.bin", "zip");
    fs::create_directories(stick / "dir");
    fs::create_symlink(stick / "missing", stick / "a_dangling.updfw");
    fs::create_symlink(stick / "dir", stick / "b_todir.updfw");
    fs::create_symlink("c_loop.updfw", stick / "c_loop.updfw");
    ASSERT_FALSE(find_update_in_directory(stick.path()).has_value());

    fs::create_symlink(stick / "target.bin", stick / "d_link.updfw");
    const auto found = find_update_in_directory(stick.path());
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->hash, "link");
}

// With several candidates no name order is imposed. The expected winner is the first entry readdir
// returns apart from "." and "..", which the updater's choice must match.
TEST(FindUpdate, TheFirstEntryInDirectoryOrderWins) {
    kvr_test::temp_dir stick;
    for (const char* name : {"a_1.updfw", "b_2.updfw", "c_3.updfw", "d_4.updfw"}) kvr_test::write_file(stick / name, "zip");
    // The reference order: what the directory itself lists first.
    std::string first;
    DIR* d = ::opendir(stick.path().c_str());
    ASSERT_NE(d, nullptr);
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..") {
            first = name;
            break;
        }
    }
    ::closedir(d);
    const auto found = find_update_in_directory(stick.path());
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->file.filename(), first);
}

// A missing directory raises filesystem_error to the caller instead of yielding "no archive".
TEST(FindUpdate, AListingErrorReachesTheCaller) {
    kvr_test::temp_dir dir;
    EXPECT_THROW(find_update_in_directory(dir / "no-such-stick"), fs::filesystem_error);
}

}  // namespace
