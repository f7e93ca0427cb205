// 8-bit sharpness/denoise of the NEON module: a per-pixel model of its integer rules on the
// stated flat, step and single-pixel cases, and on NEON builds the kernel value for value
// against the model over the levels, band flags with real lines beyond the view, heights and
// the widths at each block edge; planar chroma averaged or copied. The difference from the
// portable kernel, which rounds otherwise, is printed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "kernels_c/sharpness_denoise_c.h"
#include "kernels_neon/neon_getters.h"
#include "kernels_neon/neon_kernels.h"
#include "neon_test_images.h"
#include "pipeline/sharpness_denoise_internal.h"
#include "pipeline/yuv_tools.h"

namespace {

using kvr_test::band_source;
using kvr_test::code_of;
using kvr_test::page_dst;
using kvr_test::test_image;

// One output pixel; p(dx, dy) is the source sample at that offset from the pixel.
template <class P> int model_pixel(P&& p, int sharpness, int denoise)
{
    // Each output pixel goes through three stages: gradients over the 3x3 neighbourhood, a sum
    // over the 5x5 window, then integer blends that always round down with >> shifts.
    const auto k = img_filter::sharpness_denoise::detail::calc_alg_params2_y8(denoise, sharpness);
    int gx = 0, gy = 0, s = 0;
    for (int d = -1; d <= 1; ++d) {
        // gx is the left column minus the right column over three rows, and gy is the lower row
        // minus the upper row. For the step at x = 4, gx = 3 * (50 - 200) = -450 and gy = 0.
        gx += p(-1, d) - p(1, d);
        gy += p(d, 1) - p(d, -1);
    }
    for (int dy = -2; dy <= 2; ++dy) {
        for (int dx = -2; dx <= 2; ++dx) {
            s += p(dx, dy);
        }
    }
    const int c = p(0, 0);
    // e is the edge weight, capped at 255. In the step case 2 * 450 = 900 is capped to 255, and a
    // flat field gives 0.
    const int e = std::min(255, 2 * (std::abs(gx) + std::abs(gy)));
    // Multiplying by 1310 and shifting by 15 is about s / 25, the 5x5 mean. For a flat 100, s =
    // 2500 and 2500 * 1310 >> 15 = 99, not 100.
    const int m = (s * 1310) >> 15;
    // wd is the weight of the mean, clamped to 0..255. Where e = 255 it reduces to denoise_offset
    // alone, so edges are smoothed less.
    const int wd = std::clamp(k.denoise_offset + (((255 - e) * k.denoise_gain) >> 6), 0, 255);
    // The result blends the mean and the centre with weights wd and 255 - wd over 256. Even with
    // wd = 0, (255 * c) >> 8 loses one level on most values.
    const int d = ((m * wd) >> 8) + (((255 - wd) * c) >> 8);
    auto out = [&](int u) {
        // The sharpened value is the centre scaled by center_factor minus the window sum scaled by
        // sum_factor, both in 1/4096 units, clamped to a byte.
        const int sh = std::clamp(((u * k.center_factor) >> 12) - ((s * k.sum_factor) >> 12), 0, 255);
        // The sharpened value is blended with the unsharpened one by e. On a flat field e = 0, so
        // 100 gives (255 * 100) >> 8 = 99 and 255 gives 254, as the stated cases expect.
        return ((sh * e) >> 8) + (((255 - e) * u) >> 8);
    };
    // With both levels set, the denoised value is what gets sharpened.
    if (denoise != 0 && sharpness != 0) {
        return out(d);
    }
    // Any nonzero denoise, negative too, takes the denoise path. With e = 0, as for the spot, both
    // paths give (255 * 110) >> 8 = 109 when wd is 0.
    return denoise != 0 ? d : out(c);
}

// The 16-bit rules in single precision; fmaf and separate roundings as the kernel does them.
template <class P> int model_pixel16(P&& p, int sharpness, int denoise)
{
    // These are the float parameters of the 16-bit kernel, not the integer ones of
    // calc_alg_params2_y8.
    const auto k = img_filter::sharpness_denoise::detail::calc_alg_params(denoise, sharpness);
    const float inv = 1.0f / 65535.0f;
    int gx = 0, gy = 0;
    // The sum is unsigned because 25 samples of 65535 exceed what a 16-bit-range int sum would
    // need to hold safely in products.
    uint32_t s = 0;
    for (int d = -1; d <= 1; ++d) {
        gx += p(-1, d) - p(1, d);
        gy += p(d, 1) - p(d, -1);
    }
    for (int dy = -2; dy <= 2; ++dy) {
        for (int dx = -2; dx <= 2; ++dx) {
            s += uint32_t(p(dx, dy));
        }
    }
    const float c = float(p(0, 0)), e = float(std::min(65535, 2 * (std::abs(gx) + std::abs(gy)))), sf = float(s);
    // 0.04f is the exact mean factor 1/25, rounded once in float.
    const float m = sf * 0.04f, g_plus_o = k.denoise_gain + k.denoise_offset;
    auto sharp = [&](float u) {
        const float fs_s = k.sum_factor * sf;
        return std::clamp(std::fmaf(k.center_factor, u, -fs_s), 0.0f, 65535.0f);
    };
    float r;
    if (denoise != 0 && sharpness != 0) {
        const float en = e * inv;
        // wd falls linearly from gain + offset at e = 0 to offset at the strongest edge, and is
        // clamped to 0..1.
        const float wd = std::clamp(std::fmaf(-k.denoise_gain, en, g_plus_o), 0.0f, 1.0f);
        // d = c + wd * (m - c), a single fused step.
        const float d = std::fmaf(wd, m - c, c);
        const float sd = sharp(d) - d;
        // The sharpened difference is added in proportion to the normalised edge en.
        r = std::fmaf(en, sd, d);
    } else if (denoise != 0) {
        // Here the gain is divided by 65535 first and then multiplied by e. The combined branch
        // divides e instead, so the two branches round differently and each must stay as written
        // to match the kernel value for value.
        const float g_k = k.denoise_gain * inv;
        const float wd = std::clamp(std::fmaf(-e, g_k, g_plus_o), 0.0f, 1.0f);
        const float mc = m - c;
        r = std::fmaf(wd, mc, c);
    } else {
        const float en = e * inv;
        const float sc = sharp(c) - c;
        r = std::fmaf(en, sc, c);
    }
    // The result is clamped, then truncated toward zero, so 99.9 gives 99.
    return r <= 0.0f ? 0 : (r >= 65535.0f ? 65535 : int(r));
}

// A field of `w` x 5 from a function of the column, filtered at (x, 2).
template <class F> int model_at(F&& column_value, int x, int sharpness, int denoise)
{
    // The column function ignores dy, so every row is equal and gy is always 0.
    return model_pixel([&](int dx, int) { return column_value(x + dx); }, sharpness, denoise);
}

TEST(NeonSharpnessModel, StatedCases)
{
    auto flat = [](int v) { return [v](int) { return v; }; };
    EXPECT_EQ(model_at(flat(100), 5, 5, 0), 99);
    EXPECT_EQ(model_at(flat(100), 5, 0, 10), 98);
    EXPECT_EQ(model_at(flat(100), 5, 5, 10), 97);
    EXPECT_EQ(model_at(flat(0), 5, 5, 10), 0);
    EXPECT_EQ(model_at(flat(255), 5, 5, 0), 254);
    auto step = [](int x) { return x <= 4 ? 50 : 200; };
    // At x = 4 the window's centre is 50 with an edge of e = 255, so the result is the clamped
    // sharpened value alone. At x = 3 and x = 6, gx is 0 and the pixel only loses the one level of
    // the e = 0 blend.
    EXPECT_EQ(model_at(step, 4, 5, 0), 8);
    EXPECT_EQ(model_at(step, 5, 5, 0), 235);
    EXPECT_EQ(model_at(step, 3, 5, 0), 49);
    EXPECT_EQ(model_at(step, 6, 5, 0), 199);
    EXPECT_EQ(model_at(step, 4, 14, 0), 0);
    EXPECT_EQ(model_at(step, 5, 14, 0), 254);
    EXPECT_EQ(model_at(step, 4, 0, 25), 49);
    EXPECT_EQ(model_at(step, 5, 0, 25), 199);
    // At x = 3 the 5x5 window holds 20 samples of 50 and 5 of 200, so the denoised pixel moves
    // toward that mean because e is 0 there.
    EXPECT_EQ(model_at(step, 3, 0, 25), 78);
    EXPECT_EQ(model_at(step, 6, 0, 25), 168);
    auto spot = [](int dx, int dy) { return dx == 0 && dy == 0 ? 110 : 10; };
    EXPECT_EQ(model_pixel(spot, 0, 25), 12);
    EXPECT_EQ(model_pixel(spot, 5, 0), 109);
    EXPECT_EQ(model_pixel(spot, 0, 30), model_pixel(spot, 0, 25));
    EXPECT_EQ(model_pixel(spot, 0, -1), 109);
}

TEST(NeonSharpnessModel, SixteenBitStatedCases)
{
    // A flat field has e = 0 and m equal to c, so the float model must return every tested value
    // exactly at every tested level.
    for (int v : {0, 1, 1000, 65535}) {
        for (const auto& l : {std::pair{5, 0}, {0, 10}, {5, 10}, {14, 25}}) {
            EXPECT_EQ(model_pixel16([v](int, int) { return v; }, l.first, l.second), v) << v;
        }
    }
    const int a = 1000, b = 50000;
    auto step = [&](int x) { return [&, x](int dx, int) { return x + dx <= 4 ? a : b; }; };
    EXPECT_LT(model_pixel16(step(4), 5, 0), a);
    EXPECT_GT(model_pixel16(step(5), 5, 0), b);
    EXPECT_EQ(model_pixel16(step(3), 5, 0), a);
    EXPECT_EQ(model_pixel16(step(6), 5, 0), b);
    EXPECT_EQ(model_pixel16(step(4), 0, 25), a);
    EXPECT_EQ(model_pixel16(step(5), 0, 25), b);
    // At x = 3 the window covers columns 1 to 5: four columns of a (20 samples) and one of b (5
    // samples).
    EXPECT_EQ(model_pixel16(step(3), 0, 25), int((20 * a + 5 * b) * 0.04f));
    const int p = 30000, f = 1000;
    auto spot = [&](int dx, int dy) { return dx == 0 && dy == 0 ? p : f; };
    const float mean = float(p + 24 * f) * 0.04f;
    EXPECT_EQ(model_pixel16(spot, 0, 25), int(mean));
    // The spot has no gradient, so this pins level 10 to a mean weight of 0.375 when e = 0.
    EXPECT_NEAR(model_pixel16(spot, 0, 10), 0.375 * mean + 0.625 * p, 1.0);
    EXPECT_EQ(model_pixel16(spot, 0, -1), p);
    EXPECT_EQ(model_pixel16(step(4), 15, 0), 0);
}

TEST(NeonSharpnessGetter, SizesAndCodes)
{
    using img_filter::sharpness_denoise::get_sharpness_denoise_neon_v0;
    auto t = [](const char* c, int w, int h = 8) { return img::img_type{code_of(c), w, h, 0}; };
    // Widths below 16 for Y800, below 32 for YU8p and below 8 for the 16-bit codes are refused, as
    // are mismatched codes, mismatched heights and BA81.
    EXPECT_EQ(get_sharpness_denoise_neon_v0(t("Y800", 15), t("Y800", 15)), nullptr);
    EXPECT_EQ(get_sharpness_denoise_neon_v0(t("YU8p", 31), t("YU8p", 31)), nullptr);
    EXPECT_EQ(get_sharpness_denoise_neon_v0(t("Y800", 64), t("YU8p", 64)), nullptr);
    EXPECT_EQ(get_sharpness_denoise_neon_v0(t("Y800", 64, 8), t("Y800", 64, 9)), nullptr);
    EXPECT_EQ(get_sharpness_denoise_neon_v0(t("BA81", 64), t("BA81", 64)), nullptr);
    EXPECT_EQ(get_sharpness_denoise_neon_v0(t("Y16 ", 7), t("Y16 ", 7)), nullptr);
#if defined(__ARM_NEON)
    using img_filter::sharpness_denoise::detail::apply_y16_neon_v0;
    using img_filter::sharpness_denoise::detail::apply_y8_neon_v0;
    EXPECT_EQ(get_sharpness_denoise_neon_v0(t("Y16 ", 8), t("Y16 ", 8)), apply_y16_neon_v0);
    // YUGp shares the 16-bit kernel with Y16.
    EXPECT_EQ(get_sharpness_denoise_neon_v0(t("YUGp", 8), t("YUGp", 8)), apply_y16_neon_v0);
    EXPECT_EQ(get_sharpness_denoise_neon_v0(t("Y800", 16), t("Y800", 16)), apply_y8_neon_v0);
    EXPECT_EQ(get_sharpness_denoise_neon_v0(t("YU8p", 32), t("YU8p", 32)), apply_y8_neon_v0);
#else
    EXPECT_EQ(get_sharpness_denoise_neon_v0(t("Y800", 64), t("Y800", 64)), nullptr);
#endif
}

#if defined(__ARM_NEON)

using img_filter::sharpness_denoise::detail::apply_y16_neon_v0;
using img_filter::sharpness_denoise::detail::apply_y8_neon_v0;

// The luma plane as the model says: filtered lines and columns, copies elsewhere.
std::vector<int> model_plane(const test_image& src, uint32_t flags, int sharpness, int denoise)
{
    const int w = src.width(), h = src.height();
    std::vector<int> out(std::size_t(w) * h);
    // Without lines_above_valid the first two lines are copied. With the flag, the window reads
    // rows -2 and -1 of src, which band_source must provide.
    const int first = (flags & img::lines_above_valid) ? 0 : std::min(2, h);
    // For h = 3 with no flags, first = 2 and end = 1, so no line is filtered and the whole plane
    // is a copy.
    const int end = (flags & img::lines_below_valid) ? h : h - 2;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // The outer two columns on each side are always copied.
            const bool filtered = y >= first && y < end && x >= 2 && x < w - 2;
            out[std::size_t(y) * w + x] =
                !filtered ? src.get(x, y)
                : src.sample() == 1
                    ? model_pixel([&](int dx, int dy) { return src.get(x + dx, y + dy); }, sharpness, denoise)
                    : model_pixel16([&](int dx, int dy) { return src.get(x + dx, y + dy); }, sharpness, denoise);
        }
    }
    return out;
}

