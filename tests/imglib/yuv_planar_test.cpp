// Brightness/contrast and saturation/hue kernels: every 8-bit luma value and every 8-bit (u, v)
// pair for a table of parameters against an integer model that truncates toward zero, the
// 16-bit kernels on spread values, the no-op cases and the planes each kernel leaves alone.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "colour_reference.h"
#include "debayer_reference.h"
#include "kernels_c/yuv_planar_c.h"
#include "testutil.h"

namespace {

using img::fourcc;
using img_filter::yuv_planar::get_apply_uv_params_c;
using img_filter::yuv_planar::get_apply_y_params_c;

// Division truncating toward zero, written without C++'s `/` on negative numbers.
int trunc_div(int n, int d)
{
    // Divides in double precision and drops the fraction, so -7 / 2 gives -3.5 and then -3, never
    // -4.
    return int(std::trunc(double(n) / double(d)));
}

// Pins a value to the sample range: with top 255, 300 gives 255 and -5 gives 0.
int clamp_to(int v, int top)
{
    return v < 0 ? 0 : (v > top ? top : v);
}

// The fixed-point factors from the factor formulas: luma in double precision; chroma in single
// precision with the float angle, as a truncation near a whole number (hue 1: c = 1) depends
// on the last bit.
struct y_model {
    int g, o;
    // Contrast is clamped to [-2, 2] and brightness to [-1, 1] first; the gain keeps 6 fraction
    // bits for every depth, while the offset is in sample units, so 8-bit scales by 256 and 16-bit
    // by 65536. Example for brightness 0.1, contrast -0.3 at 8 bits: gain 0.85 gives g =
    // trunc(54.4) = 54, offset 0.1 + 0.075 = 0.175 gives o = trunc(44.8) = 44.
    y_model(double brightness, double contrast, bool sixteen)
    {
        const double c = std::clamp(contrast, -2.0, 2.0), b = std::clamp(brightness, -1.0, 1.0);
        const double gain = c > 0 ? 1 + c : (c < 0 ? 1 + c / 2 : 1.0);
        const double offset = c > 0 ? b - c / 2 : (c < 0 ? b - c / 4 : b);
        g = int(std::trunc(gain * 64));
        o = int(std::trunc(offset * (sixteen ? 65536 : 256)));
    }
    // Brightness 0.5, contrast 0 at 8 bits gives g 64 and o 128, so 100 maps to 228 and 200 to
    // 328, clamped to 255, as the stated-value rows expect.
    int apply(int p, int top) const { return clamp_to(o + trunc_div(g * p, 64), top); }
};

struct uv_model {
    int a, b, k, s;
    // Saturation is clamped to [0, 3.99999] and hue is scaled by pi. Chroma factors keep 5
    // fraction bits at 8 bits and 6 at 16 bits, and only the 8-bit factors are clamped to [-128,
    // 127]. Example for saturation 2, hue 0 at 8 bits: a = 64, b = 0, k = trunc(-0.5 * 256) =
    // -128.
    uv_model(float saturation, float hue, bool sixteen)
    {
        const float sat = std::clamp(saturation, 0.0f, 3.99999f);
        const float angle = hue * 3.1415927f;
        const float da = sat * std::cos(angle), db = sat * std::sin(angle);
        const float dc = (1.0f - da - db) * 0.5f;
        s = sixteen ? 64 : 32;
        a = int(std::trunc(da * float(s)));
        b = int(std::trunc(db * float(s)));
        if (!sixteen) {
            a = std::clamp(a, -128, 127);
            b = std::clamp(b, -128, 127);
        }
        k = int(std::trunc(dc * (sixteen ? 65536.0f : 256.0f)));
    }
    // U mixes direct times U with cross times V, and V mixes cross times U with direct times V.
    // With saturation 2, hue 0: U 100 becomes -128 + 6400 / 32 = 72, and V 128 becomes -128 + 256
    // = 128.
    int u(int u_, int v_, int top) const { return clamp_to(k + trunc_div(a * u_ + b * v_, s), top); }
    int v(int u_, int v_, int top) const { return clamp_to(k + trunc_div(b * u_ + a * v_, s), top); }
};

struct y_row {
    float brightness, contrast;
};
// Contrasts of 2 and -2 sit on the clamp limits, and both signs of contrast are covered, since
// each sign takes its own gain and offset branch.
const y_row y_rows[] = {{0.5f, 0.0f},  {0.0f, 0.25f}, {0.1f, -0.3f}, {-0.2f, 1.5f}, {1.0f, 2.0f},
                        {-1.0f, -2.0f}, {0.3f, 0.7f},  {0.25f, 0.0f}, {0.0f, -0.25f}};

struct uv_row {
    float saturation, hue;
};
// Saturation 4.5 runs into the saturation clamp. Hues of 0.5 and 1 put sine or cosine near zero,
// so factors that truncate near whole numbers are tested there.
const uv_row uv_rows[] = {{0.0f, 0.0f},  {2.0f, 0.0f},  {1.0f, 1.0f},  {1.0f, 0.5f},  {1.3f, 0.2f},
                          {0.7f, -0.6f}, {4.5f, 0.1f},  {1.0f, -1.0f}, {0.5f, 0.9f}};

TEST(YuvParams, FixedPointFactorsFollowTheFloatFactors)
{
    for (const bool sixteen : {false, true}) {
        for (const y_row& r : y_rows) {
            // Both depths are checked, because the offset scale and the chroma fraction bits
            // change with depth.
            const auto f = img_filter::yuv_planar::detail::y_factors_fixed(r.brightness, r.contrast, sixteen);
            const y_model m(r.brightness, r.contrast, sixteen);
            EXPECT_EQ(f.gain, m.g) << r.brightness << " " << r.contrast;
            EXPECT_EQ(f.offset, m.o) << r.brightness << " " << r.contrast;
        }
        for (const uv_row& r : uv_rows) {
            const auto f = img_filter::yuv_planar::detail::uv_factors_fixed(r.saturation, r.hue, sixteen);
            const uv_model m(r.saturation, r.hue, sixteen);
            EXPECT_EQ(f.direct, m.a) << r.saturation << " " << r.hue << " " << sixteen;
            EXPECT_EQ(f.cross, m.b) << r.saturation << " " << r.hue << " " << sixteen;
            EXPECT_EQ(f.offset, m.k) << r.saturation << " " << r.hue << " " << sixteen;
        }
    }
}

// Random planes (each distinct) with padded lines.
kvr_test::test_image planar(int w, int h, int sample)
{
    // Each test and each parameter row builds its own image, so no row sees the output of an
    // earlier row.
    kvr_test::test_image img = kvr_test::planar_image(w, h, sample, 3, 5, 0);
    img.fill_random(17);
    return img;
}

TEST(YuvParams, EveryEightBitLumaValue)
{
    for (const y_row& r : y_rows) {
        kvr_test::test_image img = planar(256, 2, 1);
        for (int x = 0; x < 256; ++x) {
            img.set(0, x, 0, x);
            img.set(0, x, 1, 255 - x);
        }
        // The chroma planes and the padding are snapshot before the call, so any write outside the
        // luma samples shows up afterwards.
        const auto u = img.plane_bytes(1), v = img.plane_bytes(2), pad = img.padding_and_gaps();
        // The getter picks a kernel from the view's format, and that kernel is then called at once
        // on the same view.
        get_apply_y_params_c(img.view("YU8p"))(img.view("YU8p"), r.brightness, r.contrast);
        const y_model m(r.brightness, r.contrast, false);
        for (int x = 0; x < 256; ++x) {
            ASSERT_EQ(img.get(0, x, 0), m.apply(x, 255)) << r.brightness << " " << r.contrast << " p " << x;
            ASSERT_EQ(img.get(0, x, 1), m.apply(255 - x, 255));
        }
        EXPECT_EQ(img.plane_bytes(1), u);
        EXPECT_EQ(img.plane_bytes(2), v);
        EXPECT_EQ(img.padding_and_gaps(), pad);
        EXPECT_TRUE(img.intact());
    }
}

TEST(YuvParams, EveryEightBitChromaPair)
{
    for (const uv_row& r : uv_rows) {
        // The image is 256 by 256 with U = x and V = y, so each of the 65536 (u, v) pairs occurs
        // exactly once.
        kvr_test::test_image img = planar(256, 256, 1);
        for (int y = 0; y < 256; ++y) {
            for (int x = 0; x < 256; ++x) {
                img.set(1, x, y, x);
                img.set(2, x, y, y);
            }
        }
        const auto luma = img.plane_bytes(0), pad = img.padding_and_gaps();
        get_apply_uv_params_c(img.view("YU8p"))(img.view("YU8p"), r.saturation, r.hue);
        const uv_model m(r.saturation, r.hue, false);
        for (int y = 0; y < 256; ++y) {
            for (int x = 0; x < 256; ++x) {
                ASSERT_EQ(img.get(1, x, y), m.u(x, y, 255)) << r.saturation << " " << r.hue << " (" << x << "," << y << ")";
                ASSERT_EQ(img.get(2, x, y), m.v(x, y, 255)) << r.saturation << " " << r.hue << " (" << x << "," << y << ")";
            }
        }
        EXPECT_EQ(img.plane_bytes(0), luma);
        EXPECT_EQ(img.padding_and_gaps(), pad);
        EXPECT_TRUE(img.intact());
    }
}

TEST(YuvParams, SixteenBitKernels)
{
    // Fixed edge values cover zero, the midpoint and its neighbours, and the top of the 16-bit
    // range. The generator with seed 3 then adds values up to 61, each below 65536.
    std::vector<int> values{0, 1, 2, 63, 64, 255, 256, 32767, 32768, 32769, 65279, 65534, 65535};
    std::mt19937 rng(3);
    while (values.size() < 61) {
        values.push_back(int(rng() % 65536));
    }
    const int n = int(values.size());
    for (const y_row& r : y_rows) {
        kvr_test::test_image img = planar(n, 1, 2);
        for (int x = 0; x < n; ++x) {
            img.set(0, x, 0, values[x]);
        }
        get_apply_y_params_c(img.view("YUGp"))(img.view("YUGp"), r.brightness, r.contrast);
        const y_model m(r.brightness, r.contrast, true);
        for (int x = 0; x < n; ++x) {
            ASSERT_EQ(img.get(0, x, 0), m.apply(values[x], 65535)) << r.brightness << " " << r.contrast;
        }
    }
    for (const uv_row& r : uv_rows) {
        // With an n by n chroma image, every ordered pair of the chosen values is tested as (U,
        // V).
        kvr_test::test_image img = planar(n, n, 2);
        for (int y = 0; y < n; ++y) {
            for (int x = 0; x < n; ++x) {
                img.set(1, x, y, values[x]);
                img.set(2, x, y, values[y]);
            }
        }
        get_apply_uv_params_c(img.view("YUGp"))(img.view("YUGp"), r.saturation, r.hue);
        const uv_model m(r.saturation, r.hue, true);
        for (int y = 0; y < n; ++y) {
            for (int x = 0; x < n; ++x) {
                ASSERT_EQ(img.get(1, x, y), m.u(values[x], values[y], 65535)) << r.saturation << " " << r.hue;
                ASSERT_EQ(img.get(2, x, y), m.v(values[x], values[y], 65535)) << r.saturation << " " << r.hue;
            }
        }
        EXPECT_TRUE(img.intact());
    }
}

TEST(YuvParams, StatedValues)
{
    struct row {
        bool uv;
        bool sixteen;
        float p1, p2;
        int in_u, in_v;
        int out_u, out_v;
    };
    // Worked example for 16-bit brightness 0.25: o = 16384 and g = 64, so 1000 gives 17384 and
    // 60000 gives 76384, clamped to 65535. Contrast 0.25 at 8 bits gives g = 80 and o = -32, so
    // 128 maps to -32 + 160 = 128, and 0 and 255 clamp to 0 and 255.
    const row rows[] = {
        {false, false, 0.5f, 0.0f, 100, 0, 228, 0},  {false, false, 0.5f, 0.0f, 200, 0, 255, 0},
        {false, false, 0.0f, 0.25f, 128, 0, 128, 0}, {false, false, 0.0f, 0.25f, 0, 0, 0, 0},
        {false, false, 0.0f, 0.25f, 255, 0, 255, 0}, {false, true, 0.25f, 0.0f, 1000, 0, 17384, 0},
        {false, true, 0.25f, 0.0f, 60000, 0, 65535, 0},
        {true, false, 0.0f, 0.0f, 10, 250, 128, 128},  // saturation 0 is not a no-op
        {true, true, 0.0f, 0.0f, 10, 65000, 32768, 32768},
        {true, false, 2.0f, 0.0f, 100, 128, 72, 128},  {true, false, 2.0f, 0.0f, 200, 128, 255, 128},
        {true, false, 1.0f, 1.0f, 100, 0, 156, 255},   {true, false, 1.0f, 0.5f, 17, 230, 230, 17},
    };
    for (const row& r : rows) {
        // A one-pixel image is enough, because each stated row checks a single sample.
        kvr_test::test_image img = planar(1, 1, r.sixteen ? 2 : 1);
        const char(&code)[5] = r.sixteen ? "YUGp" : "YU8p";
        if (r.uv) {
            img.set(1, 0, 0, r.in_u);
            img.set(2, 0, 0, r.in_v);
            get_apply_uv_params_c(img.view(code))(img.view(code), r.p1, r.p2);
            EXPECT_EQ(img.get(1, 0, 0), r.out_u) << r.p1 << " " << r.p2;
            EXPECT_EQ(img.get(2, 0, 0), r.out_v) << r.p1 << " " << r.p2;
        } else {
            img.set(0, 0, 0, r.in_u);
            get_apply_y_params_c(img.view(code))(img.view(code), r.p1, r.p2);
            EXPECT_EQ(img.get(0, 0, 0), r.out_u) << r.p1 << " " << r.p2;
        }
    }
}

TEST(YuvParams, NeutralParametersLeaveEveryByte)
{
    for (const bool sixteen : {false, true}) {
        kvr_test::test_image img = planar(9, 4, sixteen ? 2 : 1);
        const std::vector<uint8_t> before(img.buffer(), img.buffer() + img.size());
        const char(&code)[5] = sixteen ? "YUGp" : "YU8p";
        // Brightness 0 with contrast 0 gives g = 64 and o = 0. Saturation 1 with hue 0 gives a =
        // s, b = 0 and k = 0. Both are identity maps, so the whole buffer, padding included, must
        // match byte for byte.
        get_apply_y_params_c(img.view(code))(img.view(code), 0.0f, 0.0f);
        get_apply_uv_params_c(img.view(code))(img.view(code), 1.0f, 0.0f);
        EXPECT_EQ(std::vector<uint8_t>(img.buffer(), img.buffer() + img.size()), before);
    }
}

TEST(YuvParams, MonoImagesChangeOnlyTheirPixels)
{
    for (const bool sixteen : {false, true}) {
        // Each stored line holds w samples followed by 4 bytes of padding.
        const int w = 7, h = 3, s = sixteen ? 2 : 1, pitch = w * s + 4;
        kvr_test::guarded_buffer buf(std::size_t(h) * pitch);
        kvr_test::fill_random(buf.data(), buf.size(), 8);
        const std::vector<uint8_t> before(buf.data(), buf.data() + buf.size());
        // Bottom-up view: line 0 at the highest address.
        img::img_descriptor d = img::make_view(sixteen ? fourcc("Y16 ") : fourcc("Y800"), w, h,
                                                     buf.data() + (h - 1) * pitch, -pitch);
        // The bottom-up view means the kernel has to step with a negative pitch. The checks still
        // compare bytes at the same buffer address, so line order does not affect them.
        get_apply_y_params_c(d)(d, 0.1f, 0.4f);
        const y_model m(0.1f, 0.4f, sixteen);
        for (int y = 0; y < h; ++y) {
            for (int i = 0; i < pitch; ++i) {
                const std::size_t at = std::size_t(y) * pitch + i;
                // Bytes after the samples in each stored line are padding and must keep their old
                // values.
                if (i >= w * s) {
                    ASSERT_EQ(buf.data()[at], before[at]) << "padding";
                } else if (i % s == 0) {
                    // 16-bit samples are put together from two bytes, low byte first.
                    const int p = s == 1 ? before[at] : before[at] | (before[at + 1] << 8);
                    const int q = s == 1 ? buf.data()[at] : buf.data()[at] | (buf.data()[at + 1] << 8);
                    ASSERT_EQ(q, m.apply(p, s == 1 ? 255 : 65535));
                }
            }
        }
        EXPECT_TRUE(buf.intact());
    }
}

TEST(YuvParams, GetterTable)
{
    using namespace img_filter::yuv_planar::detail;
    // The width and height are 0 here, so these lookups rely on the format code alone.
    auto t = [](const char (&c)[5]) { return img::img_type{fourcc(c), 0, 0, 0}; };
    EXPECT_EQ(get_apply_y_params_c(t("YU8p")), apply_y_params_y8_c);
    EXPECT_EQ(get_apply_y_params_c(t("Y800")), apply_y_params_y8_c);
    EXPECT_EQ(get_apply_y_params_c(t("Y16 ")), apply_y_params_y16_c);
    EXPECT_EQ(get_apply_y_params_c(t("YUGp")), apply_y_params_y16_c);
    EXPECT_EQ(get_apply_uv_params_c(t("YU8p")), apply_uv_params_y8_c);
    EXPECT_EQ(get_apply_uv_params_c(t("YUGp")), apply_uv_params_y16_c);
    // Packed RGB, packed YUV, Bayer and a float planar code all have no kernel for either getter.
    for (const char* c : {"BGR3", "YUY2", "BA81", "YUfp"}) {
        const img::img_type type{kvr_test::code_of(c), 4, 4, 0};
        EXPECT_EQ(get_apply_y_params_c(type), nullptr) << c;
        EXPECT_EQ(get_apply_uv_params_c(type), nullptr) << c;
    }
    // Mono formats have a luma kernel but no chroma kernel.
    EXPECT_EQ(get_apply_uv_params_c(t("Y800")), nullptr);
    EXPECT_EQ(get_apply_uv_params_c(t("Y16 ")), nullptr);
}

}  // namespace
