// Raw polarization images built cell by cell, and guarded destinations that show what a kernel
// left untouched.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "debayer_reference.h"
#include "pipeline/img_types.h"
#include "testutil.h"

namespace kvr_test {

inline uint32_t code_of(const char* c)
{
    return img::make_fourcc(c[0], c[1], c[2], c[3]);
}

struct cell {
    int i0, i45, i90, i135;
};

// A raw polarization image of cells_w x cells_h cells, samples of `bytes` (1 or 2) little-endian.
struct raw_image {
    int w, h, pitch, bytes;
    kvr_test::guarded_buffer buf;
    raw_image(int cells_w, int cells_h, int bytes_per_sample, int extra = 3)
        : w(2 * cells_w), h(2 * cells_h), pitch(w * bytes_per_sample + extra), bytes(bytes_per_sample),
          buf(std::size_t(pitch) * h, 0x3c)
    {
    }
    void set(int x, int y, int v)
    {
        uint8_t* p = buf.data() + std::ptrdiff_t(y) * pitch + x * bytes;
        p[0] = uint8_t(v);
        if (bytes == 2) {
            p[1] = uint8_t(v >> 8);
        }
    }
    void put(int j, int i, const cell& c)
    {
        set(2 * j + 1, 2 * i + 1, c.i0);
        set(2 * j + 1, 2 * i, c.i45);
        set(2 * j, 2 * i, c.i90);
        set(2 * j, 2 * i + 1, c.i135);
    }
    img::img_descriptor view(const char* code) { return img::make_view(code_of(code), w, h, buf.data(), pitch); }
};

// A destination with guard bytes, pre-filled so that untouched bytes show.
struct out_image {
    int w, h, pitch;
    kvr_test::guarded_buffer buf;
    out_image(int width, int height, int bytes_per_pixel, int lines = 1, int extra = 5)
        : w(width), h(height), pitch(width * bytes_per_pixel + extra), buf(std::size_t(pitch) * height * lines, 0xee)
    {
    }
    img::img_descriptor view(const char* code)
    {
        img::img_descriptor d = img::make_view(code_of(code), w, h, buf.data(), pitch);
        d.buffer_size = int(buf.size());
        return d;
    }
    const uint8_t* at(int line, int byte) const { return buf.data() + std::ptrdiff_t(line) * pitch + byte; }
    int u16(int line, int index) const
    {
        const uint8_t* p = at(line, 2 * index);
        return p[0] | (p[1] << 8);
    }
    bool untouched() const
    {
        for (std::size_t i = 0; i < buf.size(); ++i) {
            if (buf.data()[i] != 0xee) {
                return false;
            }
        }
        return buf.intact();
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
