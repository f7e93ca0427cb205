// Packed "YUY2" (4:2:2) and "Y411" (4:1:1) to planar "YU8p" and back; converters of the
// portable image-transform chain.
#pragma once

#include <cstdint>

#include "pipeline/img_types.h"
#include "pipeline/kernel_func_list.h"
#include "pipeline/yuv_tools.h"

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

// Pixels `from` .. `to` - 1 of one line, both at group boundaries (multiples of 2 for "YUY2",
// of 4 for "Y411"): the portable row code, which the NEON kernels also take for the groups
// their blocks leave. Packed lines are given at their first byte, planar ones by their planes.
void yuy2_row_to_yuv8p_c(img::yuv::line_planes8 d, const uint8_t* s, int from, int to);
void yuv8p_row_to_yuy2_c(uint8_t* d, img::yuv::line_planes8 s, int from, int to);
void y411_row_to_yuv8p_c(img::yuv::line_planes8 d, const uint8_t* s, int from, int to);
void yuv8p_row_to_y411_c(uint8_t* d, img::yuv::line_planes8 s, int from, int to);

}  // namespace img_filter::transform::yuv
