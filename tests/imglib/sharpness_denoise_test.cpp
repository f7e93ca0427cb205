// Sharpness/denoise constants against their tables, the 5x5 box average against OpenCV's box
// sums, and the sharpness/denoise kernels against the window sums (OpenCV box and Prewitt
// filters on the host) put through the integer formulas (8-bit) or the float formulas with
// their fused steps (16-bit); border copies, band flags and the chroma planes.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "kernels_c/sharpness_denoise_c.h"
#include "pipeline/sharpness_denoise_internal.h"
#include "window_reference.h"

namespace {

using img::fourcc;
using kvr_test::in_window5;
using kvr_test::test_image;
using kvr_test::window_image;
using kvr_test::window_reference;
using kvr_test::window_sums;
namespace sd = img_filter::sharpness_denoise;
namespace sdd = img_filter::sharpness_denoise::detail;

// ---- constants

struct denoise_row {
    // level is the denoise level passed in; gain and offset are the denoise_gain and
    // denoise_offset both 8-bit layouts must return for it.
    int level, gain, offset;
};
const denoise_row denoise_table[] = {
    {0, 0, 0},     {1, 4, -4},    {2, 7, -8},    {3, 10, -8},   {4, 13, -12},  {5, 16, -16},  {6, 20, -20},
    {7, 23, -24},  {8, 26, -24},  {9, 29, -28},  {10, 32, -32}, {11, 36, -36}, {12, 39, -40}, {13, 42, -40},
    {14, 45, -44}, {15, 49, -48}, {16, 52, -52}, {17, 55, -56}, {18, 58, -56}, {19, 61, -60}, {20, 64, -64},
    {21, 70, -76}, {22, 76, -84}, {23, 83, -92}, {24, 89, -100}, {25, 96, -112},
    // Beyond the range: above 25 as 25, negative levels off.
    {26, 96, -112}, {1000, 96, -112}, {-1, 0, 0}, {-25, 0, 0},
};

// The two layouts are tied: sum_factor is factor shifted left by 12 - shift, and center_factor is
// center_weight times sum_factor, e.g. level 10: 152 << 1 = 304 and 38 * 304 = 11552.
struct sharpen_row {
    int level, center_weight, factor, shift, sum_factor, center_factor;
};
// Only levels 1 to 14 carry values; 0, 15, -1 and 30 all switch sharpening off with every field
// zero.
const sharpen_row sharpen_table[] = {
    {1, 125, 41, 12, 41, 5125},     {2, 100, 54, 12, 54, 5400},     {3, 83, 70, 12, 70, 5810},
    {4, 71, 88, 12, 88, 6248},      {5, 62, 109, 12, 109, 6758},    {6, 56, 134, 12, 134, 7504},
    {7, 50, 164, 12, 164, 8200},    {8, 45, 200, 12, 200, 9000},    {9, 42, 245, 12, 245, 10290},
    {10, 38, 152, 11, 304, 11552},  {11, 36, 191, 11, 382, 13752},  {12, 33, 246, 11, 492, 16236},
    {13, 31, 164, 10, 656, 20336},  {14, 29, 232, 10, 928, 26912},
    {0, 0, 0, 0, 0, 0},             {15, 0, 0, 0, 0, 0},            {-1, 0, 0, 0, 0, 0},
    {30, 0, 0, 0, 0, 0},
};

// Every denoise row is crossed with every sharpen row, so a denoise field that changed with the
// sharpness level, or a sharpen field that changed with the denoise level, would fail here.
TEST(SharpnessParams, IntegerLayoutsFollowTheTables)
{
    for (const denoise_row& d : denoise_table) {
        for (const sharpen_row& s : sharpen_table) {
            const auto a = sdd::calc_alg_params_y8(d.level, s.level);
            EXPECT_EQ(a.denoise_gain, d.gain) << d.level;
            EXPECT_EQ(a.denoise_offset, d.offset) << d.level;
            EXPECT_EQ(a.center_weight, s.center_weight) << s.level;
            EXPECT_EQ(a.sharpen_factor, s.factor) << s.level;
            EXPECT_EQ(a.sharpen_shift, s.shift) << s.level;
            const auto b = sdd::calc_alg_params2_y8(d.level, s.level);
            EXPECT_EQ(b.denoise_gain, d.gain) << d.level;
            EXPECT_EQ(b.denoise_offset, d.offset) << d.level;
            EXPECT_EQ(b.center_factor, s.center_factor) << s.level;
            EXPECT_EQ(b.sum_factor, s.sum_factor) << s.level;
            // Every value fits a signed 16-bit lane.
            for (int v : {b.denoise_gain, b.denoise_offset, b.center_factor, b.sum_factor}) {
                EXPECT_GE(v, -112);
                EXPECT_LE(v, 26912);
            }
        }
    }
}

TEST(SharpnessParams, FloatLayoutIsTheScaledCurve)
{
    // Exact curve: x / 2 and -x / 8 below level 20, x - 1 and -1/4 - 3 (x - 2) / 8 above.
    for (int level : {0, 1, 5, 10, 15, 19, 20, 25, 30, -1}) {
        for (const sharpen_row& s : sharpen_table) {
            const auto p = sdd::calc_alg_params(level, s.level);
            // Levels above 25 are evaluated as 25; a negative level reaches n but its gain and
            // offset are forced to zero on the next lines.
            const int n = std::min(level, 25);
            const double x = n / 10.0;
            // Worked values: level 10 gives x = 1.0, gain 0.5, offset -0.125; level 25 gives x =
            // 2.5, gain 1.5, offset -0.25 - 3 * 0.5 / 8 = -0.4375.
            const double gain = level < 0 ? 0 : (n < 20 ? x / 2 : x - 1);
            const double offset = level < 0 ? 0 : (n < 20 ? -x / 8 : -0.25 - 3 * (x - 2) / 8);
            EXPECT_NEAR(p.denoise_gain, gain, 1e-6) << level;
            EXPECT_NEAR(p.denoise_offset, offset, 1e-6) << level;
            // Compared exactly, so the float factor must be the 12-bit fixed-point integer divided
            // by 4096 in float, e.g. 5125 / 4096 for level 1, and zero when sharpening is off.
            EXPECT_EQ(p.center_factor, float(s.center_factor) / 4096.0f) << s.level;
            EXPECT_EQ(p.sum_factor, float(s.sum_factor) / 4096.0f) << s.level;
        }
    }
    // The two pieces meet exactly at level 20; level 0 switches denoising off exactly.
    EXPECT_EQ(sdd::calc_alg_params(20, 0).denoise_gain, 1.0f);
    EXPECT_EQ(sdd::calc_alg_params(20, 0).denoise_offset, -0.25f);
    EXPECT_EQ(sdd::calc_alg_params(25, 0).denoise_gain, 1.5f);
    EXPECT_EQ(sdd::calc_alg_params(25, 0).denoise_offset, -0.4375f);
    EXPECT_EQ(sdd::calc_alg_params(0, 0).denoise_gain, 0.0f);
    EXPECT_EQ(sdd::calc_alg_params(0, 0).denoise_offset, 0.0f);
}

// The small-image path copies src to dst and returns true only for widths below 5; width 5 returns
// false and leaves dst as it was.
TEST(SharpnessParams, SmallImageRule)
{
    struct row {
        const char* code;
        int width;
        bool copied;
    };
    for (const row r : {row{"Y800", 4, true}, row{"Y800", 5, false}, row{"Y16 ", 4, true}, row{"Y16 ", 1, true},
                        row{"YU8p", 4, true}, row{"YUGp", 4, true}, row{"YU8p", 5, false}}) {
        const bool planar = r.code[0] == 'Y' && r.code[1] == 'U';
        // "Y16 " and "YUGp" hold two bytes per sample; the planar codes get three planes.
        const int sample = (r.code[1] == '1' || r.code[2] == 'G') ? 2 : 1;
        test_image src = window_image(r.code, r.width, 6, sample, planar ? 3 : 1);
        test_image dst = window_image(r.code, r.width, 6, sample, planar ? 3 : 1);
        fill_textured(src, 1);
        // Snapshot of dst before the call, so pixels that must stay unwritten can be compared byte
        // for byte.
        const auto before = dst.bytes();
        EXPECT_EQ(sdd::apply_plane_5x5_avg_small_image(dst.view(), src.view()), r.copied) << r.code << r.width;
        for (int p = 0; p < (planar ? 3 : 1); ++p) {
            for (int y = 0; y < 6; ++y) {
                for (int x = 0; x < r.width; ++x) {
                    // The luma plane of a planar image is never touched.
                    const bool copy = r.copied && !(planar && p == 0);
                    const int want = copy ? src.get(p, x, y) : dst.get(p, x, y);
                    ASSERT_EQ(dst.get(p, x, y), want) << r.code << " plane " << p;
                    if (!copy) {
                        // The snapshot is indexed by the byte offset from plane 0's first pixel,
                        // which also reaches the chroma planes.
                        ASSERT_EQ(*dst.at(p, x, y), before[dst.at(p, x, y) - dst.at(0, 0, 0)]);
                    }
                }
            }
        }
        EXPECT_TRUE(dst.intact());
    }
}

// ---- 5x5 box average

// dst of one plane against src: windowed pixels hold S / 25 truncated, the rest copies.
void expect_box_average(const test_image& dst, const test_image& src, int plane, uint32_t flags,
                        const window_sums& sums, int y0 = 0)
{
    const auto v = dst.view();
    for (int y = 0; y < v.height; ++y) {
        for (int x = 0; x < v.width; ++x) {
            // Integer division truncates, e.g. S = 2524 gives 100, not 101.
            const int want = in_window5(x, y, v.width, v.height, flags) ? sums.S(x, y + y0) / 25
                                                                        : src.get(plane, x, y + y0);
            ASSERT_EQ(dst.get(plane, x, y + y0), want) << x << "," << y << " plane " << plane;
        }
    }
}

TEST(BoxAverage, MatchesOpenCvBoxSumsAtEverySize)
{
    struct size {
        int w, h;
    };
    // 4 wide: copied; 4 high: copied; 5: one pixel or line; 530 crosses a column strip.
    for (const size s : {size{4, 9}, size{5, 4}, size{5, 5}, size{9, 5}, size{23, 17}, size{530, 6}, size{1, 1}}) {
        for (const int sample : {1, 2}) {
            test_image src = window_image(sample == 1 ? "Y800" : "Y16 ", s.w, s.h, sample);
            test_image dst = window_image(sample == 1 ? "Y800" : "Y16 ", s.w, s.h, sample);
            fill_textured(src, unsigned(s.w * 31 + s.h));
            (sample == 1 ? sdd::apply_y8_plane_5x5_avg_c : sdd::apply_y16_plane_5x5_avg_c)(dst.view(), src.view());
            SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h) + " sample " + std::to_string(sample));
            // Flags 0: no lines outside the image may be read, so only pixels at least two away
            // from every edge are averaged.
            expect_box_average(dst, src, 0, 0, window_reference(src, 0));
            EXPECT_TRUE(dst.intact());
        }
    }
}

