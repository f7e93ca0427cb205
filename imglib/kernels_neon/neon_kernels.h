// Kernels of the NEON module that a getter in another unit hands out or that another kernel
// calls. They exist only where the compiler targets NEON; elsewhere every getter declines.
#pragma once

#include "pipeline/kernel_func_list.h"

namespace img_filter::transform::by_matrix::functions {

// Sources narrower than 20 (8-bit) or 12 (16-bit) pixels, of an odd width or height, or
// lower than 4 lines (2 with a band flag) go unchanged to the portable kernel.
void transform_by8_to_dest_by_mtx_neonv8_v0(img::img_descriptor dst, img::img_descriptor src,
                                            const by_alg_options& opts);
void transform_by16_to_dest_by_mtx_neonv8_v0(img::img_descriptor dst, img::img_descriptor src,
                                             const by_alg_options& opts);

}  // namespace img_filter::transform::by_matrix::functions

namespace img_filter::tonemapping::detail {

// In place on "BA16", "GB16", "BG16", "RG16" of at least 16x2 samples; anything else, or too
// little scratch, is left unchanged.
void apply_pix16_neon_v0(img::img_descriptor img, const tonemapping_factors& factors, pow_lookup_table& lut,
                         void* scratch, uint32_t scratch_size);

}  // namespace img_filter::tonemapping::detail

namespace img_filter::whitebalance::detail {

// In place; the width must be at least 16. Gains by site, 64 = 1.0.
void apply_wb_by8_neon(const img::img_descriptor& img, uint8_t gain_r, uint8_t gain_gr, uint8_t gain_b,
                       uint8_t gain_gb);
void apply_wb_by16_neon(const img::img_descriptor& img, uint8_t gain_r, uint8_t gain_gr, uint8_t gain_b,
                        uint8_t gain_gb);

}  // namespace img_filter::whitebalance::detail

namespace img_filter::smooth_2x2 {

// In place on the 8-bit samples at data; narrower than 32 pixels: the portable kernel.
void apply_y8_neon(img::img_descriptor img);

}  // namespace img_filter::smooth_2x2

namespace img_filter::yuv_planar::detail {

// In place; widths of at least 8 (8-bit) or 4 (16-bit) samples.
void apply_y_params_y8_neon(img::img_descriptor img, float brightness, float contrast);
void apply_y_params_y16_neon(img::img_descriptor img, float brightness, float contrast);
void apply_uv_params_y8_neon(img::img_descriptor img, float saturation, float hue);
void apply_uv_params_y16_neon(img::img_descriptor img, float saturation, float hue);

}  // namespace img_filter::yuv_planar::detail

namespace img_filter::sharpness_denoise::detail {

// Planes 1 and 2 of "YU8p"/"YUGp", or the one plane of "Y800"/"Y16 ", of src averaged into
// dst; dst narrower than 32 (8-bit) or 8 (16-bit) samples, or another code: nothing written.
void apply_y8_plane_5x5_avg_neon_v0(img::img_descriptor dst, img::img_descriptor src);
void apply_y16_plane_5x5_avg_neon_v0(img::img_descriptor dst, img::img_descriptor src);

// Luma of "Y800"/"YU8p" of at least 16 pixels (32 for "YU8p"), dst and src distinct images of
// one type; planar chroma box-averaged with denoise, copied without.
void apply_y8_neon_v0(img::img_descriptor dst, img::img_descriptor src, int sharpness, int denoise);
// Luma of "Y16 "/"YUGp" of at least 8 pixels, likewise in single precision.
void apply_y16_neon_v0(img::img_descriptor dst, img::img_descriptor src, int sharpness, int denoise);

}  // namespace img_filter::sharpness_denoise::detail
