// Planar YUV back to RGB: "YU8p" to "BGR3"/"BGR4" and "YUGp" to "BGR3"/"BGR4"/"RGB6", in integer
// fixed point; converters of the portable image-transform chain.
#pragma once

#include "pipeline/img_types.h"
#include "pipeline/kernel_func_list.h"

namespace img_filter::transform::yuv {

// "YU8p" source, "BGR4"/"BGR3" destination of the same size, else null.
transform_func get_transform_YUV8p_to_RGB_c(const img::img_type& dst, const img::img_type& src);

// "YUGp" source, "BGR3"/"BGR4"/"RGB6" destination of the same size, else null.
transform_func get_transform_yuv16p_to_dst_function_c(const img::img_type& dst, const img::img_type& src);

// "YU8p" kernels write line y at dst.data + y * pitch whatever the flags; the "YUGp" kernels
// write bottom-up unless the destination carries line_order_fixed.
void transform_YUV8p_to_RGB32_c(img::img_descriptor dst, img::img_descriptor src);
void transform_YUV8p_to_RGB24_c(img::img_descriptor dst, img::img_descriptor src);
void transform_YUV16p_to_RGB24_c0(img::img_descriptor dst, img::img_descriptor src);
void transform_YUV16p_to_RGB32_c0(img::img_descriptor dst, img::img_descriptor src);
void transform_YUV16p_to_RGB64_c0(img::img_descriptor dst, img::img_descriptor src);

}  // namespace img_filter::transform::yuv