TEST(BoxAverage, TruncatesTheMean)
{
    test_image src = window_image("Y800", 5, 5, 1), dst = window_image("Y800", 5, 5, 1);
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 5; ++x) {
            src.set(0, x, y, 100);
        }
    }
    // Only the centre pixel (2,2) has a full window in a 5x5 image; 2524 / 25 = 100.96 must
    // truncate to 100.
    src.set(0, 0, 0, 124);  // sum 25 * 100 + 24
    sdd::apply_y8_plane_5x5_avg_c(dst.view(), src.view());
    EXPECT_EQ(dst.get(0, 2, 2), 100);
}

// A band of 7 lines in the middle of a 23x17 image, with each combination of band flags.
TEST(BoxAverage, BandFlagsReadAcrossTheBandEdges)
{
    for (const int sample : {1, 2}) {
        // Every combination of the two low flag bits, i.e. with and without lines valid above and
        // below the band.
        for (uint32_t flags = 0; flags <= 3; ++flags) {
            test_image src = window_image(sample == 1 ? "Y800" : "Y16 ", 23, 17, sample);
            test_image dst = window_image(sample == 1 ? "Y800" : "Y16 ", 23, 17, sample);
            fill_textured(src, 7);
            const auto before = dst.bytes();
            auto band = [&](const test_image& t) {
                auto v = t.view();
                v.data = t.at(0, 0, 5);
                v.height = 7;
                v.buffer_size = 7 * v.pitch;
                v.flags = flags;
                return v;
            };
            (sample == 1 ? sdd::apply_y8_plane_5x5_avg_c : sdd::apply_y16_plane_5x5_avg_c)(band(dst), band(src));
            const window_sums sums = window_reference(src, 0);
            for (int y = 0; y < 17; ++y) {
                for (int x = 0; x < 23; ++x) {
                    const bool inside = y >= 5 && y < 12;
                    // Outside the band the snapshot is expected, rebuilt as a little-endian 16-bit
                    // value when sample is 2; inside, the sums use full-image rows, so lines
                    // beyond the band enter the window whenever the flags mark them valid.
                    const int want = !inside ? before[dst.at(0, x, y) - dst.at(0, 0, 0)] |
                                                   (sample == 2 ? before[dst.at(0, x, y) + 1 - dst.at(0, 0, 0)] << 8 : 0)
                                     : in_window5(x, y - 5, 23, 7, flags) ? sums.S(x, y) / 25
                                                                          : src.get(0, x, y);
                    ASSERT_EQ(dst.get(0, x, y), want) << x << "," << y << " flags " << flags << " sample " << sample;
                }
            }
            EXPECT_TRUE(dst.intact());
        }
    }
}

