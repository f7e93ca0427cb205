// Packed "YUY2" (4:2:2) and "Y411" (4:1:1) to planar "YU8p" and back; converters of the
// portable image-transform chain.
#pragma once

#include "pipeline/img_types.h"
#include "pipeline/kernel_func_list.h"

namespace img_filter::transform::yuv {

// "YUY2" <-> "YU8p" of equal sizes and an even width, else null.
transform_func get_transform_YUY2_YUV8p_c(const img::img_type& dst, const img::img_type& src);

// "Y411" <-> "YU8p" of equal sizes and a width that is a multiple of 4, else null.
transform_func get_transform_Y411_YUV8p_c(const img::img_type& dst, const img::img_type& src);

// Whole groups of the source's width only; chroma packed as the mean of its run rounded down.
void transform_YUY2_to_YUV8p_c_v0(img::img_descriptor dst, img::img_descriptor src);
void transform_YUV8p_to_YUY2_c_v0(img::img_descriptor dst, img::img_descriptor src);
void transform_Y411_to_YUV8p_c(img::img_descriptor dst, img::img_descriptor src);
void transform_YUV8p_to_Y411_c(img::img_descriptor dst, img::img_descriptor src);

}  // namespace img_filter::transform::yuv
