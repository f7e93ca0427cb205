// Getters of the NEON kernel module, one per slot of its kernel list.
#pragma once

#include "pipeline/kernel_func_list.h"

// Ignores dst. The four 8-bit Bayer codes get the 8-bit NEON kernel and the four 16-bit ones the
// 16-bit kernel; any other source gets null.
kernel_func_list::by_matrix_kernel neon_get_transform_by_matrix_func(img::img_type dst, img::img_type src);
kernel_func_list::smooth_2x2_y8_kernel neon_get_apply_2x2_smooth_y8_func(img::img_type img);

namespace img_filter::transform::by_edge {
kernel_func_list::by_edge_kernel get_transform_by8_to_dst_neon(img::img_type dst, img::img_type src);
}

namespace img_filter::sharpness_denoise {
// Accepts only dst and src of one type and size: "Y16 " and "YUGp" from 8 pixels wide, "Y800" from
// 16, "YU8p" from 32.
kernel_func_list::sharpness_denoise_kernel get_sharpness_denoise_neon_v0(img::img_type dst, img::img_type src);
}

namespace img_filter::tonemapping {
kernel_func_list::tonemapping_kernel get_transform_function_neonv8_v0(img::img_type img);
}

namespace img_filter::whitebalance {
kernel_func_list::whitebalance_kernel get_apply_img_neon(img::img_type img);
}

namespace img_filter::yuv_planar {
kernel_func_list::y_params_kernel get_apply_y_params_neon(img::img_type img);
kernel_func_list::uv_params_kernel get_apply_uv_params_neon(img::img_type img);
}  // namespace img_filter::yuv_planar

// Converters of the NEON image-transform chain.
namespace img_filter::transform {
// Asked last in the NEON image-transform chain, after the yuv16p, Y411, YUY2, YUV8p-to-RGB and
// packed-12-bit getters.
transform_func get_transform_y8_to_rgb_neon(const img::img_type& dst, const img::img_type& src);
}

namespace img_filter::transform::yuv {
transform_func get_transform_YUV8p_to_RGB_neon(const img::img_type& dst, const img::img_type& src);
transform_func get_transform_yuv16p_to_dst_function_neon(const img::img_type& dst, const img::img_type& src);
transform_func get_transform_Y411_YUV8p_neon(const img::img_type& dst, const img::img_type& src);
transform_func get_transform_YUY2_YUV8p_neon(const img::img_type& dst, const img::img_type& src);
}  // namespace img_filter::transform::yuv

namespace img_filter::transform::fcc1x_packed {
// Accepts only the 12-bit packed, MIPI-packed and spacked codes, with equal sizes and an even
// width, toward their own 16-bit Bayer code, or "Y16 " for mono.
transform_func get_transform_fcc10or12_packed_to_fcc16_neon_v0(const img::img_type& dst, const img::img_type& src);
}
