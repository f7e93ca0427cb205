// Sharpness, tone mapping and packed sources through the transform pipe, against the kernels
// chained by hand: packed mono and Bayer end to end, tone-mapping factors written back, the
// sharpened copy of a "Y800" frame whose pitch exceeds its width and of a decoded "CY60" frame, and sharpening on the Bayer
// planar route in bands. The portable module is pinned.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "colour_reference.h"
#include "debayer_reference.h"
#include "kernels_c/by_matrix_c.h"
#include "kernels_c/fcc1x_packed_c.h"
#include "kernels_c/k520_pixelfix_c.h"
#include "pipeline/k520_pixelfix_internal.h"
#include "kernels_c/sharpness_denoise_c.h"
#include "kernels_c/tonemapping_c.h"
#include "kernels_c/y8_to_rgb_c.h"
#include "kernels_c/yuv_to_rgb_c.h"
#include "pipe_paths.h"
#include "pipeline/img_transform_pipe.h"
#include "testutil.h"

namespace {

using img::fourcc;
namespace sdd = img_filter::sharpness_denoise::detail;
namespace tm = img_filter::tonemapping;


using image = kvr_test::test_image;
using kvr_test::pipe_image;
using kvr_test::pack12;

std::vector<int> samples(int w, int h, int top, unsigned seed)
{
    std::vector<int> v(std::size_t(w) * h);
    std::vector<uint8_t> noise(v.size());
    kvr_test::fill_random(noise.data(), noise.size(), seed);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            v[std::size_t(y) * w + x] = std::min(top, (x * 37 + y * 11) % (top / 2) + noise[std::size_t(y) * w + x]);
        }
    }
    return v;
}

class TonePaths : public kvr_test::pipe_paths_test {};

TEST_F(TonePaths, PackedMonoToSixteenBits)
{
    const int w = 7, h = 6;  // an odd width ends each line in half a group
    const auto v = samples(w, h, 4095, 1);
    const image src = pack12(v, w, h, "Y12p");
    image dst = pipe_image("Y16 ", w, h, 2 * w);
    convert(dst, src);
    for (int i = 0; i < w * h; ++i) {
        ASSERT_EQ(dst.data()[2 * std::size_t(i)] | (dst.data()[2 * std::size_t(i) + 1] << 8), v[std::size_t(i)] << 4) << i;
    }

    // Sharpened: unpacked into the scratch, then filtered into the destination.
    params.sharpness = 3;
    params.denoise = 2;
    image sharp = pipe_image("Y16 ", w, h, 2 * w);
    const auto route = convert(sharp, src);
    EXPECT_TRUE(has(route, "transform_sharpness_denoise"));
    image expected = pipe_image("Y16 ", w, h, 2 * w);
    sdd::apply_y16_c_v0(expected.view(), dst.view(), 3, 2);
    EXPECT_TRUE(kvr_test::same_bytes(sharp.bytes(), expected.bytes()));
}

TEST_F(TonePaths, PackedBayerToRgb64InBands)
{
    const int w = 34, h = 132;
    const auto v = samples(w, h, 4095, 2);
    const image src = pack12(v, w, h, "BGCP");
    image dst = pipe_image("RGB6", w, h, 8 * w);
    const auto route = convert(dst, src);
    EXPECT_TRUE(has(route, "transform_by_matrix_to_dst"));

    image unpacked = pipe_image("BG16", w, h, 2 * w);
    for (int i = 0; i < w * h; ++i) {
        const int s = v[std::size_t(i)] << 4;
        unpacked.data()[2 * std::size_t(i)] = uint8_t(s);
        unpacked.data()[2 * std::size_t(i) + 1] = uint8_t(s >> 8);
    }
    const by_matrix_impl::by_alg_options opt{img::default_color_matrix, false, 0.0f, 0.0f, 1.0f, 0.0f};
    const auto ref = kvr_test::reference_matrix_debayer<uint16_t>(unpacked.view(), opt, fourcc("RGB6"));
    const auto picture = dst.picture(8 * w);
    for (int i = 0; i < w * h; ++i) {
        const uint8_t* p = &picture[8 * std::size_t(i)];
        ASSERT_EQ(p[0] | (p[1] << 8), ref[std::size_t(i)].exact[2]) << "pixel " << i;
        ASSERT_EQ(p[2] | (p[3] << 8), ref[std::size_t(i)].exact[1]) << "pixel " << i;
        ASSERT_EQ(p[4] | (p[5] << 8), ref[std::size_t(i)].exact[0]) << "pixel " << i;
        ASSERT_EQ(p[6] | (p[7] << 8), 65535) << "pixel " << i;
    }
}

