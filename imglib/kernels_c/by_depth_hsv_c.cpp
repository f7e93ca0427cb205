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
inline uint32_t widen15(uint32_t x)
{
    return x * 128u + (x >> 1);
}

// Hue in six sectors of 5461; the top hue (sector 6) is sector 0 again. Written without
// branches so that whole lines go through vector lanes.
template <int SrcBytes> void hsv_to_bgra(const img::img_descriptor& dst, const img::img_descriptor& src)
{
    for (int y = 0; y < src.height; ++y) {
        const uint8_t* in = src.data + std::ptrdiff_t(y) * src.pitch;
        uint8_t* out = dst.data + std::ptrdiff_t(y) * dst.pitch;
        for (int x = 0; x < src.width; ++x) {
            const uint32_t V = in[SrcBytes * x + 2];
            const uint32_t h15 = widen15(in[SrcBytes * x]);
            const uint32_t s15 = widen15(in[SrcBytes * x + 1]);
            const uint32_t v15 = widen15(V);
            const uint32_t sector = h15 / 5461u;
            const uint32_t f = (h15 - sector * 5461u) * 6u;
            const uint32_t p = (v15 * (32767u - s15)) >> 22;
            const uint32_t q = (v15 * (32767u - ((f * s15) >> 15))) >> 22;
            const uint32_t t = (v15 * (32767u - ((s15 * (32767u - f)) >> 15))) >> 22;
            const uint32_t r = sector == 1 ? q : (sector == 2 || sector == 3) ? p : sector == 4 ? t : V;
            const uint32_t g = (sector == 0 || sector == 6) ? t : (sector == 1 || sector == 2) ? V : sector == 3 ? q : p;
            const uint32_t b = (sector <= 1 || sector == 6) ? p : sector == 2 ? t : (sector == 3 || sector == 4) ? V : q;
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
