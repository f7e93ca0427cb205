// Blue-first pixels to red-first 3-byte pixels, the order image files take.
#pragma once

#include <cstdint>

namespace img_filter::transform {

// `width` pixels of B, G, R (bgr24) or B, G, R and an unused byte (bgrx32) at src to R, G, B
// at dst; src and dst do not overlap.
void bgr24_line_to_rgb24_c(uint8_t* dst, const uint8_t* src, int width);
void bgrx32_line_to_rgb24_c(uint8_t* dst, const uint8_t* src, int width);

}  // namespace img_filter::transform
