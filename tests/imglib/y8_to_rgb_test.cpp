// Mono to grey RGB: the getter's table, the three pixel layouts, line order and odd sizes.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "debayer_reference.h"
#include "kernels_c/y8_to_rgb_c.h"
#include "testutil.h"

namespace {

using img::fourcc;
using img_filter::transform::get_transform_y8_to_rgb_c;


// Only a "Y800" source with the same width and height as a "BGR3", "BGR4" or "RGB6" destination is
// accepted. The source here is always 64 x 48, so a 65-wide or 47-high destination must be
// refused.
TEST(MonoToRgbGetter, AcceptsMonoToEqualSizedRgbOnly)
{
    struct getter_case {
        uint32_t dst, src;
        int dw, dh;
        bool accepted;
    };
    const getter_case cases[] = {
        {fourcc("BGR3"), fourcc("Y800"), 64, 48, true},  {fourcc("BGR4"), fourcc("Y800"), 64, 48, true},
        {fourcc("RGB6"), fourcc("Y800"), 64, 48, true},  {fourcc("Y800"), fourcc("Y800"), 64, 48, false},
        {fourcc("BGR3"), fourcc("Y16 "), 64, 48, false}, {fourcc("BGR3"), fourcc("BA81"), 64, 48, false},
        {fourcc("BGR3"), fourcc("Y800"), 65, 48, false}, {fourcc("BGR3"), fourcc("Y800"), 64, 47, false},
    };
    for (const auto& c : cases) {
        const img::img_type dst{c.dst, c.dw, c.dh, 0}, src{c.src, 64, 48, 0};
        EXPECT_EQ(get_transform_y8_to_rgb_c(dst, src) != nullptr, c.accepted)
            << c.dw << "x" << c.dh << " dst " << kvr_test::code_name(c.dst);
    }
}

TEST(MonoToRgb, OnePixelInEachLayout)
{
    uint8_t y = 200;  // the source pixel
    struct layout_case {
        uint32_t code;
        std::vector<uint8_t> bytes;
    };
    const layout_case cases[] = {
        {fourcc("BGR3"), {200, 200, 200}},
        {fourcc("BGR4"), {200, 200, 200, 255}},
        // Y * 256 in B, G and R (255 would give 65280) and alpha 255, little-endian.
        {fourcc("RGB6"), {0, 200, 0, 200, 0, 200, 255, 0}},
    };
    for (const auto& c : cases) {
        // Filled with 0x11; out.intact() then shows any write outside the pixel's bytes.
        kvr_test::guarded_buffer out(c.bytes.size(), 0x11);
        const img::img_type t{c.code, 1, 1, 0};
        auto k = get_transform_y8_to_rgb_c(t, {fourcc("Y800"), 1, 1, 1});
        ASSERT_NE(k, nullptr);
        // Each view's pitch is exactly one pixel, so the image has no padding.
        k(img::make_view(c.code, 1, 1, out.data(), int(c.bytes.size())), img::make_view(fourcc("Y800"), 1, 1, &y, 1));
        EXPECT_EQ(std::vector<uint8_t>(out.data(), out.data() + out.size()), c.bytes);
        EXPECT_TRUE(out.intact());
    }
}

TEST(MonoToRgb, WholeImagesBottomUpUnlessFixedAtOddSizes)
{
    for (const uint32_t code : {fourcc("BGR3"), fourcc("BGR4"), fourcc("RGB6")}) {
        // 3, 4 and 8 bytes per pixel.
        const int bytes = img::get_bits_per_pixel(code) / 8;
        for (const auto& [w, h] : {std::pair{1, 1}, {7, 3}, {33, 5}, {640, 2}}) {
            SCOPED_TRACE(testing::Message() << w << "x" << h << " bytes " << bytes);
            // A source pitch 5 bytes longer than the line makes the kernel step by pitch, not by
            // width.
            const int src_pitch = w + 5;
            // The buffer ends right after the last pixel of the last line, with no padding after
            // it.
            kvr_test::page_end_buffer src(std::size_t(h - 1) * src_pitch + w);
            kvr_test::fill_random(src.data(), src.size(), unsigned(w * h));
            std::vector<uint8_t> expected;
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x) {
                    const uint8_t v = src.data()[y * src_pitch + x];
                    // Grey is copied into each channel. "RGB6" puts v in the high byte of each
                    // 16-bit channel and stores alpha as the bytes 255, 0.
                    const std::vector<uint8_t> px =
                        bytes == 3   ? std::vector<uint8_t>{v, v, v}
                        : bytes == 4 ? std::vector<uint8_t>{v, v, v, 255}
                                     : std::vector<uint8_t>{0, v, 0, v, 0, v, 255, 0};
                    expected.insert(expected.end(), px.begin(), px.end());
                }
            }
            auto k = get_transform_y8_to_rgb_c({code, w, h, 0}, {fourcc("Y800"), w, h, 0});
            const int pitch = w * bytes;
            kvr_test::guarded_buffer out(std::size_t(pitch) * h, 0x33);
            const img::img_descriptor s = img::make_view(fourcc("Y800"), w, h, src.data(), src_pitch);

            k(img::make_view(code, w, h, out.data(), pitch, 0), s);
            EXPECT_TRUE(kvr_test::same_bytes(
                kvr_test::read_lines(out.data() + std::size_t(h - 1) * pitch, -pitch, h, pitch), expected));
            // With line_order_fixed, line y goes to line y.
            k(img::make_view(code, w, h, out.data(), pitch, img::line_order_fixed), s);
            EXPECT_TRUE(kvr_test::same_bytes(kvr_test::read_lines(out.data(), pitch, h, pitch), expected));
            EXPECT_TRUE(out.intact());
        }
    }
}

TEST(MonoToRgb, EmptyImageWritesNothing)
{
    uint8_t src = 9, dst = 0x77;
    auto k = get_transform_y8_to_rgb_c({fourcc("BGR3"), 0, 0, 0}, {fourcc("Y800"), 0, 0, 0});
    ASSERT_NE(k, nullptr);
    k(img::make_view(fourcc("BGR3"), 0, 0, &dst, 0), img::make_view(fourcc("Y800"), 0, 0, &src, 0));
    // A 0 x 0 image must leave the destination byte at 0x77.
    EXPECT_EQ(dst, 0x77);
}

}  // namespace
