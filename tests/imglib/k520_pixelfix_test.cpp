// k520 pixel fix: the statistics' thresholds and class validity, the gain table's
// interpolation, the correction's rounding and cell lookup, frames it refuses, and a frame with
// a fixed 2x4 gain pattern coming out with equal position means (8 and 16 bits).
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "kernels_c/k520_pixelfix_c.h"
#include "pipeline/k520_pixelfix_internal.h"
#include "debayer_reference.h"
#include "testutil.h"

namespace {

using img::fourcc;
using namespace k520_pixelfix_internal;
namespace kp = img_filter::k520_pixelfix;

// An image of one code, its lines `extra_pitch` bytes longer than its samples.
kvr_test::test_image frame(const char* code, int w, int h, int extra_pitch = 0)
{
    const int bpp = code[1] == '1' ? 2 : code[0] == 'B' ? 3 : 1;
    return kvr_test::test_image(code, w, h, {.sample = bpp, .pad = extra_pitch});
}

// An 8-aligned state with room for `cells` cell means.
struct state_buf {
    std::vector<uint64_t> words;
    explicit state_buf(std::size_t cells) : words((sizeof(pixelfix_state_int) + 4 * cells) / 8 + 1, 0) {}
    pixelfix_state_int& s() { return *reinterpret_cast<pixelfix_state_int*>(words.data()); }
};

// Runs the kernel with exactly the scratch the pipeline reserves, starting `offset` bytes
// into an 8-aligned block.
void run_kernel(const kvr_test::test_image& f, std::size_t offset = 0, long size_delta = 0)
{
    const uint32_t need = kp::get_scratch_space_size(f.view());
    std::vector<uint64_t> block(need / 8 + 2, 0);
    kp::apply_pixelfix_inplace_c(f.view(), reinterpret_cast<uint8_t*>(block.data()) + offset, uint32_t(long(need) + size_delta));
}

TEST(K520Statistics, ThresholdAndClasses)
{
    // Cell sums just below and at the threshold: 1919 is counted in class 7, 1920 is not; both
    // keep their level.
    for (const int sum : {1919, 1920}) {
        kvr_test::test_image f = frame("Y800", 4, 8);
        for (int k = 0; k < 8; ++k) f.at<uint8_t>(k % 2, k / 2) = uint8_t(k == 0 ? sum - 7 * 239 : 239);
        state_buf b(1);
        pixelfix_clear_and_setup_state(b.s());
        pixelfix_calc_brightness_y8(f.view(), b.s());
        EXPECT_EQ(cell_mean(b.s())[0], sum >> 3);
        EXPECT_EQ(b.s().class_stats[7].count, sum < 1920 ? 1u : 0u) << sum;
    }
    // 16-bit: threshold 491520, class S >> 16, level S >> 11.
    for (const uint32_t sum : {491519u, 491520u}) {
        kvr_test::test_image f = frame("Y16 ", 4, 8);
        for (int k = 0; k < 8; ++k) f.at<uint16_t>(k % 2, k / 2) = uint16_t(k == 0 ? sum - 7 * 61440 : 61440);
        state_buf b(1);
        pixelfix_clear_and_setup_state(b.s());
        pixelfix_calc_brightness_y16(f.view(), b.s());
        EXPECT_EQ(cell_mean(b.s())[0], int32_t(sum >> 11));
        EXPECT_EQ(b.s().class_stats[7].count, sum < 491520 ? 1u : 0u) << sum;
    }
}

TEST(K520Statistics, ClassValidFromTheCellCount)
{
    // One cell row of 4096 or 4097 cells of level 100 (class 3).
    for (const int cells : {4096, 4097}) {
        kvr_test::test_image f = frame("Y800", 4 * cells, 8);
        f.fill(100);
        state_buf b{std::size_t(cells)};
        pixelfix_clear_and_setup_state(b.s());
        pixelfix_calc_brightness_y8(f.view(), b.s());
        pixelfix_build_precalc_table(b.s());
        EXPECT_EQ(b.s().class_stats[3].valid, cells > 4096 ? 1 : 0) << cells;
        EXPECT_EQ(b.s().class_stats[0].valid, 1);
        EXPECT_EQ(b.s().class_stats[8].sum[5], 100u);
        EXPECT_EQ(b.s().gain_table[100][5], 1.0f);
    }
}

// Sets a valid class with the given means, as sampling and averaging would leave it.
void set_class(pixelfix_state_int& s, int c, const std::array<uint64_t, 8>& means)
{
    for (int k = 0; k < 8; ++k) s.class_stats[c].sum[k] = means[k] * 5000;
    s.class_stats[c].count = 5000;
}

TEST(K520Table, InterpolationWeights)
{
    const std::array<uint64_t, 8> g1{100, 50, 100, 100, 100, 100, 100, 100};  // gain 2 at k=1
    const std::array<uint64_t, 8> g5{100, 100, 80, 100, 100, 100, 100, 100};  // 1.25 at k=2
    struct row {
        int upper;  // valid classes 1 and upper; class 3 between them
        float wa, wd;
    };
    for (const row r : {row{5, 2.0f / 4, 2.0f / 4}, row{6, 3.0f / 5, 2.0f / 5}}) {
        state_buf b(0);
        pixelfix_clear_and_setup_state(b.s());
        set_class(b.s(), 1, g1);
        set_class(b.s(), r.upper, g5);
        pixelfix_build_precalc_table(b.s());
        // Level 96 is class 3 itself (H = 3, no blend with class 4).
        for (int k = 0; k < 8; ++k) {
            const float ga = 100.0f / float(g1[k]), gd = 100.0f / float(g5[k]);
            EXPECT_EQ(b.s().gain_table[96][k], std::fma(r.wa, ga, r.wd * gd)) << "upper " << r.upper << " k " << k;
        }
        EXPECT_FLOAT_EQ(b.s().gain_table[32][1], 2.0f);
        EXPECT_FLOAT_EQ(b.s().gain_table[32 * r.upper][2], 1.25f);
    }
}

TEST(K520Table, LevelsBlendNeighbouringClasses)
{
    state_buf b(0);
    pixelfix_clear_and_setup_state(b.s());
    set_class(b.s(), 1, {100, 50, 100, 100, 100, 100, 100, 100});
    set_class(b.s(), 7, {100, 100, 100, 100, 100, 100, 100, 25});  // replaced by the global means
    pixelfix_build_precalc_table(b.s());
    // Global means: k=1 (100+50)/2 = 75, k=7 (100+25)/2 = 62 for classes 0 and 7.
    const float g0k1 = 100.0f / 75.0f, g0k7 = 100.0f / 62.0f;
    EXPECT_EQ(b.s().gain_table[16][1], std::fma(g0k1, 0.5f, 0.5f * 2.0f));  // halfway, classes 0 and 1
    EXPECT_EQ(b.s().gain_table[240][7], std::fma(g0k7, 0.5f, 0.5f * g0k7));  // class 7 only
    EXPECT_EQ(b.s().gain_table[255][0], 1.0f);
}

TEST(K520Correction, RoundingSaturationAndCellLookup)
{
    // 6x12: two cells per row (columns 4 and 5 belong to the second), two cell rows.
    kvr_test::test_image f = frame("Y800", 6, 12);
    f.fill(100);
    f.at<uint8_t>(0, 0) = 250;
    state_buf b(4);
    for (int v = 0; v < 256; ++v) {
        for (int k = 0; k < 8; ++k) b.s().gain_table[v][k] = 1.0f + float(v) / 1000.0f;
    }
    b.s().gain_table[10][0] = 1.1f;     // 250 -> 275 saturates
    b.s().gain_table[10][1] = 1.0199f;  // 100 -> 101.99 truncates
    const int32_t levels[4] = {10, 20, 30, 40};
    std::memcpy(cell_mean(b.s()), levels, sizeof levels);
    pixelfix_apply_gains(f.view(), b.s());
    EXPECT_EQ(f.at<uint8_t>(0, 0), 255);
    EXPECT_EQ(f.at<uint8_t>(1, 0), 101);
    EXPECT_EQ(f.at<uint8_t>(2, 4), 110);
    for (int y = 0; y < 12; ++y) {
        for (int x = 2; x < 6; ++x) {
            const int cell = (y >> 3) * 2 + (x >> 2);
            if (cell == 0 && y % 4 == 0) continue;  // positions 0 and 1 of level 10 changed above
            EXPECT_EQ(f.at<uint8_t>(x, y), int(100.0f * (1.0f + float(levels[cell]) / 1000.0f))) << x << "," << y;
        }
    }
}

TEST(K520Kernel, RefusedFramesStayUnchanged)
{
    struct row {
        const char* code;
        int w, h;
        std::size_t offset;
        long size_delta;
    };
    // The pipeline reserves 8 bytes more than the state itself takes.
    const long spare = 4 * 2212 - long(sizeof(pixelfix_state_int));
    const row rows[] = {
        {"Y800", 641, 480, 0, 0}, {"Y800", 640, 482, 0, 0}, {"BGR3", 64, 32, 0, 0},
        {"Y800", 64, 32, 0, -spare - 1},  // one byte short of the state and the means
        {"Y16 ", 64, 32, 4, -spare + 3},  // misaligned: the aligned state no longer fits
    };
    for (const row& r : rows) {
        kvr_test::test_image f = frame(r.code, r.w, r.h);
        f.fill_random(3);
        // A strong pattern the fix would change.
        for (std::size_t i = 0; i < f.size(); i += 2) f.buffer()[i] = uint8_t(f.buffer()[i] / 2);
        const auto before = f.bytes();
        run_kernel(f, r.offset, r.size_delta);
        EXPECT_EQ(f.bytes(), before) << r.code << " " << r.w << "x" << r.h << " offset " << r.offset;
    }
}

// A frame of smooth content times a fixed gain per block position.
template <typename T> kvr_test::test_image pattern_frame(const char* code, int w, int h, const float (&pattern)[8], int scale)
{
    kvr_test::test_image f = frame(code, w, h, 6);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Every pixel of a block shares its level, so only the pattern tells positions apart.
            const float base = float(60 + (x / 2 + y / 4) % 90) * float(scale);
            f.at<T>(x, y) = T(base * pattern[(y % 4) * 2 + x % 2]);
        }
    }
    return f;
}

