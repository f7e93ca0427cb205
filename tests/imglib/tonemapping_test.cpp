// Tone-mapping factors and tables: the frame statistics and the whole first-frame factor set
// against a double-precision computation, the smoothing over frames (raw first frame, weight
// 0.2 up to 21 frames, then the median of 21), input clamps, unsupported and degenerate frames,
// the derived tables at sample points, and when the tables are rebuilt (seen through values
// planted in them).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "pipeline/tonemapping.h"
#include "test_image.h"

namespace {

using img::fourcc;
namespace tm = img_filter::tonemapping;
namespace tmd = img_filter::tonemapping::detail;

// A quiet NaN serves two roles below: an out-of-range input that the clamps must map to their
// upper bounds, and a table key that no factors compare equal to, since NaN never equals anything.
const float nan = std::numeric_limits<float>::quiet_NaN();

using kvr_test::code_of;

// An 8- or 16-bit image with one sample per pixel, values from a function of (x, y).
template <typename F> kvr_test::test_image frame(const std::string& c, int w, int h, F value)
{
    // The sample size follows the format's bit depth, so "Y800" and the 8-bit Bayer codes get one
    // byte per pixel and "Y16 " and the 16-bit codes get two; value(x, y) must fit that depth.
    kvr_test::test_image f(c, w, h, {.sample = img::get_bits_per_pixel(code_of(c)) / 8, .gap = 7});
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            f.set(x, y, value(x, y));
        }
    }
    return f;
}

// A scene with bright and dark parts whose overall level moves with `gain`.
auto scene(int top, double gain = 1.0)
{
    // The closure captures top and gain by value, so it outlives the call to scene and can be
    // called again later, as the packed tests do with scene(4095)(x, y).
    return [top, gain](int x, int y) {
        const double base = 0.5 + 0.45 * std::sin(x * 0.37) * std::cos(y * 0.23);
        // Every 8x8 cell whose index sum (x / 8 + y / 8) is divisible by 3 is dimmed to a fifth,
        // and gain is applied before the clamp. Example at (0, 0) with top 255 and gain 1: base =
        // 0.5 + 0.45 * sin 0 * cos 0 = 0.5, the cell is dimmed to 0.1, and int(25.5) gives 25.
        const double v = std::clamp(base * gain * ((x / 8 + y / 8) % 3 == 0 ? 0.2 : 1.0), 0.0, 1.0);
        return int(v * top);
    };
}

std::unique_ptr<tmd::alg_context> fresh_context()
{
    // The context is zeroed first and then reset, so every test starts from identical bytes with
    // empty histories, and the next factor computation is taken raw.
    auto ctx = std::make_unique<tmd::alg_context>();
    std::memset(ctx.get(), 0, sizeof *ctx);
    tm::mark_reset_context(*ctx);
    return ctx;
}

// ---- double-precision reference of one frame's statistics

struct reference_factors {
    // luminance is normalised to 0..1; min and max are the extremes of the ratio v / (v + sigma)
    // over the sample grid; scale and offset map that range onto 0..1.
    double luminance, min, max, scale, offset;
};

bool is_bayer(uint32_t code)
{
    // Only the two mono codes count as non-Bayer, so the reference must only be given mono or
    // Bayer codes.
    return code != fourcc("Y800") && code != fourcc("Y16 ");
}

