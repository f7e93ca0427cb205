// The per-format transform paths, the transform helpers they chain, and scratch sizing.
#pragma once

#include <cstdint>

#include "pipeline/img_transform_params.h"
#include "pipeline/img_transform_pipe_state.h"
#include "pipeline/img_types.h"

namespace img_pipe {

// Bayer paths (img_pipe_impl_bayer.cpp).
void transform_image_by8_or_rleby8_to_rgb(transform_state& state, img::img_descriptor dst, img::img_descriptor src,
                                          img::img_transform_params& params);
void transform_image_by10or12or16_to_rgb(transform_state& state, const img::img_descriptor& dst,
                                         img::img_descriptor src, img::img_transform_params& params);
void transform_image_byXX_to_yXX_raw(transform_state& state, const img::img_descriptor& dst,
                                     const img::img_descriptor& src, const img::img_transform_params& params);
// One matrix debayer with the block's colour options, then gamma on a planar YUV destination.
void transform_by_to_out(transform_state& state, const img::img_descriptor& dst, const img::img_descriptor& src,
                         const img::img_transform_params& params);
// "Y800" to RGB: mono corrections on src in place, an optional sharpened copy, the conversion.
// The corrections and the copy use the scratch run given.
void transform_mono8_to_rgb(transform_state& state, const img::img_descriptor& dst, const img::img_descriptor& src,
                            img::img_transform_params& params, uint8_t* scratch, uint32_t scratch_size);

// Mono, packed and YUV paths (img_pipe_impl_mono.cpp).
void transform_image_y800_to_y800(transform_state& state, const img::img_descriptor& dst,
                                  const img::img_descriptor& src, img::img_transform_params& params);
void transform_image_y800_to_rgb24(transform_state& state, const img::img_descriptor& dst,
                                   const img::img_descriptor& src, img::img_transform_params& params);
void transform_image_rle_y800_to_y800(transform_state& state, const img::img_descriptor& dst,
                                      const img::img_descriptor& src, img::img_transform_params& params);
void transform_image_Mono16_to_Mono16(transform_state& state, const img::img_descriptor& dst,
                                      const img::img_descriptor& src, img::img_transform_params& params);
void transform_image_Mono10or12_to_Mono16(transform_state& state, const img::img_descriptor& dst,
                                          const img::img_descriptor& src, img::img_transform_params& params);
img::img_descriptor transform_fmt_to_yuv8p(transform_state& state, void* buffer, const img::img_descriptor& src,
                                           const img::img_transform_params& params);
void transform_image_fmt_to_fmt_via_yuv8p(transform_state& state, const img::img_descriptor& dst,
                                          const img::img_descriptor& src, img::img_transform_params& params);

namespace transform_helper {

// White balance of a Bayer image in place, when enabled.
void apply_wb(transform_state& state, img::img_descriptor img, const img::img_transform_params& params);
// Tone mapping in place, when enabled; computed factors are written back into params.
void apply_tonemapping(transform_state& state, const img::img_descriptor& img, img::img_transform_params& params,
                       void* scratch, uint32_t scratch_size);
void apply_img_y_or_yuv_params(transform_state& state, const img::img_descriptor& img,
                               const img::img_transform_params& params);
void apply_sharpness_denoise(transform_state& state, const img::img_descriptor& dst, const img::img_descriptor& src,
                             const img::img_transform_params& params);
void transform_yuvXp_to_out(transform_state& state, const img::img_descriptor& dst, const img::img_descriptor& src);
// At most one of 2x2 smoothing, empia fix and k520 pixel fix; then tone mapping and the
// luma adjustments, all in place.
void apply_yXX_mono_inplace_params(transform_state& state, const img::img_descriptor& img,
                                   img::img_transform_params& params, void* scratch, uint32_t scratch_size);

// The white-balance byte of a gain (64 = 1.0): 0 below zero or NaN, 255 above 255/64.
uint8_t wb_gain_to_byte(float gain);

}  // namespace transform_helper

void fill_gamma_lut_table(img::single_channel_lut& lut, float gamma);

// Pairs nothing converts: min(dst, src) buffer bytes as one block, each buffer taken from its
// lowest address; nothing for an empty or negative size.
void raw_copy(const img::img_descriptor& dst, const img::img_descriptor& src);

// Scratch bytes a (destination, source) pair needs, computed in 64 bits so that setup can
// refuse sizes it cannot hold instead of wrapping.
uint64_t get_needed_scratchspace_size(const img::img_type& dst, const img::img_type& src);

}  // namespace img_pipe
