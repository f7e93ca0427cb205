// White balance kernels: gains placed by the colour of each site, saturation and truncation,
// odd and one-pixel-wide images, neutral gains and the codes the kernels refuse.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "debayer_reference.h"
#include "kernels_c/whitebalance_c.h"
#include "testutil.h"

namespace {

using img::fourcc;
using img_filter::whitebalance::get_apply_img_c;
using kvr_test::site_colour;

// Gains in 6-bit fixed point: 64 leaves a sample as it is, 128 doubles it and 32 halves it. The
// fields follow the kernel's argument order: red, green on red, blue, green on blue.
struct gains {
    uint8_t r, gr, b, gb;
};

using kvr_test::code_of;

// The gain of pixel (x, y) from the colour the mosaic puts there.
unsigned gain_at(uint32_t code, int x, int y, const gains& g)
{
    // Even lines take the pattern's even line and odd lines its odd one; colour_at then gives the
    // colour at column x of that line.
    const auto pats = img::by_transform::pattern_of(code);
    const auto line = y % 2 == 0 ? pats.even : pats.odd;
    switch (kvr_test::colour_at(line, x)) {
    case site_colour::red: return g.r;
    case site_colour::blue: return g.b;
    case site_colour::green: {
        // Green on a line that also holds red, or on one that holds blue.
        const bool red_line = kvr_test::colour_at(line, x + 1) == site_colour::red;
        // A green whose right-hand neighbour is red lies on a red line and takes gr; any other
        // green takes gb.
        return red_line ? g.gr : g.gb;
    }
    }
    return 0;
}

// A Bayer mosaic in `code`, each line `pad` bytes longer than its samples.
kvr_test::test_image mosaic(const std::string& code, int w, int h, int pad)
{
    // Codes whose last two characters are "16" get two-byte samples and all others one byte; "Y16
    // " ends in "6 " and so gets one.
    return kvr_test::test_image(code, w, h, {.sample = code.substr(2) == "16" ? 2 : 1, .pad = pad});
}

// Model of one output sample: the pixel times the gain, shifted right by 6, which truncates.
// One-byte samples saturate at 255 once the product reaches 16384 (256 << 6). For example, 200 x
// 80 = 16000 gives 250, and 252 x 65 = 16380 gives 255 by truncation. Two-byte samples clamp the
// shifted value to 65535.
int expected(int p, unsigned g, int sample)
{
    const unsigned v = unsigned(p) * g;
    if (sample == 1) {
        return v < 16384 ? int(v >> 6) : 255;
    }
    return int(std::min(v >> 6, 65535u));
}

// ASSERT_NE returns from this helper only, so the caller's later checks still run. The gains are
// passed as r, gr, b, gb.
void run(kvr_test::test_image& m, const gains& g)
{
    auto kernel = get_apply_img_c(m.view());
    ASSERT_NE(kernel, nullptr) << kvr_test::code_name(m.code());
    kernel(m.view(), g.r, g.gr, g.b, g.gb);
}

// Four one-byte codes, then four ending in "16", which mosaic builds with two-byte samples.
const char* const codes[] = {"BA81", "GRBG", "RGGB", "GBRG", "BG16", "BA16", "RG16", "GB16"};

// The values 0, 1, 255 and 65 (one step above neutral) exercise clearing, the smallest gain,
// saturation and a near-neutral gain.
const gains gain_sets[] = {
    {128, 64, 32, 64},  // red doubles, blue halves
    {0, 255, 65, 80},
    {100, 63, 1, 200},
    {64, 64, 64, 65},
};

// Each cell position holds its own value, so the result shows which gain each position took.
TEST(WhiteBalance, SiteCodedMosaicsTakeTheGainOfTheirSite)
{
    for (const char* code : codes) {
        for (const gains& g : gain_sets) {
            kvr_test::test_image m = mosaic(code, 6, 4, 3);
            const int top = m.sample() == 1 ? 255 : 65535;
            // Four distinct values, one for each position in the 2x2 cell; for one-byte samples
            // they are 51, 85, 127 and 248.
            const int cell[4] = {top / 5, top / 3, top / 2, top - 7};
            for (int y = 0; y < m.height(); ++y) {
                for (int x = 0; x < m.width(); ++x) {
                    // (y % 2) * 2 + x % 2 numbers the cell positions 0 to 3 by line and column
                    // parity.
                    m.set(x, y, cell[(y % 2) * 2 + x % 2]);
                }
            }
            const auto before = m.bytes();
            run(m, g);
            const auto after = m.bytes();
            for (int y = 0; y < m.height(); ++y) {
                for (int x = 0; x < m.width(); ++x) {
                    // Each pixel must equal the model applied to its old value with the gain of
                    // its own site.
                    ASSERT_EQ(m.get(after, x, y), expected(m.get(before, x, y), gain_at(m.view().fourcc, x, y, g), m.sample()))
                        << code << " at " << x << "," << y;
                }
            }
            EXPECT_TRUE(m.intact());
        }
    }
}

TEST(WhiteBalance, RandomImagesOfOddAndNarrowSizes)
{
    struct size {
        int w, h, pad;
    };
    // The seed is incremented for each image, so each image gets different random content.
    unsigned seed = 3;
    for (const char* code : codes) {
        // The sizes include a one-pixel-wide column, a two-line image and the odd widths 3, 7 and
        // 33, with line padding from 0 to 5 bytes.
        for (const size s : {size{3, 3, 0}, size{1, 5, 2}, size{7, 5, 1}, size{16, 2, 0}, size{33, 3, 5}}) {
            for (const gains& g : gain_sets) {
                kvr_test::test_image m = mosaic(code, s.w, s.h, s.pad);
                m.fill_random(seed++);
                const auto before = m.bytes();
                run(m, g);
                const auto after = m.bytes();
                // This marks every byte that belongs to a pixel: byte k of pixel x on line y lies
                // at y * pitch + x * sample + k.
                std::vector<bool> pixel_byte(before.size(), false);
                for (int y = 0; y < m.height(); ++y) {
                    for (int x = 0; x < m.width(); ++x) {
                        ASSERT_EQ(m.get(after, x, y),
                                  expected(m.get(before, x, y), gain_at(m.view().fourcc, x, y, g), m.sample()))
                            << code << " " << s.w << "x" << s.h << " at " << x << "," << y;
                        for (int k = 0; k < m.sample(); ++k) {
                            pixel_byte[std::size_t(y) * m.pitch() + std::size_t(x) * m.sample() + k] = true;
                        }
                    }
                }
                // Unmarked bytes are line padding and must come out exactly as they went in.
                for (std::size_t i = 0; i < before.size(); ++i) {
                    if (!pixel_byte[i]) {
                        ASSERT_EQ(after[i], before[i]) << code << " padding byte " << i;
                    }
                }
                EXPECT_TRUE(m.intact());
            }
        }
    }
}

TEST(WhiteBalance, SaturationAndTruncation)
{
    struct row {
        const char* code;
        int pixel;
        uint8_t gain;
        int result;
    };
    // For one-byte samples, 255 x 65 = 16575 and 130 x 128 = 16640 pass 16384 and saturate, while
    // 3 x 32 = 96 truncates to 1. For two-byte samples, 1000 x 100 = 100000 gives 1562, and 40000
    // x 128 gives 80000, which is clamped to 65535.
    const row rows[] = {
        {"RGGB", 255, 65, 255},     {"RGGB", 252, 65, 255},  {"RGGB", 200, 80, 250}, {"RGGB", 3, 32, 1},
        {"RGGB", 100, 128, 200},    {"RGGB", 130, 128, 255}, {"RGGB", 77, 0, 0},     {"RG16", 65535, 65, 65535},
        {"RG16", 1000, 100, 1562},  {"RG16", 3, 32, 1},      {"RG16", 40000, 128, 65535},
    };
    for (const row& r : rows) {
        kvr_test::test_image m = mosaic(r.code, 2, 2, 0);
        m.set(0, 0, r.pixel);  // the red site of both codes
        run(m, {r.gain, 64, 64, 64});
        EXPECT_EQ(m.get(m.bytes(), 0, 0), r.result) << r.code << " " << r.pixel << " x " << int(r.gain);
    }
}

TEST(WhiteBalance, StatedSitesOfSmallImages)
{
    // 3 x 3 "BA81": (2, 2) is on an even line at an even column, a blue site; (2, 1) green on red.
    kvr_test::test_image m = mosaic("BA81", 3, 3, 0);
    for (int i = 0; i < 9; ++i) {
        // 64 times any gain, shifted right by 6, is the gain itself.
        m.set(i % 3, i / 3, 64);
    }
    run(m, {10, 20, 30, 40});  // each pixel becomes its gain
    EXPECT_EQ(m.get(m.bytes(), 2, 2), 30);
    EXPECT_EQ(m.get(m.bytes(), 2, 1), 20);
    // One pixel wide "GBRG": gb, r, gb down the column.
    kvr_test::test_image narrow = mosaic("GBRG", 1, 3, 0);
    for (int y = 0; y < 3; ++y) {
        narrow.set(0, y, 64);
    }
    run(narrow, {10, 20, 30, 40});
    EXPECT_EQ(narrow.get(narrow.bytes(), 0, 0), 40);
    EXPECT_EQ(narrow.get(narrow.bytes(), 0, 1), 10);
    EXPECT_EQ(narrow.get(narrow.bytes(), 0, 2), 40);
}

TEST(WhiteBalance, NeutralGainsLeaveEveryByte)
{
    for (const char* code : codes) {
        kvr_test::test_image m = mosaic(code, 9, 5, 3);
        m.fill_random(1);
        const auto before = m.bytes();
        // With all gains at 64 each sample maps to itself, and the comparison covers the padding
        // as well as the pixels.
        run(m, {64, 64, 64, 64});
        EXPECT_EQ(m.bytes(), before) << code;
    }
}

TEST(WhiteBalance, OtherCodesAreRefusedAndLeftAlone)
{
    for (const char* code : {"Y800", "CBY0", "BGR3", "Y16 ", "GRCp", "BY8 "}) {
        kvr_test::test_image m = mosaic(code, 4, 2, 0);
        m.fill_random(2);
        const auto before = m.bytes();
        EXPECT_EQ(get_apply_img_c(m.view()), nullptr) << code;
        // Called directly, each kernel must itself refuse these codes and write nothing.
        img_filter::whitebalance::detail::apply_wb_by8_c(m.view(), 128, 0, 200, 1);
        img_filter::whitebalance::detail::apply_wb_by16_c(m.view(), 128, 0, 200, 1);
        EXPECT_EQ(m.bytes(), before) << code;
    }
    // Each kernel serves only its own depth.
    kvr_test::test_image m16 = mosaic("BG16", 4, 2, 0);
    m16.fill_random(4);
    const auto before16 = m16.bytes();
    // The one-byte kernel on a two-byte view, and below it the reverse, must change nothing.
    img_filter::whitebalance::detail::apply_wb_by8_c(m16.view(), 128, 0, 200, 1);
    EXPECT_EQ(m16.bytes(), before16);
    kvr_test::test_image m8 = mosaic("RGGB", 4, 2, 0);
    m8.fill_random(5);
    const auto before8 = m8.bytes();
    img_filter::whitebalance::detail::apply_wb_by16_c(m8.view(), 128, 0, 200, 1);
    EXPECT_EQ(m8.bytes(), before8);
    EXPECT_EQ(get_apply_img_c(m8.view()), img_filter::whitebalance::detail::apply_wb_by8_c);
    EXPECT_EQ(get_apply_img_c(m16.view()), img_filter::whitebalance::detail::apply_wb_by16_c);
}

TEST(WhiteBalance, EmptyImagesChangeNothing)
{
    kvr_test::test_image m = mosaic("GRBG", 4, 2, 0);
    m.fill_random(6);
    const auto before = m.bytes();
    // Zero and negative widths and heights, on a view that still points at real pixels.
    for (const auto& [w, h] : {std::pair{0, 2}, std::pair{4, 0}, std::pair{-1, 2}, std::pair{4, -3}}) {
        img::img_descriptor d = m.view();
        d.width = w;
        d.height = h;
        // The getter's result is called without a null check, so a kernel is required for each of
        // these descriptors. With all gains at 0, any pixel that was written would become 0.
        get_apply_img_c(d)(d, 0, 0, 0, 0);
    }
    EXPECT_EQ(m.bytes(), before);
}

}  // namespace
