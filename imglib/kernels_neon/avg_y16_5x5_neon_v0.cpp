// 5x5 box average of 16-bit planes with NEON. Column sums of the five lines are formed 4
// columns at a time in 32-bit lanes, and sums of column pairs from them; both carry to the
// next block. The mean is the window sum times 0.04 in single precision, cut toward zero and
// narrowed with saturation.
#include "kernels_neon/neon_kernels.h"

#if defined(__ARM_NEON)
#include <arm_neon.h>

#include <cstddef>

#include "kernels_neon/box5x5_neon_loop.h"
#include "pipeline/yuv_tools.h"

namespace {

using row_set = const uint16_t* const[5];

// Column sums of the five lines, 4 columns at a time from left to right.
class column_reader {
public:
    column_reader(row_set& rows, int x)
        : r0_(rows[0] + x), r1_(rows[1] + x), r2_(rows[2] + x), r3_(rows[3] + x), r4_(rows[4] + x)
    {
    }
    uint32x4_t next()
    {
        uint32x4_t s = vaddq_u32(vaddl_u16(vld1_u16(r0_), vld1_u16(r1_)), vaddl_u16(vld1_u16(r2_), vld1_u16(r3_)));
        s = vaddw_u16(s, vld1_u16(r4_));
        r0_ += 4;
        r1_ += 4;
        r2_ += 4;
        r3_ += 4;
        r4_ += 4;
        // Opaque to the optimiser, so each pointer stays in its own register and advances with
        // its load instead of being rebuilt from one index and an offset for every load.
        asm("" : "+r"(r0_), "+r"(r1_), "+r"(r2_), "+r"(r3_), "+r"(r4_));
        return s;
    }

private:
    const uint16_t *r0_, *r1_, *r2_, *r3_, *r4_;
};

// Sums of neighbouring column sums, from v and the 4 after it (n).
inline uint32x4_t pairs(uint32x4_t v, uint32x4_t n)
{
    return vaddq_u32(v, vextq_u32(v, n, 1));
}

// Means of the 4 pixels whose windows start at column sums v (pair sums p): two pairs and
// the fifth column, the first of the next 4 column sums (n) with the first of their pairs.
inline uint16x4_t means(uint32x4_t p, uint32x4_t p_next, uint32x4_t n)
{
    const uint32x4_t s = vaddq_u32(vaddq_u32(p, vextq_u32(p, p_next, 2)), n);
    return vqmovn_u32(vcvtq_u32_f32(vmulq_f32(vcvtq_f32_u32(s), vdupq_n_f32(0.04f))));
}

// One line, width w of at least 8: outputs 2 .. w - 3 in blocks of 4, the last block ending
// at w - 3. Each block loads the sums 4 columns ahead
// for the pairs of the next one.
void avg_line(uint16_t* out, row_set& rows, int w)
{
    column_reader cols(rows, 0);
    uint32x4_t v1 = cols.next();
    uint32x4_t v2 = cols.next();
    uint32x4_t p = pairs(v1, v2);
    int x = 0;
    for (; x + 12 <= w; x += 4) {
        const uint32x4_t v3 = cols.next();
        const uint32x4_t p_next = pairs(v2, v3);
        vst1_u16(out + x + 2, means(p, p_next, v2));
        v2 = v3;
        p = p_next;
    }
    // The sums of columns x .. x + 7 are at hand: one more block, then the one ending at w - 3.
    vst1_u16(out + x + 2, means(p, pairs(v2, v2), v2));
    if (x + 6 < w - 2) {
        column_reader last(rows, w - 8);
        const uint32x4_t a = last.next(), b = last.next();
        vst1_u16(out + w - 6, means(pairs(a, b), pairs(b, b), b));
    }
}

void apply_y16_plane_5x5_avg_simd(img::img_descriptor dst, img::img_descriptor src)
{
    const int w = src.width;
    img_filter::sharpness_denoise::detail::box5x5_image_loop<uint16_t>(
        dst, src, [w](uint16_t* out, row_set& rows) { avg_line(out, rows, w); });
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
