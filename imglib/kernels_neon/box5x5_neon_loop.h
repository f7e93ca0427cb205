// What the 8- and 16-bit 5x5 box averages share: which lines are computed and which copied.
#pragma once

#if defined(__ARM_NEON)

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "pipeline/img_types.h"

namespace img_filter::sharpness_denoise::detail {

// Copies the lines the band flags leave uncomputed (`sample` bytes per pixel) and runs
// `line(y)` for the others, top to bottom.
template <class Line>
void box5x5_image_loop(const img::img_descriptor& dst, const img::img_descriptor& src, std::size_t sample, Line&& line)
{
    const int w = src.width, h = src.height;
    auto copy = [&](int y, int width) {
        std::memcpy(dst.data + std::ptrdiff_t(y) * dst.pitch, src.data + std::ptrdiff_t(y) * src.pitch,
                    std::size_t(width) * sample);
    };
    int first = 0;
    if ((src.flags & img::lines_above_valid) == 0) {
        first = std::max(0, std::min(2, h));
        for (int y = 0; y < first; ++y) {
            copy(y, w);
        }
    }
    const bool below = (src.flags & img::lines_below_valid) != 0;
    const int end = below ? h : h - 2;
    for (int y = first; y < end; ++y) {
        line(y);
    }
    if (!below) {
        if (dst.height >= 2) {
            copy(dst.height - 2, dst.width);
            copy(dst.height - 1, dst.width);
        } else if (dst.height == 1) {
            copy(0, dst.width);
        }
    }
}

}  // namespace img_filter::sharpness_denoise::detail

#endif  // __ARM_NEON
