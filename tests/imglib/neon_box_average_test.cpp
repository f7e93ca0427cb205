// 5x5 box averages of the NEON module: the two means on their stated window sums, and on NEON
// builds both entries against a per-pixel model over band flags with real lines beyond the
// view, heights around the copied border lines and the widths at each block edge; chroma only
// for planar images, and nothing written for narrow images or other codes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "kernels_neon/neon_kernels.h"
#include "neon_test_images.h"

namespace {

using kvr_test::band_source;
using kvr_test::test_image;
using kvr_test::code_of;
using kvr_test::page_dst;

int mean8(uint32_t s)
{
    return int((s * 1310u) >> 15);
}

int mean16(uint32_t s)
{
    const float m = float(s) * 0.04f;
    return m >= 65535.0f ? 65535 : int(uint32_t(m));
}

TEST(NeonBoxAverageModel, StatedWindowSums)
{
    struct row {
        uint32_t s;
        int mean;
    };
    for (const row r : {row{25, 0}, {26, 1}, {50, 1}, {25 * 255, 254}}) {
        EXPECT_EQ(mean8(r.s), r.mean) << r.s;
    }
    for (const row r : {row{24, 0}, {25, 1}, {50, 2}, {74, 2}, {75, 3}, {25 * 65535 - 1, 65534}}) {
        EXPECT_EQ(mean16(r.s), r.mean) << r.s;
    }
    for (uint32_t v = 0; v <= 65535; ++v) {
        ASSERT_EQ(mean16(25 * v), int(v));
    }
    for (uint32_t v = 1; v <= 255; ++v) {
        ASSERT_EQ(mean8(25 * v), int(v) - 1);
    }
    // The 16-bit mean is the exact quotient for every sum of 25 samples, so an integer
    // division may stand for the float multiply.
    for (uint32_t s = 0; s <= 25 * 65535; ++s) {
        ASSERT_EQ(mean16(s), int(s / 25)) << s;
    }
}

#if defined(__ARM_NEON)

using img_filter::sharpness_denoise::detail::apply_y16_plane_5x5_avg_neon_v0;
using img_filter::sharpness_denoise::detail::apply_y8_plane_5x5_avg_neon_v0;

// Plane p of the destination as the model says: averaged lines and columns, copies elsewhere.
std::vector<int> model_plane(const test_image& src, int p, uint32_t flags)
{
    const int w = src.width(), h = src.height();
    std::vector<int> out(std::size_t(w) * h);
    const int first = (flags & img::lines_above_valid) ? 0 : std::min(2, h);
    const int end = (flags & img::lines_below_valid) ? h : h - 2;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            int v = src.get(p, x, y);
            if (y >= first && y < end && x >= 2 && x < w - 2) {
                uint32_t s = 0;
                for (int dy = -2; dy <= 2; ++dy) {
                    for (int dx = -2; dx <= 2; ++dx) {
                        s += uint32_t(src.get(p, x + dx, y + dy));
                    }
                }
                v = src.sample() == 1 ? mean8(s) : mean16(s);
            }
            out[std::size_t(y) * w + x] = v;
        }
    }
    return out;
}

