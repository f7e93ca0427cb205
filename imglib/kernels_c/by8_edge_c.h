// Edge-sensing debayer of 8-bit Bayer mosaics to "BGR3"/"BGR4": the portable module's by_edge slot.
#pragma once

#include "pipeline/img_types.h"
#include "pipeline/kernel_func_list.h"

namespace by_edge_internal {

// The 8-bit Bayer codes the edge demosaics take.
constexpr bool is_by8(uint32_t code)
{
    return code == img::fourcc("BA81") || code == img::fourcc("GRBG") || code == img::fourcc("RGGB") ||
           code == img::fourcc("GBRG");
}

// Bytes of one output pixel of a kernel instance.
template <class Pixel> constexpr int pixel_bytes = 3;
template <> inline constexpr int pixel_bytes<img::pixel_type::BGRA32> = 4;

// bg and rg lines carry their colour sites at even x, gb and gr at odd x.
constexpr bool colour_first(img::by_transform::by_pattern p)
{
    return p == img::by_transform::by_pattern::bg || p == img::by_transform::by_pattern::rg;
}

// bg and gb lines carry blue (the lines above and below them red), gr and rg red.
constexpr bool line_is_blue(img::by_transform::by_pattern p)
{
    return p == img::by_transform::by_pattern::bg || p == img::by_transform::by_pattern::gb;
}

// One output line: the source line and its two neighbours, and the destination line.
struct line_data {
    const uint8_t* prev;
    const uint8_t* cur;
    const uint8_t* next;
    uint8_t* dst;
};

// Converts the interior pixel pairs of one line from `first` (even, at least 2) and returns
// the first column it did not convert; a pattern outside 0..3 converts nothing and returns 0.
// Instantiated for img::pixel_type::BGR24 and img::pixel_type::BGRA32.
template <class Pixel>
int conv_by8_line_c(img::by_transform::by_pattern pattern,
                    const img_filter::transform::by_edge::options& opt, const line_data& line,
                    int first, int width);

}  // namespace by_edge_internal

namespace img_filter::transform::by_edge {

// Kernel for an 8-bit Bayer source and a "BGR3"/"BGR4" destination of the same size
// (width at least 4, height at least 2), else null.
kernel_func_list::by_edge_kernel get_transform_by8_to_dst_c(img::img_type dst, img::img_type src);

}  // namespace img_filter::transform::by_edge
