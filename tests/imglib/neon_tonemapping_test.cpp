// NEON tone mapping of 16-bit Bayer mosaics against a scalar model of its rule: the luminance
// index (s * 2730 + 4096) >> 13 of the sample, its right neighbour and the next line's sample
// of the third colour, the ratio v / (v + T[idx]) and the fused F * r + O, truncated and
// clamped; the last four samples of a line as one block whose first column counts as even.
// The model's stated values hold everywhere; on NEON builds the kernel equals it byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "debayer_reference.h"
#include "kernels_neon/neon_getters.h"
#include "kernels_neon/neon_kernels.h"
#include "neon_test_images.h"
#include "pipeline/tonemapping.h"

namespace {

using kvr_test::code_of;
namespace tm = img_filter::tonemapping;
namespace tmd = img_filter::tonemapping::detail;

uint32_t luminance_index(uint32_t sum)
{
    return (sum * 2730 + 4096) >> 13;
}

uint16_t tone_out(int v, float sigma, float F, float O)
{
    const float r = float(v) / (float(v) + sigma);
    const float out = std::fmaf(F, r, O);
    if (!(out > 0.0f)) {
        return 0;
    }
    return out >= 65535.0f ? 65535 : uint16_t(out);
}

// The whole image, lines of w samples top to bottom; T holds 65536 entries.
std::vector<uint16_t> model_tone(std::vector<uint16_t> p, int w, int h, uint32_t code, const float* T, float F,
                                 float O)
{
    const bool odd_on_even = code == code_of("BG16") || code == code_of("RG16");
    const std::vector<uint16_t> copy(p.begin() + std::ptrdiff_t(h - 2) * w, p.begin() + std::ptrdiff_t(h - 1) * w);
    for (int y = 0; y < h; ++y) {
        uint16_t* line = p.data() + std::ptrdiff_t(y) * w;
        const std::vector<uint16_t> cur(line, line + w);
        const uint16_t* next = y + 1 < h ? line + w : copy.data();
        const bool odd_third = (y % 2 == 0) == odd_on_even;
        auto at = [w](const uint16_t* row, int x) { return row[x == w ? w - 2 : x]; };
        // Column x taken as of parity `odd`: the third sample is the one of {x, x + 1} whose
        // parity the line asks for.
        auto tone = [&](int x, bool odd) {
            const int n = odd == odd_third ? x : x + 1;
            const uint32_t s = uint32_t(cur[x]) + at(cur.data(), x + 1) + at(next, n);
            return tone_out(cur[x], T[luminance_index(s)], F, O);
        };
        for (int x = 0; x < w; ++x) {
            line[x] = tone(x, x % 2 == 1);
        }
        for (int x = w - 4; x < w; ++x) {
            line[x] = tone(x, (x - (w - 4)) % 2 == 1);
        }
    }
    return p;
}

// T[k] = k: the output shows which index, and so which samples, a pixel summed.
std::vector<float> identity_table()
{
    std::vector<float> t(65536);
    for (int k = 0; k < 65536; ++k) {
        t[k] = float(k);
    }
    return t;
}

TEST(NeonToneModel, StatedValues)
{
    EXPECT_EQ(tone_out(32768, 32768.0f, 65535.0f, 0.0f), 32767);
    EXPECT_EQ(luminance_index(3 * 65535), 65535u - 16);
    EXPECT_EQ(luminance_index(0), 0u);
    EXPECT_EQ(tone_out(0, 500.0f, 65535.0f, 0.25f * 65535.0f), 16383);  // ratio 0: trunc(O)
    EXPECT_EQ(tone_out(100, 1.0f, 65535.0f, -70000.0f), 0);
    EXPECT_EQ(tone_out(100, 1.0f, 1e9f, 0.0f), 65535);
    EXPECT_EQ(tone_out(0, 0.0f, 65535.0f, 1000.0f), 0);  // 0 / 0: NaN gives 0

    // "RG16" width 16: the last column of line 0 (green) sums L[14] and N[15] (blue).
    const int w = 16, h = 2;
    std::vector<uint16_t> img(std::size_t(w) * h, 0);
    img[15] = 300;
    img[14] = 600;
    img[w + 15] = 900;
    const auto T = identity_table();
    const auto out = model_tone(img, w, h, code_of("RG16"), T.data(), 65535.0f, 0.0f);
    EXPECT_EQ(luminance_index(1800), 600u);
    EXPECT_EQ(out[15], 21845);  // 65535 * 300 / 900
    // "BA16" takes N[14] (0) instead: index 300.
    EXPECT_EQ(model_tone(img, w, h, code_of("BA16"), T.data(), 65535.0f, 0.0f)[15], 32767);
}

TEST(NeonToneGetter, ServesSixteenBitBayerOfAtLeast16x2)
{
    struct get_case {
        const char* code;
        int w, h;
        bool served;
    };
    const get_case cases[] = {
        {"BA16", 16, 2, true},  {"GB16", 17, 3, true},   {"BG16", 1920, 1080, true}, {"RG16", 16, 2, true},
        {"RG16", 15, 2, false}, {"RG16", 16, 1, false},  {"BA81", 64, 8, false},     {"Y16 ", 64, 8, false},
        {"GRBG", 64, 8, false}, {"YUGp", 64, 8, false},
    };
    for (const auto& c : cases) {
        const auto k = tm::get_transform_function_neonv8_v0({code_of(c.code), c.w, c.h, 0});
#if defined(__ARM_NEON)
        EXPECT_EQ(k, c.served ? tmd::apply_pix16_neon_v0 : nullptr) << c.code << " " << c.w << "x" << c.h;
#else
        EXPECT_EQ(k, nullptr) << c.code;
#endif
    }
}

#if defined(__ARM_NEON)

std::unique_ptr<tmd::pow_lookup_table> empty_lut()
{
    auto t = std::make_unique<tmd::pow_lookup_table>();
    std::memset(t.get(), 0, sizeof *t);
    t->intensity = std::nanf("");  // no key yet
    return t;
}

// A table whose colour-16 entries are `values`, current for the key of `f`.
std::unique_ptr<tmd::pow_lookup_table> lut_with(const tm::tonemapping_factors& f, const std::vector<float>& values)
{
    auto t = empty_lut();
    tmd::update_pow_table(*t, f);
    std::copy(values.begin(), values.end(), t->precalc.color16);
    std::fill(std::begin(t->precalc_valid), std::end(t->precalc_valid), false);
    t->precalc_valid[tmd::precalc_color16] = true;
    return t;
}

// A mosaic of w x h samples ending at an inaccessible page, with scratch of exactly the size
// the kernel may ask for, also ending at one.
struct mosaic {
    int w, h;
    kvr_test::test_image img;
    kvr_test::page_end_buffer scratch;
    mosaic(int w_, int h_, unsigned seed)
        : w(w_), h(h_), img(0u, w_, h_, {.sample = 2, .memory = kvr_test::image_memory::page_end}),
          scratch(std::size_t(w_) * 4)
    {
        img.fill_random(seed);
        // Saturated triples reach the top index; zeros the ratio 0.
        for (int y = 0; y < std::min(h, 2); ++y) {
            for (int x = 0; x < std::min(w, 8); ++x) {
                set(x, y, x < 4 ? 65535 : 0);
            }
        }
    }
    img::img_descriptor view(const char* code) { return img.view_as(code_of(code)); }
    std::vector<uint16_t> samples()
    {
        std::vector<uint16_t> s(std::size_t(w) * h);
        std::memcpy(s.data(), img.data(), s.size() * 2);
        return s;
    }
    void set(int x, int y, uint16_t v) { img.set(x, y, v); }
    void run(const char* code, const tm::tonemapping_factors& f, tmd::pow_lookup_table& lut, uint32_t scratch_size)
    {
        tmd::apply_pix16_neon_v0(view(code), f, lut, scratch.data(), scratch_size);
    }
};

TEST(NeonTone, EqualsTheModel)
{
    // Keys of two frames; scales that stay in range, clamp at both ends, or are 0.
    const tm::tonemapping_factors settings[] = {
        {1.0f, 0.5f, 0.3f, 0.7f, 1.4f, -0.2f},
        {-2.0f, 0.2f, 0.6f, 1.5f, 1.0f, 0.0f},
        {1.0f, 0.5f, 0.3f, 0.7f, 0.0f, 0.5f},
        {0.5f, 0.9f, 0.1f, 0.3f, 1000.0f, -3.0f},
    };
    int n = 0;
    auto lut = empty_lut();
    for (const char* code : {"BA16", "GB16", "BG16", "RG16"}) {
        for (const auto& [w, h] : {std::pair{16, 2}, {17, 3}, {31, 5}, {18, 4}, {21, 2}, {1920, 3}}) {
            for (const auto& f : settings) {
                SCOPED_TRACE(testing::Message() << code << " " << w << "x" << h << " scale " << f.scale << " offset "
                                                << f.offset << " exponent " << f.exponent);
                mosaic m(w, h, unsigned(++n));
                const auto input = m.samples();
                m.run(code, f, *lut, tm::get_scratch_space_size(m.view(code)));
                const float* T = tmd::get_pow_precalc_color16(*lut, f);
                const auto expected = model_tone(input, w, h, code_of(code), T, f.scale * 65535.0f, f.offset * 65535.0f);
                const auto got = m.samples();
                for (std::size_t i = 0; i < got.size(); ++i) {
                    ASSERT_EQ(got[i], expected[i]) << "sample " << i % w << ", line " << i / w;
                }
            }
        }
    }
}

TEST(NeonTone, StatedSamples)
{
    const tm::tonemapping_factors f{1.0f, 0.5f, 0.3f, 0.7f, 1.0f, 0.0f};
    auto lut = lut_with(f, identity_table());
    mosaic m(16, 2, 1);
    std::memset(m.img.buffer(), 0, m.img.size());
    m.set(15, 0, 300);
    m.set(14, 0, 600);
    m.set(15, 1, 900);
    m.run("RG16", f, *lut, 64);
    EXPECT_EQ(m.samples()[15], 21845);

    // A sample of 0: trunc(O) whatever its neighbours.
    const tm::tonemapping_factors offset{1.0f, 0.5f, 0.3f, 0.7f, 1.0f, 0.25f};
    auto lut2 = empty_lut();
    mosaic z(20, 2, 2);
    for (int x = 0; x < 20; x += 3) {
        z.set(x, 0, 0);
    }
    z.run("BG16", offset, *lut2, 80);
    for (int x = 0; x < 20; x += 3) {
        EXPECT_EQ(z.samples()[x], 16383) << x;
    }
}

TEST(NeonTone, LeavesTheImageUnchanged)
{
    const tm::tonemapping_factors f{1.0f, 0.5f, 0.3f, 0.7f, 1.4f, -0.2f};
    struct keep_case {
        const char* code;
        int w, h;
        int scratch_short;  // bytes below the size asked for
    };
    const keep_case cases[] = {
        {"RG16", 32, 4, 1},   // scratch one byte short
        {"RG16", 15, 4, 0},   // too narrow
        {"BA16", 32, 1, 0},   // one line
        {"BA81", 32, 4, 0},   // 8-bit
        {"Y16 ", 32, 4, -64}, // mono
    };
    auto lut = empty_lut();
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.code << " " << c.w << "x" << c.h);
        mosaic m(c.w, c.h, 7);
        std::memset(m.scratch.data(), 0x5a, m.scratch.size());
        const auto before = m.samples();
        const uint32_t need = tm::get_scratch_space_size(m.view(c.code));
        m.run(c.code, f, *lut, uint32_t(int64_t(need) - c.scratch_short));
        EXPECT_EQ(m.samples(), before);
        EXPECT_TRUE(std::all_of(m.scratch.data(), m.scratch.data() + m.scratch.size(),
                                [](uint8_t b) { return b == 0x5a; }));
    }
}

#endif  // __ARM_NEON

}  // namespace
