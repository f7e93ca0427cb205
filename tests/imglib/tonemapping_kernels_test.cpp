// Tone-mapping kernels against a scalar model: for every Bayer code the luminance of a pixel
// sums it, its right neighbour and the pixel of the next line that has the third colour (the
// last pixel of a line its left neighbour and the next line's pixel by the line's rule), on
// input values only; 2x2, odd heights and odd widths; the 16-bit clamps, short scratch, mono
// images and the getter.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "debayer_reference.h"
#include "kernels_c/dll_export_c.h"
#include "kernels_c/tonemapping_c.h"
#include "testutil.h"

namespace {

using img::fourcc;
using kvr_test::colour_at;
using kvr_test::guarded_buffer;
namespace tm = img_filter::tonemapping;
namespace tmd = img_filter::tonemapping::detail;

using kvr_test::code_of;

std::unique_ptr<tmd::pow_lookup_table> table_for(const tm::tonemapping_factors& f)
{
    auto t = std::make_unique<tmd::pow_lookup_table>();
    std::memset(t.get(), 0, sizeof *t);
    t->intensity = std::nanf("");
    tmd::update_pow_table(*t, f);
    return t;
}

const tm::tonemapping_factors factors{1.0f, 0.5f, 0.3f, 0.3f, 1.4f, -0.2f};

// A Bayer image in a guarded buffer with padded lines.
kvr_test::test_image bayer_image(int w, int h, int sample)
{
    return kvr_test::test_image(0u, w, h, {.sample = sample, .pad = 5, .fill = 0x77});
}

// The luminance sum of (x, y) from the input values `in` (w x h, row-major).
int neighbourhood(const std::vector<int>& in, int w, int h, int x, int y, uint32_t code)
{
    auto p = [&](int xx, int yy) { return in[std::size_t(yy) * w + xx]; };
    // The last line looks at the line above it, which has the colours the line below would have.
    const int ny = y + 1 < h ? y + 1 : h - 2;
    const auto pats = img::by_transform::pattern_of(code);
    const auto pat = [&](int yy) { return yy % 2 == 0 ? pats.even : pats.odd; };
    // Rule A where even lines start with blue or red ("BA81", "RGGB", "BG16", "RG16").
    const bool starts_colour = colour_at(pats.even, 0) != kvr_test::site_colour::green;
    const bool rule_a = (y % 2 == 0) == starts_colour;
    if (x == w - 1) {
        return p(w - 1, y) + p(w - 2, y) + p(rule_a ? w - 1 : w - 2, ny);
    }
    // Inside a line: the next line's pixel, at x or x + 1, whose colour the pair lacks.
    const auto a = colour_at(pat(y), x), b = colour_at(pat(y), x + 1);
    const int col = (colour_at(pat(ny), x) != a && colour_at(pat(ny), x) != b) ? x : x + 1;
    EXPECT_NE(colour_at(pat(ny), col), a);
    EXPECT_NE(colour_at(pat(ny), col), b);
    return p(x, y) + p(x + 1, y) + p(col, ny);
}

int tone16(int p, int s, const tmd::pow_lookup_table& t)
{
    const float F = factors.scale * 65535.0f, O = factors.offset * 65535.0f;
    const int L = int(float(s) * 0.33333334f);
    const float v = float(p) * 0.000015259022f;
    const float x = std::fmaf(v / (v + t.pow_table[L]), F, O);
    return !(x > 0.0f) ? 0 : (x > 65535.0f ? 65535 : int(x));
}

struct size {
    int w, h;
};
const size sizes[] = {{2, 2}, {5, 3}, {7, 4}, {16, 6}, {3, 5}, {9, 9}};

TEST(ToneKernels, EveryBayerCodeFollowsTheNeighbourRules)
{
    std::mt19937 rng(3);
    // One table for all images: the kernels build their derived table once per key.
    auto table = table_for(factors);
    auto model_table = table_for(factors);
    const auto& t8 = tmd::get_pow_precalc_color8(*model_table, factors);
    for (const char* code : {"BA81", "GRBG", "RGGB", "GBRG", "BA16", "GB16", "BG16", "RG16"}) {
        const uint32_t c = code_of(code);
        const int sample = img::get_bits_per_pixel(c) / 8;
        for (const size s : sizes) {
            kvr_test::test_image img = bayer_image(s.w, s.h, sample);
            std::vector<int> in(std::size_t(s.w) * s.h);
            for (int y = 0; y < s.h; ++y) {
                for (int x = 0; x < s.w; ++x) {
                    const int v = int(rng() % (sample == 1 ? 256u : 65536u));
                    img.set(x, y, v);
                    in[std::size_t(y) * s.w + x] = v;
                }
            }
            const auto view = img.view_as(c);
            const auto kernel = tm::get_transform_function_c(view);
            ASSERT_NE(kernel, nullptr) << code;
            guarded_buffer scratch(tm::get_scratch_space_size(view));
            kernel(view, factors, *table, scratch.data(), uint32_t(scratch.size()));
            EXPECT_TRUE(scratch.intact());
            EXPECT_TRUE(img.intact());
            for (int y = 0; y < s.h; ++y) {
                for (int x = 0; x < s.w; ++x) {
                    const int p = in[std::size_t(y) * s.w + x];
                    const int sum = neighbourhood(in, s.w, s.h, x, y, c);
                    const int want = sample == 1 ? t8[p][sum / 3] : tone16(p, sum, *model_table);
                    ASSERT_EQ(img.get(x, y), want) << code << " " << s.w << "x" << s.h << " at " << x << "," << y;
                }
            }
        }
    }
}

TEST(ToneKernels, ShortScratchLeavesTheImageUnchanged)
{
    for (const char* code : {"RGGB", "BG16"}) {
        const uint32_t c = code_of(code);
        kvr_test::test_image img = bayer_image(10, 4, img::get_bits_per_pixel(c) / 8);
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 10; ++x) {
                img.set(x, y, 40 + x + 9 * y);
            }
        }
        const std::vector<uint8_t> before(img.buffer(), img.buffer() + img.size());
        auto table = table_for(factors);
        const auto view = img.view_as(c);
        const uint32_t need = tm::get_scratch_space_size(view);
        std::vector<uint8_t> scratch(need);
        tm::get_transform_function_c(view)(view, factors, *table, scratch.data(), need - 1);
        EXPECT_EQ(std::vector<uint8_t>(img.buffer(), img.buffer() + img.size()), before) << code;
        tm::get_transform_function_c(view)(view, factors, *table, scratch.data(), need);
        EXPECT_NE(std::vector<uint8_t>(img.buffer(), img.buffer() + img.size()), before) << code;
    }
}