// pixel(x, y) of `f` as the statistics see it; packed frames are given by their 16-bit twin.
reference_factors reference_first_frame(const kvr_test::test_image& f, double intensity, double gb, bool packed_bayer = false)
{
    const bool eight = f.sample() == 1;
    const double top = eight ? 255.0 : 65535.0;
    auto p = [&](int x, int y) { return double(f.get(x, y)); };
    double S = 0;
    int N = 0;
    // The luminance grid starts at (2, 2) with a step of 8 and stops at width - 3 and height - 2.
    // For the 61x43 frames, x takes the 8 values 2..58 and y the 5 values 2..34, which gives N =
    // 40.
    for (int y = 2; y < f.height() - 1; y += 8) {
        for (int x = 2; x < f.width() - 2; x += 8) {
            // A Bayer sample weighs the centre pixel of the top line twice, so the weights are 1 +
            // 2 + 1 + 1 + 1 = 6, which is the divisor on the next line. A mono sample adds two
            // neighbours.
            S += is_bayer(f.code()) ? p(x, y) + 2 * p(x + 1, y) + p(x + 2, y) + p(x, y + 1) + p(x + 1, y + 1)
                                  : p(x, y) + p(x + 1, y);
            ++N;
        }
    }
    reference_factors r{};
    // Mono sums are halved and floored before normalising. With N = 0, because no grid point fits,
    // this gives 0 / 0 = NaN, which is the tiny-frame case checked further down.
    r.luminance = is_bayer(f.code()) ? S / (6 * top) / N : std::floor(S / 2) / top / N;
    const double e = std::exp(-intensity);
    // sigma(k) = (gb * lum * e + (1 - gb) * k / 65535 * e)^0.3 with e = exp(-intensity). The
    // exponent here is fixed at 0.3, which is the value the factors are expected to report.
    auto sigma = [&](double k) { return std::pow(gb * r.luminance * e + (1 - gb) * k / 65535.0 * e, 0.3); };
    // For these four codes the third pixel of the luminance comes from the diagonal (x + 1, y +
    // 1); for the other codes it comes from directly below, at (x, y + 1).
    const bool right_below = f.code() == fourcc("BA81") || f.code() == fourcc("RGGB") ||
                             f.code() == fourcc("BG16") || f.code() == fourcc("RG16");
    r.min = 1e6;
    r.max = -1e6;
    // The min/max grid starts at (0, 0), unlike the luminance grid, and it needs x + 1 and y + 1
    // inside the frame.
    for (int y = 0; y < f.height() - 1; y += 8) {
        for (int x = 0; x < f.width() - 2; x += 8) {
            const double v = p(x, y) / top;
            double L = v * 65535;
            if (packed_bayer) {
                // For packed Bayer the index is the mean of the full 2x2 cell, already on the
                // 16-bit scale because the twin holds 16-bit values.
                L = (p(x, y) + p(x + 1, y) + p(x, y + 1) + p(x + 1, y + 1)) / 4;
            } else if (is_bayer(f.code())) {
                // The mean of three pixels is scaled to the 16-bit index range: an 8-bit frame
                // multiplies by 65535 / 255 = 257, and a 16-bit frame by 1.
                L = (p(x, y) + p(x + 1, y) + (right_below ? p(x + 1, y + 1) : p(x, y + 1))) / 3 * (65535 / top);
            }
            // The index is floored and raised to at least 1, which matches a table whose entry 0
            // equals entry 1.
            const double F = v / (v + sigma(std::max(std::floor(L), 1.0)));
            r.min = std::min(r.min, F);
            r.max = std::max(r.max, F);
        }
    }
    // With these two values, F * scale + offset = (F - min) / (max - min), so the darkest sample
    // maps to 0 and the brightest to 1. A flat frame makes max equal min; the real computation
    // returns zero factors for that case, as a later test checks.
    r.scale = 1 / (r.max - r.min);
    r.offset = -r.min / (r.max - r.min);
    return r;
}

TEST(ToneFactors, FirstFrameMatchesADoublePrecisionReference)
{
    struct row {
        const char* code;
        float intensity, gb;
    };
    for (const row r : {row{"Y800", 1.0f, 0.5f}, row{"Y16 ", 0.0f, 0.2f}, row{"BA81", 2.0f, 0.5f},
                        row{"GRBG", -1.0f, 0.8f}, row{"RGGB", 1.0f, 0.0f}, row{"GBRG", 0.5f, 1.0f},
                        row{"BG16", 1.0f, 0.5f}, row{"BA16", 3.0f, 0.3f}, row{"RG16", 1.0f, 0.5f},
                        row{"GB16", -2.0f, 0.6f}}) {
        // 8-bit codes get a scene topping out at 255, and the 16-bit codes one topping out at
        // 65535.
        kvr_test::test_image f =
            frame(r.code, 61, 43, scene(img::get_bits_per_pixel(code_of(r.code)) == 8 ? 255 : 65535));
        auto ctx = fresh_context();
        const auto got = tm::calc_tonemapping_factors(f.view(), *ctx, r.intensity, r.gb);
        const auto want = reference_first_frame(f, r.intensity, r.gb);
        EXPECT_EQ(got.exponent, 0.3f) << r.code;
        EXPECT_EQ(got.intensity, r.intensity);
        EXPECT_EQ(got.global_brightness, r.gb);
        EXPECT_NEAR(got.luminance, want.luminance, 1e-6) << r.code;
        // Float against double: a relative tolerance of 2e-3 is used, and the offset also gets
        // 1e-5 absolute slack for when it is near zero.
        EXPECT_NEAR(got.scale, want.scale, 2e-3 * want.scale) << r.code;
        EXPECT_NEAR(got.offset, want.offset, 2e-3 * std::abs(want.offset) + 1e-5) << r.code;
        // The first frame after a reset is taken as it is.
        EXPECT_EQ(ctx->exponent_count, 1);
        EXPECT_EQ(ctx->min_count, 1);
        EXPECT_EQ(ctx->max_count, 1);
        // The raw extremes are recomputed on ctx->pow_lut after the call, because the context
        // leaves that table built for the frame it just measured.
        const auto raw = tmd::calc_min_and_max_for_formula(f.view(), ctx->pow_lut);
        EXPECT_EQ(ctx->formula_min, raw.min);
        EXPECT_EQ(ctx->formula_max, raw.max);
    }
}

