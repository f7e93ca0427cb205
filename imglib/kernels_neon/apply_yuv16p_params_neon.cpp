// Brightness/contrast and saturation/hue on 16-bit planes with NEON, in place, 4 samples per
// block in 32-bit lanes: Y' = ((Y g) >> 6) + o; U' = ((A U) >> 6) + ((B V) >> 6) + K and
// V' likewise with U and V exchanged, each product shifted on its own; saturated to 0..65535.
#include "kernels_neon/neon_kernels.h"

#include <arm_neon.h>

#include <cstddef>

#include "kernels_c/yuv_planar_c.h"
#include "kernels_neon/yuv_params_neon_lines.h"

namespace {

struct uv_block {
    int32x4_t u, v;
};

inline uint16x4_t mix(int32x4_t own, int32x4_t other, int32x4_t a, int32x4_t b, int32x4_t k)
{
    // vsraq adds each product arithmetically shifted right by 6, so negative products round down.
    // For example, -65 gives -2 here, where the portable kernel's division of the whole sum gives
    // -1. vqmovun then saturates the result to 0..65535.
    return vqmovun_s32(vsraq_n_s32(vsraq_n_s32(k, vmulq_s32(a, own), 6), vmulq_s32(b, other), 6));
}

inline uint16_t* line_of(const img::img_descriptor& img, std::ptrdiff_t offset, int y)
{
    // The offset is in bytes: 0 for the Y plane, one or two plane strides for U and V.
    return reinterpret_cast<uint16_t*>(img.data + offset + std::ptrdiff_t(y) * img.pitch);
}

inline int32x4_t widen(const uint16_t* p)
{
    // Zero-extended to 32 bits, the samples stay non-negative when read as signed lanes.
    return vreinterpretq_s32_u32(vmovl_u16(vld1_u16(p)));
}

}  // namespace

namespace img_filter::yuv_planar::detail {

void apply_y_params_y16_neon(img::img_descriptor img, float brightness, float contrast)
{
    if (brightness == 0.0f && contrast == 0.0f) {
        return;
    }
    const y_fixed f = y_factors_fixed(brightness, contrast, true);
    // The gain is narrowed to 16 bits for the widening multiply vmull_u16.
    const uint16x4_t g = vdup_n_u16(uint16_t(f.gain));
    const int32x4_t o = vdupq_n_s32(f.offset);
    for (int y = 0; y < img.height; ++y) {
        uint16_t* line = line_of(img, 0, y);
        walk_line<4>(img.width, [line](int x) { return vld1_u16(line + x); },
                     [line, g, o](int x, uint16x4_t p) {
                         // The 32-bit product is shifted logically, then the signed offset is
                         // added and the result saturated.
                         const int32x4_t scaled = vreinterpretq_s32_u32(vshrq_n_u32(vmull_u16(p, g), 6));
                         vst1_u16(line + x, vqmovun_s32(vaddq_s32(scaled, o)));
                     });
    }
}

void apply_uv_params_y16_neon(img::img_descriptor img, float saturation, float hue)
{
    if (saturation == 1.0f && hue == 0.0f) {
        return;
    }
    const uv_fixed f = uv_factors_fixed(saturation, hue, true);
    const int32x4_t a = vdupq_n_s32(f.direct), b = vdupq_n_s32(f.cross), k = vdupq_n_s32(f.offset);
    for (int y = 0; y < img.height; ++y) {
        uint16_t* u = line_of(img, img.plane_stride, y);
        // The V plane starts two plane strides after the luma data.
        uint16_t* v = line_of(img, std::ptrdiff_t(2) * img.plane_stride, y);
        walk_line<4>(img.width, [u, v](int x) { return uv_block{widen(u + x), widen(v + x)}; },
                     [u, v, a, b, k](int x, uv_block in) {
                         // Both stores use the U and V loaded into the block, so V is mixed from
                         // the original U.
                         vst1_u16(u + x, mix(in.u, in.v, a, b, k));
                         vst1_u16(v + x, mix(in.v, in.u, a, b, k));
                     });
    }
}

}  // namespace img_filter::yuv_planar::detail
