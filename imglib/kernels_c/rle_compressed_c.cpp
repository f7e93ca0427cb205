// Run-length decoding: tokens of a base byte, a 4-bit count and 4-bit deltas on a nibble stream.
// Every token is bounds-checked against the stream before any of its nibbles is read, so any
// camera bytes are safe to feed in.
#include "kernels_c/rle_compressed_c.h"

#include <cstddef>

namespace img::rle_compressed {
namespace {

constexpr unsigned escape_base = 254;
constexpr unsigned raw_code = 14;
constexpr unsigned long_count_code = 15;

// Positions are 64-bit: 2 * size and the header offsets cannot wrap on a 32-bit target.
struct nibbles {
    const uint8_t* p;
    uint64_t n;  // number of nibbles

    unsigned at(uint64_t k) const { return (p[k >> 1] >> ((k & 1) * 4)) & 15u; }
    unsigned byte_at(uint64_t k) const
    {
        // Even positions are whole bytes, the common case of raw tails.
        if ((k & 1) == 0) return p[k >> 1];
        return at(k) | (at(k + 1) << 4);
    }
};

struct token {
    unsigned base;
    unsigned code;
    unsigned count;  // run length - 1; 0 for a single pixel
    uint64_t deltas;  // first delta nibble
};

// Reads the header at n; false when it does not lie wholly inside the stream.
bool read_header(const nibbles& s, uint64_t n, token& t)
{
    if (n + 3 > s.n) return false;
    t.base = s.byte_at(n);
    t.code = s.at(n + 2);
    if (t.code == long_count_code) {
        if (n + 5 > s.n) return false;
        t.count = s.byte_at(n + 3);
        t.deltas = n + 5;
    } else {
        t.count = t.code;
        t.deltas = n + 3;
    }
    return true;
}

// Run pixels at out[0], out[step], ... ; the caller checked the deltas lie inside the stream.
inline void write_run(const nibbles& s, const token& t, uint8_t* out, ptrdiff_t step)
{
    for (unsigned i = 0; i <= t.count; ++i) out[ptrdiff_t(i) * step] = uint8_t(t.base + s.at(t.deltas + i));
}

int unpack_stream(const img::img_descriptor& dst, const nibbles& s)
{
    uint8_t* out = dst.data;
    uint8_t* const end = dst.data + ptrdiff_t(dst.height) * dst.pitch;
    if (end <= out) return 1;
    uint64_t n = 0;
    while (out < end) {
        token t;
        if (!read_header(s, n, t)) return 0;
        if (t.code == 0) {
            *out++ = uint8_t(t.base);
            n += 3;
            continue;
        }
        if (t.base == escape_base) {
            if (t.code != raw_code) return 0;
            // The last pixel's high nibble is n + 2 + 2 * remaining; it must be inside the stream.
            const uint64_t remaining = uint64_t(end - out);
            if (n + 3 + 2 * remaining > s.n) return 0;
            for (uint64_t k = n + 3; out < end; k += 2) *out++ = uint8_t(s.byte_at(k));
            return 1;
        }
        const uint64_t next = t.deltas + t.count + 1;
        if (next > s.n || uint64_t(end - out) < uint64_t(t.count) + 1) return 0;
        write_run(s, t, out, 1);
        out += t.count + 1;
        n = next;
    }
    return 1;
}

}  // namespace

// One pass of the line layout from column start; the nibble position after it, 0 when corrupt.
static uint64_t decompress_by8_iine_v2(unsigned start, uint8_t* line, unsigned width, const nibbles& s,
                                       uint64_t position)
{
    if (start >= width) return position;
    unsigned x = start;
    while (x < width) {
        token t;
        if (!read_header(s, position, t)) return 0;
        if (t.code == 0) {
            line[x] = uint8_t(t.base);
            x += 2;
            position += 3;
            continue;
        }
        if (t.base == escape_base && t.code >= raw_code) return 0;
        const uint64_t next = t.deltas + t.count + 1;
        if (next > s.n || uint64_t(x) + 2 * (uint64_t(t.count) + 1) > uint64_t(width) + 1) return 0;
        write_run(s, t, line + x, 2);
        x += 2 * (t.count + 1);
        position = next;
    }
    return position;
}

namespace detail {

int decompress_by8_v1(img::img_descriptor dst, void* src, unsigned int size)
{
    const nibbles s{static_cast<const uint8_t*>(src), 2 * uint64_t(size)};
    if (dst.height <= 0) return 1;
    const unsigned width = dst.width > 0 ? unsigned(dst.width) : 0;
    uint64_t p = 0;
    for (int32_t y = 0; y < dst.height; ++y) {
        uint8_t* line = dst.data + ptrdiff_t(y) * dst.pitch;
        p = decompress_by8_iine_v2(0, line, width, s, p);
        if (p == 0) return 0;
        p = decompress_by8_iine_v2(1, line, width, s, p);
        if (p == 0) return 0;
    }
    return 1;
}

int decompress_by8_v0(img::img_descriptor dst, void* src, unsigned int size)
{
    const nibbles s{static_cast<const uint8_t*>(src), 2 * uint64_t(size)};
    if (dst.height <= 0 || dst.width <= 0) return 1;
    const unsigned width = unsigned(dst.width);
    const unsigned half = width / 2;
    // Entry e of a line: the first half to the even columns, the rest to the odd ones. With an
    // odd width the last entry would land one past the line; it is read and dropped.
    const auto put = [&](uint8_t* line, unsigned e, uint8_t v) {
        const unsigned col = e < half ? 2 * e : 2 * (e - half) + 1;
        if (col < width) line[col] = v;
    };
    uint64_t position = 0;
    for (int32_t y = 0; y < dst.height; ++y) {
        uint8_t* line = dst.data + ptrdiff_t(y) * dst.pitch;
        unsigned e = 0;
        while (e < width) {
            const unsigned half_end = e < half ? half : width;
            token t;
            if (!read_header(s, position, t)) return 0;
            if (t.code == 0) {
                put(line, e++, uint8_t(t.base));
                position += 3;
                continue;
            }
            if (t.base == escape_base) {
                if (t.code != raw_code) return 0;
                uint64_t k = position + 3;
                if (k + 2 * uint64_t(width - e) > s.n) return 0;
                for (; e < width; ++e, k += 2) put(line, e, uint8_t(s.byte_at(k)));
                for (int32_t yy = y + 1; yy < dst.height; ++yy) {
                    if (k + 2 * uint64_t(width) > s.n) return 0;
                    uint8_t* l = dst.data + ptrdiff_t(yy) * dst.pitch;
                    for (unsigned i = 0; i < width; ++i, k += 2) put(l, i, uint8_t(s.byte_at(k)));
                }
                return 1;
            }
            const uint64_t next = t.deltas + t.count + 1;
            if (next > s.n || e + uint64_t(t.count) + 1 > half_end) return 0;
            for (unsigned i = 0; i <= t.count; ++i) put(line, e + i, uint8_t(t.base + s.at(t.deltas + i)));
            e += t.count + 1;
            position = next;
        }
    }
    return 1;
}

}  // namespace detail

int unpack(img::img_descriptor dst, img::img_descriptor src)
{
    const unsigned size = src.buffer_size > 0 ? unsigned(src.buffer_size) : 0;
    if (src.fourcc == img::fourcc("CY60")) return detail::decompress_by8_v1(dst, src.data, size);
    return unpack_stream(dst, nibbles{src.data, 2 * uint64_t(size)});
}

}  // namespace img::rle_compressed