// Packed frames are sampled pixel by pixel: the luminance of a packed frame is that of its
// 16-bit twin; packed Bayer takes the four pixels of the 2x2 cell for its luminance index.
TEST(ToneFactors, PackedFramesReadPixelByPixel)
{
    const int w = 45, h = 27;
    // The 12-bit scene values are shifted left by 4, so twin.get(x, y) >> 4 recovers each 12-bit
    // sample exactly for packing.
    kvr_test::test_image twin = frame("BG16", w, h, [](int x, int y) { return scene(4095)(x, y) * 16; });
    // "BGCp": 12-bit LSB-first; "Y10p": four 10-bit fields in five bytes.
    std::vector<uint8_t> lsb(std::size_t(w + 1) / 2 * 3 * h + 8, 0);
    // Two pixels share three bytes, and an odd width rounds up to a whole group: (45 + 1) / 2 * 3
    // = 69 bytes per line.
    const int lsb_pitch = (w + 1) / 2 * 3;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const int v = twin.get(x, y) >> 4;
            // Example with v = 0xABC: an even x puts 0xBC in g[0] and 0xA in the low nibble of
            // g[1]; an odd x puts 0xC in the high nibble of g[1] and 0xAB in g[2]. Each branch
            // masks to keep its partner's nibble.
            uint8_t* g = &lsb[std::size_t(y) * lsb_pitch + 3 * (x / 2)];
            if (x % 2 == 0) {
                g[0] = uint8_t(v);
                g[1] = uint8_t((g[1] & 0xF0) | (v >> 8));
            } else {
                g[1] = uint8_t((g[1] & 0x0F) | ((v & 15) << 4));
                g[2] = uint8_t(v >> 4);
            }
        }
    }
    // The view keeps the twin's width, height and other fields; only the format code, pitch and
    // data pointer change.
    img::img_descriptor packed = twin.view();
    packed.fourcc = fourcc("BGCp");
    packed.pitch = lsb_pitch;
    packed.data = lsb.data();
    const auto a = tmd::calc_img_factors_for_tonemapping(packed);
    const auto b = tmd::calc_img_factors_for_tonemapping(twin.view());
    EXPECT_EQ(a.exponent, 0.3f);
    // The packed frame must give exactly the same luminance as its twin, not an approximation;
    // scale and offset are then checked against the reference in its 2x2-cell mode.
    EXPECT_EQ(a.luminance, b.luminance);
    auto ctx = fresh_context();
    const auto got = tm::calc_tonemapping_factors(packed, *ctx, 1.0f, 0.5f);
    const auto want = reference_first_frame(twin, 1.0, 0.5, true);
    EXPECT_NEAR(got.scale, want.scale, 2e-3 * want.scale);
    EXPECT_NEAR(got.offset, want.offset, 2e-3 * std::abs(want.offset) + 1e-5);

    // Mono: "Y10p" against "Y16 ".
    kvr_test::test_image mono = frame("Y16 ", 16, 12, [](int x, int y) { return scene(1023)(x, y) * 64; });
    // 16 pixels per line form 4 groups of 4 pixels, each group 40 bits in 5 bytes, so the pitch is
    // 20 bytes.
    std::vector<uint8_t> p10(std::size_t(20) * 12, 0);
    for (int y = 0; y < 12; ++y) {
        for (int g = 0; g < 4; ++g) {
            uint64_t n = 0;
            for (int i = 0; i < 4; ++i) {
                // The values are 10-bit scene levels times 64, so >> 6 restores the 10-bit field.
                // Pixel i of group g sits at bits 10i..10i+9, and the bytes are written least
                // significant first.
                n |= uint64_t(mono.get(4 * g + i, y) >> 6) << (10 * i);
            }
            for (int b2 = 0; b2 < 5; ++b2) {
                p10[std::size_t(y) * 20 + 5 * g + b2] = uint8_t(n >> (8 * b2));
            }
        }
    }
    img::img_descriptor m = mono.view();
    m.fourcc = fourcc("Y10p");
    m.pitch = 20;
    m.data = p10.data();
    EXPECT_EQ(tmd::calc_img_factors_for_tonemapping(m).luminance,
              tmd::calc_img_factors_for_tonemapping(mono.view()).luminance);
    // Two separate contexts keep either history out of the other's result, so the factors can be
    // compared exactly.
    auto c1 = fresh_context(), c2 = fresh_context();
    const auto fm = tm::calc_tonemapping_factors(m, *c1, 1.0f, 0.5f);
    const auto fy = tm::calc_tonemapping_factors(mono.view(), *c2, 1.0f, 0.5f);
    EXPECT_EQ(fm.scale, fy.scale);
    EXPECT_EQ(fm.offset, fy.offset);
}