TEST(NeonBoxAverage, EqualsTheModelOverBandsHeightsAndWidths)
{
    struct row {
        const char* code;
        int sample, planes;
        std::vector<int> widths;
    };
    const row rows[] = {{"Y800", 1, 1, {32, 33, 36, 37, 41, 47, 48, 50}}, {"YU8p", 1, 3, {32, 33, 45}},
                        {"Y16 ", 2, 1, {8, 9, 13, 20, 24, 30}}, {"YUGp", 2, 3, {8, 9}}};
    unsigned n = 0;
    for (const row& r : rows) {
        for (int w : r.widths) {
            for (uint32_t flags = 0; flags < 4; ++flags) {
                for (int h = 1; h <= 6; ++h) {
                    SCOPED_TRACE(testing::Message() << r.code << " " << w << "x" << h << " flags " << flags);
                    test_image src = band_source(w, h, r.sample, flags, ++n, r.planes);
                    test_image dst = page_dst(w, h, r.sample, r.planes);
                    const auto sv = src.view_as(code_of(r.code), flags);
                    const auto dv = dst.view_as(code_of(r.code));
                    r.sample == 1 ? apply_y8_plane_5x5_avg_neon_v0(dv, sv) : apply_y16_plane_5x5_avg_neon_v0(dv, sv);
                    for (int p = 0; p < r.planes; ++p) {
                        // A planar image keeps its luma as it was; its chroma is averaged.
                        const bool untouched = r.planes == 3 && p == 0;
                        const auto want = model_plane(src, p, flags);
                        for (int y = 0; y < h; ++y) {
                            for (int x = 0; x < w; ++x) {
                                const int expected = untouched ? (r.sample == 1 ? 0x5a : 0x5a5a) : want[std::size_t(y) * w + x];
                                ASSERT_EQ(dst.get(p, x, y), expected) << "plane " << p << " (" << x << ", " << y << ")";
                            }
                        }
                    }
                }
            }
        }
    }
}

TEST(NeonBoxAverage, SixteenBitSumsAtTheTop)
{
    // All 65535 but one sample 1 below: the windows over it sum to 25 * 65535 - 1.
    const int w = 13, h = 5;
    test_image src = band_source(w, h, 2, 0, 1);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            src.set(x, y, x == 6 && y == 2 ? 65534 : 65535);
        }
    }
    test_image dst = page_dst(w, h, 2);
    apply_y16_plane_5x5_avg_neon_v0(dst.view_as(code_of("Y16 ")), src.view_as(code_of("Y16 ")));
    for (int x = 2; x < w - 2; ++x) {
        EXPECT_EQ(dst.get(x, 2), x >= 4 && x <= 8 ? 65534 : 65535) << x;
    }
}

TEST(NeonBoxAverage, FullHdLine)
{
    for (const char* code : {"Y800", "Y16 "}) {
        const int sample = code[1] == '8' ? 1 : 2, w = 1920, h = 5;
        test_image src = band_source(w, h, sample, 0, 3);
        test_image dst = page_dst(w, h, sample);
        const auto sv = src.view_as(code_of(code));
        const auto dv = dst.view_as(code_of(code));
        sample == 1 ? apply_y8_plane_5x5_avg_neon_v0(dv, sv) : apply_y16_plane_5x5_avg_neon_v0(dv, sv);
        const auto want = model_plane(src, 0, 0);
        for (int x = 0; x < w; ++x) {
            ASSERT_EQ(dst.get(x, 2), want[std::size_t(2) * w + x]) << code << " " << x;
        }
    }
}

TEST(NeonBoxAverage, NarrowImagesAndOtherCodesAreNotWritten)
{
    struct row {
        const char* code;
        int w, sample;
    };
    for (const row r : {row{"Y800", 31, 1}, {"YU8p", 31, 1}, {"Y16 ", 7, 2}, {"YUGp", 7, 2}, {"Y16 ", 40, 1},
                        {"BA81", 40, 1}, {"Y800", 40, 2}, {"YU8p", 40, 2}}) {
        const int h = 5;
        test_image src = band_source(r.w, h, r.sample, 0, 4, 3);
        test_image dst(r.code, r.w, h, {.sample = r.sample, .planes = 3, .fill = 0x3c});
        const img::img_descriptor dv = dst.view();
        const auto sv = src.view_as(code_of(r.code));
        r.sample == 1 ? apply_y8_plane_5x5_avg_neon_v0(dv, sv) : apply_y16_plane_5x5_avg_neon_v0(dv, sv);
        EXPECT_TRUE(dst.intact()) << r.code << " " << r.w;
        EXPECT_TRUE(std::all_of(dst.data(), dst.data() + dst.size(), [](uint8_t b) { return b == 0x3c; }))
            << r.code << " " << r.w;
    }
}

#endif  // __ARM_NEON

}  // namespace
