// The image of the image-library tests, and the FOURCC helpers they share: one buffer of one or
// three planes, with line padding, plane gaps and real lines around every plane where a test
// asks for them, between guard bytes or ending at an inaccessible page.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "pipeline/img_types.h"
#include "testutil.h"

namespace kvr_test {

// The code of a four-character name such as "BA81": its characters in memory order, the first
// in the lowest byte. A shorter name leaves the rest 0.
inline uint32_t code_of(std::string_view c)
{
    uint32_t code = 0;
    std::memcpy(&code, c.data(), std::min<std::size_t>(c.size(), 4));
    return code;
}

// The four characters of a code, for messages.
inline std::string code_name(uint32_t code)
{
    return std::string(reinterpret_cast<const char*>(&code), 4);
}

inline void fill_random(uint8_t* p, std::size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    for (std::size_t i = 0; i < n; ++i) {
        p[i] = uint8_t(rng());
    }
}

// Where the bytes live: between guard bytes, which intact() checks, or ending at an
// inaccessible page right after the last value of the last line, so that any read or write
// past it faults at once (the padding and gap after that line are left out).
enum class image_memory { guarded, page_end };

// How the buffer of a test_image is laid out and first filled.
struct image_layout {
    int sample = 1;       // bytes of one value: 1 or 2 (little-endian)
    int channels = 1;     // values per pixel: 3 for "BGR3", 4 for "BGR4" and "RGB6"
    int line_bytes = 0;   // bytes of a line's pixels where not width * channels * sample
    int planes = 1;       // 1, or 3 for planar formats
    int pad = 0;          // bytes after the values of every line
    int gap = 0;          // bytes after every plane
    int lines_above = 0;  // real lines before line 0 of every plane, for views of a band
    int lines_below = 0;  // and after its last line
    uint8_t fill = 0;
    image_memory memory = image_memory::guarded;
};

// w x h pixels per plane; line y of plane p starts at data() + p * plane_stride() + y * pitch(),
// y from -lines_above to h + lines_below - 1. get and set take value x of a line, x counting
// the channels of every pixel. Copies copy the bytes.
class test_image {
public:
    test_image(uint32_t code, int w, int h, image_layout l = {})
        : code_(code), w_(w), h_(h), l_(l),
          pitch_((l.line_bytes > 0 ? l.line_bytes : w * l.channels * l.sample) + l.pad),
          stride_((l.lines_above + h + l.lines_below) * pitch_ + l.gap)
    {
        const int64_t tail = l.memory == image_memory::page_end ? l.pad + l.gap : 0;
        allocate(std::size_t(std::max<int64_t>(0, int64_t(stride_) * l.planes - tail)));
        fill(l.fill);
    }
    test_image(std::string_view code, int w, int h, image_layout l = {})
        : test_image(code_of(code), w, h, l)
    {
    }
    test_image(const test_image& o) : test_image(o.code_, o.w_, o.h_, o.l_)
    {
        std::memcpy(bytes_, o.bytes_, size_);
    }
    test_image& operator=(const test_image&) = delete;

    uint32_t code() const { return code_; }
    int width() const { return w_; }
    int height() const { return h_; }
    int sample() const { return l_.sample; }
    int planes() const { return l_.planes; }
    int pitch() const { return pitch_; }
    int plane_stride() const { return stride_; }
    int lines_below() const { return l_.lines_below; }

    // Line 0 of plane 0.
    uint8_t* data() const { return line(0); }
    uint8_t* line(int y, int plane = 0) const
    {
        return bytes_ + std::ptrdiff_t(plane) * stride_ + std::ptrdiff_t(l_.lines_above + y) * pitch_;
    }
    uint8_t* at(int plane, int x, int y) const { return line(y, plane) + std::ptrdiff_t(x) * l_.sample; }

    // Element x of line y of plane 0 as a T.
    template <typename T> T& at(int x, int y) const { return reinterpret_cast<T*>(line(y))[x]; }

