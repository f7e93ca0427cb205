// Pipeline steps: one profiler section each, one kernel lookup per call, bands on the pool.
#include "pipeline/filter_dispatch.h"

#include "kernels_c/lut_c.h"
#include "kernels_c/rle_compressed_c.h"
#include "pipeline/function_loader.h"
#include "pipeline/parallel_mipo.h"
#include "pipeline/scope_profiler.h"

namespace img_pipe::functions {
namespace {

using kfl = kernel_func_list;

// Slot numbers in kernel_func_list order.
enum slot : int {
    // The enumerators count from 0 in the order of slot_getters in function_loader.cpp. Reordering
    // either side would make a lookup cast a getter to another slot's kernel type.
    by_matrix_slot,
    by_edge_slot,
    sharpness_denoise_slot,
    tonemapping_slot,
    k520_pixelfix_slot,
    image_transform_slot,
    smooth_2x2_y8_slot,
    whitebalance_slot,
    y_params_slot,
    uv_params_slot,
    pol_visualization_slot,
    pol_accumulate_slot,
};

template <typename K> using pair_getter = kfl::pair_getter<K>;
template <typename K> using single_getter = kfl::single_getter<K>;

// Runs a line-wise job in bands when the state allows it, else once on the whole images.
template <typename F>
void run_banded(transform_state& state, const img::img_descriptor& dst, const img::img_descriptor& src, F f)
{
    // When the state does not allow parallel work, the job runs once on the whole images on the
    // calling thread.
    if (!state.can_parallize()) {
        f(dst, src);
        return;
    }
    // The wrapped job and both images go to queue_and_wait, which splits the work into bands.
    parallel_mipo::func_instance<F> job(f);
    state.queue_and_wait(job, dst, src);
}

}  // namespace

void transform_by_matrix_to_dst(transform_state& state, img::img_descriptor dst, img::img_descriptor src)
{
    // No colour matrix, contrast 0, brightness 0, saturation 1 and hue 0: by the by_alg_options
    // field comments, no adjustment at all.
    const img_filter::transform::by_matrix::by_alg_options defaults{
        img::default_color_matrix, false, 0.0f, 0.0f, 1.0f, 0.0f};
    transform_by_matrix_to_dst(state, dst, src, defaults);
}

void transform_by_matrix_to_dst(transform_state& state, img::img_descriptor dst, img::img_descriptor src,
                                const img_filter::transform::by_matrix::by_alg_options& options)
{
    scope_profiler::profiler_threaded p("transform_by_matrix_to_dst", __LINE__);
    // dst is replaced before the lookup, so the kernel is chosen for and run on the re-described
    // image. transform_image does it in the other order.
    dst = img::flip_img_in_dst_if_needed(dst, src);
    auto k = find_kernel<pair_getter<kfl::by_matrix_kernel>>(by_matrix_slot, state.cpu_features,
                                                              img::img_type(dst), img::img_type(src));
    // With no kernel for this pair the step does nothing and reports nothing.
    if (k == nullptr) {
        return;
    }
    // The lambda copies the kernel pointer and refers to options, which lives until this function
    // returns.
    run_banded(state, dst, src,
               [k, &options](const img::img_descriptor& d, const img::img_descriptor& s) { k(d, s, options); });
}

void transform_by_edge_to_dst(transform_state& state, img::img_descriptor dst, img::img_descriptor src,
                              const img::color_matrix& matrix, bool apply_color_matrix, bool smooth_green)
{
    scope_profiler::profiler_threaded p("transform_by_edge_to_dst", __LINE__);
    dst = img::flip_img_in_dst_if_needed(dst, src);
    auto k = find_kernel<pair_getter<kfl::by_edge_kernel>>(by_edge_slot, state.cpu_features, img::img_type(dst),
                                                           img::img_type(src));
    if (k == nullptr) {
        return;
    }
    // The options are built once here and referred to by every band.
    const img_filter::transform::by_edge::options opt{matrix, apply_color_matrix, smooth_green};
    run_banded(state, dst, src,
               [k, &opt](const img::img_descriptor& d, const img::img_descriptor& s) { k(d, s, opt); });
}

void transform_sharpness_denoise(transform_state& state, img::img_descriptor dst, img::img_descriptor src,
                                 int sharpness, int denoise)
{
    scope_profiler::profiler_threaded p("transform_sharpness_denoise", __LINE__);
    // Unlike the debayers, this step never re-describes dst.
    auto k = find_kernel<pair_getter<kfl::sharpness_denoise_kernel>>(sharpness_denoise_slot, state.cpu_features,
                                                                     img::img_type(dst), img::img_type(src));
    if (k == nullptr) {
        return;
    }
    run_banded(state, dst, src, [k, sharpness, denoise](const img::img_descriptor& d, const img::img_descriptor& s) {
        k(d, s, sharpness, denoise);
    });
}

bool transform_image(transform_state& state, img::img_descriptor dst, img::img_descriptor src)
{
    scope_profiler::profiler_threaded p("transform_image", __LINE__);
    // The lookup comes before the flip, so a missing kernel returns false with dst untouched.
    auto k = find_kernel<pair_getter<kfl::image_transform_kernel>>(image_transform_slot, state.cpu_features,
                                                                   img::img_type(dst), img::img_type(src));
    if (k == nullptr) {
        return false;
    }
    dst = img::flip_img_in_dst_if_needed(dst, src);
    if (!state.can_parallize()) {
        k(dst, src);
        return true;
    }
    // k itself becomes the job, with no lambda, since it takes only the two images.
    parallel_mipo::func_instance<transform_func> job(k);
    state.queue_and_wait(job, dst, src);
    return true;
}

void apply_tonemapping(transform_state& state, img::img_descriptor img,
                       const img_filter::tonemapping::tonemapping_factors& factors,
                       img_filter::tonemapping::detail::pow_lookup_table& table, void* scratch,
                       uint32_t scratch_size)
{
    scope_profiler::profiler_threaded p("apply_tonemapping", __LINE__);
    // Single-image steps run once on the calling thread, never in bands; a missing kernel skips
    // the step silently.
    if (auto k = find_kernel<single_getter<kfl::tonemapping_kernel>>(tonemapping_slot, state.cpu_features,
                                                                     img::img_type(img))) {
        // The table and the scratch buffer with its size come from the caller and are passed
        // straight through.
        k(img, factors, table, scratch, scratch_size);
    }
}

void apply_k520_pixelfix(transform_state& state, img::img_descriptor img, void* scratch, uint32_t scratch_size)
{
    scope_profiler::profiler_threaded p("apply_k520_pixelfix", __LINE__);
    if (auto k = find_kernel<single_getter<kfl::k520_pixelfix_kernel>>(k520_pixelfix_slot, state.cpu_features,
                                                                       img::img_type(img))) {
        // The scratch buffer and its size are passed through as given.
        k(img, scratch, scratch_size);
    }
}

void apply_2x2_smooth_y8(transform_state& state, img::img_descriptor img)
{
    scope_profiler::profiler_threaded p("apply_2x2_smooth_y8", __LINE__);
    if (auto k = find_kernel<single_getter<kfl::smooth_2x2_y8_kernel>>(smooth_2x2_y8_slot, state.cpu_features,
                                                                       img::img_type(img))) {
        k(img);
    }
}

void apply_whitebalance(transform_state& state, img::img_descriptor img, uint8_t r, uint8_t gr, uint8_t b,
                        uint8_t gb)
{
    scope_profiler::profiler_threaded p("apply_whitebalance", __LINE__);
    if (auto k = find_kernel<single_getter<kfl::whitebalance_kernel>>(whitebalance_slot, state.cpu_features,
                                                                      img::img_type(img))) {
        // The four 8-bit gains go to the kernel as they are.
        k(img, r, gr, b, gb);
    }
}

void apply_brightness_contrast_params(transform_state& state, img::img_descriptor img, float brightness,
                                      float contrast)
{
    scope_profiler::profiler_threaded p("apply_brightness_contrast_params", __LINE__);
    // The lookup keys on the image's type, and the kernel works on img in place.
    if (auto k = find_kernel<single_getter<kfl::y_params_kernel>>(y_params_slot, state.cpu_features,
                                                                  img::img_type(img))) {
        k(img, brightness, contrast);
    }
}

void apply_saturation_hue_params(transform_state& state, img::img_descriptor img, float saturation, float hue)
{
    scope_profiler::profiler_threaded p("apply_saturation_hue_params", __LINE__);
    if (auto k = find_kernel<single_getter<kfl::uv_params_kernel>>(uv_params_slot, state.cpu_features,
                                                                   img::img_type(img))) {
        k(img, saturation, hue);
    }
}

void transform_pol_fmt_to_visualization(transform_state& state, img::img_descriptor dst, img::img_descriptor src,
                                        img::polarization_visualization mode)
{
    scope_profiler::profiler_threaded p("transform_pol_fmt_to_visualization", __LINE__);
    // A pair getter, so the kernel is chosen by both the destination and the source type.
    if (auto k = find_kernel<pair_getter<kfl::pol_visualization_kernel>>(
            pol_visualization_slot, state.cpu_features, img::img_type(dst), img::img_type(src))) {
        k(dst, src, mode);
    }
}

void transform_pol_accu_adi_rgb(transform_state& state, img::img_descriptor dst, img::img_descriptor src1,
                                img::img_descriptor src2, img::img_descriptor src3)
{
    scope_profiler::profiler_threaded p("transform_pol_accu_adi_rgb", __LINE__);
    // The lookup keys on dst's type alone; the three sources are not checked here.
    if (auto k = find_kernel<single_getter<kfl::pol_accumulate_kernel>>(pol_accumulate_slot, state.cpu_features,
                                                                        img::img_type(dst))) {
        k(dst, src1, src2, src3);
    }
}

void apply_lut(transform_state& state, img::img_descriptor img, const img::single_channel_lut& lut)
{
    (void)state;
    // The portable LUT code runs directly, outside the dispatch table; state is unused.
    scope_profiler::profiler_threaded p("apply_lut", __LINE__);
    img_filter::lut::apply_lut(img, lut);
}

void unpack_rle_compressed(transform_state& state, img::img_descriptor dst, img::img_descriptor src)
{
    (void)state;
    // The result of unpack is discarded, so the caller cannot tell whether it unpacked anything.
    scope_profiler::profiler_threaded p("unpack_rle_compressed", __LINE__);
    (void)img::rle_compressed::unpack(dst, src);
}

}  // namespace img_pipe::functions
