// Packed 4:1:1 "Y411" (U Y0 Y1 V Y2 Y3 per 4 pixels) to planar "YU8p" and back with NEON,
// 16 pixels per block through 3-way byte (de)interleaving; the line's last groups by the
// portable row code.
#include "kernels_neon/neon_getters.h"

#include <arm_neon.h>

#include <cstddef>

#include "kernels_c/yuv_packed_c.h"
#include "kernels_neon/portable_rest.h"
#include "pipeline/yuv_tools.h"

namespace {

using planes = img::yuv::line_planes8;
using img::yuv::planes_of_line;
using neon_kernels::portable_rest;
using namespace img_filter::transform::yuv;

void transform_Y411_to_YUV8p_v0(img::img_descriptor dst, img::img_descriptor src)
{
    // Chroma byte k of a block is U (k even) or V (k odd) of group k / 2; each goes to 4 pixels.
    static constexpr uint8_t u_lo[8] = {0, 0, 0, 0, 2, 2, 2, 2}, u_hi[8] = {4, 4, 4, 4, 6, 6, 6, 6};
    const uint8x8_t ulo = vld1_u8(u_lo), uhi = vld1_u8(u_hi), one = vdup_n_u8(1);
    for (int line = 0; line < src.height; ++line) {
        const uint8_t* s = src.data + std::ptrdiff_t(line) * src.pitch;
        const planes d = planes_of_line(dst, line);
        int x = 0;
        for (; x < src.width - 16; x += 16) {
            const uint8x8x3_t g = vld3_u8(s + x / 4 * 6);
            const uint8x8x2_t y = vzip_u8(g.val[1], g.val[2]);
            vst1q_u8(d.y + x, vcombine_u8(y.val[0], y.val[1]));
            vst1q_u8(d.u + x, vcombine_u8(vtbl1_u8(g.val[0], ulo), vtbl1_u8(g.val[0], uhi)));
            vst1q_u8(d.v + x, vcombine_u8(vtbl1_u8(g.val[0], vadd_u8(ulo, one)), vtbl1_u8(g.val[0], vadd_u8(uhi, one))));
        }
        portable_rest(x, src.width, [&](int from, int to) { y411_row_to_yuv8p_c(d, s, from, to); });
    }
}

void transform_YUV8p_to_Y411_v0(img::img_descriptor dst, img::img_descriptor src)
{
    // Means of U in lanes 0..3 and of V in lanes 4..7, then alternated.
    static constexpr uint8_t alternate[8] = {0, 4, 1, 5, 2, 6, 3, 7};
    const uint8x8_t order = vld1_u8(alternate);
    for (int line = 0; line < src.height; ++line) {
        const planes s = planes_of_line(src, line);
        uint8_t* d = dst.data + std::ptrdiff_t(line) * dst.pitch;
        int x = 0;
        for (; x < src.width - 16; x += 16) {
            const uint16x8_t u2 = vpaddlq_u8(vld1q_u8(s.u + x)), v2 = vpaddlq_u8(vld1q_u8(s.v + x));
            const uint16x4_t u4 = vpadd_u16(vget_low_u16(u2), vget_high_u16(u2));
            const uint16x4_t v4 = vpadd_u16(vget_low_u16(v2), vget_high_u16(v2));
            const uint8x8_t means = vshrn_n_u16(vcombine_u16(u4, v4), 2);
            const uint8x8x2_t y = vuzp_u8(vld1_u8(s.y + x), vld1_u8(s.y + x + 8));
            vst3_u8(d + x / 4 * 6, uint8x8x3_t{{vtbl1_u8(means, order), y.val[0], y.val[1]}});
        }
        portable_rest(x, src.width, [&](int from, int to) { yuv8p_row_to_y411_c(d, s, from, to); });
    }
}

}  // namespace

namespace img_filter::transform::yuv {

// Whole groups only: equal sizes and a width that is a multiple of 4.
transform_func get_transform_Y411_YUV8p_neon(const img::img_type& dst, const img::img_type& src)
{
    if (dst.width != src.width || dst.height != src.height || src.width % 4 != 0) {
        return nullptr;
    }
    if (src.fourcc == img::fourcc("Y411") && dst.fourcc == img::fourcc("YU8p")) {
        return transform_Y411_to_YUV8p_v0;
    }
    if (src.fourcc == img::fourcc("YU8p") && dst.fourcc == img::fourcc("Y411")) {
        return transform_YUV8p_to_Y411_v0;
    }
    return nullptr;
}

}  // namespace img_filter::transform::yuv
