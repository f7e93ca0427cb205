// Planar YUV to RGB and packed YUV to planar and back: stated values, integer models over
// whole value ranges, line order, exact round trips, rounded-down means, the refusal table,
// and partial groups that must stay untouched.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "colour_reference.h"
#include "debayer_reference.h"
#include "kernels_c/yuv_packed_c.h"
#include "kernels_c/yuv_to_rgb_c.h"
#include "testutil.h"

namespace {

using img::fourcc;
using kvr_test::code_of;
using kvr_test::guarded_buffer;
using kvr_test::page_end_buffer;
namespace yuv = img_filter::transform::yuv;

// A type with flags 0 built from a four-character code.
img::img_type type_of(const std::string& c, int w, int h)
{
    return {code_of(c), w, h, 0};
}

// Three planes of w x h samples, padded lines.
kvr_test::test_image planar(int w, int h, int sample, int pad = 3)
{
    // Samples the kernels leave alone read back as the 0x3c fill, which PartialGroupsAreLeftAlone
    // relies on.
    return kvr_test::planar_image(w, h, sample, pad, 1, 0x3c);
}

// An interleaved image of `line_bytes` per line.
kvr_test::test_image packed(int w, int h, int line_bytes, int pad = 2)
{
    // The code is left as 0 here and given later through view(code).
    return kvr_test::test_image(0u, w, h, {.line_bytes = line_bytes, .pad = pad, .fill = 0x3c});
}

// The models: sums in 32-bit integers, negative sums to 0, division truncating toward zero.
int rgb8_channel(int sum)
{
    // Every negative sum gives 0: sums below -63 through this branch, and -63 to -1 because
    // division truncates toward zero. Positive sums are divided by 64 and clamped at 255.
    if (sum < -63) {
        return 0;
    }
    return std::min(sum / 64, 255);
}

// The same rule, at scale 16384 with a clamp at 65535.
int rgb16_channel(long long sum)
{
    if (sum < -16383) {
        return 0;
    }
    return int(std::min(sum / 16384, 65535LL));
}

std::array<int, 3> model8(int y, int u, int v)  // B, G, R
{
    // Coefficients are fixed point over 64, with chroma centred on 128. For Y 0, U 128, V 0, G =
    // 45 x 128 / 64 = 90 and R = -87 x 128 / 64 clamps to 0; this is the second row of
    // StatedValues.
    const int yy = 64 * y, uu = u - 128, vv = v - 128;
    return {rgb8_channel(yy + 111 * uu), rgb8_channel(yy - 45 * vv - 21 * uu), rgb8_channel(yy + 87 * vv)};
}

std::array<int, 3> model16(int y, int u, int v)
{
    // The same form over 16384, with chroma centred on 32768 and sums in 64-bit integers.
    const long long yy = 16384LL * y, uu = u - 32768, vv = v - 32768;
    return {rgb16_channel(yy + 28999 * uu), rgb16_channel(yy - 11698 * vv - 5636 * uu), rgb16_channel(yy + 22986 * vv)};
}

TEST(PlanarToRgb, EightBitOverEveryChromaPair)
{
    for (const char* dst_code : {"BGR3", "BGR4"}) {
        const int bpp = std::string(dst_code) == "BGR4" ? 4 : 3;
        for (const int y_value : {0, 1, 64, 128, 200, 255}) {
            kvr_test::test_image src = planar(256, 256, 1);
            // U follows the column and V the line, so the 256 x 256 image holds every chroma pair
            // once for each luma value.
            for (int y = 0; y < 256; ++y) {
                for (int x = 0; x < 256; ++x) {
                    src.set(0, x, y, y_value);
                    src.set(1, x, y, x);
                    src.set(2, x, y, y);
                }
            }
            kvr_test::test_image dst = packed(256, 256, 256 * bpp);
            const auto kernel = yuv::get_transform_YUV8p_to_RGB_c(type_of(dst_code, 256, 256), src.view("YU8p"));
            ASSERT_NE(kernel, nullptr);
            // No line order flag is given: the 8-bit kernel writes line y to line y either way, as
            // LineOrder checks.
            kernel(dst.view(dst_code), src.view("YU8p"));
            for (int y = 0; y < 256; ++y) {
                for (int x = 0; x < 256; ++x) {
                    const auto m = model8(y_value, x, y);
                    const uint8_t* p = dst.line(y) + bpp * x;
                    ASSERT_EQ(p[0], m[0]) << "Y " << y_value << " U " << x << " V " << y;
                    ASSERT_EQ(p[1], m[1]) << "Y " << y_value << " U " << x << " V " << y;
                    ASSERT_EQ(p[2], m[2]) << "Y " << y_value << " U " << x << " V " << y;
                    if (bpp == 4) {
                        // "BGR4" carries alpha 255.
                        ASSERT_EQ(p[3], 255);
                    }
                }
            }
            EXPECT_TRUE(dst.intact());
        }
    }
}

TEST(PlanarToRgb, SixteenBitSpreadValues)
{
    // Edge values around 0, the 8-bit step, the chroma centre 32768 and the top of the range,
    // topped up to 40 values with random ones.
    std::vector<int> values{0, 1, 255, 256, 16383, 32767, 32768, 32769, 40000, 65279, 65535};
    std::mt19937 rng(2);
    while (values.size() < 40) {
        values.push_back(int(rng() % 65536));
    }
    const int n = int(values.size());
    for (const char* dst_code : {"RGB6", "BGR4", "BGR3"}) {
        const std::string d = dst_code;
        const int bpp = d == "RGB6" ? 8 : (d == "BGR4" ? 4 : 3);
        for (const int y_value : {0, 1000, 32768, 65535}) {
            kvr_test::test_image src = planar(n, n, 2);
            for (int y = 0; y < n; ++y) {
                for (int x = 0; x < n; ++x) {
                    src.set(0, x, y, y_value);
                    src.set(1, x, y, values[x]);
                    src.set(2, x, y, values[y]);
                }
            }
            kvr_test::test_image dst = packed(n, n, n * bpp);
            const auto kernel = yuv::get_transform_yuv16p_to_dst_function_c(type_of(d, n, n), src.view("YUGp"));
            ASSERT_NE(kernel, nullptr);
            // line_order_fixed keeps line y at line y, so dst.line(y) can be checked against
            // source line y.
            kernel(dst.view(d, img::line_order_fixed), src.view("YUGp"));
            for (int y = 0; y < n; ++y) {
                for (int x = 0; x < n; ++x) {
                    const auto m = model16(y_value, values[x], values[y]);
                    const uint8_t* p = dst.line(y) + bpp * x;
                    for (int c = 0; c < 3; ++c) {
                        // "RGB6" holds little-endian 16-bit channels. The 8-bit destinations keep
                        // only the model's high byte, hence m[c] >> 8.
                        const int got = bpp == 8 ? p[2 * c] | (p[2 * c + 1] << 8) : p[c];
                        ASSERT_EQ(got, bpp == 8 ? m[c] : m[c] >> 8) << d << " " << x << "," << y << " channel " << c;
                    }
                    if (bpp == 8) {
                        // Alpha is 65535 in "RGB6" and 255 in "BGR4".
                        ASSERT_EQ(p[6] | (p[7] << 8), 65535);
                    } else if (bpp == 4) {
                        ASSERT_EQ(p[3], 255);
                    }
                }
            }
            EXPECT_TRUE(dst.intact());
        }
    }
}

TEST(PlanarToRgb, StatedValues)
{
    struct row {
        int y, u, v;
        int b, g, r;
    };
    // Neutral chroma keeps grey 100. In the last row, V 255 lifts red past 255, where it is
    // clamped, and pulls green down: 255 x 64 - 45 x 127 = 10605, and 10605 / 64 = 165.
    for (const row& c : {row{100, 128, 128, 100, 100, 100}, row{0, 128, 0, 0, 90, 0}, row{255, 128, 255, 255, 165, 255}}) {
        kvr_test::test_image src = planar(1, 1, 1);
        src.set(0, 0, 0, c.y);
        src.set(1, 0, 0, c.u);
        src.set(2, 0, 0, c.v);
        kvr_test::test_image dst = packed(1, 1, 3);
        yuv::transform_YUV8p_to_RGB24_c(dst.view("BGR3"), src.view("YU8p"));
        EXPECT_EQ(dst.line(0)[0], c.b);
        EXPECT_EQ(dst.line(0)[1], c.g);
        EXPECT_EQ(dst.line(0)[2], c.r);
    }
    // Grey in 16 bits keeps its value in "RGB6" and drops the low byte in "BGR3".
    kvr_test::test_image src = planar(1, 1, 2);
    // 156 x 256 + 200 = 40136 with neutral chroma, so the grey value passes through unchanged at
    // scale 16384.
    src.set(0, 0, 0, 156 * 256 + 200);
    src.set(1, 0, 0, 32768);
    src.set(2, 0, 0, 32768);
    kvr_test::test_image wide = packed(1, 1, 8), narrow = packed(1, 1, 3);
    yuv::transform_YUV16p_to_RGB64_c0(wide.view("RGB6"), src.view("YUGp"));
    yuv::transform_YUV16p_to_RGB24_c0(narrow.view("BGR3"), src.view("YUGp"));
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(wide.line(0)[2 * c] | (wide.line(0)[2 * c + 1] << 8), 156 * 256 + 200);
        EXPECT_EQ(narrow.line(0)[c], 156);
    }
}