// The smoothing model: raw first frame, then s += 0.2 (x - s) (fused), and from the 22nd
// frame on x is the median of the last 21 raw values.
struct smoother {
    // s is the smoothed value and raw holds every raw input seen, in order.
    float s = 0;
    std::vector<float> raw;
    float add(float x)
    {
        raw.push_back(x);
        if (raw.size() == 1) {
            s = x;
            return s;
        }
        // This applies from the 22nd value on. last[10] is the middle of the 21 most recent raw
        // values once they are sorted.
        if (raw.size() > 21) {
            std::vector<float> last(raw.end() - 21, raw.end());
            std::sort(last.begin(), last.end());
            x = last[10];
        }
        // fmaf rounds once, like the fused update the code under test is expected to match bit for
        // bit.
        s = std::fmaf(x - s, 0.2f, s);
        return s;
    }
};

TEST(ToneFactors, SmoothingOverFrames)
{
    auto ctx = fresh_context();
    smoother mn, mx;
    // Thirty frames of a scene whose level wanders; the raw values are read back from the
    // context's table, which after each call is the one built for that frame.
    for (int i = 0; i < 30; ++i) {
        // The gain swings between 0.2 and 1.0, so both extremes move from frame to frame and the
        // smoothing has work to do.
        kvr_test::test_image f = frame("GRBG", 40, 30, scene(255, 0.6 + 0.4 * std::sin(i * 1.3)));
        const auto got = tm::calc_tonemapping_factors(f.view(), *ctx, 1.0f, 0.5f);
        const auto raw = tmd::calc_min_and_max_for_formula(f.view(), ctx->pow_lut);
        const float want_max = mx.add(raw.max);
        const float want_min = mn.add(raw.min);
        ASSERT_EQ(ctx->formula_max, want_max) << "frame " << i;
        ASSERT_EQ(ctx->formula_min, want_min) << "frame " << i;
        ASSERT_EQ(got.exponent, 0.3f);
        // Scale and offset come from the smoothed extremes, not the raw ones, with exact float
        // equality.
        ASSERT_EQ(got.scale, 1.0f / (want_max - want_min));
        ASSERT_EQ(got.offset, -(want_min / (want_max - want_min)));
        // The history count grows by one per frame and stops at 21.
        ASSERT_EQ(ctx->max_count, std::min(i + 1, 21));
    }
    // A reset restarts the histories: the next frame is taken raw.
    tm::mark_reset_context(*ctx);
    kvr_test::test_image f = frame("GRBG", 40, 30, scene(255, 0.3));
    tm::calc_tonemapping_factors(f.view(), *ctx, 1.0f, 0.5f);
    const auto raw = tmd::calc_min_and_max_for_formula(f.view(), ctx->pow_lut);
    EXPECT_EQ(ctx->formula_max, raw.max);
    EXPECT_EQ(ctx->max_count, 1);
}

