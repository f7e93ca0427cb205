// 5x5 box average of 16-bit planes with NEON. Column sums of the five lines are formed 8
// columns at a time in 32-bit lanes, and sums of column pairs from them; both carry to the
// next block. The mean, the window sum times 0.04 in single precision cut toward zero, is
// formed as an exact division by 25.
#include "kernels_neon/neon_kernels.h"

#include <arm_neon.h>

#include <cstddef>

#include "kernels_neon/box5x5_neon_loop.h"
#include "pipeline/yuv_tools.h"

namespace {

using row_set = const uint16_t* const[5];

// Column sums of the five lines, 8 columns at a time from left to right, in two halves.
class column_reader {
public:
    column_reader(row_set& rows, int x)
        : r0_(rows[0] + x), r1_(rows[1] + x), r2_(rows[2] + x), r3_(rows[3] + x), r4_(rows[4] + x)
    {
    }
    uint32x4x2_t next()
    {
        const uint16x8_t a = vld1q_u16(r0_), b = vld1q_u16(r1_), c = vld1q_u16(r2_), d = vld1q_u16(r3_);
        const uint16x8_t e = vld1q_u16(r4_);
        r0_ += 8;
        r1_ += 8;
        r2_ += 8;
        r3_ += 8;
        r4_ += 8;
        // Opaque to the optimiser, so each pointer stays in its own register and advances with
        // its load instead of being rebuilt from one index and an offset for every load.
        asm("" : "+r"(r0_), "+r"(r1_), "+r"(r2_), "+r"(r3_), "+r"(r4_));
        const uint32x4_t lo = vaddq_u32(vaddl_u16(vget_low_u16(a), vget_low_u16(b)), vaddl_u16(vget_low_u16(c), vget_low_u16(d)));
        const uint32x4_t hi =
            vaddq_u32(vaddl_u16(vget_high_u16(a), vget_high_u16(b)), vaddl_u16(vget_high_u16(c), vget_high_u16(d)));
        return {{vaddw_u16(lo, vget_low_u16(e)), vaddw_u16(hi, vget_high_u16(e))}};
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
// For every sum of 25 samples, S * 0.04f truncated is S / 25, which the doubling high half
// of S * ceil(2^31 / 25) gives in one step.
inline uint16x4_t means(uint32x4_t p, uint32x4_t p_next, uint32x4_t n)
{
    const uint32x4_t s = vaddq_u32(vaddq_u32(p, vextq_u32(p, p_next, 2)), n);
    return vmovn_u32(vreinterpretq_u32_s32(vqdmulhq_n_s32(vreinterpretq_s32_u32(s), 85899346)));
}

// One line, width w of at least 8: outputs 2 .. w - 3 in blocks of 8 while the sums 8
// columns ahead can be loaded, then from the sums at hand, then from those of the last 8
// or 12 columns, the last block ending at w - 3.
void avg_line(uint16_t* out, row_set& rows, int w)
{
    column_reader cols(rows, 0);
    const uint32x4x2_t first = cols.next();
    uint32x4_t b = first.val[1];                 // sums of columns x + 4 .. x + 7
    uint32x4_t pa = pairs(first.val[0], b);      // pair sums from column x
    int x = 0;
    for (; x + 16 <= w; x += 8) {
        const uint32x4x2_t next = cols.next();
        const uint32x4_t pb = pairs(b, next.val[0]);
        const uint32x4_t pc = pairs(next.val[0], next.val[1]);
        vst1q_u16(out + x + 2, vcombine_u16(means(pa, pb, b), means(pb, pc, next.val[0])));
        b = next.val[1];
        pa = pc;
    }
    vst1_u16(out + x + 2, means(pa, pairs(b, b), b));
    if (x + 6 < w - 2) {
        column_reader last(rows, w - 8);
        const uint32x4x2_t l = last.next();
        if (x + 6 < w - 6) {
            column_reader before(rows, w - 12);
            const uint32x4_t e = before.next().val[0];
            vst1_u16(out + w - 10, means(pairs(e, l.val[0]), pairs(l.val[0], l.val[1]), l.val[0]));
        }
        vst1_u16(out + w - 6, means(pairs(l.val[0], l.val[1]), pairs(l.val[1], l.val[1]), l.val[1]));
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