// "YU8p" writes line y at line y whatever the flags; "YUGp" writes bottom-up unless fixed.
TEST(PlanarToRgb, LineOrder)
{
    const int w = 3, h = 4;
    for (const bool sixteen : {false, true}) {
        for (const uint32_t flags : {0u, uint32_t(img::line_order_fixed)}) {
            kvr_test::test_image src = planar(w, h, sixteen ? 2 : 1);
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x) {
                    // Each line gets its own grey: 40, 90, 140 and 190. In 16 bits the grey is
                    // shifted into the high byte, which is the byte "BGR3" keeps. Neutral chroma
                    // makes the blue byte equal that grey.
                    src.set(0, x, y, sixteen ? (40 + 50 * y) << 8 : 40 + 50 * y);
                    src.set(1, x, y, sixteen ? 32768 : 128);
                    src.set(2, x, y, sixteen ? 32768 : 128);
                }
            }
            kvr_test::test_image dst = packed(w, h, 3 * w);
            const auto kernel = sixteen ? yuv::get_transform_yuv16p_to_dst_function_c(type_of("BGR3", w, h), src.view("YUGp"))
                                        : yuv::get_transform_YUV8p_to_RGB_c(type_of("BGR3", w, h), src.view("YU8p"));
            kernel(dst.view("BGR3", flags), src.view(sixteen ? "YUGp" : "YU8p"));
            // Only the 16-bit kernel without line_order_fixed writes bottom-up.
            const bool flipped = sixteen && flags == 0;
            for (int y = 0; y < h; ++y) {
                const int source_line = flipped ? h - 1 - y : y;
                EXPECT_EQ(dst.line(y)[0], 40 + 50 * source_line) << sixteen << " flags " << flags << " line " << y;
            }
        }
    }
}