TEST(ToneFactors, OneOutlierAmongTwentyOneIsIgnored)
{
    auto ctx = fresh_context();
    kvr_test::test_image steady = frame("Y800", 40, 30, scene(255));
    for (int i = 0; i < 25; ++i) {
        // The first frame sets s to the raw value; after that, x - s is 0, so every update leaves
        // s unchanged, and by frame 22 the median of 21 equal values is that same value.
        tm::calc_tonemapping_factors(steady.view(), *ctx, 1.0f, 0.5f);
    }
    const float mn = ctx->formula_min, mx = ctx->formula_max;
    const auto before = tm::calc_tonemapping_factors(steady.view(), *ctx, 1.0f, 0.5f);
    EXPECT_EQ(ctx->formula_min, mn) << "a constant scene keeps the smoothed values";
    kvr_test::test_image outlier = frame("Y800", 40, 30, [](int x, int) { return x % 2 == 0 ? 255 : 3; });
    // A single outlier among 21 values sits at one end of the sorted window, so the median, and
    // therefore the smoothed pair, stays put.
    tm::calc_tonemapping_factors(outlier.view(), *ctx, 1.0f, 0.5f);
    EXPECT_EQ(ctx->formula_min, mn);
    EXPECT_EQ(ctx->formula_max, mx);
    const auto after = tm::calc_tonemapping_factors(steady.view(), *ctx, 1.0f, 0.5f);
    EXPECT_EQ(after.scale, before.scale);
    EXPECT_EQ(after.offset, before.offset);
}

TEST(ToneFactors, InputClamps)
{
    kvr_test::test_image f = frame("Y800", 40, 30, scene(255));
    struct row {
        float intensity, gb, used_intensity, used_gb;
    };
    // Intensity is clamped to -8..8 and global brightness to 0..1; NaN in either goes to the upper
    // bound. The expected results come from the unclamping entry point, which is given the already
    // clamped values.
    for (const row r : {row{20.0f, 0.5f, 8.0f, 0.5f}, row{-20.0f, 0.5f, -8.0f, 0.5f}, row{1.0f, -1.0f, 1.0f, 0.0f},
                        row{1.0f, 3.0f, 1.0f, 1.0f}, row{nan, nan, 8.0f, 1.0f}}) {
        auto a = fresh_context(), b = fresh_context();
        const auto clamped = tm::calc_tonemapping_factors(f.view(), *a, r.intensity, r.gb);
        // A second fresh context makes the direct computation see the same empty history as the
        // clamped one.
        const auto direct = tmd::calc_tonemapping_apply_factors(*b, f.view(), r.used_intensity, r.used_gb);
        EXPECT_EQ(clamped.intensity, r.used_intensity);
        EXPECT_EQ(clamped.global_brightness, r.used_gb);
        EXPECT_EQ(clamped.scale, direct.scale) << r.intensity << " " << r.gb;
        EXPECT_EQ(clamped.offset, direct.offset) << r.intensity << " " << r.gb;
    }
}

TEST(ToneFactors, UnsupportedFlatAndTooSmallFrames)
{
    const tm::tonemapping_factors zero{};
    auto same = [](const tm::tonemapping_factors& a, const tm::tonemapping_factors& b) {
        return std::memcmp(&a, &b, sizeof a) == 0;
    };
    auto ctx = fresh_context();
    kvr_test::test_image good = frame("BA81", 40, 30, scene(255));
    // One good frame leaves both counts at 1, so any change caused by the unsupported views below
    // would show.
    tm::calc_tonemapping_factors(good.view(), *ctx, 1.0f, 0.5f);
    // Unsupported formats give zeros and add nothing to the histories.
    for (const char* code : {"BGR3", "YU8p", "RGB6", "HSV4"}) {
        kvr_test::test_image f = frame("Y800", 40, 30, scene(255));
        auto v = f.view();
        v.fourcc = code_of(code);
        EXPECT_TRUE(same(tm::calc_tonemapping_factors(v, *ctx, 1.0f, 0.5f), zero)) << code;
        EXPECT_EQ(ctx->exponent_count, 1) << code;
        EXPECT_EQ(ctx->max_count, 1) << code;
        EXPECT_EQ(tmd::calc_img_factors_for_tonemapping(v).exponent, 0.0f);
    }
    // A flat frame: min equals max on its first frame.
    for (const char* code : {"Y800", "BA81", "Y16 ", "RG16"}) {
        // Every pixel is 90, so every sample gives the same ratio and min equals max.
        kvr_test::test_image flat = frame(code, 40, 30, [](int, int) { return 90; });
        auto fresh = fresh_context();
        EXPECT_TRUE(same(tm::calc_tonemapping_factors(flat.view(), *fresh, 1.0f, 0.5f), zero)) << code;
        EXPECT_EQ(fresh->max_count, 1) << "the histories keep the values";
    }
    // Too small to sample: luminance NaN and zero factors.
    for (const auto& [w, h] : {std::pair{4, 20}, std::pair{20, 3}}) {
        kvr_test::test_image tiny = frame("Y800", w, h, scene(255));
        const auto m = tmd::calc_img_factors_for_tonemapping(tiny.view());
        // The format is supported, so the exponent is still set even though the luminance is NaN.
        EXPECT_EQ(m.exponent, 0.3f);
        EXPECT_TRUE(std::isnan(m.luminance)) << w << "x" << h;
        auto fresh = fresh_context();
        EXPECT_TRUE(same(tm::calc_tonemapping_factors(tiny.view(), *fresh, 1.0f, 0.5f), zero)) << w << "x" << h;
    }
}

