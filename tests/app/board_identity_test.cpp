// The board's serial number and model text from a device tree under a test system root, their caches,
// and the product string.
#include "core/raspi_util.h"
#include "core/version.h"

#include "log_capture.h"
#include "system_root.h"
#include "testutil.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// Checks that the board serial number and model are read from device-tree files under a temporary
// system root, parsed, cached and joined into the product string. The fixture clears the caches
// before and after each test. files() writes or deletes both files, so each test controls exactly
// what the next read sees. Any test that changes the files after a good read must reset the caches
// first, or the cached values hide the new contents.
class BoardIdentity : public ::testing::Test {
protected:
    void SetUp() override { raspi_util::test_hooks::reset_caches(); }
    void TearDown() override { raspi_util::test_hooks::reset_caches(); }

    // nullopt removes the file.
    void files(std::optional<std::string> serial, std::optional<std::string> model)
    {
        put(root / "sys/firmware/devicetree/base/serial-number", serial);
        put(root / "proc/device-tree/model", model);
    }
    // The parent directories are created even when removing, so a missing file is tested with its
    // directory in place; removing an absent file simply returns false.
    static void put(const std::filesystem::path& p, const std::optional<std::string>& content)
    {
        std::filesystem::create_directories(p.parent_path());
        if (content) {
            kvr_test::write_file(p, *content);
        } else {
            std::filesystem::remove(p);
        }
    }

    kvr_test::temp_dir root;
    // Declared after root, so the temporary directory exists before the system root points at it
    // and is destroyed only after the system root is undone.
    helper::scoped_system_root scoped{root.path()};
};

using namespace std::string_literals;

TEST_F(BoardIdentity, serial_and_model_files)
{
    struct row {
        const char* what;
        std::optional<std::string> serial, model;
        std::uint64_t expected_serial;
        std::string expected_model;
        const char* log;  // an error line expected, or nullptr
    };
    // The s literal keeps embedded NULs: "A B\0C\0"s holds six characters, and only the trailing
    // NUL is dropped from the model. The overflow row has eighteen hex digits, more than the
    // sixteen a 64-bit value holds, so it fails with an error and yields 0.
    const std::vector<row> rows = {
        {"device tree texts end with NUL", "00001234\0"s, "Raspberry Pi 4 Model B Rev 1.4\0"s, 0x1234,
         "Raspberry Pi 4 Model B Rev 1.4", nullptr},
        {"full 64-bit serial, model ending with NUL and newline", "10000000abcdef01"s, "Raspberry Pi 3\0\n"s,
         0x10000000abcdef01ull, "Raspberry Pi 3", nullptr},
        {"missing files", std::nullopt, std::nullopt, 0, "", nullptr},
        {"empty files", ""s, ""s, 0, "", nullptr},
        {"model of only non-printables", "1"s, "\0\n\t"s, 1, "", nullptr},
        {"serial without a hex digit", "zz\n"s, "M"s, 0, "M", "[error] Failed to read the board serial number"},
        {"serial overflowing", "ffffffffffffffffff"s, "M"s, 0, "M", "[error] Failed to read the board serial number"},
        {"inner NUL and spaces stay in the model", "0\0"s, "A B\0C\0"s, 0, "A B\0C"s, nullptr},
    };
    for (const auto& r : rows) {
        // Without this reset, the first row's good serial and model would be cached and returned
        // for every later row.
        raspi_util::test_hooks::reset_caches();
        files(r.serial, r.model);
        // Created after the files are written, so it records only messages from the two reads
        // below.
        kvr_test::log_capture log;
        EXPECT_EQ(raspi_util::get_full_serial_number(), r.expected_serial) << r.what;
        EXPECT_EQ(raspi_util::get_board_revision(), r.expected_model) << r.what;
        if (r.log) {
            EXPECT_TRUE(log.contains(r.log)) << r.what << "\n" << log.text();
        } else {
            EXPECT_FALSE(log.contains("[error]")) << r.what << "\n" << log.text();
        }
    }
}

TEST_F(BoardIdentity, good_values_are_cached_missing_ones_read_again)
{
    // A missing file gives 0 and an empty model without caching them, so the later read still sees
    // the files once they are written.
    files(std::nullopt, std::nullopt);
    EXPECT_EQ(raspi_util::get_full_serial_number(), 0u);
    EXPECT_EQ(raspi_util::get_board_revision(), "");

    files("zz"s, std::nullopt);  // malformed: still 0, and not cached
    EXPECT_EQ(raspi_util::get_full_serial_number(), 0u);

    files("00001234\0"s, "Pi\0"s);
    EXPECT_EQ(raspi_util::get_full_serial_number(), 0x1234u);
    EXPECT_EQ(raspi_util::get_board_revision(), "Pi");

    // Once read, the files are not read again.
    files("00005678"s, "Other"s);
    EXPECT_EQ(raspi_util::get_full_serial_number(), 0x1234u);
    EXPECT_EQ(raspi_util::get_board_revision(), "Pi");
}

TEST_F(BoardIdentity, product_string)
{
    // Pins the version first, so the expected product strings below can contain it literally.
    EXPECT_STREQ(utils::get_program_version_string(), "2.2.0.381_71d7ud6");
    files("00001234\0"s, "Raspberry Pi 4 Model B Rev 1.4\0"s);
    // The serial is printed in hex without leading zeros: 0x1234 becomes 1234.
    EXPECT_EQ(raspi_util::get_full_prod_string(), "KVR/Lyvant_2.2.0.381_71d7ud6_Raspberry Pi 4 Model B Rev 1.4_1234");

    // The previous call cached the serial and model, so the caches must be cleared before new
    // files are read.
    raspi_util::test_hooks::reset_caches();
    files(std::nullopt, std::nullopt);
    // With both files missing, the model is empty and the serial is 0, so two separators sit
    // together before the 0.
    EXPECT_EQ(raspi_util::get_full_prod_string(), "KVR/Lyvant_2.2.0.381_71d7ud6__0");

    raspi_util::test_hooks::reset_caches();
    files("00000000ABCDEF0A"s, "M"s);
    // 00000000ABCDEF0A parses to 0xabcdef0a and is printed in lowercase without its eight leading
    // zeros.
    EXPECT_EQ(raspi_util::get_full_prod_string(), "KVR/Lyvant_2.2.0.381_71d7ud6_M_abcdef0a");
}

}  // namespace