TEST(PlanarToRgb, GetterTable)
{
    using namespace img_filter::transform::yuv;
    // The 8-bit getter refuses "RGB6", a "YUGp" source and any destination whose width or height
    // differs from the source's.
    EXPECT_EQ(get_transform_YUV8p_to_RGB_c(type_of("BGR4", 8, 2), type_of("YU8p", 8, 2)), transform_YUV8p_to_RGB32_c);
    EXPECT_EQ(get_transform_YUV8p_to_RGB_c(type_of("BGR3", 8, 2), type_of("YU8p", 8, 2)), transform_YUV8p_to_RGB24_c);
    EXPECT_EQ(get_transform_YUV8p_to_RGB_c(type_of("RGB6", 8, 2), type_of("YU8p", 8, 2)), nullptr);
    EXPECT_EQ(get_transform_YUV8p_to_RGB_c(type_of("BGR3", 8, 2), type_of("YUGp", 8, 2)), nullptr);
    EXPECT_EQ(get_transform_YUV8p_to_RGB_c(type_of("BGR3", 8, 3), type_of("YU8p", 8, 2)), nullptr);
    EXPECT_EQ(get_transform_YUV8p_to_RGB_c(type_of("BGR3", 9, 2), type_of("YU8p", 8, 2)), nullptr);
    EXPECT_EQ(get_transform_yuv16p_to_dst_function_c(type_of("BGR3", 8, 2), type_of("YUGp", 8, 2)),
              transform_YUV16p_to_RGB24_c0);
    EXPECT_EQ(get_transform_yuv16p_to_dst_function_c(type_of("BGR4", 8, 2), type_of("YUGp", 8, 2)),
              transform_YUV16p_to_RGB32_c0);
    EXPECT_EQ(get_transform_yuv16p_to_dst_function_c(type_of("RGB6", 8, 2), type_of("YUGp", 8, 2)),
              transform_YUV16p_to_RGB64_c0);
    // The 16-bit getter refuses a "YU8p" destination, a height mismatch and an 8-bit source.
    EXPECT_EQ(get_transform_yuv16p_to_dst_function_c(type_of("YU8p", 8, 2), type_of("YUGp", 8, 2)), nullptr);
    EXPECT_EQ(get_transform_yuv16p_to_dst_function_c(type_of("RGB6", 8, 4), type_of("YUGp", 8, 2)), nullptr);
    EXPECT_EQ(get_transform_yuv16p_to_dst_function_c(type_of("RGB6", 8, 2), type_of("YU8p", 8, 2)), nullptr);
}