    // Value x of line y, by plane or in plane 0.
    int get(int plane, int x, int y) const
    {
        const uint8_t* p = at(plane, x, y);
        return l_.sample == 1 ? p[0] : p[0] | (p[1] << 8);
    }
    int get(int x, int y) const { return get(0, x, y); }
    // Value x of line y of plane 0 in `snapshot`, a copy of the bytes that bytes() gave.
    int get(const std::vector<uint8_t>& snapshot, int x, int y) const
    {
        const uint8_t* p = snapshot.data() + (at(0, x, y) - bytes_);
        return l_.sample == 1 ? p[0] : p[0] | (p[1] << 8);
    }
    // Value i in memory order from line 0 of plane 0, for images without padding.
    int get(int i) const { return get(0, i, 0); }
    void set(int plane, int x, int y, int v)
    {
        uint8_t* p = at(plane, x, y);
        p[0] = uint8_t(v);
        if (l_.sample == 2) {
            p[1] = uint8_t(v >> 8);
        }
    }
    void set(int x, int y, int v) { set(0, x, y, v); }

    // The whole image; a planar image's buffer size counts from line 0 to the end of the
    // buffer, another's its lines. With a code, the same bytes described as that code.
    img::img_descriptor view() const { return view_as(code_); }
    img::img_descriptor view(std::string_view code, uint32_t flags = 0) const
    {
        return view_as(code_of(code), flags);
    }
    img::img_descriptor view_as(uint32_t code, uint32_t flags = 0) const
    {
        img::img_descriptor d = img::make_view(code, w_, h_, data(), pitch_, flags);
        if (l_.planes > 1) {
            d.plane_stride = stride_;
            d.buffer_size = int(bytes_ + size_ - data());
        }
        return d;
    }

    // Every byte of the buffer: padding, gaps and the lines around the planes included.
    std::vector<uint8_t> bytes() const { return {bytes_, bytes_ + size_}; }
    uint8_t* buffer() const { return bytes_; }
    std::size_t size() const { return size_; }
    // The lines of one plane, padding included, in memory order.
    std::vector<uint8_t> plane_bytes(int plane) const { return {line(0, plane), line(h_, plane)}; }
    // The lines from the last up, `line_bytes` of each: the picture of a bottom-up RGB image.
    std::vector<uint8_t> picture(int line_bytes) const
    {
        std::vector<uint8_t> out;
        for (int y = h_ - 1; y >= 0; --y) {
            out.insert(out.end(), line(y), line(y) + line_bytes);
        }
        return out;
    }
    // Every byte that is not a value of the image: line padding, gaps and the lines around.
    std::vector<uint8_t> padding_and_gaps() const
    {
        std::vector<uint8_t> out;
        const std::ptrdiff_t values = pitch_ - l_.pad;
        for (int p = 0; p < l_.planes; ++p) {
            const uint8_t* plane = bytes_ + std::ptrdiff_t(p) * stride_;
            const uint8_t* end = std::min<const uint8_t*>(plane + stride_, bytes_ + size_);
            out.insert(out.end(), plane, static_cast<const uint8_t*>(line(0, p)));
            for (int y = 0; y < h_; ++y) {
                const uint8_t* padding = line(y, p) + values;
                out.insert(out.end(), padding, std::min<const uint8_t*>(line(y + 1, p), end));
            }
            out.insert(out.end(), std::min<const uint8_t*>(line(h_, p), end), end);
        }
        return out;
    }
    // Guarded memory: nothing was written outside the buffer.
    bool intact() const { return guarded_ == nullptr || guarded_->intact(); }

    void fill_random(unsigned seed) { kvr_test::fill_random(bytes_, size_, seed); }
    void fill(uint8_t value) { std::memset(bytes_, value, size_); }

private:
    void allocate(std::size_t n)
    {
        size_ = n;
        if (l_.memory == image_memory::page_end) {
            page_ = std::make_unique<page_end_buffer>(n);
            bytes_ = page_->data();
        } else {
            guarded_ = std::make_unique<guarded_buffer>(n);
            bytes_ = guarded_->data();
        }
    }

    uint32_t code_;
    int w_, h_;
    image_layout l_;
    int pitch_, stride_;
    std::unique_ptr<guarded_buffer> guarded_;
    std::unique_ptr<page_end_buffer> page_;
    uint8_t* bytes_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace kvr_test
