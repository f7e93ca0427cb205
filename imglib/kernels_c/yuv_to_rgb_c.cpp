// Planar YUV to RGB. "YU8p": R = 64Y + 87V', G = 64Y - 45V' - 21U', B = 64Y + 111U' over 64;
// "YUGp": the BT.601 values in 16384ths. Negative sums give 0 and division truncates, so a
// sum s becomes min(max(s, 0) >> shift, top). The 8-bit sums stay within 16 bits, which lets
// the compiler keep whole vectors of 16-bit lanes.
#include "kernels_c/yuv_to_rgb_c.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>

namespace {

using img::fourcc;

static_assert(std::endian::native == std::endian::little, "16-bit samples are LE words");

template <int Bytes>
void yuv8p_line(uint8_t* __restrict d, const uint8_t* __restrict yp, const uint8_t* __restrict up,
                const uint8_t* __restrict vp, int width)
{
    for (int x = 0; x < width; ++x) {
        const int16_t y = int16_t(yp[x] << 6);
        const int16_t u = int16_t(up[x] - 128);
        const int16_t v = int16_t(vp[x] - 128);
        // Clamped and shifted in 16-bit lanes: max(s, 0) >> 6, then at most 255.
        const int16_t r = int16_t(std::max<int16_t>(int16_t(y + 87 * v), 0) >> 6);
        const int16_t g = int16_t(std::max<int16_t>(int16_t(y - 45 * v - 21 * u), 0) >> 6);
        const int16_t b = int16_t(std::max<int16_t>(int16_t(y + 111 * u), 0) >> 6);
        d[Bytes * x] = uint8_t(std::min<int16_t>(b, 255));
        d[Bytes * x + 1] = uint8_t(std::min<int16_t>(g, 255));
        d[Bytes * x + 2] = uint8_t(std::min<int16_t>(r, 255));
        if constexpr (Bytes == 4) {
            d[Bytes * x + 3] = 255;
        }
    }
}

// Lines are not reordered: line y at dst.data + y * pitch.
template <int Bytes> void yuv8p_to_rgb(img::img_descriptor dst, img::img_descriptor src)
{
    if (src.width <= 0 || src.height <= 0) {
        return;
    }
    for (int y = 0; y < src.height; ++y) {
        const uint8_t* yl = src.data + std::ptrdiff_t(y) * src.pitch;
        yuv8p_line<Bytes>(dst.data + std::ptrdiff_t(y) * dst.pitch, yl, yl + src.plane_stride,
                          yl + 2 * std::ptrdiff_t(src.plane_stride), src.width);
    }
}

inline int clamp16(int s)
{
    return std::min(std::max(s, 0) >> 14, 65535);
}

// One line of 16-bit B, G, R values from the three planes.
void yuv16p_line(int* __restrict b, int* __restrict g, int* __restrict r, const uint16_t* __restrict yp,
                 const uint16_t* __restrict up, const uint16_t* __restrict vp, int n)
{
    for (int x = 0; x < n; ++x) {
        const int y = 16384 * int(yp[x]);
        const int u = int(up[x]) - 32768;
        const int v = int(vp[x]) - 32768;
        r[x] = clamp16(y + 22986 * v);
        g[x] = clamp16(y - 11698 * v - 5636 * u);
        b[x] = clamp16(y + 28999 * u);
    }
}

// Pixel stores: "RGB6" keeps 16 bits with alpha 65535, "BGR3"/"BGR4" the high bytes.
template <int Bytes> void store16(uint8_t* __restrict d, const int* b, const int* g, const int* r, int n)
{
    if constexpr (Bytes == 8) {
        uint16_t px[4 * 64];
        for (int x = 0; x < n; ++x) {
            px[4 * x] = uint16_t(b[x]);
            px[4 * x + 1] = uint16_t(g[x]);
            px[4 * x + 2] = uint16_t(r[x]);
            px[4 * x + 3] = 65535;
        }
        std::memcpy(d, px, 8 * std::size_t(n));
    } else {
        for (int x = 0; x < n; ++x) {
            d[Bytes * x] = uint8_t(b[x] >> 8);
            d[Bytes * x + 1] = uint8_t(g[x] >> 8);
            d[Bytes * x + 2] = uint8_t(r[x] >> 8);
            if constexpr (Bytes == 4) {
                d[Bytes * x + 3] = 255;
            }
        }
    }
}

// The first source line lands in the last destination line unless the line order is fixed.
template <int Bytes> void yuv16p_to_rgb(img::img_descriptor dst, img::img_descriptor src)
{
    if (src.width <= 0 || src.height <= 0) {
        return;
    }
    constexpr int chunk = 64;
    uint16_t yb[chunk], ub[chunk], vb[chunk];
    int b[chunk], g[chunk], r[chunk];
    const bool fixed = (dst.flags & img::line_order_fixed) != 0;
    for (int y = 0; y < src.height; ++y) {
        const uint8_t* yl = src.data + std::ptrdiff_t(y) * src.pitch;
        const uint8_t* ul = yl + src.plane_stride;
        const uint8_t* vl = yl + 2 * std::ptrdiff_t(src.plane_stride);
        uint8_t* dl = dst.data + std::ptrdiff_t(fixed ? y : src.height - 1 - y) * dst.pitch;
        for (int x0 = 0; x0 < src.width; x0 += chunk) {
            const int n = std::min(chunk, src.width - x0);
            const std::size_t bytes = 2 * std::size_t(n), at = 2 * std::size_t(x0);
            std::memcpy(yb, yl + at, bytes);
            std::memcpy(ub, ul + at, bytes);
            std::memcpy(vb, vl + at, bytes);
            yuv16p_line(b, g, r, yb, ub, vb, n);
            store16<Bytes>(dl + std::size_t(Bytes) * x0, b, g, r, n);
        }
    }
}

bool same_size(const img::img_type& a, const img::img_type& b)
{
    return a.width == b.width && a.height == b.height;
}

}  // namespace