struct levels {
    int sharpness, denoise;
};

// One call; the luma plane against the model, the chroma planes against the box average or copy.
void check_call(const char* code, int w, int h, uint32_t flags, levels l, unsigned seed)
{
    SCOPED_TRACE(testing::Message() << code << " " << w << "x" << h << " flags " << flags << " sharpness "
                                    << l.sharpness << " denoise " << l.denoise);
    // Codes ending in 'p' are planar with three planes; only plane 0 goes through the model.
    const int planes = code[3] == 'p' ? 3 : 1;
    const int sample = std::string(code) == "Y16 " || std::string(code) == "YUGp" ? 2 : 1;
    test_image src = band_source(w, h, sample, flags, seed, planes);
    test_image got = page_dst(w, h, sample, planes), chroma = page_dst(w, h, sample, planes, 1, 0xa5);
    const auto sv = src.view_as(code_of(code), flags);
    (sample == 1 ? apply_y8_neon_v0 : apply_y16_neon_v0)(got.view_as(code_of(code)), sv, l.sharpness, l.denoise);
    const auto want = model_plane(src, flags, l.sharpness, l.denoise);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            ASSERT_EQ(got.get(x, y), want[std::size_t(y) * w + x]) << "(" << x << ", " << y << ")";
        }
    }
    if (planes == 3) {
        // Any nonzero denoise, negative included, expects the chroma planes to be the 5x5 box
        // average. Otherwise it expects them copied unchanged.
        if (l.denoise != 0) {
            (sample == 1 ? img_filter::sharpness_denoise::detail::apply_y8_plane_5x5_avg_neon_v0
                         : img_filter::sharpness_denoise::detail::apply_y16_plane_5x5_avg_neon_v0)(
                chroma.view_as(code_of(code)), sv);
        } else {
            img::yuv::copy_yuv_uv_planes(chroma.view_as(code_of(code)), sv);
        }
        for (int p = 1; p < 3; ++p) {
            for (int i = 0; i < w * h; ++i) {
                // Index i walks the plane row by row, as (i % w, i / w).
                ASSERT_EQ(got.get(p, i % w, i / w), chroma.get(p, i % w, i / w)) << "plane " << p << " " << i;
            }
        }
    }
}