// Tone mapping writes the computed factors back and maps the source in place.
TEST_F(TonePaths, ToneMappingWritesBackItsFactors)
{
    struct row {
        const char* src;
        const char* dst;
        int sample, dst_bytes;
    };
    for (const row r : {row{"RG16", "RGB6", 2, 8}, row{"Y800", "Y800", 1, 1}, row{"Y16 ", "Y16 ", 2, 2}}) {
        const int w = 40, h = 30;
        image src = pipe_image(r.src, w, h, w * r.sample), dst = pipe_image(r.dst, w, h, w * r.dst_bytes);
        const auto v = samples(w, h, r.sample == 1 ? 255 : 65535, 3);
        for (int i = 0; i < w * h; ++i) {
            std::memcpy(&src.data()[std::size_t(i) * r.sample], &v[std::size_t(i)], std::size_t(r.sample));
        }
        image expected = src;
        params = {};
        params.cpu_features = 1;
        params.tonemapping_enable = true;
        params.tonemapping_intensity = 1.5f;
        params.tonemapping_global_brightness = 0.4f;
        const auto route = convert(dst, src);
        EXPECT_TRUE(has(route, "apply_tonemapping calc_tonemapping_factors")) << r.src;

        auto ctx = std::make_unique<tm::detail::alg_context>();
        tm::mark_reset_context(*ctx);
        const auto f = tm::calc_tonemapping_factors(expected.view(), *ctx, 1.5f, 0.4f);
        ASSERT_NE(f.scale, 0.0f);
        EXPECT_EQ(params.tonemapping_scale, f.scale) << r.src;
        EXPECT_EQ(params.tonemapping_offset, f.offset) << r.src;
        EXPECT_EQ(params.tonemapping_exponent, 0.3f) << r.src;
        EXPECT_EQ(params.tonemapping_luminance, f.luminance) << r.src;
        EXPECT_EQ(params.tonemapping_intensity, 1.5f) << "inputs are not written";
        std::vector<uint8_t> scratch(tm::get_scratch_space_size(expected.view()));
        tm::get_transform_function_c(expected.view())(expected.view(), f, ctx->pow_lut, scratch.data(),
                                                 uint32_t(scratch.size()));
        EXPECT_TRUE(kvr_test::same_bytes(src.bytes(), expected.bytes())) << r.src << ": mapped in place";
        if (r.dst_bytes == r.sample) {
            EXPECT_TRUE(kvr_test::same_bytes(dst.bytes(), expected.bytes())) << r.src;
        }
    }
}

// The top-down "BGR3" picture of `compact` sharpened (sharpness 3) into `sharpened`.
std::vector<uint8_t> sharpened_bgr3(const image& compact, image& sharpened)
{
    const int w = compact.width(), h = compact.height();
    image expected = pipe_image("BGR3", w, h, 3 * w);
    sdd::apply_y8_c_v0(sharpened.view(), compact.view(), 3, 0);
    img::img_descriptor top_down = expected.view();
    top_down.flags = img::line_order_fixed;
    img_filter::transform::get_transform_y8_to_rgb_c(top_down, sharpened.view())(top_down, sharpened.view());
    return expected.bytes();
}

// The sharpened copy of a "Y800" frame lies compact at the start of the scratch whatever the
// frame's pitch, and the picture equals sharpening and converting the compact frame.
TEST_F(TonePaths, SharpenedMonoCopyIgnoresTheSourcePitch)
{
    const int w = 21, h = 9, pitch = w + 13;
    image src = pipe_image("Y800", w, h, pitch), dst = pipe_image("BGR3", w, h, 3 * w);
    src.fill_random(9);
    const std::vector<uint8_t> original = src.bytes();
    params.sharpness = 3;
    EXPECT_TRUE(img::setup_transform_pipe(*state, dst.view(), src.view()));
    const std::size_t scratch_size = state->scratch.size();
    ASSERT_GE(scratch_size, std::size_t(w) * h);
    img::transform_pipe(dst.view(), src.view(), params, *state);
    EXPECT_EQ(src.bytes(), original) << "the source is not written";
    EXPECT_EQ(state->scratch.size(), scratch_size);
    for (std::size_t i = std::size_t(w) * h; i < scratch_size; ++i) {
        ASSERT_EQ(state->scratch[i], 0) << "scratch byte " << i << " beyond the compact copy";
    }

    image compact = pipe_image("Y800", w, h, w), sharpened = pipe_image("Y800", w, h, w);
    for (int y = 0; y < h; ++y) {
        std::memcpy(compact.data() + y * w, original.data() + y * pitch, std::size_t(w));
    }
    EXPECT_TRUE(kvr_test::same_bytes(dst.picture(3 * w), sharpened_bgr3(compact, sharpened)));
    EXPECT_TRUE(std::equal(sharpened.buffer(), sharpened.buffer() + sharpened.size(), state->scratch.begin()));
}

