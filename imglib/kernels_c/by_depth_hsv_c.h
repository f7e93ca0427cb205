// Bayer mosaics between 8 and 16 bits per sample, and 8-bit HSV to "BGR4".
#pragma once

#include "pipeline/img_types.h"
#include "pipeline/kernel_func_list.h"

namespace img_filter::transform::by {

// An 8-bit Bayer code to its 16-bit partner of the same colour order ("BA81" <-> "BG16",
// "GRBG" <-> "BA16", "GBRG" <-> "GB16", "RGGB" <-> "RG16") or back, equal sizes; else null.
transform_func get_transform_byXX_to_byYY_c(const img::img_type& dst, const img::img_type& src);

}  // namespace img_filter::transform::by

namespace img_filter::transform {

// "HSV4" or "HSV3" (H, S, V bytes, a full turn of hue in 0..255) to "BGR4" of equal size; else
// null.
transform_func get_transform_hsv_to_rgb_c(const img::img_type& dst, const img::img_type& src);

}  // namespace img_filter::transform
