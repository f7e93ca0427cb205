// The display's settings files: display-info names and contents, the start-up choice, the async flag.
#include "display_settings.h"

#include "helper.h"
#include "testutil.h"

#include <gtest/gtest.h>

#include <stdexcept>

using orvgx::gfx_mode;

// The cases show the naming rule: letters, digits, '-', '.' and '_' stay as they are, while '/',
// '\\', a space and a newline each become '_', so "../../x" keeps its dots but loses its slashes;
// "." and ".." give no name at all.
TEST(DisplayInfoFile, NameKeepsOrdinaryIdsAndNeutralisesHostileOnes)
{
    const struct {
        const char* id;
        const char* file;
    } cases[] = {
        {"ABC123", "display-info-ABC123.txt"},
        {"1000", "display-info-1000.txt"},
        {"SN-12.a_b", "display-info-SN-12.a_b.txt"},
        {"../../x", "display-info-.._.._x.txt"},
        {"/etc/passwd", "display-info-_etc_passwd.txt"},
        {"a b\\c\n", "display-info-a_b_c_.txt"},
        {"", ""},
        {".", ""},
        {"..", ""},
    };
    for (const auto& c : cases) {
        // The id labels any failure, since every case shares one assertion.
        SCOPED_TRACE(c.id);
        EXPECT_EQ(orvgx::make_display_id_filename(c.id), c.file);
    }
}

// A wrong count of pieces gives an empty result, but a piece that is not a number throws instead
// of giving an empty result.
TEST(DisplayInfoFile, ParsesThreeNumbersOnly)
{
    EXPECT_EQ(orvgx::parse_display_mode("1920,1080,60"), (gfx_mode{1920, 1080, 60}));
    // Spaces around the numbers and a trailing newline are accepted.
    EXPECT_EQ(orvgx::parse_display_mode(" 1280, 720,50\n"), (gfx_mode{1280, 720, 50}));
    for (const char* text : {"1920,1080", "1920,1080,60,1", "1920"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(orvgx::parse_display_mode(text));
    }
    EXPECT_THROW(orvgx::parse_display_mode("1920,,60"), std::invalid_argument);
    EXPECT_THROW(orvgx::parse_display_mode("wide,1080,60"), std::invalid_argument);
    // A number too large for the conversion throws out_of_range rather than being clamped.
    EXPECT_THROW(orvgx::parse_display_mode("99999999999,1080,60"), std::out_of_range);
    // Every piece is converted before the count decides.
    EXPECT_THROW(orvgx::parse_display_mode("1920,x"), std::invalid_argument);
    // The trailing comma makes an empty fourth piece, and its conversion throws before the count
    // of four could turn it into an empty result.
    EXPECT_THROW(orvgx::parse_display_mode("1920,1080,60,"), std::invalid_argument);
    EXPECT_EQ(orvgx::format_display_mode({1920, 1080, 60}), "1920,1080,60");
}

// Only the value one, with or without surrounding whitespace, counts as on; other numbers are off
// and text that is not a number throws.
TEST(AsyncFlagFile, OnlyTheNumberOneIsOn)
{
    EXPECT_TRUE(orvgx::parse_async_flag("1"));
    EXPECT_TRUE(orvgx::parse_async_flag("1\n"));
    EXPECT_TRUE(orvgx::parse_async_flag(" 1"));
    EXPECT_FALSE(orvgx::parse_async_flag("0"));
    EXPECT_FALSE(orvgx::parse_async_flag("2"));
    EXPECT_FALSE(orvgx::parse_async_flag(""));
    EXPECT_THROW(orvgx::parse_async_flag("on"), std::invalid_argument);
}

// Each test gets its own temporary data and settings directories, set in SetUp before any save or
// load, so the files written here stay inside the temporary directory.
class SettingsDir : public ::testing::Test {
protected:
    void SetUp() override { helper::setup_directory_paths(dir.path() / "data", dir.path() / "settings"); }
    void write(const std::string& name, const std::string& text) { kvr_test::write_file(dir.path() / "settings" / name, text); }
    std::string read(const std::string& name) { return kvr_test::read_file(dir.path() / "settings" / name); }
    bool exists(const std::string& name) { return std::filesystem::exists(dir.path() / "settings" / name); }

    kvr_test::stub_env stubs;
    kvr_test::temp_dir dir;
};

TEST_F(SettingsDir, SavedModeIsReadBack)
{
    // The file holds the three numbers with commas and no trailing newline, under the name built
    // from the id.
    orvgx::save_display_mode("ABC123", {1280, 720, 60});
    EXPECT_EQ(read("display-info-ABC123.txt"), "1280,720,60");
    EXPECT_EQ(orvgx::load_display_mode("ABC123"), (gfx_mode{1280, 720, 60}));
    // An id with no file gives an empty result rather than a default mode.
    EXPECT_FALSE(orvgx::load_display_mode("OTHER"));
}

TEST_F(SettingsDir, HostileIdStaysInTheSettingsDirectory)
{
    orvgx::save_display_mode("../../x", {1280, 720, 60});
    EXPECT_EQ(read("display-info-.._.._x.txt"), "1280,720,60");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "x.txt"));
    EXPECT_FALSE(std::filesystem::exists(dir.path().parent_path() / "x.txt"));
    // Loading applies the same renaming, so the hostile id finds the file it saved.
    EXPECT_EQ(orvgx::load_display_mode("../../x"), (gfx_mode{1280, 720, 60}));
    // ".." has no file name, so saving throws, while loading simply finds nothing.
    EXPECT_THROW(orvgx::save_display_mode("..", {1280, 720, 60}), std::runtime_error);
    EXPECT_FALSE(orvgx::load_display_mode(".."));
}

// 720x1280 is refused as portrait but the square 1024x1024 is taken; any content that would fail
// to parse falls back to the requested mode instead of throwing.
TEST_F(SettingsDir, StartupChoiceTakesASavedLandscapeModeOnly)
{
    const gfx_mode requested{1920, 1080, 60};
    const struct {
        const char* content;  // nullptr: no file
        gfx_mode want;
    } cases[] = {
        {nullptr, requested},
        {"1280,720,60", {1280, 720, 60}},
        {"720,1280,60", requested},
        {"1024,1024,60", {1024, 1024, 60}},
        {"1920,1080", requested},
        {"1920,1080,60,1", requested},
        {"", requested},
        {"garbage", requested},
        {"1280,x,60", requested},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content ? c.content : "(none)");
        // Removing the file first keeps the previous case's content from reaching a case that
        // expects no file.
        std::filesystem::remove(dir.path() / "settings" / "display-info-ABC123.txt");
        if (c.content)
            write("display-info-ABC123.txt", c.content);
        EXPECT_EQ(orvgx::startup_display_mode(requested, "ABC123"), c.want);
    }
}