namespace img_filter::transform::yuv {

void transform_YUV8p_to_RGB32_c(img::img_descriptor dst, img::img_descriptor src)
{
    yuv8p_to_rgb<4>(dst, src);
}

void transform_YUV8p_to_RGB24_c(img::img_descriptor dst, img::img_descriptor src)
{
    yuv8p_to_rgb<3>(dst, src);
}

void transform_YUV16p_to_RGB24_c0(img::img_descriptor dst, img::img_descriptor src)
{
    yuv16p_to_rgb<3>(dst, src);
}

void transform_YUV16p_to_RGB32_c0(img::img_descriptor dst, img::img_descriptor src)
{
    yuv16p_to_rgb<4>(dst, src);
}

void transform_YUV16p_to_RGB64_c0(img::img_descriptor dst, img::img_descriptor src)
{
    yuv16p_to_rgb<8>(dst, src);
}

transform_func get_transform_YUV8p_to_RGB_c(const img::img_type& dst, const img::img_type& src)
{
    if (src.fourcc != fourcc("YU8p") || !same_size(dst, src)) {
        return nullptr;
    }
    if (dst.fourcc == fourcc("BGR4")) {
        return transform_YUV8p_to_RGB32_c;
    }
    if (dst.fourcc == fourcc("BGR3")) {
        return transform_YUV8p_to_RGB24_c;
    }
    return nullptr;
}

transform_func get_transform_yuv16p_to_dst_function_c(const img::img_type& dst, const img::img_type& src)
{
    if (src.fourcc != fourcc("YUGp") || !same_size(dst, src)) {
        return nullptr;
    }
    if (dst.fourcc == fourcc("BGR3")) {
        return transform_YUV16p_to_RGB24_c0;
    }
    if (dst.fourcc == fourcc("BGR4")) {
        return transform_YUV16p_to_RGB32_c0;
    }
    if (dst.fourcc == fourcc("RGB6")) {
        return transform_YUV16p_to_RGB64_c0;
    }
    return nullptr;
}

}  // namespace img_filter::transform::yuv
