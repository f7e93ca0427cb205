// 5x5 box average of 16-bit planes with NEON. Column sums of the five lines are formed 4
// columns at a time in 32-bit lanes and carried to the next block; the mean is the window sum
// times 0.04 in single precision, cut toward zero and narrowed with saturation.
#include "kernels_neon/neon_kernels.h"

#if defined(__ARM_NEON)
#include <arm_neon.h>

#include <cstddef>

#include "kernels_neon/box5x5_neon_loop.h"
#include "pipeline/yuv_tools.h"

namespace {

using row_set = const uint16_t* const[5];

// Sums of the five lines at columns x .. x + 3.
inline uint32x4_t column_sums(row_set& rows, int x)
{
    uint32x4_t s = vaddl_u16(vld1_u16(rows[0] + x), vld1_u16(rows[1] + x));
    s = vaddw_u16(s, vld1_u16(rows[2] + x));
    s = vaddw_u16(s, vld1_u16(rows[3] + x));
    return vaddw_u16(s, vld1_u16(rows[4] + x));
}

// Means of the 4 pixels at columns x + 2 .. x + 5 from the column sums at x (a) and x + 4 (b).
inline uint16x4_t means(uint32x4_t a, uint32x4_t b)
{
    uint32x4_t s = vaddq_u32(a, vextq_u32(a, b, 1));
    s = vaddq_u32(s, vextq_u32(a, b, 2));
    s = vaddq_u32(s, vextq_u32(a, b, 3));
    s = vaddq_u32(s, b);
    return vqmovn_u32(vcvtq_u32_f32(vmulq_f32(vcvtq_f32_u32(s), vdupq_n_f32(0.04f))));
}

// One line, width w of at least 8: outputs 2 .. w - 3 in blocks of 4, the last block ending
// at w - 3; columns 0, 1, w - 2 and w - 1 copied.
void avg_line(uint16_t* out, row_set& rows, int w)
{
    uint32x4_t cur = column_sums(rows, 0);
    int x = 0;
    for (; x + 8 <= w; x += 4) {
        const uint32x4_t next = column_sums(rows, x + 4);
        vst1_u16(out + x + 2, means(cur, next));
        cur = next;
    }
    if (x + 2 < w - 2) {
        vst1_u16(out + w - 6, means(column_sums(rows, w - 8), column_sums(rows, w - 4)));
    }
    const uint16_t* c = rows[2];
    out[0] = c[0];
    out[1] = c[1];
    out[w - 2] = c[w - 2];
    out[w - 1] = c[w - 1];
}

const uint16_t* line16(const img::img_descriptor& d, int y)
{
    return reinterpret_cast<const uint16_t*>(d.data + std::ptrdiff_t(y) * d.pitch);
}

void apply_y16_plane_5x5_avg_simd(img::img_descriptor dst, img::img_descriptor src)
{
    img_filter::sharpness_denoise::detail::box5x5_image_loop(dst, src, 2, [&](int y) {
        row_set rows = {line16(src, y - 2), line16(src, y - 1), line16(src, y), line16(src, y + 1), line16(src, y + 2)};
        avg_line(reinterpret_cast<uint16_t*>(dst.data + std::ptrdiff_t(y) * dst.pitch), rows, src.width);
    });
}

}  // namespace

namespace img_filter::sharpness_denoise::detail {

void apply_y16_plane_5x5_avg_neon_v0(img::img_descriptor dst, img::img_descriptor src)
{
    if (dst.width < 8) {
        return;
    }
    if (src.fourcc == img::fourcc("YUGp")) {
        for (int plane : {1, 2}) {
            apply_y16_plane_5x5_avg_simd(img::yuv::extract_plane_from_planar_format(dst, plane),
                                         img::yuv::extract_plane_from_planar_format(src, plane));
        }
    } else if (src.fourcc == img::fourcc("Y16 ")) {
        apply_y16_plane_5x5_avg_simd(dst, src);
    }
}

}  // namespace img_filter::sharpness_denoise::detail

#endif  // __ARM_NEON