// --- Packed YUV.

TEST(PackedYuv, StatedGroups)
{
    // A "YUY2" group is Y0 U Y1 V, so both pixels take U 20 and V 40.
    uint8_t yuy2[4] = {10, 20, 30, 40};
    kvr_test::test_image p = planar(2, 1, 1);
    yuv::transform_YUY2_to_YUV8p_c_v0(p.view("YU8p"), img::make_view(fourcc("YUY2"), 2, 1, yuy2, 4));
    EXPECT_EQ(p.get(0, 0, 0), 10);
    EXPECT_EQ(p.get(0, 1, 0), 30);
    EXPECT_EQ(p.get(1, 0, 0), 20);
    EXPECT_EQ(p.get(1, 1, 0), 20);
    EXPECT_EQ(p.get(2, 0, 0), 40);
    EXPECT_EQ(p.get(2, 1, 0), 40);

    // Chroma 1 and 2 average to 1.5, which is stored as 1.
    p.set(1, 0, 0, 1);
    p.set(1, 1, 0, 2);
    uint8_t out[4] = {};
    yuv::transform_YUV8p_to_YUY2_c_v0(img::make_view(fourcc("YUY2"), 2, 1, out, 4), p.view("YU8p"));
    EXPECT_EQ(out[1], 1);

    kvr_test::test_image q = planar(4, 1, 1);
    // (1 + 2 + 2 + 2) / 4 = 1.75 truncates to 1, and U is byte 0 of a "Y411" group.
    const int u[4] = {1, 2, 2, 2};
    for (int x = 0; x < 4; ++x) {
        q.set(1, x, 0, u[x]);
    }
    uint8_t y411[6] = {};
    yuv::transform_YUV8p_to_Y411_c(img::make_view(fourcc("Y411"), 4, 1, y411, 6), q.view("YU8p"));
    EXPECT_EQ(y411[0], 1);
}

