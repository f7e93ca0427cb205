// Auto sampling and the empia fix: grid sizes, the cell each Bayer code samples (site-coded
// blocks), the brightness statistics' worked values, the empia gains, and the fix through the
// transform pipe.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "pipe_paths.h"
#include "pipeline/auto_alg.h"
#include "pipeline/empia_fix.h"
#include "pipeline/img_transform_pipe.h"

namespace {

using img::fourcc;
using auto_alg::auto_sample_points;

// An image of one code in its own buffer, line y at data + y * pitch.
kvr_test::test_image raw(const std::string& code, int w, int h, int pitch)
{
    // The named field sets the line pitch; the other options keep their defaults.
    return kvr_test::test_image(code, w, h, {.line_bytes = pitch});
}

std::unique_ptr<auto_sample_points> points()
{
    auto p = std::make_unique<auto_sample_points>();
    // Filling with 0xcd makes any field the sampler leaves unwritten show a nonzero pattern
    // instead of passing as zero.
    std::memset(p.get(), 0xcd, sizeof *p);
    return p;
}

TEST(AutoSampling, GridSizes)
{
    struct row {
        const char* code;
        int w, h;
        int count;
    };
    // The BA81 rows at 40 columns or 30 lines, and the Y800 row, give an empty grid. 164x124 BGR4
    // gives 1200 points, the same 40 by 30 grid used below.
    const row rows[] = {
        {"BA81", 40, 1000, 0}, {"BA81", 1000, 30, 0}, {"RGGB", 81, 61, 2000}, {"GRBG", 4096, 3100, 1230},
        {"BGR4", 40, 1000, 0}, {"BGR4", 164, 124, 1200}, {"Y800", 400, 310, 0},
    };
    for (const row& r : rows) {
        // Among these codes only BGR4 starts with "BG"; it takes 4 bytes per pixel and the rest
        // take 1.
        const int bpp = r.code[0] == 'B' && r.code[1] == 'G' ? 4 : 1;
        kvr_test::test_image img = raw(r.code, r.w, r.h, r.w * bpp);
        auto pts = points();
        auto_alg::auto_sample_by_img(img.view(), *pts);
        EXPECT_EQ(pts->count, r.count) << r.code << " " << r.w << "x" << r.h;
    }
    int brightness = 0;
    float ratio = 7.0f;
    kvr_test::test_image y16 = raw("Y16 ", 40, 1000, 80);
    auto_alg::auto_sample_mono_img(y16.view(), brightness, ratio);
    // Mono frames this small are expected to give the midpoints 32768 for 16-bit and 128 for
    // 8-bit, with ratio left as it was passed in.
    EXPECT_EQ(brightness, 32768);
    EXPECT_EQ(ratio, 7.0f);
    kvr_test::test_image y8 = raw("Y800", 1000, 30, 1000);
    auto_alg::auto_sample_mono_img(y8.view(), brightness, ratio);
    EXPECT_EQ(brightness, 128);
}

// Pixel (x, y) of a mosaic named by its first two lines ("BGGR" = B G / G R).
char site_letter(const char* order, int x, int y)
{
    // Line parity picks the first or second pair of letters and column parity the letter within
    // it, so "BGGR" at (1, 1) gives 'R'.
    return order[2 * (y & 1) + (x & 1)];
}

TEST(AutoSampling, EachCodeSamplesItsCell)
{
    struct row {
        const char* code;
        const char* order;
        // ox and oy give the offset from grid point (4, 4) to the 2x2 block the first sample
        // reads; the offset differs by code.
        int ox, oy;
        int bytes;  // 1, 2, or 0 for the little-endian 12-bit packing
    };
    const row rows[] = {
        {"BA81", "BGGR", 1, 0, 1}, {"RGGB", "RGGB", 0, 1, 1}, {"GRBG", "GRBG", 1, 1, 1}, {"GBRG", "GBRG", 0, 0, 1},
        {"BG16", "BGGR", 1, 0, 2}, {"RG16", "RGGB", 0, 1, 2}, {"BA16", "GRBG", 1, 1, 2}, {"GB16", "GBRG", 0, 0, 2},
        {"RGCp", "RGGB", 0, 1, 0}, {"GBCp", "GBRG", 0, 0, 0},
    };
    const int w = 164, h = 124;  // grid steps 4 and 4
    for (const row& r : rows) {
        const int pitch = r.bytes == 0 ? w * 3 / 2 : w * r.bytes;
        kvr_test::test_image img = raw(r.code, w, h, pitch);
        // Only the block the first sample must read carries site codes.
        for (int dy = 0; dy < 2; ++dy) {
            for (int dx = 0; dx < 2; ++dx) {
                const int x = 4 + r.ox + dx, y = 4 + r.oy + dy;
                const char s = site_letter(r.order, x, y);
                // A green on a line that also holds red is coded 20 and the other green 40, so the
                // two greens stay distinct.
                const bool red_line = r.order[2 * (y & 1)] == 'R' || r.order[2 * (y & 1) + 1] == 'R';
                const uint8_t v = s == 'R' ? 10 : s == 'B' ? 30 : red_line ? 20 : 40;
                uint8_t* line = img.data() + std::size_t(y) * pitch;
                if (r.bytes == 1) {
                    line[x] = v;
                } else if (r.bytes == 2) {
                    // 16-bit samples are little-endian and only the high byte is set, so the
                    // sampler is expected to use the top 8 bits.
                    line[2 * x + 1] = v;
                } else {
                    // Packed 12-bit: each 3-byte group holds two pixels.
                    uint8_t* g = line + 3 * (x / 2);
                    if (x % 2 == 0) {  // 12-bit v << 4: b0 low 8 bits, b1 low nibble the top
                        g[0] = uint8_t(v << 4);
                        g[1] = uint8_t((g[1] & 0xF0) | (v >> 4));
                    } else {
                        // For an odd pixel, its top 8 bits sit in the group's third byte.
                        g[2] = v;
                    }
                }
            }
        }
        auto pts = points();
        auto_alg::auto_sample_by_img(img.view(), *pts);
        ASSERT_EQ(pts->count, 40 * 30) << r.code;
        const auto& p = pts->points[0];
        // g is expected to be (20 + 40) / 2 = 30, the mean of the two greens.
        EXPECT_EQ(std::vector<int>({p.r, p.gr, p.b, p.gb, p.g}), std::vector<int>({10, 20, 30, 40, 30})) << r.code;
        // A zero here, against the 0xcd fill, shows the second point was written from pixels
        // outside the coded block.
        EXPECT_EQ(pts->points[1].r, 0) << r.code;
    }
}

auto_sample_points& grey(auto_sample_points& pts, std::initializer_list<uint8_t> values)
{
    pts.count = 0;
    // Each value becomes one point with all five channels equal.
    for (uint8_t v : values) pts.points[pts.count++] = {v, v, v, v, v};
    return pts;
}

TEST(AutoStatistics, WorkedValues)
{
    auto pts = points();
    // 255 * 255 >> 8 = 254; with no points the result is 128.
    EXPECT_EQ(auto_alg::calc_resulting_brightness(grey(*pts, {255, 255})), 254);
    EXPECT_EQ(auto_alg::calc_resulting_brightness(grey(*pts, {})), 128);
    int brightness = 0;
    float ratio = 0;
    auto_alg::calc_resulting_brightness_params(brightness, ratio, grey(*pts, {241, 240}));
    EXPECT_EQ(ratio, 0.5f);  // 241 * 255 reaches 240 * 256; 240 does not
    // The scaled values are 241 * 255 >> 8 = 240 and 240 * 255 >> 8 = 239, whose integer mean is
    // 239.
    EXPECT_EQ(brightness, (240 + 239) / 2);
    auto_alg::calc_resulting_brightness_params(brightness, ratio, grey(*pts, {}));
    EXPECT_EQ(brightness, 128);
    // With no points, brightness 128 and ratio -1 mark that nothing was sampled.
    EXPECT_EQ(ratio, -1.0f);

    // The matrix is off, so only the gains act; 128 per channel doubles each value, turning 200
    // into 400.
    const auto_alg::color_matrix_params off{img::default_color_matrix, false};
    const auto_alg::rgb_tripel doubled{128, 128, 128};
    auto_alg::calc_resulting_brightness_params(brightness, ratio, grey(*pts, {200}), off, doubled);
    EXPECT_EQ(brightness, 398);  // 400 * 255 >> 8, not clamped
    // 400 scales to 398, which reaches 240; 200 scales to 199, which does not; so half the points
    // count.
    EXPECT_EQ(auto_alg::calc_adjusted_y_vgt240(grey(*pts, {200, 100}), off, doubled), 0.5f);
    EXPECT_EQ(auto_alg::calc_adjusted_y_vgt240(grey(*pts, {}), off), -1.0f);

    // The default matrix keeps grey; a matrix whose sums stay below 64 gives 0; 255 caps.
    int r = 100, g = 100, b = 100;
    auto_alg::apply_color_matrix_c(img::default_color_matrix, r, g, b);
    EXPECT_EQ(std::vector<int>({r, g, b}), std::vector<int>({100, 100, 100}));
    const img::color_matrix m{{1, 0, 0, 0, 128, 0, -64, 0, 0}};
    auto_sample_points::pixel p{63, 7, 200, 9, 200};
    auto_alg::apply_color_matrix_c(m, p);
    // Red 63 * 1 falls below 64 and gives 0. Green 200 * 128 runs past 255 and is capped. Blue
    // gets -64 times red and floors at 0. gr and gb stay 7 and 9.
    EXPECT_EQ(std::vector<int>({p.r, p.gr, p.b, p.gb, p.g}), std::vector<int>({0, 7, 0, 9, 255}));
    const auto_alg::color_matrix_params on{m, true};
    // With the matrix on, grey 100 turns into green 200 and blue 0 before the 76, 150, 29
    // weighting.
    EXPECT_EQ(auto_alg::calc_resulting_brightness(grey(*pts, {100}), on), (0 * 76 + 200 * 150 + 0 * 29) >> 8);
}

// A "Y800" frame whose "RGGB" positions carry fixed levels.
kvr_test::test_image empia_frame(int r, int gr, int b, int gb, int w = 164, int h = 124)
{
    kvr_test::test_image img = raw("Y800", w, h, w);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Even lines alternate r and gr, odd lines gb and b, which lays out an RGGB mosaic.
            img.data()[std::size_t(y) * w + x] = uint8_t(y % 2 == 0 ? (x % 2 == 0 ? r : gr) : (x % 2 == 0 ? gb : b));
        }
    }
    return img;
}

