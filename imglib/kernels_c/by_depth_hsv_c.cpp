// Bayer depth change (8 <-> 16 bits, same colour order) and 8-bit HSV to "BGR4" in 15-bit
// fixed point.
#include "kernels_c/by_depth_hsv_c.h"

#include <cstddef>

#include "kernels_c/unaligned_samples.h"

namespace img_filter::transform {
namespace {

using img::fourcc;

void transform_by8_to_by16_c_v0(img::img_descriptor dst, img::img_descriptor src)
{
    for (int y = 0; y < src.height; ++y) {
        const uint8_t* in = src.data + std::ptrdiff_t(y) * src.pitch;
        img_kernels::u16_any* out = img_kernels::u16_line(dst.data + std::ptrdiff_t(y) * dst.pitch);
        for (int x = 0; x < src.width; ++x) {
            out[x] = uint16_t(in[x] << 8);
        }
    }
}

void transform_by16_to_by8_c_v0(img::img_descriptor dst, img::img_descriptor src)
{
    for (int y = 0; y < src.height; ++y) {
        const img_kernels::u16_any* in = img_kernels::u16_line(src.data + std::ptrdiff_t(y) * src.pitch);
        uint8_t* out = dst.data + std::ptrdiff_t(y) * dst.pitch;
        for (int x = 0; x < src.width; ++x) {
            out[x] = uint8_t(in[x] >> 8);
        }
    }
}

struct depth_partner {
    uint32_t by8;
    uint32_t by16;
};

constexpr depth_partner partners[] = {
    {fourcc("GRBG"), fourcc("BA16")},
    {fourcc("GBRG"), fourcc("GB16")},
    {fourcc("BA81"), fourcc("BG16")},
    {fourcc("RGGB"), fourcc("RG16")},
};

// A byte widened to 15 bits: 0 -> 0, 255 -> 32767.
inline uint16_t widen15(uint16_t x)
{
    return uint16_t(x * 128u + (x >> 1));
}

// (a * b) >> 16 of two 16-bit values: one high-half multiply per vector lane.
inline uint16_t mul_high(uint16_t a, uint16_t b)
{
    return uint16_t((uint32_t(a) * b) >> 16);
}

// Hue in six sectors of 5461; the top hue (sector 6) is sector 0 again. Every product fits
// 16-bit lanes: x >> 22 is mul_high >> 6, and (a * b) >> 15 with a <= 32767 is
// mul_high(2a, b); h15 / 5461 is (h15 * 12289) >> 26, exact for h15 <= 32767.
template <int SrcBytes> void hsv_to_bgra(const img::img_descriptor& dst, const img::img_descriptor& src)
{
    for (int y = 0; y < src.height; ++y) {
        const uint8_t* in = src.data + std::ptrdiff_t(y) * src.pitch;
        uint8_t* out = dst.data + std::ptrdiff_t(y) * dst.pitch;
        for (int x = 0; x < src.width; ++x) {
            const uint16_t V = in[SrcBytes * x + 2];
            const uint16_t h15 = widen15(in[SrcBytes * x]);
            const uint16_t s15 = widen15(in[SrcBytes * x + 1]);
            const uint16_t v15 = widen15(V);
            const uint16_t sector = uint16_t(mul_high(h15, 12289) >> 10);
            const uint16_t f = uint16_t((h15 - sector * 5461) * 6);
            const uint16_t p = uint16_t(mul_high(v15, uint16_t(32767 - s15)) >> 6);
            const uint16_t q = uint16_t(mul_high(v15, uint16_t(32767 - mul_high(uint16_t(2 * f), s15))) >> 6);
            const uint16_t t = uint16_t(mul_high(v15, uint16_t(32767 - mul_high(uint16_t(2 * s15), uint16_t(32767 - f)))) >> 6);
            // Sectors 0..6 give R = V q p p t V V, G = t V V q p p t, B = p p t V V q p; chosen
            // with all-ones masks, so the loop has no branch.
            const uint16_t m1 = uint16_t(-int(sector == 1)), m2 = uint16_t(-int(sector == 2));
            const uint16_t m3 = uint16_t(-int(sector == 3)), m4 = uint16_t(-int(sector == 4));
            const uint16_t m5 = uint16_t(-int(sector == 5));
            const uint16_t m06 = uint16_t(~(m1 | m2 | m3 | m4 | m5));
            const uint16_t r = (q & m1) | (p & (m2 | m3)) | (t & m4) | (V & (m5 | m06));
            const uint16_t g = (V & (m1 | m2)) | (q & m3) | (p & (m4 | m5)) | (t & m06);
            const uint16_t b = (V & (m3 | m4)) | (t & m2) | (q & m5) | (p & (m1 | m06));
            out[4 * x] = uint8_t(b);
            out[4 * x + 1] = uint8_t(g);
            out[4 * x + 2] = uint8_t(r);
            out[4 * x + 3] = 255;
        }
    }
}

void hsv32_to_rgb32_c(img::img_descriptor dst, img::img_descriptor src)
{
    hsv_to_bgra<4>(dst, src);
}

void hsv24_to_rgb32_c(img::img_descriptor dst, img::img_descriptor src)
{
    hsv_to_bgra<3>(dst, src);
}

}  // namespace

namespace by {

transform_func get_transform_byXX_to_byYY_c(const img::img_type& dst, const img::img_type& src)
{
    if (dst.width != src.width || dst.height != src.height) {
        return nullptr;
    }
    for (const depth_partner& p : partners) {
        if (src.fourcc == p.by8 && dst.fourcc == p.by16) {
            return transform_by8_to_by16_c_v0;
        }
        if (src.fourcc == p.by16 && dst.fourcc == p.by8) {
            return transform_by16_to_by8_c_v0;
        }
    }
    return nullptr;
}

}  // namespace by

transform_func get_transform_hsv_to_rgb_c(const img::img_type& dst, const img::img_type& src)
{
    if (dst.fourcc != fourcc("BGR4") || dst.width != src.width || dst.height != src.height) {
        return nullptr;
    }
    if (src.fourcc == fourcc("HSV4")) {
        return hsv32_to_rgb32_c;
    }
    if (src.fourcc == fourcc("HSV3")) {
        return hsv24_to_rgb32_c;
    }
    return nullptr;
}

}  // namespace img_filter::transform