TEST(BoxAverage, PlanarImagesAverageTheirChromaOnly)
{
    for (const int sample : {1, 2}) {
        test_image src = window_image(sample == 1 ? "YU8p" : "YUGp", 12, 9, sample, 3);
        test_image dst = window_image(sample == 1 ? "YU8p" : "YUGp", 12, 9, sample, 3);
        fill_textured(src, 3);
        const auto before = dst.bytes();
        (sample == 1 ? sdd::apply_y8_plane_5x5_avg_c : sdd::apply_y16_plane_5x5_avg_c)(dst.view(), src.view());
        for (int p = 1; p <= 2; ++p) {
            expect_box_average(dst, src, p, 0, window_reference(src, p));
        }
        for (int y = 0; y < 9; ++y) {
            for (int x = 0; x < 12 * sample; ++x) {
                // The luma rows span 12 * sample bytes and must match the snapshot exactly.
                ASSERT_EQ(*(dst.at(0, 0, y) + x), before[dst.at(0, 0, y) + x - dst.at(0, 0, 0)]) << "luma untouched";
            }
        }
    }
}

TEST(BoxAverage, OtherFormatsAreLeftUnwritten)
{
    // Wider than 4: nothing; 4 wide: the small-image rule copies whatever the format.
    test_image src = window_image("BGR3", 6, 6, 3), dst = window_image("BGR3", 6, 6, 3);
    fill_textured(src, 4);
    const auto before = dst.bytes();
    // BGR3 is taken by neither entry, and at width 6 the small-image copy does not apply, so dst
    // keeps every byte.
    sdd::apply_y8_plane_5x5_avg_c(dst.view(), src.view());
    sdd::apply_y16_plane_5x5_avg_c(dst.view(), src.view());
    EXPECT_EQ(dst.bytes(), before);
    // The 8-bit entry does not take "Y16 " and the 16-bit one not "Y800".
    test_image s8 = window_image("Y800", 8, 8, 1), d8 = window_image("Y800", 8, 8, 1);
    fill_textured(s8, 5);
    const auto b8 = d8.bytes();
    sdd::apply_y16_plane_5x5_avg_c(d8.view(), s8.view());
    EXPECT_EQ(d8.bytes(), b8);
}

