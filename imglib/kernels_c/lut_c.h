// Lookup tables on mono images and luma planes, the gamma table, and 2x2 smoothing of an
// 8-bit plane: small in-place operations on single-channel data.
#pragma once

#include <cstdint>

#include "pipeline/img_transform_params.h"
#include "pipeline/img_types.h"

namespace img_filter::lut {

// "Y800"/"YU8p" through lut8, "Y16 "/"YUGp" through lut16; only the first plane is touched.
// Any other fourcc is left as it is.
void apply_lut(const img::img_descriptor& img, const img::single_channel_lut& lut);

// Each of width bytes of each line replaced by its table entry (256 entries).
void apply_y8(const img::img_descriptor& img, const uint8_t* table);

// Each 16-bit pixel replaced by its table entry (65536 entries); a contiguous image is one run.
void apply_y16(const img::img_descriptor& img, const uint16_t* table);

}  // namespace img_filter::lut

// The 8-bit table on `height` lines of `width` bytes, `pitch` bytes apart.
void apply_y8_lut_c_v1(void* data, int width, int height, int pitch, const uint8_t* table);

namespace img_filter::gamma {

// lut8[i] = powf(i/255, gamma) * 255 and lut16[i] = powf(i/65536, gamma) * 65280, truncated and
// clamped; a NaN result gives 0, an infinite one the top of the range. A NaN gamma gives a
// table of zeros.
void fill_gamma_lut_table(img::single_channel_lut& lut, float gamma);

}  // namespace img_filter::gamma

namespace img_filter::smooth_2x2 {

// In place on one 8-bit plane: every pixel but the last column and line becomes the rounded
// mean of its 2x2 box to the right and below, computed from the values before the pass.
// Images narrower or lower than 2 are left as they are.
void apply_y8_c(img::img_descriptor img);

}  // namespace img_filter::smooth_2x2
