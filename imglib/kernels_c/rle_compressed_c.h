// Run-length compressed 8-bit raw frames ("CY60" line layout, Bayer stream layout).
#pragma once

#include "pipeline/img_types.h"

namespace img::rle_compressed {

// 1 when the destination is completely decoded, 0 for corrupt input. A corrupt frame keeps
// whatever was decoded before the fault. src.fourcc only tells "CY60" from the stream layout.
int unpack(img::img_descriptor dst, img::img_descriptor src);

namespace detail {
// Line layout, two interleaved passes per line ("CY60").
int decompress_by8_v1(img::img_descriptor dst, void* src, unsigned int size);
// Older line layout: first half of a line's entries to the even columns, the rest to the odd.
int decompress_by8_v0(img::img_descriptor dst, void* src, unsigned int size);
}  // namespace detail

}  // namespace img::rle_compressed
