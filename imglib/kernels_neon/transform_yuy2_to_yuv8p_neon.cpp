// Packed 4:2:2 "YUY2" (Y0 U Y1 V per 2 pixels) to planar "YU8p" and back with NEON, 32 pixels
// per block through 2- and 4-way byte (de)interleaving; the line's last pairs by the portable
// row code. Chroma is packed as the truncating mean of its pair.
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

void transform_YUY2_to_YUV8p_neon_v0(img::img_descriptor dst, img::img_descriptor src)
{
    for (int line = 0; line < src.height; ++line) {
        const uint8_t* s = src.data + std::ptrdiff_t(line) * src.pitch;
        const planes d = planes_of_line(dst, line);
        const int blocks = src.width / 32;
        const uint8_t* sp = s;
        uint8_t *yp = d.y, *up = d.u, *vp = d.v;
        for (int i = 0; i < blocks; ++i, sp += 64, yp += 32, up += 32, vp += 32) {
            const uint8x16x4_t g = vld4q_u8(sp);
            vst2q_u8(yp, uint8x16x2_t{{g.val[0], g.val[2]}});
            vst2q_u8(up, uint8x16x2_t{{g.val[1], g.val[1]}});
            vst2q_u8(vp, uint8x16x2_t{{g.val[3], g.val[3]}});
        }
        portable_rest(32 * blocks, src.width, [&](int from, int to) { yuy2_row_to_yuv8p_c(d, s, from, to); });
    }
}

void transform_YUV8p_to_YUY2_neon_v0(img::img_descriptor dst, img::img_descriptor src)
{
    for (int line = 0; line < src.height; ++line) {
        const planes s = planes_of_line(src, line);
        uint8_t* d = dst.data + std::ptrdiff_t(line) * dst.pitch;
        const int blocks = src.width / 32;
        const uint8_t *yp = s.y, *up = s.u, *vp = s.v;
        uint8_t* dp = d;
        for (int i = 0; i < blocks; ++i, yp += 32, up += 32, vp += 32, dp += 64) {
            const uint8x16x2_t y = vld2q_u8(yp), u = vld2q_u8(up), v = vld2q_u8(vp);
            vst4q_u8(dp, uint8x16x4_t{{y.val[0], vhaddq_u8(u.val[0], u.val[1]), y.val[1], vhaddq_u8(v.val[0], v.val[1])}});
        }
        portable_rest(32 * blocks, src.width, [&](int from, int to) { yuv8p_row_to_yuy2_c(d, s, from, to); });
    }
}

}  // namespace

namespace img_filter::transform::yuv {

// Whole pairs only: equal sizes and an even width.
transform_func get_transform_YUY2_YUV8p_neon(const img::img_type& dst, const img::img_type& src)
{
    if (dst.width != src.width || dst.height != src.height || src.width % 2 != 0) {
        return nullptr;
    }
    if (src.fourcc == img::fourcc("YUY2") && dst.fourcc == img::fourcc("YU8p")) {
        return transform_YUY2_to_YUV8p_neon_v0;
    }
    if (src.fourcc == img::fourcc("YU8p") && dst.fourcc == img::fourcc("YUY2")) {
        return transform_YUV8p_to_YUY2_neon_v0;
    }
    return nullptr;
}

}  // namespace img_filter::transform::yuv
