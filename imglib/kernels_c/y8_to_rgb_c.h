// Mono "Y800" to grey "BGR3", "BGR4" and "RGB6": a converter of the portable image-transform chain.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pipeline/img_types.h"
#include "pipeline/kernel_func_list.h"

namespace img_filter::transform {

// Kernel for a "Y800" source and a "BGR3"/"BGR4"/"RGB6" destination of the same size, else null.
transform_func get_transform_y8_to_rgb_c(const img::img_type& dst, const img::img_type& src);

// `width` grey pixels at dst from the bytes at src: the portable row code, which the NEON
// kernels also take for the pixels their blocks leave.
void y8_line_to_bgr24_c(uint8_t* dst, const uint8_t* src, int width);
void y8_line_to_bgra32_c(uint8_t* dst, const uint8_t* src, int width);

using y8_line_func = void (*)(uint8_t* dst, const uint8_t* src, int width);

// dst.height lines of dst.width pixels by `Line`, for the portable and the NEON kernels. The
// first source line lands in the last destination line unless the line order is fixed.
template <y8_line_func Line> void y8_lines_to_rgb(img::img_descriptor dst, img::img_descriptor src)
{
    if (dst.width <= 0 || dst.height <= 0) {
        return;
    }
    const bool fixed = (dst.flags & img::line_order_fixed) != 0;
    uint8_t* out = fixed ? dst.data : dst.data + std::ptrdiff_t(dst.height - 1) * dst.pitch;
    const std::ptrdiff_t step = fixed ? dst.pitch : -std::ptrdiff_t(dst.pitch);
    const uint8_t* in = src.data;
    for (int y = 0; y < dst.height; ++y, out += step, in += src.pitch) {
        Line(out, in, dst.width);
    }
}

}  // namespace img_filter::transform
