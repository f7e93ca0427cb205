// Packed 4:2:2 "YUY2" (Y0 U Y1 V per 2 pixels) to planar "YU8p" and back with NEON, 32 pixels
// per block through 2- and 4-way byte (de)interleaving; the line's last pairs one by one.
// Chroma is packed as the truncating mean of its pair.
#include "kernels_neon/neon_getters.h"
#include "pipeline/yuv_tools.h"

#if defined(__ARM_NEON)
#include <arm_neon.h>

#include <cstddef>

namespace {

using planes = img::yuv::line_planes8;
using img::yuv::planes_of_line;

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
        int x = 32 * blocks;
        for (; x < src.width; x += 2) {
            const uint8_t* p = s + 2 * x;
            d.y[x] = p[0];
            d.y[x + 1] = p[2];
            d.u[x] = d.u[x + 1] = p[1];
            d.v[x] = d.v[x + 1] = p[3];
        }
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
        int x = 32 * blocks;
        for (; x < src.width; x += 2) {
            uint8_t* p = d + 2 * x;
            p[0] = s.y[x];
            p[1] = uint8_t((s.u[x] + s.u[x + 1]) >> 1);
            p[2] = s.y[x + 1];
            p[3] = uint8_t((s.v[x] + s.v[x + 1]) >> 1);
        }
    }
}

}  // namespace
#endif  // __ARM_NEON

namespace img_filter::transform::yuv {

// Whole pairs only: equal sizes and an even width.
transform_func get_transform_YUY2_YUV8p_neon(const img::img_type& dst, const img::img_type& src)
{
#if defined(__ARM_NEON)
    if (dst.width != src.width || dst.height != src.height || src.width % 2 != 0) {
        return nullptr;
    }
    if (src.fourcc == img::fourcc("YUY2") && dst.fourcc == img::fourcc("YU8p")) {
        return transform_YUY2_to_YUV8p_neon_v0;
    }
    if (src.fourcc == img::fourcc("YU8p") && dst.fourcc == img::fourcc("YUY2")) {
        return transform_YUV8p_to_YUY2_neon_v0;
    }
#else
    (void)dst;
    (void)src;
#endif
    return nullptr;
}

}  // namespace img_filter::transform::yuv