TEST(ToneFactors, FormatQueries)
{
    auto t = [](const char* c) { return img::img_type{code_of(c), 64, 8, 0}; };
    for (const char* c : {"BA81", "GRBG", "RGGB", "GBRG", "BA16", "GB16", "BG16", "RG16", "Y800", "Y16 "}) {
        EXPECT_TRUE(tm::can_apply_tonemapping(t(c))) << c;
        EXPECT_TRUE(tm::can_calc_tonemapping_factors(t(c))) << c;
    }
    // Packed formats can feed the statistics but cannot be mapped in place.
    for (const char* c : {"Y10p", "Y12P", "Y12p", "Y1DP", "RGAp", "GBAp", "BGAp", "GRAp", "RGCP", "GRCP", "GBCP",
                          "BGCP", "RGDP", "GRDP", "GBDP", "BGDP", "RGCp", "GRCp", "GBCp", "BGCp"}) {
        EXPECT_FALSE(tm::can_apply_tonemapping(t(c))) << c;
        EXPECT_TRUE(tm::can_calc_tonemapping_factors(t(c))) << c;
    }
    for (const char* c : {"BGR3", "YU8p", "CY60", "CBY0", "Y411"}) {
        EXPECT_FALSE(tm::can_apply_tonemapping(t(c))) << c;
        EXPECT_FALSE(tm::can_calc_tonemapping_factors(t(c))) << c;
    }
}

// ---- tables

std::unique_ptr<tmd::pow_lookup_table> fresh_table()
{
    auto t = std::make_unique<tmd::pow_lookup_table>();
    std::memset(t.get(), 0, sizeof *t);
    // Keys are compared for equality, so a NaN key forces the first update_pow_table to build.
    t->intensity = nan;  // a key no factors match
    return t;
}

double sigma_of(const tm::tonemapping_factors& f, int k)
{
    const double e = std::exp(-double(f.intensity));
    // Entry 0 uses k = 1, the same floor the reference applies to its index.
    k = std::max(k, 1);
    return std::pow(double(f.global_brightness) * f.luminance * e + (1 - double(f.global_brightness)) * k / 65535.0 * e,
                    double(f.exponent));
}

const tm::tonemapping_factors sample_factors{0.7f, 0.4f, 0.35f, 0.3f, 1.6f, -0.25f};

TEST(ToneTables, PowTableAndDerivedTablesAtSamplePoints)
{
    auto t = fresh_table();
    const auto& f = sample_factors;
    tmd::update_pow_table(*t, f);
    for (int k : {0, 1, 2, 100, 4096, 32768, 65280, 65535}) {
        EXPECT_NEAR(t->pow_table[k], sigma_of(f, k), 2e-6 * sigma_of(f, k)) << k;
    }
    // This follows from the clamp to 1 in sigma_of.
    EXPECT_EQ(t->pow_table[0], t->pow_table[1]);

    const uint8_t* m8 = tmd::get_pow_precalc_mono8(*t, f);
    for (int p = 0; p < 256; ++p) {
        // With v = p / 255, p / (p + 255 * sigma) equals v / (v + sigma); the 8-bit pixel indexes
        // the sigma table at 256 * p, and the tolerance of 1 absorbs float rounding at the floor.
        const double x = 256 * (f.scale * p / (p + 255 * sigma_of(f, 256 * p)) + f.offset);
        const double want = std::clamp(std::floor(x), 0.0, 255.0);
        ASSERT_NEAR(m8[p], want, 1.0) << p;
    }
    const uint16_t* m16 = tmd::get_pow_precalc_mono16(*t, f);
    for (int p = 0; p < 65536; p += 97) {
        const double x = 65535 * (f.scale * p / (p + 65535 * sigma_of(f, p)) + f.offset);
        ASSERT_NEAR(m16[p], std::clamp(std::floor(x), 0.0, 65535.0), 1.0) << p;
    }
    const auto& c8 = tmd::get_pow_precalc_color8(*t, f);
    // Rows are the pixel value, and the column L reads sigma at 256 * L.
    for (int p = 0; p < 256; p += 5) {
        for (int L = 0; L < 256; L += 3) {
            const double v = p / 255.0;
            const double x = 255 * (f.scale * v / (v + sigma_of(f, 256 * L)) + f.offset);
            ASSERT_NEAR(c8[p][L], std::clamp(std::floor(x), 0.0, 255.0), 1.0) << p << "," << L;
        }
    }
    // The top column reads the table at 65280, not 65535.
    EXPECT_EQ(c8[200][255], uint8_t(std::clamp(255.0f * std::fmaf(f.scale, (200 * 0.003921569f) /
                                                                               (200 * 0.003921569f + t->pow_table[65280]),
                                                                           f.offset),
                                               0.0f, 255.0f)));
    const float* c16 = tmd::get_pow_precalc_color16(*t, f);
    for (int k = 0; k < 65536; k += 101) {
        // The colour-16 table depends on sigma alone, scaled to the 16-bit range, and must match
        // exactly.
        ASSERT_EQ(c16[k], t->pow_table[k] * 65535.0f) << k;
    }
}

