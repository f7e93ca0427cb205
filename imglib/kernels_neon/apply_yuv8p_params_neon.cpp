// Brightness/contrast and saturation/hue on 8-bit planes with NEON, in place, 8 samples per
// block in 16-bit lanes: Y' = ((Y g) >> 6) + o; U' = ((A U) >> 5) + ((B V) >> 5) + K and
// V' likewise with U and V exchanged, each product shifted on its own; saturated to bytes.
#include "kernels_neon/neon_kernels.h"

#include <arm_neon.h>

#include <cstddef>

#include "kernels_c/yuv_planar_c.h"
#include "kernels_neon/yuv_params_neon_lines.h"

namespace {

struct uv_block {
    int16x8_t u, v;
};

inline uint8x8_t mix(int16x8_t own, int16x8_t other, int16x8_t a, int16x8_t b, int16x8_t k)
{
    return vqmovun_s16(vsraq_n_s16(vsraq_n_s16(k, vmulq_s16(a, own), 5), vmulq_s16(b, other), 5));
}

inline int16x8_t widen(const uint8_t* p)
{
    return vreinterpretq_s16_u16(vmovl_u8(vld1_u8(p)));
}

}  // namespace

namespace img_filter::yuv_planar::detail {

void apply_y_params_y8_neon(img::img_descriptor img, float brightness, float contrast)
{
    if (brightness == 0.0f && contrast == 0.0f) {
        return;
    }
    const y_fixed f = y_factors_fixed(brightness, contrast, false);
    const uint8x8_t g = vdup_n_u8(uint8_t(f.gain));
    const int16x8_t o = vdupq_n_s16(int16_t(f.offset));
    for (int y = 0; y < img.height; ++y) {
        uint8_t* line = img.data + std::ptrdiff_t(y) * img.pitch;
        walk_line<8>(img.width, [line](int x) { return vld1_u8(line + x); },
                     [line, g, o](int x, uint8x8_t p) {
                         const int16x8_t scaled = vreinterpretq_s16_u16(vshrq_n_u16(vmull_u8(p, g), 6));
                         vst1_u8(line + x, vqmovun_s16(vaddq_s16(scaled, o)));
                     });
    }
}

void apply_uv_params_y8_neon(img::img_descriptor img, float saturation, float hue)
{
    if (saturation == 1.0f && hue == 0.0f) {
        return;
    }
    const uv_fixed f = uv_factors_fixed(saturation, hue, false);
    const int16x8_t a = vdupq_n_s16(int16_t(f.direct)), b = vdupq_n_s16(int16_t(f.cross));
    const int16x8_t k = vdupq_n_s16(int16_t(f.offset));
    for (int y = 0; y < img.height; ++y) {
        uint8_t* u = img.data + img.plane_stride + std::ptrdiff_t(y) * img.pitch;
        uint8_t* v = u + img.plane_stride;
        walk_line<8>(img.width, [u, v](int x) { return uv_block{widen(u + x), widen(v + x)}; },
                     [u, v, a, b, k](int x, uv_block in) {
                         vst1_u8(u + x, mix(in.u, in.v, a, b, k));
                         vst1_u8(v + x, mix(in.v, in.u, a, b, k));
                     });
    }
}

}  // namespace img_filter::yuv_planar::detail
