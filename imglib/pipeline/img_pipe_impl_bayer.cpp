// Bayer to RGB and Bayer to raw single-channel paths: fixed chains of pipeline steps whose
// intermediate images live in the state's scratch buffer.
#include <algorithm>
#include <array>

#include "pipeline/filter_dispatch.h"
#include "pipeline/img_pipe_impl.h"
#include "pipeline/img_pipe_path_rules.h"
#include "pipeline/memcpy_image.h"
#include "pipeline/scope_profiler.h"

namespace img_pipe {
namespace {

using img::fourcc;
using path_rules::same_size;
using path_rules::scratch_holds;
using path_rules::sharpen;

template <std::size_t N> bool is_one_of(uint32_t code, const std::array<uint32_t, N>& codes)
{
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

constexpr std::array<uint32_t, 5> compressed8_codes{fourcc("CBY0"), fourcc("CBY1"), fourcc("CBY2"), fourcc("CBY3"),
                                                    fourcc("CY60")};

constexpr std::array<uint32_t, 16> packed_bayer_codes{
    fourcc("BGCP"), fourcc("GBCP"), fourcc("GRCP"), fourcc("RGCP"), fourcc("BGDP"), fourcc("GBDP"),
    fourcc("GRDP"), fourcc("RGDP"), fourcc("BGCp"), fourcc("GBCp"), fourcc("GRCp"), fourcc("RGCp"),
    fourcc("BGAp"), fourcc("GBAp"), fourcc("GRAp"), fourcc("RGAp")};

// Planar "YU8p" (1 byte per sample) or "YUGp" (2 bytes), three full-size planes.
img::img_descriptor planar_yuv(uint32_t code, int w, int h, int sample_bytes, uint8_t* data)
{
    img::img_descriptor d = img::make_view(code, w, h, data, w * sample_bytes);
    d.plane_stride = h * d.pitch;
    d.buffer_size = 3 * d.plane_stride;
    return d;
}

bool filtered(const img::img_transform_params& p)
{
    return p.sharpness != 0 || p.denoise != 0 || p.gamma != 1.0f;
}

// Runs A and B of a Bayer routine's scratch, `run` bytes each. A decoded or unpacked source
// stays in A, so the tone-mapping scratch and the first planar image move to B and only the
// sharpened image, written after the debayer has read the source, reuses A.
struct scratch_runs {
    uint8_t* a = nullptr;
    uint8_t* first = nullptr;   // tone-mapping scratch and first planar image
    uint8_t* second = nullptr;  // sharpened planar image
    uint32_t run = 0;
    bool usable = true;         // false: the route needs scratch that setup did not provide
};

scratch_runs carve_scratch(transform_state& state, uint32_t run, bool source_in_scratch,
                           const img::img_transform_params& params)
{
    scratch_runs s;
    s.run = run;
    if (!scratch_holds(state, 2ull * run)) {
        s.usable = !(source_in_scratch || filtered(params) || params.tonemapping_enable);
        return s;
    }
    s.a = state.scratch_data();
    uint8_t* const b = s.a + run;
    s.first = source_in_scratch ? b : s.a;
    s.second = source_in_scratch ? s.a : b;
    return s;
}

// White balance and tone mapping, in place on the caller's frame or on the decoded copy.
void correct_source(transform_state& state, const img::img_descriptor& src, img::img_transform_params& params,
                    const scratch_runs& s)
{
    transform_helper::apply_wb(state, src, params);
    transform_helper::apply_tonemapping(state, src, params, s.first, s.run);
}

// Debayer into a planar image, optionally sharpen into the second one, convert to dst.
void yuv_route(transform_state& state, const img::img_descriptor& dst, const img::img_descriptor& src,
               const img::img_transform_params& params, img::img_descriptor first, uint8_t* second_data)
{
    transform_by_to_out(state, first, src, params);
    if (sharpen(params)) {
        img::img_descriptor second = first;
        second.data = second_data;
        transform_helper::apply_sharpness_denoise(state, second, first, params);
        first = second;
    }
    transform_helper::transform_yuvXp_to_out(state, dst, first);
}

// A "CY60" frame decoded to mono has no debayer; it takes the mono route behind the decoded
// image, which fills the first w*h bytes of the scratch.
void decoded_mono_to_rgb(transform_state& state, const img::img_descriptor& dst, const img::img_descriptor& mono,
                         img::img_transform_params& params)
{
    const uint32_t used = uint32_t(mono.buffer_size);
    transform_mono8_to_rgb(state, dst, mono, params, state.scratch_data() + used, state.scratch_size() - used);
}

}  // namespace

void transform_by_to_out(transform_state& state, const img::img_descriptor& dst, const img::img_descriptor& src,
                         const img::img_transform_params& params)
{
    scope_profiler::profiler_threaded p("transform_by_to_out", __LINE__);
    const img_filter::transform::by_matrix::by_alg_options opt{
        params.color_matrix,
        params.color_matrix_enable,
        float(params.contrast) * 0.00390625f,
        float(params.brightness) * 0.00390625f,
        params.saturation,
        params.hue,
    };
    functions::transform_by_matrix_to_dst(state, dst, src, opt);
    if (params.gamma != 1.0f && (dst.fourcc == fourcc("YU8p") || dst.fourcc == fourcc("YUGp"))) {
        functions::apply_lut(state, dst, state.get_lut_context(params.gamma));
    }
}

void transform_image_by8_or_rleby8_to_rgb(transform_state& state, img::img_descriptor dst, img::img_descriptor src,
                                          img::img_transform_params& params)
{
    scope_profiler::profiler_threaded p("transform_image_by8_or_rleby8_to_rgb", __LINE__);
    if (!same_size(dst, src)) {
        return;
    }
    const int w = src.width, h = src.height;
    const bool compressed = is_one_of(src.fourcc, compressed8_codes);
    const scratch_runs s = carve_scratch(state, 3u * uint32_t(w) * uint32_t(h), compressed, params);
    if (!s.usable) {
        return;
    }
    if (compressed) {
        const img::img_descriptor decoded =
            img::make_view(img::by_transform::decoded_fourcc(src.fourcc), w, h, s.a, w);
        functions::unpack_rle_compressed(state, decoded, src);
        if (decoded.fourcc == fourcc("Y800")) {
            decoded_mono_to_rgb(state, dst, decoded, params);
            return;
        }
        src = decoded;
    }
    correct_source(state, src, params, s);
    const bool adjust = params.saturation != 1.0f || params.contrast != 0 || params.hue != 0.0f ||
                        params.brightness != 0 || params.color_matrix_enable;
    if (filtered(params)) {
        yuv_route(state, dst, src, params, planar_yuv(fourcc("YU8p"), w, h, 1, s.first), s.second);
    } else if (params.force_matrix_debayer || adjust) {
        transform_by_to_out(state, dst, src, params);
    } else {
        scope_profiler::profiler_threaded edge("transform_by_to_out_edge", __LINE__);
        functions::transform_by_edge_to_dst(state, dst, src, params.color_matrix, params.color_matrix_enable,
                                            params.empia_fix_enable);
    }
}

void transform_image_by10or12or16_to_rgb(transform_state& state, const img::img_descriptor& dst,
                                         img::img_descriptor src, img::img_transform_params& params)
{
    scope_profiler::profiler_threaded p("transform_image_by10or12or16_to_rgb", __LINE__);
    if (!same_size(dst, src)) {
        return;
    }
    const int w = src.width, h = src.height;
    const bool packed = is_one_of(src.fourcc, packed_bayer_codes);
    const scratch_runs s = carve_scratch(state, 6u * uint32_t(w) * uint32_t(h), packed, params);
    if (!s.usable) {
        return;
    }
    if (packed) {
        const img::img_descriptor unpacked =
            img::make_view(img::by_transform::decoded_fourcc(src.fourcc), w, h, s.a, 2 * w);
        functions::transform_image(state, unpacked, src);
        src = unpacked;
    }
    correct_source(state, src, params, s);
    if (filtered(params)) {
        yuv_route(state, dst, src, params, planar_yuv(fourcc("YUGp"), w, h, 2, s.first), s.second);
    } else {
        transform_by_to_out(state, dst, src, params);
    }
}

void transform_image_byXX_to_yXX_raw(transform_state& state, const img::img_descriptor& dst,
                                     const img::img_descriptor& src, const img::img_transform_params& params)
{
    scope_profiler::profiler_threaded p("transform_image_byXX_to_yXX_raw", __LINE__);
    if (!same_size(dst, src)) {
        return;
    }
    if (is_one_of(src.fourcc, compressed8_codes)) {
        functions::unpack_rle_compressed(state, dst, src);
        transform_helper::apply_wb(state, dst, params);  // labelled "Y800"/"BY8 ": unchanged
        return;
    }
    img::img_descriptor relabelled = dst;
    relabelled.plane_stride = 0;
    relabelled.flags = 0;
    if (is_one_of(src.fourcc, packed_bayer_codes)) {
        relabelled.fourcc = img::by_transform::decoded_fourcc(src.fourcc);
        functions::transform_image(state, relabelled, src);
        transform_helper::apply_wb(state, relabelled, params);
        return;
    }
    transform_helper::apply_wb(state, src, params);
    relabelled.fourcc = src.fourcc;
    img::memcpy_image(relabelled, src);
}

}  // namespace img_pipe
