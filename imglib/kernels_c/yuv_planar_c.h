// Brightness and contrast on the luma plane, saturation and hue on the chroma planes, in place,
// in fixed point derived from the shared YUV factors.
#pragma once

#include "pipeline/img_types.h"
#include "pipeline/kernel_func_list.h"

namespace img_filter::yuv_planar {

// "YU8p"/"Y800": apply_y_params_y8_c; "Y16 "/"YUGp": apply_y_params_y16_c; others null.
kernel_func_list::y_params_kernel get_apply_y_params_c(img::img_type type);

// "YU8p": apply_uv_params_y8_c; "YUGp": apply_uv_params_y16_c; others null.
kernel_func_list::uv_params_kernel get_apply_uv_params_c(img::img_type type);

namespace detail {

// Fixed-point factors of the kernels, each converted from float by truncation toward zero.
struct y_fixed {
    int gain;    // gain * 64
    int offset;  // offset * 256 (8-bit) or * 65536 (16-bit)
};
struct uv_fixed {
    int direct;  // a * 32 clamped to -128..127 (8-bit), a * 64 (16-bit)
    int cross;   // b, likewise
    int offset;  // c * 256 or c * 65536
};
y_fixed y_factors_fixed(float brightness, float contrast, bool sixteen);
uv_fixed uv_factors_fixed(float saturation, float hue, bool sixteen);

// None checks the fourcc. (0, 0) leaves the Y kernels' image unchanged, (1, 0) the UV ones'.
void apply_y_params_y8_c(img::img_descriptor img, float brightness, float contrast);
void apply_y_params_y16_c(img::img_descriptor img, float brightness, float contrast);
void apply_uv_params_y8_c(img::img_descriptor img, float saturation, float hue);
void apply_uv_params_y16_c(img::img_descriptor img, float saturation, float hue);

}  // namespace detail

}  // namespace img_filter::yuv_planar