// ---- sharpness and denoise

int shift_right_floor(int v, int shift)
{
    // Floors instead of truncating, so a negative product gives a negative s that the clamp then
    // zeroes, matching an arithmetic right shift: -1 shifted by 12 gives -1, not 0.
    return int(std::floor(double(v) / double(1 << shift)));
}

// The 8-bit kernel's integer formulas on the window sums.
int expect_y8(const window_sums& w, int x, int y, int c, int sharpness, int denoise)
{
    const auto p = sdd::calc_alg_params_y8(denoise, sharpness);
    const int S = w.S(x, y);
    // Edge strength is twice the summed absolute Prewitt responses, capped at the 8-bit maximum.
    const int E = std::min(2 * (std::abs(w.Gx(x, y)) + std::abs(w.Gy(x, y))), 255);
    int cd = c;
    if (p.denoise_gain != 0) {
        // Level 10 (gain 32, offset -32) on a flat area, E = 0: 32 * 255 / 64 = 127.5 truncates to
        // 127, minus 32 gives a weight of 95.
        const int wgt = std::clamp(p.denoise_offset + int(std::trunc(p.denoise_gain * (255 - E) / 64.0)), 0, 255);
        // Rounds where the box average truncates: S = 2524 gives 2536 / 25 = 101.
        const int m = (S + 12) / 25;  // the rounded mean
        cd = (m * wgt + c * (255 - wgt)) / 255;
    }
    if (p.center_weight == 0) {
        return cd;
    }
    // center_weight * cd - S scales the centre against its window; for level 1 on a flat 77 area:
    // (125 - 25) * 77 = 7700, 7700 * 41 = 315700, shifted by 12 gives 77.
    const int s = std::clamp(shift_right_floor(p.sharpen_factor * (p.center_weight * cd - S), p.sharpen_shift), 0, 255);
    // E = 0 returns cd unchanged and E = 255 returns s; values between blend linearly.
    return std::min((E * s + cd * (255 - E)) / 255, 255);
}

