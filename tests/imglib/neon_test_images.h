// Images for the tests of the NEON neighbourhood kernels: a source view with two real lines of
// its own above and below it, of which the view's band flags allow some to be read, in a
// buffer that ends at an inaccessible page right after the last line the flags allow.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "debayer_reference.h"
#include "pipeline/img_types.h"
#include "testutil.h"

namespace kvr_test {

struct band_source {
    int w, h, sample, pitch, below;
    page_end_buffer buf;

    // `planes` planes of h lines each; the lines around the view exist around every plane.
    band_source(int w_, int h_, int sample_, uint32_t flags, unsigned seed, int planes = 1)
        : w(w_), h(h_), sample(sample_), pitch(w_ * sample_), below((flags & img::lines_below_valid) ? 2 : 0),
          buf(std::size_t(w_ * sample_) * std::size_t((h_ + 4) * (planes - 1) + 2 + h_ + below))
    {
        fill_random(buf.data(), buf.size(), seed);
    }

    // Line y of plane p, y from -2 to h + 1.
    uint8_t* line(int y, int p = 0)
    {
        return buf.data() + std::ptrdiff_t(p) * plane_stride() + std::ptrdiff_t(y + 2) * pitch;
    }
    int plane_stride() const { return (h + 4) * pitch; }

    int get(int x, int y, int p = 0)
    {
        const uint8_t* s = line(y, p) + std::ptrdiff_t(x) * sample;
        return sample == 1 ? s[0] : s[0] | s[1] << 8;
    }
    void set(int x, int y, int v, int p = 0)
    {
        uint8_t* s = line(y, p) + std::ptrdiff_t(x) * sample;
        s[0] = uint8_t(v);
        if (sample == 2) {
            s[1] = uint8_t(v >> 8);
        }
    }

    img::img_descriptor view(uint32_t code, uint32_t flags)
    {
        img::img_descriptor d = img::make_view(code, w, h, line(0), pitch, flags);
        d.plane_stride = plane_stride();
        return d;
    }
};

// A destination of `planes` planes of h lines of `line_bytes`, ending at an inaccessible page,
// filled with a canary.
struct page_dst {
    int h, line_bytes, planes;
    page_end_buffer buf;

    page_dst(int h_, int line_bytes_, int planes_ = 1, uint8_t canary = 0x5a)
        : h(h_), line_bytes(line_bytes_), planes(planes_), buf(std::size_t(h_) * line_bytes_ * planes_)
    {
        std::memset(buf.data(), canary, buf.size());
    }
    img::img_descriptor view(uint32_t code, int w, uint32_t flags = 0)
    {
        img::img_descriptor d = img::make_view(code, w, h, buf.data(), line_bytes, flags);
        d.plane_stride = planes > 1 ? h * line_bytes : 0;
        return d;
    }
    // Value x (of `sample` bytes) of line y in plane p.
    int get(int x, int y, int sample, int p = 0)
    {
        const uint8_t* s = buf.data() + std::size_t(p) * h * line_bytes + std::size_t(y) * line_bytes +
                           std::size_t(x) * sample;
        return sample == 1 ? s[0] : s[0] | s[1] << 8;
    }
    std::vector<uint8_t> bytes() { return {buf.data(), buf.data() + buf.size()}; }
};

inline uint32_t code_of(const std::string& c)
{
    return img::make_fourcc(c[0], c[1], c[2], c[3]);
}

inline std::string code_name(uint32_t code)
{
    return std::string(reinterpret_cast<const char*>(&code), 4);
}

}  // namespace kvr_test