// A "Y411" line of width 8 is 12 bytes: read from a buffer that ends right there.
TEST(PackedYuv, Y411LineReadsItsTwelveBytes)
{
    // Byte i holds 10 * i. Each six-byte group is U Y Y V Y Y, so the two groups give U 0 and 60
    // and V 30 and 90.
    page_end_buffer src(12);
    for (int i = 0; i < 12; ++i) {
        src.data()[i] = uint8_t(10 * i);
    }
    kvr_test::test_image p = planar(8, 1, 1, 0);
    yuv::transform_Y411_to_YUV8p_c(p.view("YU8p"), img::make_view(fourcc("Y411"), 8, 1, src.data(), 12));
    const int y[8] = {10, 20, 40, 50, 70, 80, 100, 110};
    for (int x = 0; x < 8; ++x) {
        EXPECT_EQ(p.get(0, x, 0), y[x]);
        EXPECT_EQ(p.get(1, x, 0), x < 4 ? 0 : 60);
        EXPECT_EQ(p.get(2, x, 0), x < 4 ? 30 : 90);
    }
    EXPECT_TRUE(p.intact());
}

// A packed format: the number of pixels that share one chroma pair, and the bytes that group
// takes.
struct packed_format {
    const char* code;
    int group;        // pixels per group
    int group_bytes;
};
const packed_format formats[] = {{"YUY2", 2, 4}, {"Y411", 4, 6}};

// Each family getter serves both directions between its packed code and "YU8p"; the group size
// picks the family.
transform_func getter(const packed_format& f, const std::string& dst, const std::string& src, int w, int h)
{
    const auto d = type_of(dst, w, h), s = type_of(src, w, h);
    return f.group == 2 ? yuv::get_transform_YUY2_YUV8p_c(d, s) : yuv::get_transform_Y411_YUV8p_c(d, s);
}

TEST(PackedYuv, PackedToPlanarToPackedIsExact)
{
    for (const packed_format& f : formats) {
        const int w = 8 * f.group, h = 5;
        // Eight whole groups per line: 32 bytes for "YUY2" at width 16 and 48 for "Y411" at width
        // 32.
        kvr_test::test_image src = packed(w, h, w / f.group * f.group_bytes);
        kvr_test::test_image back = packed(w, h, w / f.group * f.group_bytes);
        src.fill_random(12);
        kvr_test::test_image mid = planar(w, h, 1);
        // Unpacking copies a group's chroma to each of its pixels, so packing takes means of equal
        // values and has to rebuild every source byte.
        getter(f, "YU8p", f.code, w, h)(mid.view("YU8p"), src.view(f.code));
        getter(f, f.code, "YU8p", w, h)(back.view(f.code), mid.view("YU8p"));
        for (int y = 0; y < h; ++y) {
            ASSERT_EQ(std::memcmp(back.line(y), src.line(y), std::size_t(w / f.group * f.group_bytes)), 0) << f.code;
        }
        EXPECT_TRUE(back.intact());
        EXPECT_TRUE(mid.intact());
    }
}

TEST(PackedYuv, PlanarToPackedTakesRoundedDownMeans)
{
    for (const packed_format& f : formats) {
        // Six groups per line with random planar chroma, so the sums are often not a multiple of
        // the group size and the means are rounded down.
        const int w = 6 * f.group, h = 3;
        kvr_test::test_image src = planar(w, h, 1);
        src.fill_random(13);
        kvr_test::test_image dst = packed(w, h, w / f.group * f.group_bytes);
        getter(f, f.code, "YU8p", w, h)(dst.view(f.code), src.view("YU8p"));
        for (int y = 0; y < h; ++y) {
            for (int g = 0; g < w / f.group; ++g) {
                const uint8_t* p = dst.line(y) + g * f.group_bytes;
                int su = 0, sv = 0;
                for (int k = 0; k < f.group; ++k) {
                    su += src.get(1, g * f.group + k, y);
                    sv += src.get(2, g * f.group + k, y);
                }
                const int mu = su / f.group, mv = sv / f.group;  // non-negative: floor
                // "YUY2" stores Y0 U Y1 V; "Y411" stores U Y0 Y1 V Y2 Y3.
                if (f.group == 2) {
                    EXPECT_EQ(p[0], src.get(0, 2 * g, y));
                    EXPECT_EQ(p[1], mu);
                    EXPECT_EQ(p[2], src.get(0, 2 * g + 1, y));
                    EXPECT_EQ(p[3], mv);
                } else {
                    EXPECT_EQ(p[0], mu);
                    EXPECT_EQ(p[1], src.get(0, 4 * g, y));
                    EXPECT_EQ(p[2], src.get(0, 4 * g + 1, y));
                    EXPECT_EQ(p[3], mv);
                    EXPECT_EQ(p[4], src.get(0, 4 * g + 2, y));
                    EXPECT_EQ(p[5], src.get(0, 4 * g + 3, y));
                }
            }
        }
        EXPECT_TRUE(dst.intact());
    }
}