TEST(NeonSharpness, EqualsTheModelOverLevels)
{
    unsigned n = 0;
    // The levels include a negative denoise, which the model still treats as denoising.
    for (int denoise : {-1, 0, 1, 10, 19, 20, 25, 30}) {
        for (int sharpness : {0, 1, 5, 14, 15}) {
            check_call("Y800", 33, 5, 3, {sharpness, denoise}, ++n);
            check_call("Y16 ", 13, 5, 3, {sharpness, denoise}, ++n);
        }
    }
}

TEST(NeonSharpness, EqualsTheModelOverBandsHeightsAndWidths)
{
    unsigned n = 100;
    const levels mixes[] = {{5, 10}, {0, 25}, {14, 0}};
    for (const char* code : {"Y800", "YU8p", "Y16 ", "YUGp"}) {
        const std::string c = code;
        // The widths sit at and just past the smallest accepted width and its multiples, so whole
        // blocks and every tail length are exercised.
        const std::vector<int> widths = c == "Y800" ? std::vector<int>{16, 17, 21, 32, 33, 38}
                                        : c == "YU8p" ? std::vector<int>{32, 33, 45}
                                        : c == "Y16 " ? std::vector<int>{8, 9, 12, 13}
                                                      : std::vector<int>{8, 9};
        for (int w : widths) {
            for (uint32_t flags = 0; flags < 4; ++flags) {
                for (int h = 1; h <= 5; ++h) {
                    ++n;
                    // n % 3 rotates the three level mixes across the cases, so each size meets
                    // more than one mix.
                    check_call(code, w, h, flags, mixes[n % 3], n);
                }
            }
        }
    }
    // A 1920-wide line runs many whole blocks, with flags 0 so only the middle line of five is
    // filtered.
    check_call("Y800", 1920, 5, 0, {5, 10}, 7);
    check_call("Y16 ", 1920, 5, 0, {5, 10}, 8);
}

