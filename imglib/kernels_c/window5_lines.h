// The border rule of the 5x5 window kernels (box average, sharpness/denoise): which lines and
// columns a window may be centred on, and the copies of the rest.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "pipeline/img_types.h"

namespace img_filter::sharpness_denoise::detail {

// Lines [first, end) get a window; at least columns 2 .. width - 3 of them.
struct window5_span {
    int first;
    int end;
};

// Copies from src to dst what no window reaches: two lines at a band edge whose flag does
// not allow reading beyond it, columns 0, 1, w - 2 and w - 1 of the other lines, and every
// line narrower than 5 pixels. Returns the lines left to filter (empty for narrow images).
template <typename Sample>
window5_span copy_outside_window5(const img::img_descriptor& dst, const img::img_descriptor& src)
{
    const int h = src.height;
    const int w = src.width;
    if (h <= 0 || w <= 0) {
        return {0, 0};
    }
    const std::size_t line_bytes = std::size_t(w) * sizeof(Sample);
    auto dst_line = [&](int y) { return dst.data + std::ptrdiff_t(y) * dst.pitch; };
    auto src_line = [&](int y) { return src.data + std::ptrdiff_t(y) * src.pitch; };
    auto copy_lines = [&](int from, int to) {
        for (int y = std::max(from, 0); y < to; ++y) {
            std::memcpy(dst_line(y), src_line(y), line_bytes);
        }
    };
    const bool above = (src.flags & img::lines_above_valid) != 0;
    const bool below = (src.flags & img::lines_below_valid) != 0;
    if (!above) {
        copy_lines(0, std::min(h, 2));
    }
    if (!below) {
        copy_lines(h - 2, h);
    }
    const int first = above ? 0 : std::min(h, 2);
    const int end = std::max(below ? h : h - 2, first);
    if (w < 5) {
        copy_lines(first, end);
        return {0, 0};
    }
    const std::size_t edge = 2 * sizeof(Sample);
    for (int y = first; y < end; ++y) {
        std::memcpy(dst_line(y), src_line(y), edge);
        std::memcpy(dst_line(y) + line_bytes - edge, src_line(y) + line_bytes - edge, edge);
    }
    return {first, end};
}

}  // namespace img_filter::sharpness_denoise::detail
