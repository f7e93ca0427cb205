// The display's pixel format table and its errors.
#include "pixel_format.h"
#include "testutil.h"

#include <drm_fourcc.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

using orvgx::PixelFormat;

namespace {

// One expected row per pixel-format value. A drm of 0 means the conversion must throw the
// RGB64/Y16 message. A non-null bayer holds the four characters that the Bayer fourcc's bytes must
// spell in memory order.
struct format_row {
    int value;
    int bytes;
    std::uint32_t drm;  // 0: rejected
    const char* bayer;  // nullptr: not 8-bit Bayer
};

// Rows for the values 0 to 12, in order. The second test checks values past both ends of this
// range.
constexpr format_row table[] = {
    {0, 3, DRM_FORMAT_RGB888, nullptr},   {1, 4, DRM_FORMAT_XRGB8888, nullptr}, {2, 8, 0, nullptr},
    {3, 1, DRM_FORMAT_RGB888, nullptr},   {4, 1, DRM_FORMAT_RGB888, "RGGB"},    {5, 1, DRM_FORMAT_RGB888, "GRBG"},
    {6, 1, DRM_FORMAT_RGB888, "GBRG"},    {7, 1, DRM_FORMAT_RGB888, "BA81"},    {8, 2, 0, nullptr},
    {9, 2, 0, nullptr},                   {10, 2, 0, nullptr},                  {11, 2, 0, nullptr},
    {12, 2, 0, nullptr},
};

// Runs the DRM conversion and returns the text of the runtime_error it throws, so the tests
// compare the exact message rather than only the exception type.
std::string thrown_text(PixelFormat f)
{
    return kvr_test::thrown_text<std::runtime_error>([f] { orvgx::pixelformat_to_drm_format(f); });
}

}  // namespace

TEST(PixelFormat, TableMatchesEveryValue)
{
    for (const auto& row : table) {
        SCOPED_TRACE(row.value);
        const auto f = static_cast<PixelFormat>(row.value);
        EXPECT_EQ(orvgx::bytes_per_pixel(f), row.bytes);
        if (row.drm != 0) {
            EXPECT_EQ(orvgx::pixelformat_to_drm_format(f), row.drm);
        } else {
            EXPECT_EQ(thrown_text(f), "invalid pixel format RGB64/Y16 for DRM buffer");
        }
        EXPECT_EQ(orvgx::is_bayer8(f), row.bayer != nullptr);
        if (row.bayer) {
            const std::uint32_t code = orvgx::bayer8_fourcc(f);
            // Reads the code's four bytes in memory order. DRM fourcc codes keep their first
            // character in the lowest byte, so on a little-endian host they read back as the name.
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(&code), 4), row.bayer);
        }
    }
}

TEST(PixelFormat, ValuesOutsideTheTableAreUnknown)
{
    // 13 is one past the table, 100 is far past it and -1 is below it. Each must throw the
    // "Unknown" message, report 0 bytes per pixel and not count as Bayer.
    for (int v : {13, 100, -1}) {
        SCOPED_TRACE(v);
        EXPECT_EQ(thrown_text(static_cast<PixelFormat>(v)), "Unknown pixel format for DRM buffer");
        EXPECT_EQ(orvgx::bytes_per_pixel(static_cast<PixelFormat>(v)), 0);
        EXPECT_FALSE(orvgx::is_bayer8(static_cast<PixelFormat>(v)));
    }
}

TEST(PixelFormat, DrmCodesSpellTheirNames)
{
    // The conversion returns DRM fourcc values, so reading each code's bytes back spells the
    // format's four-character name.
    const std::uint32_t rg24 = orvgx::pixelformat_to_drm_format(PixelFormat::Y800);
    const std::uint32_t xr24 = orvgx::pixelformat_to_drm_format(PixelFormat::RGB32);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&rg24), 4), "RG24");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&xr24), 4), "XR24");
}
