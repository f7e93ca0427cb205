// What the 5x5 box averages and the sharpness/denoise kernels share: which lines and columns are
// computed and which copied.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "pipeline/img_types.h"

namespace img_filter::sharpness_denoise::detail {

// Copies the lines the band flags leave uncomputed. For the others, top to bottom, runs
// `line(out, rows)` with line y of dst and lines y - 2 .. y + 2 of src, which computes columns
// 2 .. w - 3; columns 0, 1, w - 2 and w - 1 are copied from src.
template <class Sample, class Line>
void box5x5_image_loop(const img::img_descriptor& dst, const img::img_descriptor& src, Line&& line)
{
    const int w = src.width, h = src.height;
    auto copy = [&](int y, int width) {
        std::memcpy(dst.data + std::ptrdiff_t(y) * dst.pitch, src.data + std::ptrdiff_t(y) * src.pitch,
                    std::size_t(width) * sizeof(Sample));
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
        auto in = [&](int dy) { return reinterpret_cast<const Sample*>(src.data + std::ptrdiff_t(y + dy) * src.pitch); };
        const Sample* const rows[5] = {in(-2), in(-1), in(0), in(1), in(2)};
        Sample* out = reinterpret_cast<Sample*>(dst.data + std::ptrdiff_t(y) * dst.pitch);
        line(out, rows);
        const Sample* c = rows[2];
        out[0] = c[0];
        out[1] = c[1];
        out[w - 2] = c[w - 2];
        out[w - 1] = c[w - 1];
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