// The 16-bit kernel's float formulas with the fused steps of the kernel.
int expect_y16(const window_sums& w, int x, int y, int c, int sharpness, int denoise)
{
    const auto p = sdd::calc_alg_params(denoise, sharpness);
    const int S = w.S(x, y);
    const int E = std::min(2 * (std::abs(w.Gx(x, y)) + std::abs(w.Gy(x, y))), 65535);
    // The factor matches the 1/65535 that ideal_y16 divides by, mapping E onto 0..1.
    const float e = float(E) * 0.000015259022f;
    const float fs = float(S);
    float cd = float(c);
    if (p.denoise_gain != 0.0f) {
        // Each fmaf mirrors a fused step of the kernel; separate multiply and add would round
        // differently and miss the exact match checked in check_kernel.
        const float wgt = std::max(std::min(std::fmaf(p.denoise_gain, 1.0f - e, p.denoise_offset), 1.0f), 0.0f);
        // wgt * 0.04 is the weight divided by 25, turning the sum S into the mean without a
        // separate division.
        cd = std::fmaf(fs, wgt * 0.04f, (1.0f - wgt) * float(c));
    }
    float out = cd;
    if (p.center_factor != 0.0f) {
        const float s = std::max(std::min(std::fmaf(p.center_factor, cd, -(fs * p.sum_factor)), 65535.0f), 0.0f);
        out = std::fmaf(e, s, (1.0f - e) * cd);
    }
    // int() truncates toward zero before the clamp, so a result just under an integer falls to the
    // one below.
    return std::clamp(int(out), 0, 65535);
}

// The same formulas in double precision: within one unit of the float result.
double ideal_y16(const window_sums& w, int x, int y, int c, int sharpness, int denoise)
{
    const auto p = sdd::calc_alg_params(denoise, sharpness);
    const double S = w.S(x, y);
    const double e = std::min(2 * (std::abs(w.Gx(x, y)) + std::abs(w.Gy(x, y))), 65535) / 65535.0;
    double cd = c;
    if (p.denoise_gain != 0.0f) {
        const double wgt = std::clamp(double(p.denoise_offset) + double(p.denoise_gain) * (1 - e), 0.0, 1.0);
        cd = (1 - wgt) * c + S * wgt / 25;
    }
    if (p.center_factor == 0.0f) {
        return cd;
    }
    const double s = std::clamp(double(p.center_factor) * cd - S * double(p.sum_factor), 0.0, 65535.0);
    return e * s + (1 - e) * cd;
}

struct level_pair {
    int sharpness, denoise;
};
// Covers both switches off, each switch alone, out-of-range levels (30, 15, -1) and mixed pairs.
const level_pair level_pairs[] = {{0, 0},  {0, 1},   {0, 10},  {0, 20},  {0, 25},  {0, 30},  {0, -1}, {1, 0},
                                  {10, 0}, {11, 0},  {13, 0},  {14, 0},  {15, 0},  {3, 5},   {6, 19}, {14, 25},
                                  {9, 15}, {2, -1},  {15, 10}, {-1, 3},  {12, 30}, {1, 1}};

