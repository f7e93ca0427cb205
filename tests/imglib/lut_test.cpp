// Lookup tables, the gamma table and 2x2 smoothing: table values at their stated points and
// against double-precision powers, which pixels a table touches, and smoothing against the
// 2x2 box sums.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "colour_reference.h"
#include "debayer_reference.h"
#include "kernels_c/lut_c.h"
#include "testutil.h"

namespace {

using img::fourcc;
using kvr_test::guarded_buffer;

std::unique_ptr<img::single_channel_lut> gamma_table(float gamma)
{
    auto lut = std::make_unique<img::single_channel_lut>();
    // Filling with 0xcd first means an entry the filler skips shows up as a wrong value rather
    // than a lucky zero.
    std::memset(lut.get(), 0xcd, sizeof *lut);
    img_filter::gamma::fill_gamma_lut_table(*lut, gamma);
    return lut;
}

TEST(GammaTable, StatedPoints)
{
    // Gamma 1 leaves 8-bit entries unchanged but scales 16-bit entries by 255/256. The top entry
    // 65535 becomes 65535 * 255 / 256 = 65279, so the 16-bit range ends near 65280, not 65535.
    const auto one = gamma_table(1.0f);
    for (int i = 0; i < 256; ++i) {
        ASSERT_EQ(one->lut8[i], i);
    }
    for (int i = 0; i < 65536; ++i) {
        ASSERT_EQ(one->lut16[i], i * 255 / 256) << i;
    }
    EXPECT_EQ(one->lut16[65535], 65279);

    // Gamma 0 maps every entry, entry 0 included, to the top of its range: 255 for 8 bits and
    // 65280 for 16 bits.
    const auto zero = gamma_table(0.0f);
    for (int i = 0; i < 256; ++i) {
        ASSERT_EQ(zero->lut8[i], 255);
    }
    for (int i = 0; i < 65536; ++i) {
        ASSERT_EQ(zero->lut16[i], 65280);
    }

    // Squaring one half gives one quarter: 128/255 squared times 255 is 64.25, stored as 64, and
    // 0.25 * 65280 = 16320.
    const auto two = gamma_table(2.0f);
    EXPECT_EQ(two->lut8[128], 64);
    EXPECT_EQ(two->lut16[32768], 16320);

    // Entry 0 of a negative gamma is infinite: the top of each range.
    const auto negative = gamma_table(-0.5f);
    EXPECT_EQ(negative->lut8[0], 255);
    EXPECT_EQ(negative->lut16[0], 65535);
    // The last 8-bit entry is 255 because 1 raised to any power is 1.
    EXPECT_EQ(negative->lut8[255], 255);
}

TEST(GammaTable, NanGammaGivesZeroEverywhere)
{
    const auto lut = gamma_table(std::numeric_limits<float>::quiet_NaN());
    for (int i = 0; i < 256; ++i) {
        ASSERT_EQ(lut->lut8[i], 0) << i;
    }
    for (int i = 0; i < 65536; ++i) {
        ASSERT_EQ(lut->lut16[i], 0) << i;
    }
}

TEST(GammaTable, CloseToDoublePowersAndMonotonic)
{
    // Gammas run from 0.1 in steps of 0.35 up to 5. Each table is checked against double-precision
    // powers and must never fall from one entry to the next.
    for (float g = 0.1f; g <= 5.0f; g += 0.35f) {
        const auto lut = gamma_table(g);
        for (int i = 0; i < 256; ++i) {
            const double ideal = std::pow(i / 255.0, double(g)) * 255.0;
            ASSERT_LE(std::abs(lut->lut8[i] - ideal), 1.0) << g << " " << i;
            if (i > 0) {
                ASSERT_GE(lut->lut8[i], lut->lut8[i - 1]) << g << " " << i;
            }
        }
        // Sampling every 97th entry keeps the loop short while still reaching across the whole
        // 16-bit range.
        for (int i = 0; i < 65536; i += 97) {
            // The 16-bit ideal divides by 65536 and scales to 65280, matching the range
            // StatedPoints shows. Every entry may be off by at most 1.
            const double ideal = std::pow(i / 65536.0, double(g)) * 65280.0;
            ASSERT_LE(std::abs(lut->lut16[i] - ideal), 1.0) << g << " " << i;
        }
    }
}

// A table that changes every value: entry i is 255 - i (8-bit), i ^ 0x5a5a (16-bit).
std::unique_ptr<img::single_channel_lut> scrambling_table()
{
    auto lut = std::make_unique<img::single_channel_lut>();
    // No entry equals its index: 255 - i == i has no integer solution, and XOR with the non-zero
    // 0x5a5a always changes a value. So every mapped pixel visibly changes.
    for (int i = 0; i < 256; ++i) {
        lut->lut8[i] = uint8_t(255 - i);
    }
    for (int i = 0; i < 65536; ++i) {
        lut->lut16[i] = uint16_t(i ^ 0x5a5a);
    }
    return lut;
}

// Every pixel of the first plane is mapped once; everything else keeps its bytes.
void expect_first_plane_mapped(const std::vector<uint8_t>& before, const uint8_t* after, const img::img_descriptor& d,
                               int sample, const img::single_channel_lut& lut, std::size_t base_offset)
{
    // mapped marks each byte that belongs to a first-plane pixel; a 16-bit sample marks both of
    // its bytes.
    std::vector<bool> mapped(before.size(), false);
    for (int y = 0; y < d.height; ++y) {
        for (int x = 0; x < d.width; ++x) {
            // Offsets follow the view's own pitch from base_offset, so a turned view with negative
            // pitch walks back from the last line. The unsigned wrap of the negative product
            // cancels in the addition.
            const std::size_t at = base_offset + std::size_t(std::ptrdiff_t(y) * d.pitch) + std::size_t(x) * sample;
            if (sample == 1) {
                ASSERT_EQ(after[at], lut.lut8[before[at]]) << x << "," << y;
            } else {
                // 16-bit samples are read low byte first.
                const int v = before[at] | (before[at + 1] << 8);
                ASSERT_EQ(after[at] | (after[at + 1] << 8), lut.lut16[v]) << x << "," << y;
                mapped[at + 1] = true;
            }
            mapped[at] = true;
        }
    }
    // Every unmarked byte must be exactly as before: line padding, the gaps between planes and the
    // other planes.
    for (std::size_t i = 0; i < before.size(); ++i) {
        if (!mapped[i]) {
            ASSERT_EQ(after[i], before[i]) << "byte " << i << " outside the first plane";
        }
    }
}

TEST(LookupTable, TouchesOnlyTheFirstPlaneOfItsFormats)
{
    const auto lut = scrambling_table();
    struct row {
        const char* code;
        int w, h, pitch;
        bool bottom_up;
    };
    const row rows[] = {
        {"Y800", 1, 3, 5, false},  {"Y800", 3, 2, 3, false},  {"Y800", 4, 3, 7, false}, {"Y800", 9, 4, 12, true},
        {"Y800", 17, 3, 17, false}, {"YU8p", 11, 3, 13, false}, {"Y16 ", 5, 3, 10, false},  // contiguous, odd count
        {"Y16 ", 7, 4, 18, false}, {"Y16 ", 1, 1, 2, false},   {"YUGp", 5, 4, 14, true},  {"YUGp", 6, 2, 12, false},
    };
    for (const row& r : rows) {
        const std::string code = r.code;
        // The planar codes get three planes, stride bytes apart, but only the first plane may
        // change.
        const bool planar = code == "YU8p" || code == "YUGp";
        const int sample = code == "Y16 " || code == "YUGp" ? 2 : 1;
        // Each plane gets 4 bytes more than its lines, leaving a gap that must also stay
        // untouched.
        const int stride = r.h * r.pitch + 4;
        guarded_buffer buf(std::size_t(planar ? 3 * stride : r.h * r.pitch));
        kvr_test::fill_random(buf.data(), buf.size(), 77);
        const std::vector<uint8_t> before(buf.data(), buf.data() + buf.size());
        img::img_descriptor d = img::make_view(kvr_test::code_of(code), r.w, r.h,
                                                     buf.data(), r.pitch);
        d.plane_stride = planar ? stride : 0;
        std::size_t base = 0;
        // For the bottom-up rows the view is turned over, and the expected offsets start at the
        // last line. For example, the 9x4 Y800 row at pitch 12 gives base = 3 * 12 = 36.
        if (r.bottom_up) {
            base = std::size_t(r.h - 1) * r.pitch;
            d = img::upside_down(d);
        }
        img_filter::lut::apply_lut(d, *lut);
        expect_first_plane_mapped(before, buf.data(), d, sample, *lut, base);
        EXPECT_TRUE(buf.intact()) << r.code;
    }
}

TEST(LookupTable, OtherFormatsAreLeftAlone)
{
    const auto lut = scrambling_table();
    // Besides other known formats, the unknown lower-case "y800" must also leave the 256-byte
    // buffer untouched.
    for (const char* code : {"BGR3", "BA81", "RGB6", "YUY2", "BG16", "Y10p", "y800"}) {
        std::vector<uint8_t> buf(8 * 4 * 8, 0x42);
        const img::img_descriptor d =
            img::make_view(kvr_test::code_of(code), 8, 4, buf.data(), 64);
        img_filter::lut::apply_lut(d, *lut);
        EXPECT_EQ(buf, std::vector<uint8_t>(buf.size(), 0x42)) << code;
    }
}

// Smoothing in place against (box sum + 2) >> 2; the last column and line keep their values.
void expect_smoothed(int w, int h, int pad, unsigned seed)
{
    const int pitch = w + pad;
    guarded_buffer buf(std::size_t(std::max(h, 1)) * pitch, 0);
    kvr_test::fill_random(buf.data(), buf.size(), seed);
    const std::vector<uint8_t> before(buf.data(), buf.data() + buf.size());
    // One box sum per pixel position, indexed y * w + x; only inner positions use it.
    const std::vector<int> sums = kvr_test::box2x2_sums(before.data(), w, h, pitch);
    img_filter::smooth_2x2::apply_y8_c(img::make_view(fourcc("Y800"), w, h, buf.data(), pitch));
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < pitch; ++x) {
            const std::size_t at = std::size_t(y) * pitch + x;
            // A pixel is smoothed only when it has both a right and a lower neighbour. Padding
            // bytes, the last column and the last line keep their bytes, so a 1-wide or 1-high
            // image stays unchanged.
            const bool inner = x + 1 < w && y + 1 < h;
            // Adding 2 before the shift rounds the mean to the nearest value, with halves going
            // up.
            const int expected = inner ? (sums[std::size_t(y) * w + x] + 2) >> 2 : before[at];
            ASSERT_EQ(buf.data()[at], expected) << w << "x" << h << " at " << x << "," << y;
        }
    }
    EXPECT_TRUE(buf.intact());
}