TEST(EmpiaFix, Gains)
{
    struct row {
        int r, gr, b, gb;
        uint32_t gains;
    };
    const row rows[] = {
        {100, 200, 80, 200, 0x40a04080u},  // bytes 128, 64, 160, 64
        {90, 90, 90, 90, 0x40404040u},
        {0, 0, 0, 0, 0x40404040u},         // a position averaging 0
        {40, 200, 200, 200, 0x404040ffu},  // 320 saturates at 255
    };
    for (const row& r : rows) {
        kvr_test::test_image img = empia_frame(r.r, r.gr, r.b, r.gb);
        auto pts = points();
        EXPECT_EQ(img::empia_fix::calc_empia_wb_values(img.view(), *pts), r.gains) << r.r << " " << r.b;
    }
    kvr_test::test_image small = empia_frame(100, 200, 80, 200, 40, 100);
    auto pts = points();
    // A 40x100 frame gives no sample grid, so the gains stay neutral.
    EXPECT_EQ(img::empia_fix::calc_empia_wb_values(small.view(), *pts), 0x40404040u);
    kvr_test::test_image bayer = empia_frame(100, 200, 80, 200);
    const img::img_descriptor as_bayer = bayer.view_as(fourcc("RGGB"));
    // The public entry returns neutral gains for a Bayer code, while the Y8 routine computes the
    // real gains from the same bytes.
    EXPECT_EQ(img::empia_fix::calc_empia_wb_values(as_bayer, *pts), 0x40404040u);
    EXPECT_EQ(img::empia_fix::detail::calc_empia_y8_wb_values(as_bayer, *pts), 0x40a04080u);
    // 16-bit: the high bytes.
    kvr_test::test_image y16 = raw("Y16 ", 164, 124, 328);
    for (int y = 0; y < 124; ++y)
        for (int x = 0; x < 164; ++x) y16.data()[std::size_t(y) * 328 + 2 * x + 1] = uint8_t(y % 2 == 0 && x % 2 == 0 ? 100 : 200);
    // Only the red sites hold 100 in the high byte, so red gets 128 and every other channel 64.
    EXPECT_EQ(img::empia_fix::calc_empia_wb_values(y16.view(), *pts), 0x40404080u);
}

using EmpiaPath = kvr_test::pipe_paths_test;

TEST_F(EmpiaPath, MonoFrameComesOutEven)
{
    kvr_test::test_image frame = empia_frame(100, 200, 80, 200);
    kvr_test::test_image src = frame, dst = kvr_test::pipe_image("Y800", 164, 124, 164);
    params.empia_fix_enable = true;
    // With the fix on, red 100 * 128 / 64 and blue 80 * 160 / 64 both reach 200, so every byte
    // matches the greens.
    convert(dst, src);
    for (std::size_t i = 0; i < dst.size(); ++i) {
        ASSERT_EQ(dst.buffer()[i], 200) << "byte " << i;
    }
}

}  // namespace