TEST(PackedYuv, RefusalTable)
{
    struct row {
        const char* dst;
        const char* src;
        int dw, dh, sw, sh;
        bool accepted;
    };
    const row rows[] = {
        {"YU8p", "YUY2", 8, 2, 8, 2, true},   {"YUY2", "YU8p", 8, 2, 8, 2, true},   {"YU8p", "Y411", 8, 2, 8, 2, true},
        {"Y411", "YU8p", 8, 2, 8, 2, true},   {"YU8p", "YUY2", 7, 2, 7, 2, false},  {"YUY2", "YU8p", 9, 2, 9, 2, false},
        {"YU8p", "Y411", 6, 2, 6, 2, false},  {"Y411", "YU8p", 10, 2, 10, 2, false}, {"YU8p", "YUY2", 8, 2, 8, 3, false},
        {"YUY2", "YU8p", 10, 2, 8, 2, false}, {"Y411", "Y411", 8, 2, 8, 2, false},  {"YUY2", "Y411", 8, 2, 8, 2, false},
        {"UYVY", "YU8p", 8, 2, 8, 2, false},  {"YU8p", "YU8p", 8, 2, 8, 2, false},  {"BGR3", "YUY2", 8, 2, 8, 2, false},
    };
    for (const row& r : rows) {
        const auto d = type_of(r.dst, r.dw, r.dh), s = type_of(r.src, r.sw, r.sh);
        // A row counts as accepted if either family's getter returns a kernel.
        const bool any = yuv::get_transform_YUY2_YUV8p_c(d, s) != nullptr || yuv::get_transform_Y411_YUV8p_c(d, s) != nullptr;
        EXPECT_EQ(any, r.accepted) << r.src << " -> " << r.dst << " " << r.sw << "x" << r.sh;
    }
}

// Called directly with a partial last group, the kernels convert the whole groups only: no
// byte of the partial group is read or written.
TEST(PackedYuv, PartialGroupsAreLeftAlone)
{
    for (const packed_format& f : formats) {
        // Two whole groups plus one more pixel; `whole` is the byte length of the two groups
        // alone.
        const int w = 2 * f.group + 1, whole = 2 * f.group_bytes;
        page_end_buffer src(whole);  // the line ends where the whole groups end
        kvr_test::fill_random(src.data(), whole, 1);
        kvr_test::test_image mid = planar(w, 1, 1, 0);
        const img::img_descriptor packed_view = img::make_view(code_of(f.code), w, 1, src.data(), whole);
        (f.group == 2 ? yuv::transform_YUY2_to_YUV8p_c_v0 : yuv::transform_Y411_to_YUV8p_c)(mid.view("YU8p"), packed_view);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(mid.get(k, w - 1, 0), 0x3c) << f.code << " plane " << k;
        }
        // Exactly `whole` bytes, so out.intact() shows any write made for the partial group.
        guarded_buffer out(std::size_t(whole), 0x11);
        (f.group == 2 ? yuv::transform_YUV8p_to_YUY2_c_v0 : yuv::transform_YUV8p_to_Y411_c)(
            img::make_view(code_of(f.code), w, 1, out.data(), whole), mid.view("YU8p"));
        EXPECT_TRUE(out.intact()) << f.code;
        // Packing the unpacked whole groups must rebuild the source bytes exactly.
        EXPECT_EQ(std::memcmp(out.data(), src.data(), std::size_t(whole)), 0) << f.code;
    }
}

}  // namespace
