// 5x5 matrix debayer, portable: 8-bit Bayer to "BGR3"/"BGR4"/"YU8p", 16-bit Bayer to
// "RGB6"/"YUGp", each output value one weighted sum of six neighbour classes plus an offset.
#pragma once

#include "pipeline/by_transform_matrix_internal.h"
#include "pipeline/img_types.h"
#include "pipeline/kernel_func_list.h"

namespace img_filter::transform::by_matrix {

// transform_by8_to_dest_by_mtx_c for an 8-bit Bayer source and "BGR3"/"BGR4"/"YU8p",
// transform_by16_to_dest_by_mtx_c for a 16-bit Bayer source and "RGB6"/"YUGp"; both only for
// equal sizes of at least 6 x 2. Null for any other pair.
kernel_func_list::by_matrix_kernel get_transform_bayer_to_dst_c(img::img_type dst, img::img_type src);

namespace functions {

// The destination takes the source's width and height. Sources narrower than 6 or lower than
// 2 lines are left alone; odd sizes and rows the band flags do not allow are substituted by
// rows of the same colour order, so nothing outside the views is read or written.
void transform_by8_to_dest_by_mtx_c(img::img_descriptor dst, img::img_descriptor src, const by_alg_options& opts);
void transform_by16_to_dest_by_mtx_c(img::img_descriptor dst, img::img_descriptor src, const by_alg_options& opts);

}  // namespace functions

}  // namespace img_filter::transform::by_matrix

namespace by_matrix_impl {

// Line functions. Columns are computed from `first` up to width-3, each with the set of its
// parity (even columns `even`, odd columns `odd`); nothing below width 6.

// 8-bit source to img::pixel_type::BGR24 / BGRA32; interior columns only.
template <class Out>
void internal_transform_by8_line_loop_c(int first, const transform_line_params& line, int width,
                                        const mul_factors_for_by& even, const mul_factors_for_by& odd);

// 16-bit source to YUV16Planar, YUVFloatPlanar (values clamped to [0, 65535], not truncated) or
// YUV8Planar (the 16-bit value shifted right by 8); returns the first column not computed.
template <class Out>
int internal_transform_by16_line_loop_c(int first, const transform_line_params& line, int width,
                                        const mul_factors_for_by& even, const mul_factors_for_by& odd);

// As above, storing the returned column into `first`.
template <class Out>
void transform_line_loop_c(int& first, const transform_line_params& line, int width, const mul_factors_for_by& even,
                           const mul_factors_for_by& odd);

// A whole line, interior and border columns: YUV8Planar from an 8-bit source, BGRA64 and
// YUV16Planar from a 16-bit source. `pattern` is the line's img::by_transform::by_pattern.
template <class Out>
void transform_line(int pattern, const transform_line_params& line, int width, const mul_factors_for_by_arr& sets);

}  // namespace by_matrix_impl
