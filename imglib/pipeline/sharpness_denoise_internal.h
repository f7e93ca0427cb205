// Sharpness and denoise levels turned into the constants of the kernels, one layout per
// arithmetic style, shared by both kernel modules so that both derive the same constants.
// Every function takes the denoise level first and the sharpness level second.
#pragma once

#include <cstdint>

#include "pipeline/img_types.h"

namespace img_filter::sharpness_denoise::detail {

// The portable 8-bit kernel's integers.
struct alg_params_y8 {
    int32_t denoise_gain;    // slope over the inverted edge measure, 64 = 1.0; 0 = no denoise
    int32_t denoise_offset;  // added to the weight, whose scale is 0..255
    int32_t center_weight;   // multiplier of the denoised centre; 0 = no sharpening
    int32_t sharpen_factor;
    int32_t sharpen_shift;   // 10, 11 or 12
};

// The same integers for a kernel that multiplies in 16-bit lanes: every value lies in
// -112..26912.
struct alg_params2_y8 {
    int32_t denoise_gain;
    int32_t denoise_offset;
    int32_t center_factor;  // center_weight * sum_factor
    int32_t sum_factor;     // sharpen_factor << (12 - sharpen_shift), in 1/4096
};

// Single precision for the 16-bit kernels; the two sharpen values are exact multiples of 1/4096.
struct alg_params {
    float denoise_gain;  // 0 = no denoise
    float denoise_offset;
    float center_factor;  // 0 = no sharpening
    float sum_factor;
};

alg_params_y8 calc_alg_params_y8(int denoise, int sharpness);
alg_params2_y8 calc_alg_params2_y8(int denoise, int sharpness);
alg_params calc_alg_params(int denoise, int sharpness);

// Images at most 4 pixels wide (the destination's width) are copied instead of averaged: the
// chroma planes of a "YU8p"/"YUGp" source, any other source whole. True when it copied.
bool apply_plane_5x5_avg_small_image(img::img_descriptor dst, img::img_descriptor src);

}  // namespace img_filter::sharpness_denoise::detail