TEST(ToneTables, OutOfRangeAndNanEntriesAreClampedNotConverted)
{
    auto t = fresh_table();
    // A zero sigma gives 0 / 0 for pixel 0; a huge scale overflows every integer type.
    tm::tonemapping_factors f = sample_factors;
    tmd::update_pow_table(*t, f);
    // A zero sigma at index 0 makes pixel 0's ratio 0 / 0. Index 256 * 3 is the sigma read by
    // column 3.
    t->pow_table[0] = 0.0f;
    t->pow_table[256 * 3] = 0.0f;
    // Clearing the flags makes the derived tables be rebuilt from the planted entries.
    std::fill(std::begin(t->precalc_valid), std::end(t->precalc_valid), false);
    const auto& c8 = tmd::get_pow_precalc_color8(*t, f);
    EXPECT_EQ(c8[0][0], 0) << "NaN gives 0";
    EXPECT_EQ(c8[0][3], 0) << "NaN gives 0";
    EXPECT_EQ(c8[9][3], 255) << "a zero sigma gives ratio 1";
    EXPECT_EQ(tmd::get_pow_precalc_mono8(*t, f)[0], 0) << "NaN gives 0";

    // Only the clamps can bring these products into range: a positive huge or infinite scale must
    // give the top value, and a negative one 0.
    for (const float scale : {1e12f, -1e12f, std::numeric_limits<float>::infinity()}) {
        f = sample_factors;
        f.scale = scale;
        f.offset = 0.0f;
        const auto& big = tmd::get_pow_precalc_color8(*t, f);
        const uint8_t* m8 = tmd::get_pow_precalc_mono8(*t, f);
        const uint16_t* m16 = tmd::get_pow_precalc_mono16(*t, f);
        const int want8 = scale > 0 ? 255 : 0;
        EXPECT_EQ(big[200][100], want8) << scale;
        EXPECT_EQ(m8[200], want8) << scale;
        EXPECT_EQ(m16[50000], scale > 0 ? 65535 : 0) << scale;
    }
}