// Runs the kernel of `code` on a textured image and checks every pixel of every plane.
void check_kernel(const char* code, int w, int h, level_pair lv)
{
    const bool sixteen = code[1] == '1' || code[2] == 'G';
    const bool planar = code[1] == 'U';
    const int sample = sixteen ? 2 : 1;
    test_image src = window_image(code, w, h, sample, planar ? 3 : 1);
    test_image dst = window_image(code, w, h, sample, planar ? 3 : 1);
    fill_textured(src, unsigned(w * 7 + h));
    const uint32_t flags = 0;
    const auto sv = src.view();
    // The getter receives the two image types; the kernel it returns is called with dst, src,
    // sharpness and denoise.
    const auto kernel = sd::get_sharpness_denoise_c(dst.view(), src.view());
    ASSERT_NE(kernel, nullptr);
    kernel(dst.view(), sv, lv.sharpness, lv.denoise);
    SCOPED_TRACE(std::string(code) + " " + std::to_string(w) + "x" + std::to_string(h) + " sharpness " +
                 std::to_string(lv.sharpness) + " denoise " + std::to_string(lv.denoise));
    const window_sums luma = window_reference(src, 0);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const int c = src.get(0, x, y);
            if (!in_window5(x, y, w, h, flags)) {
                ASSERT_EQ(dst.get(0, x, y), c) << x << "," << y;
                continue;
            }
            if (sixteen) {
                ASSERT_EQ(dst.get(0, x, y), expect_y16(luma, x, y, c, lv.sharpness, lv.denoise)) << x << "," << y;
                ASSERT_NEAR(dst.get(0, x, y), ideal_y16(luma, x, y, c, lv.sharpness, lv.denoise), 1.01)
                    << x << "," << y;
            } else {
                ASSERT_EQ(dst.get(0, x, y), expect_y8(luma, x, y, c, lv.sharpness, lv.denoise)) << x << "," << y;
            }
        }
    }
    // With {0, -1} luma denoising is off, yet the chroma planes are still expected averaged, since
    // only denoise == 0 selects the copy.
    for (int p = 1; planar && p <= 2; ++p) {
        if (lv.denoise != 0) {
            expect_box_average(dst, src, p, flags, window_reference(src, p));
        } else {
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x) {
                    ASSERT_EQ(dst.get(p, x, y), src.get(p, x, y)) << "chroma copied";
                }
            }
        }
    }
    EXPECT_TRUE(dst.intact());
}

TEST(SharpnessKernel, EightBitMatchesTheIntegerFormulasOnOpenCvSums)
{
    for (const level_pair lv : level_pairs) {
        check_kernel("Y800", 29, 19, lv);
    }
    // 530 pixels wide, so a row spans more than one column strip.
    check_kernel("Y800", 530, 6, {5, 12});  // crosses a column strip
}

TEST(SharpnessKernel, SixteenBitMatchesTheFusedFloatFormulas)
{
    for (const level_pair lv : level_pairs) {
        check_kernel("Y16 ", 29, 19, lv);
    }
    check_kernel("Y16 ", 530, 6, {5, 12});
}

TEST(SharpnessKernel, PlanarLumaFilteredChromaAveragedOrCopied)
{
    for (const level_pair lv : {level_pair{3, 5}, level_pair{3, 0}, level_pair{0, -1}, level_pair{0, 0}}) {
        check_kernel("YU8p", 13, 11, lv);
        check_kernel("YUGp", 13, 11, lv);
    }
}

TEST(SharpnessKernel, BordersAndNarrowImages)
{
    struct size {
        int w, h;
    };
    // Narrower than 5: every line copied; 4 high: all copied; 5 high: line 2 alone filtered.
    for (const size s : {size{4, 12}, size{1, 9}, size{12, 4}, size{12, 5}, size{5, 5}, size{5, 1}, size{6, 2}}) {
        check_kernel("Y800", s.w, s.h, {7, 9});
        check_kernel("Y16 ", s.w, s.h, {7, 9});
    }
}

