// 5x5 box average of 8-bit planes with NEON. Column sums of the five lines are formed 8
// columns at a time in 16-bit lanes and carried to the next block; the five-column sums come
// from shifting them across the block edge. The mean is (S * 1310) >> 15, S / 25 or one below.
#include "kernels_neon/neon_kernels.h"

#if defined(__ARM_NEON)
#include <arm_neon.h>

#include <cstddef>

#include "kernels_neon/box5x5_neon_loop.h"
#include "pipeline/yuv_tools.h"

namespace {

// Sums of the five lines at columns x .. x + 7.
inline uint16x8_t column_sums(const uint8_t* const (&rows)[5], int x)
{
    uint16x8_t s = vaddl_u8(vld1_u8(rows[0] + x), vld1_u8(rows[1] + x));
    s = vaddw_u8(s, vld1_u8(rows[2] + x));
    s = vaddw_u8(s, vld1_u8(rows[3] + x));
    return vaddw_u8(s, vld1_u8(rows[4] + x));
}

// Means of the 8 pixels whose windows start at column sums a[k] .. (k = 0..4 within a:b).
template <int k> inline uint8x8_t means(uint16x8_t a, uint16x8_t b)
{
    uint16x8_t s = vaddq_u16(vextq_u16(a, b, k), vextq_u16(a, b, k + 1));
    s = vaddq_u16(s, vextq_u16(a, b, k + 2));
    s = vaddq_u16(s, vextq_u16(a, b, k + 3));
    s = vaddq_u16(s, k + 4 == 8 ? b : vextq_u16(a, b, (k + 4) & 7));
    const uint16x4_t m = vdup_n_u16(1310);
    return vmovn_u16(vcombine_u16(vshrn_n_u32(vmull_u16(vget_low_u16(s), m), 15),
                                  vshrn_n_u32(vmull_u16(vget_high_u16(s), m), 15)));
}

// One line, width w of at least 16: outputs 2 .. w - 3 in blocks of 8, the last block ending
// at w - 3; columns 0, 1, w - 2 and w - 1 copied.
void avg_line(uint8_t* out, const uint8_t* const (&rows)[5], int w)
{
    uint16x8_t cur = column_sums(rows, 0);
    int x = 0;
    for (; x + 16 <= w; x += 8) {
        const uint16x8_t next = column_sums(rows, x + 8);
        vst1_u8(out + x + 2, means<0>(cur, next));
        cur = next;
    }
    if (x + 2 < w - 2) {
        vst1_u8(out + w - 10, means<4>(column_sums(rows, w - 16), column_sums(rows, w - 8)));
    }
    const uint8_t* c = rows[2];
    out[0] = c[0];
    out[1] = c[1];
    out[w - 2] = c[w - 2];
    out[w - 1] = c[w - 1];
}

void apply_y8_plane_5x5_avg_simd(img::img_descriptor dst, img::img_descriptor src)
{
    img_filter::sharpness_denoise::detail::box5x5_image_loop(dst, src, 1, [&](int y) {
        const uint8_t* const rows[5] = {src.data + std::ptrdiff_t(y - 2) * src.pitch,
                                        src.data + std::ptrdiff_t(y - 1) * src.pitch,
                                        src.data + std::ptrdiff_t(y) * src.pitch,
                                        src.data + std::ptrdiff_t(y + 1) * src.pitch,
                                        src.data + std::ptrdiff_t(y + 2) * src.pitch};
        avg_line(dst.data + std::ptrdiff_t(y) * dst.pitch, rows, src.width);
    });
}

}  // namespace

namespace img_filter::sharpness_denoise::detail {

void apply_y8_plane_5x5_avg_neon_v0(img::img_descriptor dst, img::img_descriptor src)
{
    if (dst.width < 32) {
        return;
    }
    if (src.fourcc == img::fourcc("YU8p")) {
        for (int plane : {1, 2}) {
            apply_y8_plane_5x5_avg_simd(img::yuv::extract_plane_from_planar_format(dst, plane),
                                        img::yuv::extract_plane_from_planar_format(src, plane));
        }
    } else if (src.fourcc == img::fourcc("Y800")) {
        apply_y8_plane_5x5_avg_simd(dst, src);
    }
}

}  // namespace img_filter::sharpness_denoise::detail

#endif  // __ARM_NEON
