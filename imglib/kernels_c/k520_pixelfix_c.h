// k520 pixel fix: evens out the eight positions of every 2x4 block of a mono frame in place.
#pragma once

#include <cstdint>

#include "pipeline/img_types.h"
#include "pipeline/kernel_func_list.h"

namespace img_filter::k520_pixelfix {

// "Y800" or "Y16 " of even width and a height that is a multiple of 4; anything else, and a
// scratch too small for the 8-byte aligned state and the cell means, leaves the image as it is.
void apply_pixelfix_inplace_c(img::img_descriptor img, void* scratch, uint32_t size);

// The kernel for every image type.
kernel_func_list::k520_pixelfix_kernel get_apply_pixelfix_c(img::img_type img);

}  // namespace img_filter::k520_pixelfix
