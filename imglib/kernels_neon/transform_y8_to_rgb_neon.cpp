// Mono "Y800" to grey "BGR3"/"BGR4" with NEON: each byte stored three times (and alpha 255),
// 8 or 16 pixels per interleaving store; the last few pixels of a line by the portable row code.
#include "kernels_neon/neon_getters.h"

#include <arm_neon.h>

#include "kernels_c/y8_to_rgb_c.h"
#include "kernels_neon/portable_rest.h"

namespace {

using neon_kernels::portable_rest;
using namespace img_filter::transform;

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
    portable_rest(x, width, [&](int from, int to) { y8_line_to_bgr24_c(dst + 3 * from, src + from, to - from); });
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
    portable_rest(x, width, [&](int from, int to) { y8_line_to_bgra32_c(dst + 4 * from, src + from, to - from); });
}

void transform_y8_to_bgr24_neon(img::img_descriptor dst, img::img_descriptor src)
{
    y8_lines_to_rgb<y8_line_to_bgr24>(dst, src);
}

void transform_y8_to_bgra32_neon(img::img_descriptor dst, img::img_descriptor src)
{
    y8_lines_to_rgb<y8_line_to_bgra32>(dst, src);
}

}  // namespace

namespace img_filter::transform {

// The kernel reads dst.height lines of dst.width bytes of the source: only a source
// smaller than the destination would be overrun.
transform_func get_transform_y8_to_rgb_neon(const img::img_type& dst, const img::img_type& src)
{
    if (src.fourcc != img::fourcc("Y800") || src.width < dst.width || src.height < dst.height) {
        return nullptr;
    }
    if (dst.fourcc == img::fourcc("BGR3")) {
        return transform_y8_to_bgr24_neon;
    }
    if (dst.fourcc == img::fourcc("BGR4")) {
        return transform_y8_to_bgra32_neon;
    }
    return nullptr;
}

}  // namespace img_filter::transform
