// Pipeline steps: each looks up the kernel of its slot and runs it, whole or in bands.
#pragma once

#include <cstdint>

#include "pipeline/img_transform_pipe_state.h"
#include "pipeline/kernel_func_list.h"

namespace img_pipe::functions {

// Matrix debayer with the default options (no colour matrix, no adjustment).
void transform_by_matrix_to_dst(transform_state& state, img::img_descriptor dst, img::img_descriptor src);
// dst is first re-described by flip_img_in_dst_if_needed; the work runs in bands when the state
// allows it, and nothing happens when no kernel fits the pair.
void transform_by_matrix_to_dst(transform_state& state, img::img_descriptor dst, img::img_descriptor src,
                                const img_filter::transform::by_matrix::by_alg_options& options);
// The edge debayer, with the same re-describing and banding; the kernel gets matrix together with
// apply_color_matrix and smooth_green.
void transform_by_edge_to_dst(transform_state& state, img::img_descriptor dst, img::img_descriptor src,
                              const img::color_matrix& matrix, bool apply_color_matrix, bool smooth_green);
// Runs in bands when allowed; dst is used as given, never re-described.
void transform_sharpness_denoise(transform_state& state, img::img_descriptor dst, img::img_descriptor src,
                                 int sharpness, int denoise);
// False when no kernel converts the pair; dst is then untouched and not re-described.
bool transform_image(transform_state& state, img::img_descriptor dst, img::img_descriptor src);
// One kernel call on img on the calling thread; the scratch buffer and its size must come from the
// caller.
void apply_tonemapping(transform_state& state, img::img_descriptor img,
                       const img_filter::tonemapping::tonemapping_factors& factors,
                       img_filter::tonemapping::detail::pow_lookup_table& table, void* scratch,
                       uint32_t scratch_size);
// A single call on img with caller-owned scratch; a missing kernel skips it silently.
void apply_k520_pixelfix(transform_state& state, img::img_descriptor img, void* scratch, uint32_t scratch_size);
void apply_2x2_smooth_y8(transform_state& state, img::img_descriptor img);
// The gains are the four Bayer positions' 8-bit values, passed through to the kernel unchanged.
void apply_whitebalance(transform_state& state, img::img_descriptor img, uint8_t r, uint8_t gr, uint8_t b,
                        uint8_t gb);
void apply_brightness_contrast_params(transform_state& state, img::img_descriptor img, float brightness,
                                      float contrast);
void apply_saturation_hue_params(transform_state& state, img::img_descriptor img, float saturation, float hue);
// Chosen by both image types, run once without bands.
void transform_pol_fmt_to_visualization(transform_state& state, img::img_descriptor dst, img::img_descriptor src,
                                        img::polarization_visualization mode);
// The kernel is chosen by dst's type only.
void transform_pol_accu_adi_rgb(transform_state& state, img::img_descriptor dst, img::img_descriptor src1,
                                img::img_descriptor src2, img::img_descriptor src3);
// Bypasses the kernel table and ignores state.
void apply_lut(transform_state& state, img::img_descriptor img, const img::single_channel_lut& lut);
// Bypasses the kernel table; the unpack result is dropped.
void unpack_rle_compressed(transform_state& state, img::img_descriptor dst, img::img_descriptor src);

}  // namespace img_pipe::functions