TEST(ToneKernels, SixteenBitClampsAtBothEnds)
{
    // A huge scale sends every ratio above 65535, a negative offset below 0.
    struct row {
        float scale, offset;
        int want;
    };
    for (const row r : {row{1000.0f, 0.0f, 65535}, row{1.0f, -2.0f, 0}, row{-3.0f, 0.0f, 0}}) {
        tm::tonemapping_factors f = factors;
        f.scale = r.scale;
        f.offset = r.offset;
        kvr_test::test_image img = bayer_image(6, 4, 2);
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 6; ++x) {
                img.set(x, y, 1000 + 9000 * x + 500 * y);
            }
        }
        auto table = table_for(f);
        std::vector<uint8_t> scratch(64);
        tmd::apply_pix16_c_v0(img.view_as(fourcc("GB16")), f, *table, scratch.data(), 64);
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 6; ++x) {
                ASSERT_EQ(img.get(x, y), r.want) << r.scale << " " << r.offset;
            }
        }
    }
}

TEST(ToneKernels, MonoImagesMapThroughTheirTables)
{
    for (const int sample : {1, 2}) {
        for (const size s : {size{1, 5}, size{7, 1}, size{13, 4}}) {
            kvr_test::test_image img = bayer_image(s.w, s.h, sample);
            std::vector<int> in;
            for (int y = 0; y < s.h; ++y) {
                for (int x = 0; x < s.w; ++x) {
                    const int v = sample == 1 ? (x * 37 + y * 11) & 255 : (x * 9001 + y * 777) & 65535;
                    img.set(x, y, v);
                    in.push_back(v);
                }
            }
            const auto view = img.view_as(sample == 1 ? fourcc("Y800") : fourcc("Y16 "));
            const auto kernel = tm::get_transform_function_c(view);
            ASSERT_NE(kernel, nullptr);
            auto table = table_for(factors);
            kernel(view, factors, *table, nullptr, 0);
            auto model = table_for(factors);
            for (int y = 0; y < s.h; ++y) {
                for (int x = 0; x < s.w; ++x) {
                    const int p = in[std::size_t(y) * s.w + x];
                    const int want = sample == 1 ? tmd::get_pow_precalc_mono8(*model, factors)[p]
                                                 : tmd::get_pow_precalc_mono16(*model, factors)[p];
                    ASSERT_EQ(img.get(x, y), want) << s.w << "x" << s.h;
                }
            }
            EXPECT_TRUE(img.intact());
        }
    }
}

TEST(ToneKernels, Getter)
{
    auto t = [](const char* c, int w, int h) { return img::img_type{code_of(c), w, h, 0}; };
    EXPECT_EQ(tm::get_transform_function_c(t("Y800", 1, 1)), tmd::apply_pix_mono8_c_v0);
    EXPECT_EQ(tm::get_transform_function_c(t("Y800", 0, 0)), tmd::apply_pix_mono8_c_v0);
    EXPECT_EQ(tm::get_transform_function_c(t("Y16 ", 1, 9)), tmd::apply_pix_mono16_c_v0);
    for (const char* c : {"BA81", "GRBG", "RGGB", "GBRG"}) {
        EXPECT_EQ(tm::get_transform_function_c(t(c, 2, 2)), tmd::apply_pix8_c_v0) << c;
        EXPECT_EQ(tm::get_transform_function_c(t(c, 1, 8)), nullptr) << c;
        EXPECT_EQ(tm::get_transform_function_c(t(c, 8, 1)), nullptr) << c;
    }
    for (const char* c : {"BA16", "GB16", "BG16", "RG16"}) {
        EXPECT_EQ(tm::get_transform_function_c(t(c, 2, 2)), tmd::apply_pix16_c_v0) << c;
        EXPECT_EQ(tm::get_transform_function_c(t(c, 1, 2)), nullptr) << c;
    }
    for (const char* c : {"BGR3", "YU8p", "Y12p", "BGCP", "GRAp", "CBY0"}) {
        EXPECT_EQ(tm::get_transform_function_c(t(c, 64, 64)), nullptr) << c;
    }
    // The portable module's tone-mapping slot.
    EXPECT_EQ(c_get_func_list().tonemapping, tm::get_transform_function_c);
}

}  // namespace
