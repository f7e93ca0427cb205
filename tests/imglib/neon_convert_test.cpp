// Mono and planar YUV to RGB converters of the NEON module: the fixed-point model on its worked
// values, and on NEON builds the kernels byte for byte against it (every 8-bit YUV triple, the
// 16-bit extremes, the widths around each block size, line order, alpha) and their getters.
// Elsewhere the getters decline everything.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <random>
#include <vector>

#include "debayer_reference.h"
#include "kernels_neon/neon_getters.h"
#include "testutil.h"

namespace {

using img::fourcc;
using img_filter::transform::get_transform_y8_to_rgb_neon;
using img_filter::transform::yuv::get_transform_yuv16p_to_dst_function_neon;
using img_filter::transform::yuv::get_transform_YUV8p_to_RGB_neon;

// Channels in destination byte order, blue first, so a model result compares directly with the px
// read back from a "BGR3" or "BGR4" line.
struct bgr {
    int b, g, r;
    bool operator==(const bgr&) const = default;
};

// 8-bit planar: 64 Y and the chroma terms in 64ths, rounded half up by + 32, clamped.
bgr yuv8p_model(int y, int u, int v)
{
    // Chroma is centred on 128, so u = v = 128 adds nothing and each channel is (64 * y + 32) >>
    // 6, which is y exactly.
    const int yy = 64 * y, uu = u - 128, vv = v - 128;
    // The shift floors, so a negative sum stays negative until the clamp: for (100, 50, 200) blue
    // is (-2258 + 32) >> 6 = -35, clamped to 0.
    auto out = [](int s) { return std::clamp((s + 32) >> 6, 0, 255); };
    // Worked: (128, 255, 128) gives uu = 127, so blue is 8192 + 14097 = 22289, which gives 348 and
    // clamps to 255; green is (5398 + 32) >> 6 = 84; red is 128.
    return {out(yy + 111 * uu), out(yy - 22 * uu - 45 * vv), out(yy + 88 * vv)};
}

// 16-bit planar: the same in 16384ths, rounded by + 8192, clamped to 16 bits.
bgr yuv16p_model(int y, int u, int v)
{
    // The largest sum, 16384 * 65535 + 28999 * 32767 = 2023935673, still fits in int, so the model
    // needs no wider type.
    const int yy = 16384 * y, uu = u - 32768, vv = v - 32768;
    auto out = [](int s) { return std::clamp((s + 8192) >> 14, 0, 65535); };
    // Worked: (32768, 65535, 32768) gives green (536870912 - 184674812 + 8192) >> 14 = 21496,
    // whose high byte is 83, as the test below expects.
    return {out(yy + 28999 * uu), out(yy - 5636 * uu - 11698 * vv), out(yy + 22986 * vv)};
}

// Checks the models alone on hand-worked values, so it runs on every build, with or without NEON.
TEST(NeonConvertModel, WorkedValues)
{
    struct case8 {
        int y, u, v;
        bgr out;
    };
    const case8 cases[] = {
        {0, 128, 128, {0, 0, 0}},         {255, 128, 128, {255, 255, 255}}, {128, 255, 128, {255, 84, 128}},
        {128, 128, 255, {128, 39, 255}},  {100, 50, 200, {0, 76, 199}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(yuv8p_model(c.y, c.u, c.v), c.out) << c.y << " " << c.u << " " << c.v;
    }
    const bgr wide = yuv16p_model(32768, 65535, 32768);
    EXPECT_EQ(wide.b, 65535);
    EXPECT_EQ(wide.r, 32768);
    // A 16-bit result narrowed by dropping its low byte, the same narrowing expected_pixel applies
    // for the byte layouts.
    EXPECT_EQ((bgr{wide.b >> 8, wide.g >> 8, wide.r >> 8}), (bgr{255, 83, 128}));
    // Neutral chroma gives grey exactly.
    for (int y : {0, 1, 127, 255}) {
        EXPECT_EQ(yuv8p_model(y, 128, 128), (bgr{y, y, y}));
    }
    for (int y : {0, 255, 256 * 156 + 200, 65535}) {
        // 256 * 156 + 200 has a non-zero low byte, so exact grey here shows the rounding in
        // 16384ths loses nothing.
        EXPECT_EQ(yuv16p_model(y, 32768, 32768), (bgr{y, y, y}));
    }
}

#if defined(__ARM_NEON)

// The trailing member is left 0 in every type built in this file.
img::img_type type_of(uint32_t code, int w, int h)
{
    return {code, w, h, 0};
}

// A planar source of `bytes` per sample: three planes of h lines of w samples, each line padded,
// the last line of the last plane ending at an inaccessible page.
kvr_test::test_image planar(int w, int h, int bytes, int pad = 0)
{
    // The calls below pass 2 for "YUGp" and 1 for "YU8p" sources; page_end makes any read past the
    // last sample fault.
    return kvr_test::test_image(bytes == 2 ? "YUGp" : "YU8p", w, h,
                                {.sample = bytes, .planes = 3, .pad = pad, .memory = kvr_test::image_memory::page_end});
}

// One destination pixel as the values of its layout: B, G, R and, for "BGR4" and "RGB6", alpha.
struct px {
    // Members a layout does not fill stay 0, so a 3-byte pixel compares with alpha 0.
    int v[4] = {0, 0, 0, 0};
    bool operator==(const px&) const = default;
};

std::ostream& operator<<(std::ostream& os, const px& p)
{
    return os << p.v[0] << " " << p.v[1] << " " << p.v[2] << " " << p.v[3];
}

// Pixel x of a destination line (bytes, or 16-bit words for "RGB6").
px pixel(const uint8_t* line, int x, int bytes)
{
    px p;
    for (int i = 0; i < (bytes == 3 ? 3 : 4); ++i) {
        // "RGB6" words are little-endian: bytes 8x + 2i and 8x + 2i + 1 are the low and high byte
        // of channel i.
        p.v[i] = bytes == 8 ? line[8 * x + 2 * i] | line[8 * x + 2 * i + 1] << 8 : line[bytes * x + i];
    }
    return p;
}

px with_alpha(bgr c, int bytes, int shift)
{
    // Alpha is opaque at the layout's depth: 255 for "BGR4", 65535 for "RGB6", and 0 for "BGR3",
    // matching what pixel leaves in v[3].
    return {{c.b >> shift, c.g >> shift, c.r >> shift, bytes == 3 ? 0 : (bytes == 8 ? 65535 : 255)}};
}

// What the model says pixel (x, y) of a planar source becomes in a destination of `bytes`.
px expected_pixel(const kvr_test::test_image& src, int x, int y, int bytes)
{
    const int yv = src.get(0, x, y), uv = src.get(1, x, y), vv = src.get(2, x, y);
    if (src.sample() == 1) {
        return with_alpha(yuv8p_model(yv, uv, vv), bytes, 0);
    }
    // 16-bit results keep full depth only in "RGB6"; for the byte layouts the shift of 8 keeps the
    // high byte, unrounded.
    return with_alpha(yuv16p_model(yv, uv, vv), bytes, bytes == 8 ? 0 : 8);
}

uint32_t rgb_code(int bytes)
{
    return bytes == 8 ? fourcc("RGB6") : bytes == 4 ? fourcc("BGR4") : fourcc("BGR3");
}

// Converts `src` with the NEON kernel into a destination ending at an inaccessible page and
// compares every pixel with the model. Destination line y of the picture is source line y when
// `top_down`, else source line h - 1 - y.
void check_planar(const kvr_test::test_image& src, int bytes, uint32_t dst_flags, bool top_down)
{
    const uint32_t code = rgb_code(bytes);
    const img::img_type dst_type = type_of(code, src.width(), src.height()), src_type = src.view();
    // The getter is chosen by sample size, so one checker serves both planar kernels.
    auto k = src.sample() == 1 ? get_transform_YUV8p_to_RGB_neon(dst_type, src_type)
                            : get_transform_yuv16p_to_dst_function_neon(dst_type, src_type);
    // ASSERT returns from this helper only; the calling test goes on to its next case.
    ASSERT_NE(k, nullptr);
    const int pitch = src.width() * bytes;
    // Sized exactly, so a write past the last line faults on the inaccessible page.
    kvr_test::page_end_buffer dst(std::size_t(pitch) * src.height());
    // 0x5a marks bytes the kernel did not write, so a skipped pixel shows as a mismatch unless the
    // model happens to give 0x5a there.
    std::memset(dst.data(), 0x5a, dst.size());
    k(img::make_view(code, src.width(), src.height(), dst.data(), pitch, dst_flags), src.view());
    int mismatches = 0;
    for (int y = 0; y < src.height(); ++y) {
        const uint8_t* line = dst.data() + std::size_t(top_down ? y : src.height() - 1 - y) * pitch;
        for (int x = 0; x < src.width(); ++x) {
            // The post-increment reports only the first mismatch while still counting all of them,
            // keeping the output short on the 4096x4096 run.
            if (pixel(line, x, bytes) != expected_pixel(src, x, y, bytes) && mismatches++ == 0) {
                ADD_FAILURE() << "first difference at (" << x << ", " << y << ")";
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
}

TEST(NeonYuv8p, EveryByteTripleEqualsTheModel)
{
    // Pixel i of a 4096x4096 image holds Y = i mod 256, U = (i / 256) mod 256, V = i / 65536.
    kvr_test::test_image src = planar(4096, 4096, 1);
    for (int y = 0; y < src.height(); ++y) {
        for (int x = 0; x < src.width(); ++x) {
            const int i = y * src.width() + x;
            src.set(0, x, y, i & 255);
            src.set(1, x, y, (i >> 8) & 255);
            // 4096 * 4096 = 2^24 pixels, so i >> 16 stays within 0..255 and each YUV triple occurs
            // exactly once.
            src.set(2, x, y, i >> 16);
        }
    }
    // Only "BGR4" is checked here; the widths test below covers "BGR3".
    check_planar(src, 4, img::line_order_fixed, true);
}

TEST(NeonYuv8p, WidthsAroundTheBlocksIgnoringLineOrder)
{
    // Widths on both sides of 8, 16, 32 and 64; 8 is the smallest width the getter table below
    // accepts for "BGR3".
    for (int w : {8, 9, 13, 16, 17, 31, 33, 64}) {
        for (int bytes : {3, 4}) {
            for (uint32_t flags : {0u, uint32_t(img::line_order_fixed)}) {
                SCOPED_TRACE(testing::Message() << "width " << w << " bytes " << bytes << " flags " << flags);
                // A pad of 5 makes each plane's line pitch differ from its width.
                kvr_test::test_image src = planar(w, 3, 1, 5);
                // The seed depends on width and layout only, so both flag values see the same
                // samples.
                kvr_test::fill_random(src.buffer(), src.size(), unsigned(w * bytes));
                check_planar(src, bytes, flags, true);  // top-down whatever flag 4 says
            }
        }
    }
}

TEST(NeonYuv16p, ExtremesAndRandomValuesEqualTheModelInEveryLayout)
{
    // Every combination of the four extreme samples, then seeded random samples.
    const int extremes[] = {0, 32767, 32768, 65535};
    for (int w : {4, 7, 8, 9, 13, 16, 17, 64}) {
        for (int bytes : {8, 4, 3}) {
            // Only "RGB6" runs below 8 wide: the getter accepts it from width 4, the byte layouts
            // from 8.
            if (bytes != 8 && w < 8) {
                continue;
            }
            for (uint32_t flags : {0u, uint32_t(img::line_order_fixed)}) {
                SCOPED_TRACE(testing::Message() << "width " << w << " bytes " << bytes << " flags " << flags);
                kvr_test::test_image src = planar(w, 16, 2, 6);  // at least 64 pixels for the extremes
                std::mt19937 rng(unsigned(w * 31 + bytes));
                int n = 0;
                for (int y = 0; y < src.height(); ++y) {
                    for (int x = 0; x < src.width(); ++x, ++n) {
                        for (int plane = 0; plane < 3; ++plane) {
                            // The first 64 pixels spell n in base 4, one digit per plane: n = 27
                            // gives Y 65535, U 32768, V 32767, so all 64 combinations of the
                            // extremes occur.
                            const int e = (n >> (2 * plane)) & 3;
                            src.set(plane, x, y, n < 64 ? extremes[e] : int(rng() & 0xffff));
                        }
                    }
                }
                // Unlike the 8-bit kernel, the 16-bit one writes top-down only with
                // line_order_fixed and bottom-up without it.
                check_planar(src, bytes, flags, flags != 0);
            }
        }
    }
}

TEST(NeonYuv16p, OddPlaneStrideCountsWholeSamples)
{
    kvr_test::test_image src = planar(8, 2, 2);
    kvr_test::fill_random(src.buffer(), src.size(), 77);
    img::img_descriptor s = src.view();
    s.plane_stride += 1;  // taken as the same number of samples
    auto k = get_transform_yuv16p_to_dst_function_neon(type_of(fourcc("RGB6"), 8, 2), type_of(fourcc("YUGp"), 8, 2));
    ASSERT_NE(k, nullptr);
    // Eight pixels of 8 bytes per line and two lines; the pitch of 64 leaves no gap.
    std::vector<uint8_t> a(8 * 2 * 8), b(a.size());
    k(img::make_view(fourcc("RGB6"), 8, 2, a.data(), 64, img::line_order_fixed), src.view());
    k(img::make_view(fourcc("RGB6"), 8, 2, b.data(), 64, img::line_order_fixed), s);
    EXPECT_EQ(a, b);
}

TEST(NeonYuv16p, NeutralChromaGivesGrey)
{
    kvr_test::test_image src = planar(8, 1, 2);
    // Ys with low bytes 0, 255 and 200, near the 256 and 65535 boundaries, so neither the
    // full-depth nor the high-byte output can hide a rounding step.
    const int ys[] = {0, 255, 256, 156 * 256 + 200, 32768, 65280, 65534, 65535};
    for (int x = 0; x < 8; ++x) {
        src.set(0, x, 0, ys[x]);
        src.set(1, x, 0, 32768);
        src.set(2, x, 0, 32768);
    }
    std::vector<uint8_t> wide(64), narrow(24);
    // Both kernels read the same source: "RGB6" must return each Y unchanged with alpha 65535,
    // "BGR3" its high byte.
    get_transform_yuv16p_to_dst_function_neon(type_of(fourcc("RGB6"), 8, 1), type_of(fourcc("YUGp"), 8, 1))(
        img::make_view(fourcc("RGB6"), 8, 1, wide.data(), 64, img::line_order_fixed), src.view());
    get_transform_yuv16p_to_dst_function_neon(type_of(fourcc("BGR3"), 8, 1), type_of(fourcc("YUGp"), 8, 1))(
        img::make_view(fourcc("BGR3"), 8, 1, narrow.data(), 24, img::line_order_fixed), src.view());
    for (int x = 0; x < 8; ++x) {
        EXPECT_EQ(pixel(wide.data(), x, 8), (px{{ys[x], ys[x], ys[x], 65535}}));
        // The high byte, not rounded: 65535 gives 255, 156 * 256 + 200 gives 156.
        EXPECT_EQ(pixel(narrow.data(), x, 3), (px{{ys[x] >> 8, ys[x] >> 8, ys[x] >> 8, 0}}));
    }
}

TEST(NeonYuv, LinesNarrowerThanABlockWriteNothing)
{
    // The getters decline them; a kernel handed one anyway leaves the destination alone.
    struct narrow_case {
        uint32_t dst, src;
        int w, bytes, sample_bytes;
    };
    // Widths 7, 1, 3 and 7 are all under the 8 pixels, or 4 for "RGB6", that the getter table
    // below accepts at the least.
    const narrow_case cases[] = {{fourcc("BGR3"), fourcc("YU8p"), 7, 3, 1},
                                 {fourcc("BGR4"), fourcc("YU8p"), 1, 4, 1},
                                 {fourcc("RGB6"), fourcc("YUGp"), 3, 8, 2},
                                 {fourcc("BGR3"), fourcc("YUGp"), 7, 3, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "width " << c.w << " bytes " << c.bytes);
        kvr_test::test_image src = planar(c.w, 2, c.sample_bytes);
        kvr_test::page_end_buffer dst(std::size_t(c.w) * 2 * c.bytes);
        std::memset(dst.data(), 0x5a, dst.size());
        // The getters are asked about 8x2 types so that they return a kernel; the narrow width
        // reaches it only through the views.
        const img::img_type wide_dst = type_of(c.dst, 8, 2), wide_src = type_of(c.src, 8, 2);
        auto k = c.sample_bytes == 1 ? get_transform_YUV8p_to_RGB_neon(wide_dst, wide_src)
                                     : get_transform_yuv16p_to_dst_function_neon(wide_dst, wide_src);
        ASSERT_NE(k, nullptr);
        k(img::make_view(c.dst, c.w, 2, dst.data(), c.w * c.bytes, img::line_order_fixed), src.view());
        // Any byte written inside the buffer breaks the 0x5a fill; a write past it faults on the
        // page.
        EXPECT_EQ(std::vector<uint8_t>(dst.data(), dst.data() + dst.size()), std::vector<uint8_t>(dst.size(), 0x5a));
    }
}

// --- Mono.

TEST(NeonY8, GreyAtEveryWidthInBothLineOrders)
{
    for (int w : {1, 7, 8, 9, 13, 16, 17, 33}) {
        for (int bytes : {3, 4}) {
            for (uint32_t flags : {0u, uint32_t(img::line_order_fixed)}) {
                SCOPED_TRACE(testing::Message() << "width " << w << " bytes " << bytes << " flags " << flags);
                // A source pitch of w + 3 leaves a gap after each source line, while the
                // destination pitch has none, so dst ends exactly at the page.
                const int h = 2, src_pitch = w + 3, pitch = w * bytes;
                // The last source line has no gap after it and ends at the inaccessible page, so
                // an over-read faults.
                kvr_test::page_end_buffer src(std::size_t(h - 1) * src_pitch + w);
                kvr_test::fill_random(src.data(), src.size(), unsigned(w));
                kvr_test::page_end_buffer dst(std::size_t(pitch) * h);
                const uint32_t code = bytes == 4 ? fourcc("BGR4") : fourcc("BGR3");
                // The y8 getter accepts widths down to 1, so this loop includes widths under one
                // block.
                auto k = get_transform_y8_to_rgb_neon(type_of(code, w, h), type_of(fourcc("Y800"), w, h));
                ASSERT_NE(k, nullptr);
                k(img::make_view(code, w, h, dst.data(), pitch, flags),
                  img::make_view(fourcc("Y800"), w, h, src.data(), src_pitch));
                for (int y = 0; y < h; ++y) {
                    // Without flag 4 source line 0 lands in the last destination line.
                    const uint8_t* line = dst.data() + std::size_t(flags != 0 ? y : h - 1 - y) * pitch;
                    for (int x = 0; x < w; ++x) {
                        // Source line y is read at its pitch, skipping the 3-byte gap.
                        const int v = src.data()[y * src_pitch + x];
                        ASSERT_EQ(pixel(line, x, bytes), with_alpha({v, v, v}, bytes, 0))
                            << "(" << x << ", " << y << ")";
                    }
                }
            }
        }
    }
}

TEST(NeonY8, OnePixelWithoutLineOrderAndABottomUpSource)
{
    uint8_t y = 200;
    uint8_t out[3] = {};
    // No flags here: with one line the line order cannot show.
    get_transform_y8_to_rgb_neon(type_of(fourcc("BGR3"), 1, 1), type_of(fourcc("Y800"), 1, 1))(
        img::make_view(fourcc("BGR3"), 1, 1, out, 3), img::make_view(fourcc("Y800"), 1, 1, &y, 1));
    EXPECT_EQ(std::vector<int>(out, out + 3), (std::vector<int>{200, 200, 200}));

    // A negative source pitch walks the source upward.
    std::vector<uint8_t> src(9 * 2);
    kvr_test::fill_random(src.data(), src.size(), 4);
    std::vector<uint8_t> dst(9 * 2 * 3);
    get_transform_y8_to_rgb_neon(type_of(fourcc("BGR3"), 9, 2), type_of(fourcc("Y800"), 9, 2))(
        img::make_view(fourcc("BGR3"), 9, 2, dst.data(), 27, img::line_order_fixed),
        img::make_view(fourcc("Y800"), 9, 2, src.data() + 9, -9));
    for (int x = 0; x < 9; ++x) {
        EXPECT_EQ(dst[3 * x], src[9 + x]);
        EXPECT_EQ(dst[27 + 3 * x], src[x]);
    }
}

TEST(NeonY8, ALargerSourceGivesItsTopLeftPart)
{
    const int w = 13, h = 3, src_w = 20, src_h = 5;
    kvr_test::page_end_buffer src(std::size_t(src_w) * src_h);
    kvr_test::fill_random(src.data(), src.size(), 9);
    std::vector<uint8_t> dst(std::size_t(w) * h * 3);
    // The getter sees the 20x5 source type and accepts it for a 13x3 destination.
    auto k = get_transform_y8_to_rgb_neon(type_of(fourcc("BGR3"), w, h), type_of(fourcc("Y800"), src_w, src_h));
    ASSERT_NE(k, nullptr);
    k(img::make_view(fourcc("BGR3"), w, h, dst.data(), w * 3, img::line_order_fixed),
      img::make_view(fourcc("Y800"), src_w, src_h, src.data(), src_w));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int v = src.data()[y * src_w + x];
            ASSERT_EQ(pixel(dst.data() + std::size_t(y) * w * 3, x, 3), with_alpha({v, v, v}, 3, 0)) << x << "," << y;
        }
}

// --- Getters.

TEST(NeonConvertGetters, AcceptOnlyWhatTheirKernelsServeWhole)
{
    struct getter_case {
        // All three getters share this signature, so one table holds them.
        transform_func (*getter)(const img::img_type&, const img::img_type&);
        uint32_t dst, src;
        int dw, dh, sw, sh;
        bool accepted;
    };
    const uint32_t y8 = fourcc("Y800"), yu8 = fourcc("YU8p"), yug = fourcc("YUGp");
    const uint32_t bgr3 = fourcc("BGR3"), bgr4 = fourcc("BGR4"), rgb6 = fourcc("RGB6");
    // The planar getters refuse a larger source; their byte layouts are accepted from width 8 (7
    // is declined) and "RGB6" from 4 (3 is declined), while the y8 getter accepts any source at
    // least as large as the destination.
    const getter_case cases[] = {
        {get_transform_y8_to_rgb_neon, bgr3, y8, 1, 1, 1, 1, true},
        {get_transform_y8_to_rgb_neon, bgr4, y8, 1920, 1080, 1920, 1080, true},
        {get_transform_y8_to_rgb_neon, rgb6, y8, 64, 8, 64, 8, false},
        {get_transform_y8_to_rgb_neon, bgr3, yu8, 64, 8, 64, 8, false},
        // The kernel reads dst.height lines of dst.width bytes of the source: a smaller
        // source is refused, a larger one is read in part.
        {get_transform_y8_to_rgb_neon, bgr3, y8, 65, 8, 64, 8, false},
        {get_transform_y8_to_rgb_neon, bgr3, y8, 64, 9, 64, 8, false},
        {get_transform_y8_to_rgb_neon, bgr4, y8, 64, 9, 64, 8, false},
        {get_transform_y8_to_rgb_neon, bgr3, y8, 63, 8, 64, 8, true},
        {get_transform_y8_to_rgb_neon, bgr3, y8, 64, 7, 64, 8, true},
        {get_transform_y8_to_rgb_neon, bgr4, y8, 13, 2, 1920, 1080, true},
        {get_transform_YUV8p_to_RGB_neon, bgr3, yu8, 8, 1, 8, 1, true},
        {get_transform_YUV8p_to_RGB_neon, bgr4, yu8, 9, 1, 9, 1, true},
        {get_transform_YUV8p_to_RGB_neon, bgr3, yu8, 7, 1, 7, 1, false},
        {get_transform_YUV8p_to_RGB_neon, rgb6, yu8, 64, 8, 64, 8, false},
        {get_transform_YUV8p_to_RGB_neon, bgr3, yug, 64, 8, 64, 8, false},
        {get_transform_YUV8p_to_RGB_neon, bgr3, yu8, 64, 8, 64, 9, false},
        {get_transform_YUV8p_to_RGB_neon, bgr3, yu8, 64, 8, 65, 8, false},
        {get_transform_yuv16p_to_dst_function_neon, rgb6, yug, 4, 1, 4, 1, true},
        {get_transform_yuv16p_to_dst_function_neon, rgb6, yug, 3, 1, 3, 1, false},
        {get_transform_yuv16p_to_dst_function_neon, bgr3, yug, 8, 1, 8, 1, true},
        {get_transform_yuv16p_to_dst_function_neon, bgr4, yug, 8, 1, 8, 1, true},
        {get_transform_yuv16p_to_dst_function_neon, bgr3, yug, 4, 1, 4, 1, false},
        {get_transform_yuv16p_to_dst_function_neon, bgr4, yug, 7, 1, 7, 1, false},
        {get_transform_yuv16p_to_dst_function_neon, rgb6, yug, 64, 8, 64, 9, false},
        {get_transform_yuv16p_to_dst_function_neon, rgb6, yug, 64, 8, 66, 8, false},
        {get_transform_yuv16p_to_dst_function_neon, fourcc("Y16 "), yug, 64, 8, 64, 8, false},
        {get_transform_yuv16p_to_dst_function_neon, rgb6, yu8, 64, 8, 64, 8, false},
    };
    for (const auto& c : cases) {
        // Only whether a kernel came back is compared, not what it computes.
        EXPECT_EQ(c.getter(type_of(c.dst, c.dw, c.dh), type_of(c.src, c.sw, c.sh)) != nullptr, c.accepted)
            << kvr_test::code_name(c.src) << " " << c.sw << "x" << c.sh << " -> "
            << kvr_test::code_name(c.dst) << " " << c.dw << "x" << c.dh;
    }
}

#else

TEST(NeonConvertGetters, DeclineEverythingWithoutNeon)
{
    // Without NEON each getter returns nullptr, even for codes and sizes the NEON branch's tests
    // accept.
    const img::img_type bgr3{fourcc("BGR3"), 64, 8, 0}, rgb6{fourcc("RGB6"), 64, 8, 0};
    EXPECT_EQ(get_transform_y8_to_rgb_neon(bgr3, {fourcc("Y800"), 64, 8, 0}), nullptr);
    EXPECT_EQ(get_transform_YUV8p_to_RGB_neon(bgr3, {fourcc("YU8p"), 64, 8, 0}), nullptr);
    EXPECT_EQ(get_transform_yuv16p_to_dst_function_neon(rgb6, {fourcc("YUGp"), 64, 8, 0}), nullptr);
}

#endif

}  // namespace
