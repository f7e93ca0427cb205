// Transform helpers: the parameter block turned into pipeline steps, and scratch sizing.
#include <algorithm>
#include <array>
#include <cmath>

#include "kernels_c/lut_c.h"
#include "pipeline/filter_dispatch.h"
#include "pipeline/empia_fix.h"
#include "pipeline/img_pipe_impl.h"
#include "pipeline/img_pipe_polarization_impl.h"
#include "pipeline/k520_pixelfix_internal.h"
#include "pipeline/scope_profiler.h"
#include "pipeline/tonemapping.h"

namespace img_pipe {
namespace {

using img::fourcc;

// Turns a transform parameter block into in-place pipeline steps and sizes the scratch each format
// pair needs. White balance runs only on the Bayer codes listed here. Tone mapping uses either
// fixed factors or factors it computes and writes back into params, and is followed by saturation
// and hue, brightness and contrast, and gamma. The mono in-place chain runs at most one pixel fix,
// then tone mapping, then those luma steps, and hands the same caller scratch run to both the fix
// and the tone mapping. Scratch sizing tests fourcc pairs in a fixed order and falls back to 0.
template <std::size_t N> bool is_one_of(uint32_t code, const std::array<uint32_t, N>& codes)
{
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

constexpr std::array<uint32_t, 8> wb_codes{fourcc("GRBG"), fourcc("BA81"), fourcc("RGGB"), fourcc("GBRG"),
                                           fourcc("BG16"), fourcc("BA16"), fourcc("GB16"), fourcc("RG16")};

constexpr std::array<uint32_t, 4> packed_mono_codes{fourcc("Y10p"), fourcc("Y1DP"), fourcc("Y12P"),
                                                    fourcc("Y12p")};

constexpr std::array<uint32_t, 8> bayer8_codes{fourcc("BA81"), fourcc("GRBG"), fourcc("RGGB"), fourcc("GBRG"),
                                               fourcc("CBY0"), fourcc("CBY1"), fourcc("CBY2"), fourcc("CBY3")};

constexpr std::array<uint32_t, 20> bayer16_codes{
    fourcc("BA16"), fourcc("GB16"), fourcc("BG16"), fourcc("RG16"), fourcc("BGCP"), fourcc("GBCP"), fourcc("GRCP"),
    fourcc("RGCP"), fourcc("BGDP"), fourcc("GBDP"), fourcc("GRDP"), fourcc("RGDP"), fourcc("BGCp"), fourcc("GBCp"),
    fourcc("GRCp"), fourcc("RGCp"), fourcc("BGAp"), fourcc("GBAp"), fourcc("GRAp"), fourcc("RGAp")};

constexpr std::array<uint32_t, 8> polarization_codes{fourcc("P180"), fourcc("P280"), fourcc("P116"), fourcc("P216"),
                                                     fourcc("P1CP"), fourcc("P2CP"), fourcc("P1Cp"), fourcc("P2Cp")};

constexpr std::array<uint32_t, 2> rgb8_codes{fourcc("BGR3"), fourcc("BGR4")};

// Negative dimensions count as 0, so the 64-bit products in the sizing function never start from a
// negative int.
uint64_t dim64(int32_t v)
{
    return uint64_t(std::max(v, 0));
}

}  // namespace

namespace transform_helper {

uint8_t wb_gain_to_byte(float gain)
{
    // One step is 1/64, so gain 1.0 gives 64, 1.5 gives 96, and 1.01 gives 64.64, which truncates
    // to 64.
    const float scaled = gain * 64.0f;
    if (!(scaled >= 0.0f)) {
        return 0;  // negative or NaN
    }
    // 3.984375 is 255/64, so that gain gives exactly 255; anything larger, infinity included,
    // clamps instead of overflowing the byte.
    if (gain > 3.984375f) {
        return 255;
    }
    return uint8_t(scaled);
}

void apply_wb(transform_state& state, img::img_descriptor img, const img::img_transform_params& params)
{
    // With white balance off or a fourcc outside the list, the image is left unchanged.
    if (!params.wb_enable || !is_one_of(img.fourcc, wb_codes)) {
        return;
    }
    // Gains are passed in R, GR, B, GB order; each is converted independently, so one bad gain
    // does not affect the others.
    functions::apply_whitebalance(state, img, wb_gain_to_byte(params.wb_gain_r), wb_gain_to_byte(params.wb_gain_gr),
                                  wb_gain_to_byte(params.wb_gain_b), wb_gain_to_byte(params.wb_gain_gb));
}

void apply_tonemapping(transform_state& state, const img::img_descriptor& img, img::img_transform_params& params,
                       void* scratch, uint32_t scratch_size)
{
    if (!params.tonemapping_enable) {
        return;
    }
    scope_profiler::profiler_threaded p("apply_tonemapping", __LINE__);
    img_filter::tonemapping::tonemapping_factors f{};
    // Fixed factors are used as given and nothing is written back.
    if (params.tonemapping_fixed_factors) {
        f = {params.tonemapping_intensity, params.tonemapping_global_brightness, params.tonemapping_luminance,
             params.tonemapping_exponent,  params.tonemapping_scale,             params.tonemapping_offset};
    } else {
        scope_profiler::profiler_threaded calc("apply_tonemapping calc_tonemapping_factors", __LINE__);
        f = img_filter::tonemapping::calc_tonemapping_factors(img, state.tonemapping_context,
                                                              params.tonemapping_intensity,
                                                              params.tonemapping_global_brightness);
        // Only four fields are written back; intensity and global brightness stay inputs to the
        // calculation.
        params.tonemapping_scale = f.scale;
        params.tonemapping_offset = f.offset;
        params.tonemapping_exponent = f.exponent;
        params.tonemapping_luminance = f.luminance;
    }
    // A zero scale or exponent skips the pass, though computed factors have already been stored in
    // params.
    if (f.scale != 0.0f && f.exponent != 0.0f) {
        functions::apply_tonemapping(state, img, f, state.tonemapping_context.pow_lut, scratch, scratch_size);
    }
}

void apply_img_y_or_yuv_params(transform_state& state, const img::img_descriptor& img,
                               const img::img_transform_params& params)
{
    scope_profiler::profiler_threaded p("apply_img_y_or_yuv_params", __LINE__);
    // Only planar YUV gets saturation and hue; other formats get just the luma steps below.
    if (img.fourcc == fourcc("YU8p") || img.fourcc == fourcc("YUGp")) {
        // Minimum first, and fmin/fmax prefer the number, so a NaN ends at the upper bound.
        const float s = std::fmax(std::fmin(params.saturation, 4.0f), 0.0f);
        // Hue is clamped to [-1, 1]; a NaN ends at 1.
        const float u = std::fmax(std::fmin(params.hue, 1.0f), -1.0f);
        functions::apply_saturation_hue_params(state, img, s, u);
    }
    // Negative brightness gives 0 and values above 255 give 255/256; for example, 128 gives 0.5.
    const float b = params.brightness < 0 ? 0.0f : float(std::min(params.brightness, 255)) / 256.0f;
    // Contrast below -64 gives -0.25, which is -64/256, so the range is -0.25 to 255/256; for
    // example, 64 gives 0.25.
    const float c = params.contrast < -64 ? -0.25f : float(std::min(params.contrast, 255)) / 256.0f;
    functions::apply_brightness_contrast_params(state, img, b, c);
    // A gamma of exactly 1.0 skips the lookup table.
    if (params.gamma != 1.0f) {
        functions::apply_lut(state, img, state.get_lut_context(params.gamma));
    }
}

void apply_sharpness_denoise(transform_state& state, const img::img_descriptor& dst, const img::img_descriptor& src,
                             const img::img_transform_params& params)
{
    scope_profiler::profiler_threaded p("apply_sharpness_denoise", __LINE__);
    functions::transform_sharpness_denoise(state, dst, src, params.sharpness, params.denoise);
}

void transform_yuvXp_to_out(transform_state& state, const img::img_descriptor& dst, const img::img_descriptor& src)
{
    scope_profiler::profiler_threaded p("transform_yuvXp_to_out", __LINE__);
    functions::transform_image(state, dst, src);
}

namespace {

void apply_empia_fix(transform_state& state, const img::img_descriptor& img)
{
    scope_profiler::profiler_threaded p("apply_empia_fix", __LINE__);
    // The 32-bit result holds one gain byte each, lowest first, in the R, GR, B, GB order that
    // apply_whitebalance takes.
    const uint32_t wb = img::empia_fix::calc_empia_wb_values(img, state.sample_points);
    img::img_descriptor copy = img;
    copy.plane_stride = 0;
    copy.flags = 0;
    // Relabelling the mono image as a Bayer pattern lets the white-balance kernel treat it as one;
    // "Y800" becomes "RGGB" and every other fourcc becomes "RG16".
    copy.fourcc = img.fourcc == fourcc("Y800") ? fourcc("RGGB") : fourcc("RG16");
    functions::apply_whitebalance(state, copy, uint8_t(wb), uint8_t(wb >> 8), uint8_t(wb >> 16), uint8_t(wb >> 24));
}

}  // namespace

void apply_yXX_mono_inplace_params(transform_state& state, const img::img_descriptor& img,
                                   img::img_transform_params& params, void* scratch, uint32_t scratch_size)
{
    scope_profiler::profiler_threaded p("apply_yXX_mono_inplace_params", __LINE__);
    // Smoothing takes precedence even on non-"Y800" images, where it does nothing and the empia
    // and k520 fixes are still skipped.
    if (params.smooth_2x2_enable) {
        if (img.fourcc == fourcc("Y800")) {
            functions::apply_2x2_smooth_y8(state, img);
        }
    } else if (params.empia_fix_enable) {
        apply_empia_fix(state, img);
    } else if (params.k520_pixelfix_enable) {
        functions::apply_k520_pixelfix(state, img, scratch, scratch_size);
    }
    apply_tonemapping(state, img, params, scratch, scratch_size);
    apply_img_y_or_yuv_params(state, img, params);
}

}  // namespace transform_helper

void fill_gamma_lut_table(img::single_channel_lut& lut, float gamma)
{
    img_filter::gamma::fill_gamma_lut_table(lut, gamma);
}

uint64_t get_needed_scratchspace_size(const img::img_type& dst, const img::img_type& src)
{
    scope_profiler::profiler_threaded p("get_needed_scratchspace_size", __LINE__);
    // Image sizes come from the destination's dimensions, while the k520 state size comes from the
    // source.
    const uint64_t w = dim64(dst.width);
    const uint64_t h = dim64(dst.height);
    // Two bytes per pixel; for example, 640x480 gives 614400.
    const uint64_t mono16 = h * 2 * w;
    const auto T = [&] { return uint64_t(img_filter::tonemapping::get_scratch_space_size(dst)); };
    const auto K = [&] { return uint64_t(img_filter::k520_pixelfix::get_scratch_space_size(src)); };
    const uint32_t s = src.fourcc;
    const uint32_t d = dst.fourcc;

    if (s == fourcc("Y16 ") && d == fourcc("Y16 ")) {
        return std::max({mono16, T(), K()});
    }
    // The k520 state follows a decoded or unpacked copy; 8 bytes let it start aligned.
    if (is_one_of(s, packed_mono_codes) && d == fourcc("Y16 ")) {
        // The first term doubles the larger of the image and tone-mapping sizes. The second covers
        // the unpacked copy plus k520 state; for 640x480, the first is at least 1228800.
        return std::max(2 * std::max(mono16, T()), mono16 + K() + 8);
    }
    if (s == fourcc("Y800") && (d == fourcc("Y800") || d == fourcc("BGR3"))) {
        return std::max(w * h, K());
    }
    if (s == fourcc("CY60") && d == fourcc("Y800")) {
        // The decoded w*h image comes first, and the k520 state follows it.
        return w * h + K() + 8;
    }
    if (s == fourcc("CY60") && is_one_of(d, rgb8_codes)) {
        // This equals two runs of 3*w*h, the amount the Bayer 8-bit route checks for before
        // carving runs A and B.
        return 6 * w * h;
    }
    if ((s == fourcc("YUY2") && d == fourcc("YUY2")) || (s == fourcc("Y411") && d == fourcc("Y411"))) {
        return 6 * w * h;
    }
    if (is_one_of(s, bayer8_codes) && is_one_of(d, rgb8_codes)) {
        return 6 * w * h;
    }
    if (is_one_of(s, bayer16_codes) && d == fourcc("RGB6")) {
        // This equals two runs of 6*w*h for the 16-bit Bayer route.
        return 12 * w * h;
    }
    // Any destination is accepted here; the polarization code decides the size.
    if (is_one_of(s, polarization_codes)) {
        return get_needed_polarization_scratchspace_size(dst, src);
    }
    // Pairs not listed need no scratch.
    return 0;
}

}  // namespace img_pipe
