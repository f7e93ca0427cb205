// Raw polarization images built cell by cell, and guarded destinations that show what a kernel
// left untouched.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "debayer_reference.h"
#include "pipeline/img_types.h"
#include "test_image.h"

namespace kvr_test {

struct cell {
    int i0, i45, i90, i135;
};

// A raw polarization image of cells_w x cells_h cells, samples of `bytes` (1 or 2) little-endian.
struct raw_image {
    int w, h, pitch, bytes;
    test_image img;
    raw_image(int cells_w, int cells_h, int bytes_per_sample, int extra = 3)
        : w(2 * cells_w), h(2 * cells_h), pitch(w * bytes_per_sample + extra), bytes(bytes_per_sample),
          img(0u, w, h, {.sample = bytes_per_sample, .pad = extra, .fill = 0x3c})
    {
    }
    void set(int x, int y, int v) { img.set(x, y, v); }
    void put(int j, int i, const cell& c)
    {
        set(2 * j + 1, 2 * i + 1, c.i0);
        set(2 * j + 1, 2 * i, c.i45);
        set(2 * j, 2 * i, c.i90);
        set(2 * j, 2 * i + 1, c.i135);
    }
    img::img_descriptor view(const char* code) const { return img.view(code); }
};

// A destination with guard bytes, pre-filled so that untouched bytes show; `lines` times the
// lines of the image, all of them its buffer.
struct out_image {
    int w, h, pitch;
    test_image img;
    out_image(int width, int height, int bytes_per_pixel, int lines = 1, int extra = 5)
        : w(width), h(height), pitch(width * bytes_per_pixel + extra),
          img(0u, width, height,
              {.line_bytes = width * bytes_per_pixel, .pad = extra, .lines_below = height * (lines - 1),
               .fill = 0xee})
    {
    }
    img::img_descriptor view(const char* code) const
    {
        img::img_descriptor d = img.view(code);
        d.buffer_size = int(img.size());
        return d;
    }
    const uint8_t* at(int line, int byte) const { return img.line(line) + byte; }
    int u16(int line, int index) const
    {
        const uint8_t* p = at(line, 2 * index);
        return p[0] | (p[1] << 8);
    }
    bool untouched() const
    {
        for (std::size_t i = 0; i < img.size(); ++i) {
            if (img.buffer()[i] != 0xee) {
                return false;
            }
        }
        return img.intact();
    }
};

// round(v), half away from zero, of a long double whose distance to a rounding boundary is
// known: `near_half` is set when a double computation could land on either side.
inline long double round_far(long double v, bool& near_half)
{
    const long double frac = v - std::floor(v);
    near_half = std::fabs(frac - 0.5L) < 1e-9L;
    return std::round(v);
}

}  // namespace kvr_test
