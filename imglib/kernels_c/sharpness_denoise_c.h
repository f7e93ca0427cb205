// Edge-adaptive sharpness/denoise of mono images and planar YUV luma, and the 5x5 box average
// of single planes and planar YUV chroma.
#pragma once

#include <cstdint>

#include "pipeline/img_types.h"
#include "pipeline/kernel_func_list.h"

namespace img_filter::sharpness_denoise {

// Equal fourcc, width and height: "Y800"/"YU8p" give apply_y8_c_v0, "Y16 "/"YUGp"
// apply_y16_c_v0; null for anything else. No minimum size.
kernel_func_list::sharpness_denoise_kernel get_sharpness_denoise_c(img::img_type dst, img::img_type src);

namespace detail {

// dst and src are distinct images of one format and size. Lines and columns that a 5x5 window
// cannot reach (as the band flags of src allow) are copied; planar chroma is 5x5-averaged when
// denoise is not 0 and copied otherwise.
void apply_y8_c_v0(img::img_descriptor dst, img::img_descriptor src, int sharpness, int denoise);
void apply_y16_c_v0(img::img_descriptor dst, img::img_descriptor src, int sharpness, int denoise);

// The 5x5 box average (sum / 25, truncated) of a "Y800"/"Y16 " plane, or of both chroma planes
// of a "YU8p"/"YUGp" image; any other source is left unwritten. Destinations at most 4 pixels
// wide are copied instead.
void apply_y8_plane_5x5_avg_c(img::img_descriptor dst, img::img_descriptor src);
void apply_y16_plane_5x5_avg_c(img::img_descriptor dst, img::img_descriptor src);

}  // namespace detail

}  // namespace img_filter::sharpness_denoise
