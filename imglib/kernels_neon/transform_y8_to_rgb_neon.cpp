// Mono "Y800" to grey "BGR3"/"BGR4" with NEON: each byte stored three times (and alpha 255),
// 8 pixels per interleaving store, the last few pixels one by one.
#include "kernels_neon/neon_getters.h"

#if defined(__ARM_NEON)
#include <arm_neon.h>

#include <cstddef>
#endif

namespace {

#if defined(__ARM_NEON)

void y8_line_to_bgr24(uint8_t* dst, const uint8_t* src, int width)
{
    int x = 0;
    for (; x + 16 <= width; x += 16) {
        const uint8x16_t y = vld1q_u8(src + x);
        vst3q_u8(dst + 3 * x, uint8x16x3_t{{y, y, y}});
    }
    for (; x + 8 <= width; x += 8) {
        const uint8x8_t y = vld1_u8(src + x);
        vst3_u8(dst + 3 * x, uint8x8x3_t{{y, y, y}});
    }
    for (; x < width; ++x) {
        dst[3 * x] = dst[3 * x + 1] = dst[3 * x + 2] = src[x];
    }
}

void y8_line_to_bgra32(uint8_t* dst, const uint8_t* src, int width)
{
    const uint8x16_t a = vdupq_n_u8(255);
    int x = 0;
    for (; x + 16 <= width; x += 16) {
        const uint8x16_t y = vld1q_u8(src + x);
        vst4q_u8(dst + 4 * x, uint8x16x4_t{{y, y, y, a}});
    }
    for (; x + 8 <= width; x += 8) {
        const uint8x8_t y = vld1_u8(src + x);
        vst4_u8(dst + 4 * x, uint8x8x4_t{{y, y, y, vget_low_u8(a)}});
    }
    for (; x < width; ++x) {
        dst[4 * x] = dst[4 * x + 1] = dst[4 * x + 2] = src[x];
        dst[4 * x + 3] = 255;
    }
}

// dst.height lines of dst.width pixels; the first source line lands in the last destination
// line unless the destination fixes its line order.
template <void (*Line)(uint8_t*, const uint8_t*, int)>
void transform_lines(img::img_descriptor dst, img::img_descriptor src)
{
    if (dst.width <= 0 || dst.height <= 0) {
        return;
    }
    const bool fixed = (dst.flags & img::line_order_fixed) != 0;
    uint8_t* out = fixed ? dst.data : dst.data + ptrdiff_t(dst.height - 1) * dst.pitch;
    const ptrdiff_t step = fixed ? dst.pitch : -ptrdiff_t(dst.pitch);
    const uint8_t* in = src.data;
    for (int y = 0; y < dst.height; ++y, out += step, in += src.pitch) {
        Line(out, in, dst.width);
    }
}

void transform_y8_to_bgr24_neon(img::img_descriptor dst, img::img_descriptor src)
{
    transform_lines<y8_line_to_bgr24>(dst, src);
}

void transform_y8_to_bgra32_neon(img::img_descriptor dst, img::img_descriptor src)
{
    transform_lines<y8_line_to_bgra32>(dst, src);
}

#endif  // __ARM_NEON

}  // namespace

namespace img_filter::transform {

// The kernel reads dst.height lines of dst.width bytes of the source, so the sizes must match.
transform_func get_transform_y8_to_rgb_neon(const img::img_type& dst, const img::img_type& src)
{
#if defined(__ARM_NEON)
    if (src.fourcc != img::fourcc("Y800") || dst.width != src.width || dst.height != src.height) {
        return nullptr;
    }
    if (dst.fourcc == img::fourcc("BGR3")) {
        return transform_y8_to_bgr24_neon;
    }
    if (dst.fourcc == img::fourcc("BGR4")) {
        return transform_y8_to_bgra32_neon;
    }
#else
    (void)dst;
    (void)src;
#endif
    return nullptr;
}

}  // namespace img_filter::transform