TEST(Smooth2x2, EqualsTheRoundedBoxMean)
{
    struct size {
        int w, h, pad;
    };
    unsigned seed = 1;
    // The sizes include a single pixel, a single column, a single line and lines with padding.
    for (const size s : {size{1, 1, 0}, size{1, 5, 2}, size{5, 1, 0}, size{2, 2, 0}, size{3, 3, 0}, size{2, 7, 3},
                         size{17, 5, 0}, size{33, 4, 7}, size{64, 9, 1}, size{100, 3, 0}}) {
        expect_smoothed(s.w, s.h, s.pad, seed++);
    }
}

TEST(Smooth2x2, WorkedExamples)
{
    uint8_t square[4] = {10, 21, 32, 43};
    img_filter::smooth_2x2::apply_y8_c(img::make_view(fourcc("Y800"), 2, 2, square, 2));
    // Only the top-left pixel has a full box: 10 + 21 + 32 + 43 = 106, and (106 + 2) >> 2 = 27.
    EXPECT_EQ(square[0], (10 + 21 + 32 + 43 + 2) >> 2);
    EXPECT_EQ(square[1], 21);
    EXPECT_EQ(square[2], 32);
    EXPECT_EQ(square[3], 43);

    // The centre 255 falls in four boxes, and each gives (255 + 2) >> 2 = 64. Every box reads
    // original values even though smoothing is in place: if pixel 0's new 64 had been read, pixel
    // 1 would be (64 + 255 + 2) >> 2 = 80.
    uint8_t centre[9] = {0, 0, 0, 0, 255, 0, 0, 0, 0};
    img_filter::smooth_2x2::apply_y8_c(img::make_view(fourcc("Y800"), 3, 3, centre, 3));
    const uint8_t expected[9] = {64, 64, 0, 64, 64, 0, 0, 0, 0};
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(centre[i], expected[i]) << i;
    }
}

}  // namespace