TEST(NeonSharpness, DifferenceFromThePortableKernel)
{
    using namespace img_filter::sharpness_denoise::detail;
    const int w = 64, h = 16;
    for (const char* code : {"Y800", "Y16 "}) {
        // Y800 is the only code here with '8' in second place.
        const int sample = code[1] == '8' ? 1 : 2;
        int worst = 0;
        // Each level pair gets a fresh source and destinations, and worst keeps the largest
        // difference across all of them.
        for (const levels l : {levels{5, 10}, {0, 25}, {14, 0}, {1, 1}}) {
            test_image src = band_source(w, h, sample, 0, 11);
            test_image neon = page_dst(w, h, sample), portable = page_dst(w, h, sample, 1, 1, 0xa5);
            const auto sv = src.view_as(code_of(code));
            (sample == 1 ? apply_y8_neon_v0 : apply_y16_neon_v0)(neon.view_as(code_of(code)), sv, l.sharpness, l.denoise);
            (sample == 1 ? apply_y8_c_v0 : apply_y16_c_v0)(portable.view_as(code_of(code)), sv, l.sharpness, l.denoise);
            for (int i = 0; i < w * h; ++i) {
                worst = std::max(worst, std::abs(neon.get(i % w, i / w) - portable.get(i % w, i / w)));
            }
        }
        std::printf("%s: largest difference from the portable kernel %d\n", code, worst);
        // The difference is reported, not asserted, because the two kernels round differently.
        // RecordProperty adds it to the test's XML output.
        RecordProperty(sample == 1 ? "max_difference_8" : "max_difference_16", worst);
    }
}

#endif  // __ARM_NEON

}  // namespace
