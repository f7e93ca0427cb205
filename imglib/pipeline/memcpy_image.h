// Copying an image into another of the same format and size, and filling an image.
#pragma once

#include <cstddef>

#include "pipeline/img_types.h"

namespace img {

// Copies src into dst when both have the same fourcc, width and height; else does nothing.
// "I420" and "YV16" (subsampled chroma planes) are not copied.
void memcpy_image(const img_descriptor& dst, const img_descriptor& src);

// Copies `lines` lines of `line_bytes` bytes; with `flip` the source is read from its last
// line upwards.
void memcpy_image(void* dst, int dst_pitch, const void* src, int src_pitch, int line_bytes, int lines, bool flip);

// Copies `lines` lines of `width` pixels of B, G, R (src_pixel_bytes 3) or B, G, R and an unused
// byte (4) into 3-byte pixels R, G, B, the order image files take. Other pixel sizes, or no
// lines or pixels, copy nothing.
void copy_bgr_to_rgb24(void* dst, std::ptrdiff_t dst_pitch, const void* src, std::ptrdiff_t src_pitch, int width,
                       int lines, int src_pixel_bytes);

// Sets the pixel bytes of every line to `value`; the gap after each line is kept.
// "I420" and "YV16" are not filled.
void fill_image(const img_descriptor& img, unsigned char value);

}  // namespace img

namespace img_lib::helper {

void memcpy_image(const img::img_descriptor& dst, const img::img_descriptor& src);

}  // namespace img_lib::helper
