// The colour kernels through the transform pipe: the route a parameter block takes (seen in
// the profiler) and the picture it gives, against the kernels chained by hand or the pixel
// reference. The portable module is pinned, so the pictures are the portable ones everywhere.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "colour_reference.h"
#include "debayer_reference.h"
#include "kernels_c/by_matrix_c.h"
#include "kernels_c/lut_c.h"
#include "kernels_c/whitebalance_c.h"
#include "kernels_c/yuv_packed_c.h"
#include "kernels_c/yuv_planar_c.h"
#include "kernels_c/yuv_to_rgb_c.h"
#include "pipe_paths.h"
#include "pipeline/img_transform_pipe.h"

namespace {

using img::fourcc;
namespace yuv = img_filter::transform::yuv;


using image = kvr_test::test_image;
using kvr_test::pipe_image;

// The fixture supplies params, convert, which returns the route, and has, which searches that
// route by step name.
class ColourPaths : public kvr_test::pipe_paths_test {};

TEST_F(ColourPaths, SameBayerCodeIsWhiteBalancedInPlaceThenCopied)
{
    for (const char* code : {"GRBG", "BG16"}) {
        // code[2] is '1' only for BG16, whose 2-byte samples double the line bytes.
        const int w = 10, h = 6, line = w * (code[2] == '1' ? 2 : 1);
        image src = pipe_image(code, w, h, line), dst = pipe_image(code, w, h, line);
        src.fill_random(4);
        image expected = src;
        // Gains in units of 64: 2.0, 0.5, 1.5 and 1.0 become 128, 32, 96 and 64, in the order r,
        // gr, b, gb of the params below.
        img_filter::whitebalance::get_apply_img_c(expected.view())(expected.view(), 128, 32, 96, 64);
        params.wb_enable = true;
        params.wb_gain_r = 2.0f;
        params.wb_gain_gr = 0.5f;
        params.wb_gain_b = 1.5f;
        params.wb_gain_gb = 1.0f;
        const auto route = convert(dst, src);
        EXPECT_TRUE(has(route, "apply_whitebalance"));
        // The pipe corrects the source frame in place before copying, so the source must match the
        // hand-corrected copy too.
        EXPECT_TRUE(kvr_test::same_bytes(src.bytes(), expected.bytes())) << code << ": the caller's frame is corrected";
        EXPECT_TRUE(kvr_test::same_bytes(dst.bytes(), expected.bytes())) << code;
    }
}

// Hue alone takes the matrix debayer straight into the RGB destination, in bands.
TEST_F(ColourPaths, HueOnBayerTakesTheMatrixRoute)
{
    const int w = 34, h = 132;
    image src = pipe_image("RGGB", w, h, w), dst = pipe_image("BGR3", w, h, 3 * w);
    src.fill_random(8);
    params.hue = 0.5f;
    const auto route = convert(dst, src);
    EXPECT_TRUE(has(route, "transform_by_matrix_to_dst"));
    EXPECT_FALSE(has(route, "transform_by_to_out_edge"));
    EXPECT_FALSE(has(route, "transform_yuvXp_to_out"));
    // Only hue differs from the neutral options, matching the single parameter set above.
    const by_matrix_impl::by_alg_options opt{img::default_color_matrix, false, 0.0f, 0.0f, 1.0f, 0.5f};
    const auto ref = kvr_test::reference_matrix_debayer<uint8_t>(src.view(), opt, fourcc("BGR3"));
    const auto picture = dst.picture(3 * w);
    for (int i = 0; i < w * h; ++i) {
        // The destination stores B, G, R, so byte 0 holds reference channel 2.
        ASSERT_EQ(picture[3 * i + 0], ref[i].exact[2]) << "pixel " << i;
        ASSERT_EQ(picture[3 * i + 1], ref[i].exact[1]) << "pixel " << i;
        ASSERT_EQ(picture[3 * i + 2], ref[i].exact[0]) << "pixel " << i;
    }
}

// Gamma takes the planar route: debayer to "YU8p", the gamma table on its luma, then RGB.
TEST_F(ColourPaths, GammaOnBayerGoesThroughPlanarLuma)
{
    const int w = 24, h = 10;
    image src = pipe_image("BA81", w, h, w), dst = pipe_image("BGR4", w, h, 4 * w);
    src.fill_random(5);
    params.gamma = 2.2f;
    const auto route = convert(dst, src);
    EXPECT_TRUE(has(route, "transform_by_matrix_to_dst"));
    EXPECT_TRUE(has(route, "apply_lut"));
    EXPECT_TRUE(has(route, "transform_yuvXp_to_out"));

    // The expected picture is built by hand: matrix debayer into planar YU8p, the gamma table
    // applied to it, then the planar-to-RGB32 conversion.
    image planar = pipe_image("YU8p", w, h, w, true), expected = pipe_image("BGR4", w, h, 4 * w);
    const by_matrix_impl::by_alg_options opt{img::default_color_matrix, false, 0.0f, 0.0f, 1.0f, 0.0f};
    img_filter::transform::by_matrix::functions::transform_by8_to_dest_by_mtx_c(planar.view(), src.view(), opt);
    auto lut = std::make_unique<img::single_channel_lut>();
    img_filter::gamma::fill_gamma_lut_table(*lut, 2.2f);
    img_filter::lut::apply_lut(planar.view(), *lut);
    yuv::transform_YUV8p_to_RGB32_c(expected.view(), planar.view());  // written top-down
    EXPECT_TRUE(kvr_test::same_bytes(dst.picture(4 * w), expected.bytes()));
}

TEST_F(ColourPaths, SixteenBitBayerWithGammaThroughPlanarSixteenBits)
{
    const int w = 12, h = 8;
    image src = pipe_image("BG16", w, h, 2 * w), dst = pipe_image("RGB6", w, h, 8 * w);
    src.fill_random(6);
    params.gamma = 0.6f;
    params.saturation = 1.4f;
    convert(dst, src);
    image planar = pipe_image("YUGp", w, h, 2 * w, true), expected = pipe_image("RGB6", w, h, 8 * w);
    // Saturation goes into the debayer options and gamma follows as a table, the split the pipe
    // must reproduce.
    const by_matrix_impl::by_alg_options opt{img::default_color_matrix, false, 0.0f, 0.0f, 1.4f, 0.0f};
    img_filter::transform::by_matrix::functions::transform_by16_to_dest_by_mtx_c(planar.view(), src.view(), opt);
    auto lut = std::make_unique<img::single_channel_lut>();
    img_filter::gamma::fill_gamma_lut_table(*lut, 0.6f);
    img_filter::lut::apply_lut(planar.view(), *lut);
    img::img_descriptor top_down = expected.view();
    // line_order_fixed makes the expected image be written in its own line order.
    top_down.flags = img::line_order_fixed;
    yuv::transform_YUV16p_to_RGB64_c0(top_down, planar.view());
    EXPECT_TRUE(kvr_test::same_bytes(dst.picture(8 * w), expected.bytes()));
}

// Packed YUV with an adjustment: unpacked, adjusted in planar form, packed again.
TEST_F(ColourPaths, PackedYuvIsAdjustedInPlanarForm)
{
    struct row {
        const char* code;
        int group, group_bytes;
        float hue;
        int brightness;
    };
    for (const row& r : {row{"YUY2", 2, 4, 0.1f, 0}, row{"Y411", 4, 6, 0.0f, 20}, row{"YUY2", 2, 4, -0.3f, 7}}) {
        // Eight pixel groups per line: YUY2 is 16 pixels in 32 bytes, Y411 is 32 pixels in 48
        // bytes.
        const int w = 8 * r.group, h = 6, line = w / r.group * r.group_bytes;
        image src = pipe_image(r.code, w, h, line), dst = pipe_image(r.code, w, h, line);
        src.fill_random(3);
        const std::vector<uint8_t> original = src.bytes();
        // params is reset for each row, so earlier settings cannot carry over.
        params = {};
        params.cpu_features = 1;
        params.hue = r.hue;
        params.brightness = r.brightness;
        const auto route = convert(dst, src);
        EXPECT_TRUE(has(route, "transform_fmt_to_yuv8p"));
        EXPECT_TRUE(has(route, "transform_yuvXp_to_out"));
        EXPECT_EQ(src.bytes(), original) << "the packed source is not touched";

        image planar = pipe_image("YU8p", w, h, w, true), expected = pipe_image(r.code, w, h, line);
        // The hand chain unpacks to planar, applies chroma with saturation 1 and the hue, then
        // luma with brightness / 256 (20 gives 0.078125) and contrast 0, and packs again.
        const auto unpack = r.group == 2 ? yuv::transform_YUY2_to_YUV8p_c_v0 : yuv::transform_Y411_to_YUV8p_c;
        const auto pack = r.group == 2 ? yuv::transform_YUV8p_to_YUY2_c_v0 : yuv::transform_YUV8p_to_Y411_c;
        unpack(planar.view(), src.view());
        img_filter::yuv_planar::detail::apply_uv_params_y8_c(planar.view(), 1.0f, r.hue);
        img_filter::yuv_planar::detail::apply_y_params_y8_c(planar.view(), float(r.brightness) / 256.0f, 0.0f);
        pack(expected.view(), planar.view());
        EXPECT_TRUE(kvr_test::same_bytes(dst.bytes(), expected.bytes())) << r.code;
    }
}

TEST_F(ColourPaths, MonoCorrectionsChangeTheSourceThenConvert)
{
    const int w = 9, h = 5;
    // 2x2 smoothing, then gamma, on the caller's "Y800" frame; then the grey conversion.
    image src = pipe_image("Y800", w, h, w), dst = pipe_image("BGR3", w, h, 3 * w);
    src.fill_random(12);
    image expected = src;
    // The expected source is corrected in the pipe's order: smoothing first, then gamma.
    img_filter::smooth_2x2::apply_y8_c(expected.view());
    auto lut = std::make_unique<img::single_channel_lut>();
    img_filter::gamma::fill_gamma_lut_table(*lut, 0.5f);
    img_filter::lut::apply_lut(expected.view(), *lut);
    params.smooth_2x2_enable = true;
    params.gamma = 0.5f;
    const auto route = convert(dst, src);
    EXPECT_TRUE(has(route, "apply_2x2_smooth_y8"));
    EXPECT_TRUE(kvr_test::same_bytes(src.bytes(), expected.bytes()));
    const auto picture = dst.picture(3 * w);
    for (int i = 0; i < w * h; ++i) {
        // Grey output repeats the corrected luma; bytes 0 and 2 of each pixel are checked.
        ASSERT_EQ(picture[3 * i], expected.data()[i]);
        ASSERT_EQ(picture[3 * i + 2], expected.data()[i]);
    }
}

}  // namespace
