// FOURCC bits per pixel, the Bayer pattern table, views and the RGB line-order rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>

#include "pipeline/img_types.h"
#include "test_image.h"

namespace {

using img::fourcc;
using img::by_transform::by_pattern;

using kvr_test::code_of;

// The word built from the string and the one built from four separate characters must match, with
// the first character in the lowest byte.
TEST(FourccTest, CodeIsFirstCharacterInLowestByte)
{
    EXPECT_EQ(fourcc("Y800"), 0x30303859u);
    EXPECT_EQ(img::make_fourcc('Y', '8', '0', '0'), 0x30303859u);
}

struct bpp_case {
    const char* code;
    int bits;
};

TEST(BitsPerPixelTest, EveryListedCode)
{
    // Each known code appears once with its bits per pixel. Packed codes count their true storage,
    // for example "Y10p" at 10 and "Y12P" at 12.
    const bpp_case table[] = {
        {"Y800", 8},  {"Y16 ", 16}, {"BY8 ", 8},  {"BA81", 8},   {"GRBG", 8},  {"RGGB", 8},
        {"GBRG", 8},  {"BG16", 16}, {"BA16", 16}, {"RG16", 16},  {"GB16", 16}, {"Y10p", 10},
        {"BGAp", 10}, {"GBAp", 10}, {"GRAp", 10}, {"RGAp", 10},  {"Y12P", 12}, {"BGCP", 12},
        {"GBCP", 12}, {"GRCP", 12}, {"RGCP", 12}, {"Y1DP", 12},  {"BGDP", 12}, {"GBDP", 12},
        {"GRDP", 12}, {"RGDP", 12}, {"Y12p", 12}, {"BGCp", 12},  {"GBCp", 12}, {"GRCp", 12},
        {"RGCp", 12}, {"CY60", 9},  {"CBY0", 9},  {"CBY1", 9},   {"CBY2", 9},  {"CBY3", 9},
        {"YUY2", 16}, {"UYVY", 16}, {"Y411", 12}, {"I420", 12},  {"IYU1", 12}, {"YV16", 16},
        {"IYU2", 24}, {"YU8p", 24}, {"YUGp", 48}, {"YUfp", 96},  {"BGR3", 24}, {"BGR4", 32},
        {"RGB6", 64}, {"HSV3", 24}, {"HSV4", 32}, {"P180", 8},   {"P280", 8},  {"P116", 16},
        {"P216", 16}, {"P1CP", 12}, {"P2CP", 12}, {"P1Cp", 12},  {"P2Cp", 12}, {"ADI1", 32},
        {"ADp1", 32}, {"PPM1", 32}, {"PPB1", 32}, {"ADI2", 64},  {"ADp2", 64}, {"PPM2", 64},
        {"PPB2", 64}, {"ADC1", 64}, {"ADC2", 128}, {"MJPG", 24}, {"YGB0", 16}, {"YGB1", 16},
    };
    // Checks the table itself: if an edit drops a row, the count fails here instead of the check
    // quietly shrinking.
    EXPECT_EQ(std::size(table), 72u);
    for (const auto& c : table) {
        EXPECT_EQ(img::get_bits_per_pixel(code_of(c.code)), c.bits) << c.code;
    }
}

TEST(BitsPerPixelTest, NearMissesAreUnknown)
{
    // Lookup compares all four bytes exactly and is case-sensitive. "Y16" with a NUL in place of
    // the space, lower-case "y800", "Y12Q" and 0 all give 0, while "Y12P" and "Y12p" both give 12.
    EXPECT_EQ(img::get_bits_per_pixel(code_of(std::string("Y16\0", 4))), 0);
    EXPECT_EQ(img::get_bits_per_pixel(fourcc("y800")), 0);
    EXPECT_EQ(img::get_bits_per_pixel(fourcc("Y12P")), 12);
    EXPECT_EQ(img::get_bits_per_pixel(fourcc("Y12p")), 12);
    EXPECT_EQ(img::get_bits_per_pixel(fourcc("Y12Q")), 0);
    EXPECT_EQ(img::get_bits_per_pixel(fourcc("BY8\0")), 0);
    EXPECT_EQ(img::get_bits_per_pixel(0), 0);
}

struct pattern_case {
    const char* code;
    by_pattern even;
    by_pattern odd;
    const char* decoded;  // "" when the code is already plain
};

TEST(BayerPatternTest, EveryRowOfTheTable)
{
    // Each row checks the pattern pair and the decoded code. For example, "GRCP" gives gr then bg
    // and decodes to "BA16", "CBY0" decodes to "GRBG", and plain codes decode to 0.
    const pattern_case table[] = {
        {"BA81", by_pattern::bg, by_pattern::gr, ""},     {"BG16", by_pattern::bg, by_pattern::gr, ""},
        {"CBY3", by_pattern::bg, by_pattern::gr, "BA81"}, {"BGCP", by_pattern::bg, by_pattern::gr, "BG16"},
        {"BGDP", by_pattern::bg, by_pattern::gr, "BG16"}, {"BGAp", by_pattern::bg, by_pattern::gr, "BG16"},
        {"BGCp", by_pattern::bg, by_pattern::gr, "BG16"}, {"GRBG", by_pattern::gr, by_pattern::bg, ""},
        {"BA16", by_pattern::gr, by_pattern::bg, ""},     {"CBY0", by_pattern::gr, by_pattern::bg, "GRBG"},
        {"GRCP", by_pattern::gr, by_pattern::bg, "BA16"}, {"GRDP", by_pattern::gr, by_pattern::bg, "BA16"},
        {"GRAp", by_pattern::gr, by_pattern::bg, "BA16"}, {"GRCp", by_pattern::gr, by_pattern::bg, "BA16"},
        {"RGGB", by_pattern::rg, by_pattern::gb, ""},     {"RG16", by_pattern::rg, by_pattern::gb, ""},
        {"CBY1", by_pattern::rg, by_pattern::gb, "RGGB"}, {"RGCP", by_pattern::rg, by_pattern::gb, "RG16"},
        {"RGDP", by_pattern::rg, by_pattern::gb, "RG16"}, {"RGAp", by_pattern::rg, by_pattern::gb, "RG16"},
        {"RGCp", by_pattern::rg, by_pattern::gb, "RG16"}, {"GBRG", by_pattern::gb, by_pattern::rg, ""},
        {"GB16", by_pattern::gb, by_pattern::rg, ""},     {"CBY2", by_pattern::gb, by_pattern::rg, "GBRG"},
        {"GBCP", by_pattern::gb, by_pattern::rg, "GB16"}, {"GBDP", by_pattern::gb, by_pattern::rg, "GB16"},
        {"GBAp", by_pattern::gb, by_pattern::rg, "GB16"}, {"GBCp", by_pattern::gb, by_pattern::rg, "GB16"},
        // Any other code falls into the last row.
        {"Y800", by_pattern::gb, by_pattern::rg, ""},     {"ba81", by_pattern::gb, by_pattern::rg, ""},
    };
    for (const auto& c : table) {
        const auto p = img::by_transform::pattern_of(code_of(c.code));
        EXPECT_EQ(p.even, c.even) << c.code;
        EXPECT_EQ(p.odd, c.odd) << c.code;
        // An empty decoded string in the table means the test expects decoded_fourcc to return 0.
        const uint32_t want = std::strlen(c.decoded) ? code_of(c.decoded) : 0;
        EXPECT_EQ(img::by_transform::decoded_fourcc(code_of(c.code)), want) << c.code;
    }
    // "CY60" has no row in the pattern table, yet it still decodes to "Y800".
    EXPECT_EQ(img::by_transform::decoded_fourcc(fourcc("CY60")), fourcc("Y800"));
}

img::img_descriptor view(const char* code, int height, int pitch, uint8_t* data, uint32_t flags)
{
    // The pitch is passed as the width too, so each line spans exactly pitch bytes.
    return img::make_view(code_of(code), pitch, height, data, pitch, flags);
}

struct flip_case {
    const char* dst;
    const char* src;
    uint32_t flags;
    int height;
    bool flips;
};

TEST(FlipTest, TurnsRgbBottomUpOnlyAcrossRgbAndNonRgb)
{
    // One static buffer serves every case, because only addresses are compared and no pixel is
    // read.
    static uint8_t buffer[1920 * 480];
    // A turn happens only when exactly one side is RGB. HSV counts as non-RGB on both sides. With
    // flags 4 the same Y800-to-BGR3 pair is left as it is.
    const flip_case table[] = {
        {"BGR3", "Y800", 0, 480, true},   {"BGR3", "Y800", 4, 480, false},
        {"BGR3", "BGR4", 0, 480, false},  {"Y800", "RGB6", 0, 480, true},
        {"BGR4", "BA81", 3, 480, true},   {"RGB6", "YU8p", 0, 480, true},
        {"BGR3", "HSV3", 0, 480, true},   {"HSV4", "Y800", 0, 480, false},
        {"Y800", "Y800", 0, 480, false},  {"BGR3", "Y800", 0, 0, true},
    };
    for (const auto& c : table) {
        const auto dst = view(c.dst, c.height, 1920, buffer, c.flags);
        // The source always has 480 lines. Only the destination's height, pitch and flags decide
        // where the result points.
        const auto out = img::flip_img_in_dst_if_needed(dst, view(c.src, 480, 1920, buffer, 0));
        SCOPED_TRACE(std::string(c.dst) + " <- " + c.src);
        if (!c.flips) {
            // Without a turn, the result must equal the destination byte for byte, flags included.
            EXPECT_EQ(std::memcmp(&out, &dst, sizeof out), 0);
            continue;
        }
        // A turned view starts at its last line. For 480 lines at pitch 1920 that is 1920 * 479 =
        // 919680 bytes in; with 0 lines it stays at the buffer start.
        const ptrdiff_t moved = c.height ? ptrdiff_t(1920) * (c.height - 1) : 0;
        EXPECT_EQ(out.data, buffer + moved);
        EXPECT_EQ(out.pitch, -1920);
        // The turn adds line_order_fixed and keeps every other flag bit, so flags 3 become 3 |
        // line_order_fixed.
        EXPECT_EQ(out.flags, c.flags | img::line_order_fixed);
        EXPECT_EQ(out.height, dst.height);
        EXPECT_EQ(out.buffer_size, dst.buffer_size);
    }
}

struct view_case {
    const char* label;
    int height;
    int pitch;
    int32_t buffer_size;
};

// Line y of a view lies at data + y * pitch; turned over, line y is the view's line h - 1 - y.
TEST(ViewTest, MakeViewAndUpsideDownAddressEveryLine)
{
    static uint8_t buffer[64 * 16];
    const view_case table[] = {
        {"top-down", 16, 64, 1024},
        {"one line", 1, 64, 64},
        {"no lines", 0, 64, 0},
        {"bottom-up", 16, -64, 1024},
    };
    for (const auto& c : table) {
        SCOPED_TRACE(c.label);
        // A bottom-up view starts at the buffer's last line, 15 * 64 = 960 bytes in, and steps
        // back 64 bytes per line.
        uint8_t* const first = c.pitch < 0 ? buffer + 15 * 64 : buffer;
        const auto v = img::make_view(fourcc("Y800"), 64, c.height, first, c.pitch, img::lines_above_valid);
        EXPECT_EQ(v.fourcc, fourcc("Y800"));
        EXPECT_EQ(v.width, 64);
        EXPECT_EQ(v.height, c.height);
        EXPECT_EQ(v.pitch, c.pitch);
        EXPECT_EQ(v.data, first);
        // buffer_size is the height times the absolute pitch: 16 * 64 = 1024 for top-down and
        // bottom-up alike, and 0 when there are no lines.
        EXPECT_EQ(v.buffer_size, c.buffer_size);
        EXPECT_EQ(v.plane_stride, 0);
        EXPECT_EQ(v.flags, uint32_t(img::lines_above_valid));

        const auto turned = img::upside_down(v);
        EXPECT_EQ(turned.pitch, -c.pitch);
        // Capped at 16 lines, the height of the buffer.
        for (int y = 0; y < std::min(c.height, 16); ++y) {
            const int from_end = c.height - 1 - y;
            EXPECT_EQ(turned.data + std::ptrdiff_t(y) * turned.pitch, v.data + std::ptrdiff_t(from_end) * v.pitch) << y;
        }
        // With no lines there is no last line to move to, so data stays where it was.
        if (c.height == 0) {
            EXPECT_EQ(turned.data, v.data);
        }
        EXPECT_EQ(turned.buffer_size, v.buffer_size);
        EXPECT_EQ(turned.flags, v.flags) << "turning over fixes no line order";
        // Turning a view over twice gives back the original view exactly, byte for byte.
        const auto back = img::upside_down(turned);
        EXPECT_EQ(std::memcmp(&back, &v, sizeof v), 0);
    }
    // 40000 * 70000 = 2,800,000,000, which exceeds INT32_MAX (2,147,483,647).
    EXPECT_EQ(img::make_view(fourcc("Y800"), 40000, 70000, nullptr, 40000).buffer_size, INT32_MAX)
        << "a size beyond the field is held at its top, never wrapped";
}

}  // namespace