template <typename T> std::array<double, 8> position_means(const kvr_test::test_image& f)
{
    std::array<double, 8> m{};
    for (int y = 0; y < f.height(); ++y) {
        for (int x = 0; x < f.width(); ++x) m[std::size_t((y % 4) * 2 + x % 2)] += f.at<T>(x, y);
    }
    for (double& v : m) v /= double(f.width()) * f.height() / 8;
    return m;
}

TEST(K520Kernel, GainPatternComesOutEven)
{
    const float pattern[8] = {1.0f, 0.9f, 0.95f, 0.85f, 0.8f, 1.0f, 0.92f, 0.88f};
    for (const std::size_t offset : {std::size_t(0), std::size_t(4)}) {
        kvr_test::test_image f8 = pattern_frame<uint8_t>("Y800", 96, 64, pattern, 1);
        kvr_test::test_image f16 = pattern_frame<uint16_t>("Y16 ", 96, 64, pattern, 256);
        run_kernel(f8, offset);
        run_kernel(f16, offset);
        const auto m8 = position_means<uint8_t>(f8);
        const auto m16 = position_means<uint16_t>(f16);
        for (int k = 1; k < 8; ++k) {
            EXPECT_NEAR(m8[k] / m8[0], 1.0, 0.02) << "8-bit k " << k;
            EXPECT_NEAR(m16[k] / m16[0], 1.0, 0.01) << "16-bit k " << k;
        }
    }
}

TEST(K520Kernel, UniformAndBrightFramesStayUnchanged)
{
    for (const int v : {0, 77, 240, 255}) {
        kvr_test::test_image f8 = frame("Y800", 64, 32);
        f8.fill(uint8_t(v));
        const auto before = f8.bytes();
        run_kernel(f8);
        EXPECT_EQ(f8.bytes(), before) << v;
        kvr_test::test_image f16 = frame("Y16 ", 64, 32);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 64; ++x) f16.at<uint16_t>(x, y) = uint16_t(v * 257);
        const auto before16 = f16.bytes();
        run_kernel(f16);
        EXPECT_EQ(f16.bytes(), before16) << v;
    }
}

}  // namespace