// Each band of an image split as the worker pool splits it gives the whole image's result.
TEST(SharpnessKernel, BandsEqualTheWholeImage)
{
    for (const char* code : {"Y800", "Y16 ", "YU8p", "YUGp"}) {
        const bool sixteen = code[1] == '1' || code[2] == 'G';
        const bool planar = code[1] == 'U';
        const int sample = sixteen ? 2 : 1;
        const char* fcc = code;
        test_image src = window_image(fcc, 21, 24, sample, planar ? 3 : 1);
        test_image whole = window_image(fcc, 21, 24, sample, planar ? 3 : 1);
        test_image banded = window_image(fcc, 21, 24, sample, planar ? 3 : 1);
        fill_textured(src, 11);
        // src serves as both types since all three images share format and size.
        const auto kernel = sd::get_sharpness_denoise_c(src.view(), src.view());
        ASSERT_NE(kernel, nullptr);
        kernel(whole.view(), src.view(), 4, 8);
        // Three bands of 8 lines; the middle band may read on both sides, the first only below and
        // the last only above, so together they must reproduce the whole-image bytes, chroma
        // included.
        const int starts[] = {0, 8, 16, 24};
        for (int b = 0; b < 3; ++b) {
            auto part = [&](const test_image& t) {
                auto v = t.view();
                v.data = t.at(0, 0, starts[b]);
                v.height = starts[b + 1] - starts[b];
                v.flags = (b > 0 ? img::lines_above_valid : 0u) | (b < 2 ? img::lines_below_valid : 0u);
                return v;
            };
            kernel(part(banded), part(src), 4, 8);
        }
        EXPECT_EQ(banded.bytes(), whole.bytes()) << code;
    }
}

TEST(SharpnessKernel, FlatAreas)
{
    // 8-bit: a flat area comes out as it was, whatever the levels.
    for (const level_pair lv : level_pairs) {
        test_image src = window_image("Y800", 9, 9, 1), dst = window_image("Y800", 9, 9, 1);
        for (int y = 0; y < 9; ++y) {
            for (int x = 0; x < 9; ++x) {
                // Flat input gives E = 0 and the rounded mean m = (1925 + 12) / 25 = 77, so any
                // denoise weight blends 77 with 77 and sharpening returns cd.
                src.set(0, x, y, 77);
            }
        }
        sdd::apply_y8_c_v0(dst.view(), src.view(), lv.sharpness, lv.denoise);
        for (int y = 0; y < 9; ++y) {
            for (int x = 0; x < 9; ++x) {
                ASSERT_EQ(dst.get(0, x, y), 77);
            }
        }
    }
    // 16-bit: the single-precision result of c = 3 with denoise 1 lands just below 3.
    test_image src = window_image("Y16 ", 5, 5, 2), dst = window_image("Y16 ", 5, 5, 2);
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 5; ++x) {
            src.set(0, x, y, 3);
        }
    }
    // Denoise 1 blends 3 with a mean of 3, but the float steps land just under 3 and int()
    // truncates to 2, still within the 1.01 tolerance of the ideal 3.
    sdd::apply_y16_c_v0(dst.view(), src.view(), 0, 1);
    EXPECT_EQ(dst.get(0, 2, 2), 2);
}

TEST(SharpnessKernel, Getter)
{
    auto t = [](const char (&code)[5], int w, int h) { return img::img_type{fourcc(code), w, h, 0}; };
    EXPECT_EQ(sd::get_sharpness_denoise_c(t("Y800", 8, 8), t("Y800", 8, 8)), sdd::apply_y8_c_v0);
    // A 1x1 planar image still gets the 8-bit kernel; the getter does not reject small sizes.
    EXPECT_EQ(sd::get_sharpness_denoise_c(t("YU8p", 1, 1), t("YU8p", 1, 1)), sdd::apply_y8_c_v0);
    EXPECT_EQ(sd::get_sharpness_denoise_c(t("Y16 ", 8, 8), t("Y16 ", 8, 8)), sdd::apply_y16_c_v0);
    EXPECT_EQ(sd::get_sharpness_denoise_c(t("YUGp", 8, 8), t("YUGp", 8, 8)), sdd::apply_y16_c_v0);
    // buffer_size is not compared.
    img::img_type a = t("Y800", 8, 8), b = a;
    b.buffer_size = 999;
    EXPECT_EQ(sd::get_sharpness_denoise_c(a, b), sdd::apply_y8_c_v0);
    // Null when the two formats differ, widths or heights differ, or the format has no kernel.
    EXPECT_EQ(sd::get_sharpness_denoise_c(t("YU8p", 8, 8), t("Y800", 8, 8)), nullptr);
    EXPECT_EQ(sd::get_sharpness_denoise_c(t("Y800", 9, 8), t("Y800", 8, 8)), nullptr);
    EXPECT_EQ(sd::get_sharpness_denoise_c(t("Y800", 8, 7), t("Y800", 8, 8)), nullptr);
    EXPECT_EQ(sd::get_sharpness_denoise_c(t("BGR3", 8, 8), t("BGR3", 8, 8)), nullptr);
}

}  // namespace