TEST(ToneTables, RebuildsAndValidFlags)
{
    auto t = fresh_table();
    const auto& f = sample_factors;
    // Flag order is mono8, mono16, colour8, colour16, as the single lit flags below show.
    auto flags = [&] {
        return std::string{char('0' + t->precalc_valid[0]), char('0' + t->precalc_valid[1]),
                           char('0' + t->precalc_valid[2]), char('0' + t->precalc_valid[3])};
    };
    tmd::update_pow_table(*t, f);
    EXPECT_EQ(flags(), "0000");
    // A value planted in a table survives exactly as long as the table is not rebuilt.
    t->pow_table[7] = -1.0f;
    tmd::update_pow_table(*t, f);
    EXPECT_EQ(t->pow_table[7], -1.0f) << "same key: no rebuild";

    // Flags stay off until a derived table is requested, and only the requested one is built.
    tmd::get_pow_precalc_color8(*t, f);
    EXPECT_EQ(flags(), "0010");
    t->precalc.color8[4][5] ^= 0xff;
    const uint8_t planted = t->precalc.color8[4][5];
    tmd::get_pow_precalc_color8(*t, f);
    EXPECT_EQ(t->precalc.color8[4][5], planted) << "built once per key";

    tmd::get_pow_precalc_mono8(*t, f);
    // The derived tables share one area, so building one invalidates the others and at most one
    // flag is set at a time.
    EXPECT_EQ(flags(), "1000") << "the shared area now holds mono8";
    tmd::get_pow_precalc_color8(*t, f);
    EXPECT_EQ(flags(), "0010");
    EXPECT_NE(t->precalc.color8[4][5], planted) << "built again";
    tmd::get_pow_precalc_mono16(*t, f);
    EXPECT_EQ(flags(), "0100");
    tmd::get_pow_precalc_color16(*t, f);
    EXPECT_EQ(flags(), "0001");

    // Only the scale or offset changed (fixed factors edited): the pixel tables follow, the
    // colour-16 table (sigma alone) stays.
    t->precalc.color16[9] = -5.0f;
    tm::tonemapping_factors g = f;
    g.scale = 0.8f;
    tmd::get_pow_precalc_color16(*t, g);
    EXPECT_EQ(t->precalc.color16[9], -5.0f);
    EXPECT_EQ(t->pow_table[7], -1.0f) << "same key";
    const uint8_t* m8 = tmd::get_pow_precalc_mono8(*t, f);
    const uint8_t before = m8[128];
    m8 = tmd::get_pow_precalc_mono8(*t, g);
    // The pixel tables fold in scale and offset, so the new scale forces a rebuild; the result
    // must equal one built from scratch.
    EXPECT_NE(m8[128], before) << "a new scale rebuilds the table";
    auto fresh = fresh_table();
    EXPECT_EQ(m8[128], tmd::get_pow_precalc_mono8(*fresh, g)[128]);

    // A new key rebuilds the table and clears every flag.
    g.luminance = 0.5f;
    // A new luminance is a new key: the sigma table is recomputed, overwriting the planted -1, and
    // the key is stored.
    tmd::update_pow_table(*t, g);
    EXPECT_EQ(flags(), "0000");
    EXPECT_NE(t->pow_table[7], -1.0f);
    EXPECT_EQ(t->luminance, 0.5f);

    // generate_pow_table_c touches neither key nor flags.
    tmd::get_pow_precalc_mono8(*t, g);
    tmd::generate_pow_table_c(*t, 0.0f, 0.3f, 0.5f, 0.1f);
    EXPECT_EQ(flags(), "1000");
    EXPECT_EQ(t->luminance, 0.5f);
    // Entry 1000 must match sigma_of for factors whose intensity, global brightness, luminance and
    // exponent match the arguments, while the stored key still holds 0.5.
    EXPECT_NEAR(t->pow_table[1000], sigma_of({0.0f, 0.5f, 0.1f, 0.3f, 0, 0}, 1000), 1e-6);

    // A factor computation leaves the table built for the frame and no derived table valid.
    auto ctx = fresh_context();
    kvr_test::test_image fr = frame("Y800", 40, 30, scene(255));
    const auto got = tm::calc_tonemapping_factors(fr.view(), *ctx, 1.0f, 0.5f);
    // This makes the mono8 flag valid before the second computation, so the next check shows that
    // computation clearing it.
    tmd::get_pow_precalc_mono8(ctx->pow_lut, got);
    tm::calc_tonemapping_factors(fr.view(), *ctx, 1.0f, 0.5f);
    EXPECT_FALSE(ctx->pow_lut.precalc_valid[0]);
    EXPECT_EQ(ctx->pow_lut.luminance, got.luminance);
}

TEST(ToneTables, MedianHistory)
{
    float list[21];
    int count = 0;
    for (int i = 0; i < 21; ++i) {
        // While the list is filling, each call returns the value just added, not a median.
        EXPECT_EQ(tmd::add_to_list_and_get_median(float(i), list, count), float(i)) << "not full: the value";
    }
    EXPECT_EQ(count, 21);
    // Full: the oldest (0) drops out, 100 comes in: 1..20 and 100, median 11.
    EXPECT_EQ(tmd::add_to_list_and_get_median(100.0f, list, count), 11.0f);
    // The entries shift down one place, so the newest value sits at the end and the count stays at
    // 21.
    EXPECT_EQ(list[0], 1.0f);
    EXPECT_EQ(list[20], 100.0f);
    EXPECT_EQ(count, 21);
}

}  // namespace