// A "CY60" frame coding every pixel of `plain` as a single-pixel token, passes of even then
// odd columns: the tokens in one line, and the frame's view of them.
image cy60_singles(const image& plain)
{
    const int w = plain.width(), h = plain.height();
    std::vector<uint8_t> nib;
    for (int y = 0; y < h; ++y) {
        for (int start = 0; start < 2; ++start) {
            for (int x = start; x < w; x += 2) {
                const uint8_t v = plain.data()[std::size_t(y) * plain.pitch() + x];
                nib.insert(nib.end(), {uint8_t(v & 15), uint8_t(v >> 4), 0});
            }
        }
    }
    const int bytes = int((nib.size() + 1) / 2);
    image src = pipe_image("CY60", w, 1, bytes);
    src.fill(0);
    for (std::size_t k = 0; k < nib.size(); ++k) {
        src.data()[k / 2] |= uint8_t(nib[k] << (k % 2 * 4));
    }
    return src;
}

img::img_descriptor cy60_view(const image& tokens, int h)
{
    img::img_descriptor d = tokens.view();
    d.height = h;
    d.buffer_size = int(tokens.size());
    return d;
}

// A "CY60" frame decodes into the scratch; sharpening and converting that copy gives the
// picture, and the copy stays where it was decoded.
TEST_F(TonePaths, SharpenedDecodedCy60Copy)
{
    const int w = 21, h = 9;
    image compact = pipe_image("Y800", w, h, w);
    compact.fill_random(11);
    const image tokens = cy60_singles(compact);
    const img::img_descriptor src = cy60_view(tokens, h);
    image dst = pipe_image("BGR3", w, h, 3 * w);
    params.sharpness = 3;
    EXPECT_TRUE(img::setup_transform_pipe(*state, dst.view(), src));
    ASSERT_GE(state->scratch.size(), std::size_t(w) * h);
    img::transform_pipe(dst.view(), src, params, *state);

    image sharpened = pipe_image("Y800", w, h, w);
    EXPECT_TRUE(kvr_test::same_bytes(dst.picture(3 * w), sharpened_bgr3(compact, sharpened)));
    EXPECT_TRUE(std::equal(compact.buffer(), compact.buffer() + compact.size(), state->scratch.begin()));
}

// Sharpness on 8-bit Bayer: debayer to "YU8p", sharpen (chroma averaged) into the second
// planar image in bands, then "BGR4".
TEST_F(TonePaths, BayerSharpeningOnThePlanarRoute)
{
    const int w = 20, h = 132;
    image src = pipe_image("RGGB", w, h, w), dst = pipe_image("BGR4", w, h, 4 * w);
    src.fill_random(10);
    params.sharpness = 5;
    params.denoise = 3;
    const auto route = convert(dst, src);
    EXPECT_TRUE(has(route, "transform_sharpness_denoise"));
    EXPECT_TRUE(has(route, "transform_yuvXp_to_out"));

    image planar = pipe_image("YU8p", w, h, w, true), sharpened = pipe_image("YU8p", w, h, w, true);
    image expected = pipe_image("BGR4", w, h, 4 * w);
    const by_matrix_impl::by_alg_options opt{img::default_color_matrix, false, 0.0f, 0.0f, 1.0f, 0.0f};
    img_filter::transform::by_matrix::functions::transform_by8_to_dest_by_mtx_c(planar.view(), src.view(), opt);
    sdd::apply_y8_c_v0(sharpened.view(), planar.view(), 5, 3);
    img_filter::transform::yuv::transform_YUV8p_to_RGB32_c(expected.view(), sharpened.view());  // written top-down
    EXPECT_TRUE(kvr_test::same_bytes(dst.picture(4 * w), expected.bytes()));
}

// With sharpness, the k520 fix runs on the decoded copy in the scratch behind it: the picture
// equals decode, fix, sharpen.
TEST_F(TonePaths, K520FixOnTheDecodedCy60Copy)
{
    const int w = 24, h = 16;
    image plain = pipe_image("Y800", w, h, w);
    const float pattern[8] = {1.0f, 0.8f, 0.9f, 1.0f, 0.85f, 0.95f, 1.0f, 0.9f};
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            plain.data()[std::size_t(y) * w + x] = uint8_t(float(80 + (x / 2 + y / 4) * 3) * pattern[(y % 4) * 2 + x % 2]);
        }
    }
    const image tokens = cy60_singles(plain);
    image dst = pipe_image("Y800", w, h, w);
    params.sharpness = 3;
    params.k520_pixelfix_enable = true;
    convert(dst.view(), cy60_view(tokens, h));

    image fixed = plain, expected = pipe_image("Y800", w, h, w);
    std::vector<uint64_t> scratch(img_filter::k520_pixelfix::get_scratch_space_size(plain.view()) / 8 + 1);
    img_filter::k520_pixelfix::apply_pixelfix_inplace_c(fixed.view(), scratch.data(), uint32_t(8 * scratch.size()));
    ASSERT_NE(fixed.bytes(), plain.bytes());
    sdd::apply_y8_c_v0(expected.view(), fixed.view(), 3, 0);
    EXPECT_TRUE(kvr_test::same_bytes(dst.bytes(), expected.bytes()));
}

}  // namespace
