// 5x5 box average of 8-bit planes with NEON. Column sums of the five lines are formed 16
// columns at a time in 16-bit lanes and carried to the next block; the five-column sums come
// from shifting them across the block edge. The mean is (S * 1310) >> 15, S / 25 or one below.
#include "kernels_neon/neon_kernels.h"

#include <arm_neon.h>

#include <cstddef>

#include "kernels_neon/box5x5_neon_loop.h"
#include "pipeline/yuv_tools.h"

namespace {

// Column sums of the five lines, 16 columns at a time from left to right, in two halves.
class column_reader {
public:
    column_reader(const uint8_t* const (&rows)[5], int x)
        : r0_(rows[0] + x), r1_(rows[1] + x), r2_(rows[2] + x), r3_(rows[3] + x), r4_(rows[4] + x)
    {
    }
    uint16x8x2_t next()
    {
        const uint8x16_t a = vld1q_u8(r0_), b = vld1q_u8(r1_), c = vld1q_u8(r2_), d = vld1q_u8(r3_), e = vld1q_u8(r4_);
        r0_ += 16;
        r1_ += 16;
        r2_ += 16;
        r3_ += 16;
        r4_ += 16;
        // Opaque to the optimiser, so each pointer stays in its own register and advances with
        // its load instead of being rebuilt from one index and an offset for every load.
        asm("" : "+r"(r0_), "+r"(r1_), "+r"(r2_), "+r"(r3_), "+r"(r4_));
        const uint16x8_t lo = vaddq_u16(vaddl_u8(vget_low_u8(a), vget_low_u8(b)), vaddl_u8(vget_low_u8(c), vget_low_u8(d)));
        const uint16x8_t hi = vaddq_u16(vaddl_u8(vget_high_u8(a), vget_high_u8(b)), vaddl_u8(vget_high_u8(c), vget_high_u8(d)));
        return {{vaddw_u8(lo, vget_low_u8(e)), vaddw_u8(hi, vget_high_u8(e))}};
    }

private:
    const uint8_t *r0_, *r1_, *r2_, *r3_, *r4_;
};

// Sums of neighbouring column sums, from v and the 8 after it (n).
inline uint16x8_t pairs(uint16x8_t v, uint16x8_t n)
{
    return vaddq_u16(v, vextq_u16(v, n, 1));
}

// (S * 1310) >> 15 as the doubling high half of S * 1310; S is at most 6375.
inline uint8x8_t mean_of(uint16x8_t s)
{
    return vmovn_u16(vreinterpretq_u16_s16(vqdmulhq_n_s16(vreinterpretq_s16_u16(s), 1310)));
}

// Means of the 8 pixels whose windows start at column sums v, n the 8 after them; p and
// p_next their pair sums.
inline uint8x8_t means(uint16x8_t v, uint16x8_t n, uint16x8_t p, uint16x8_t p_next)
{
    return mean_of(vaddq_u16(vaddq_u16(p, vextq_u16(p, p_next, 2)), vextq_u16(v, n, 4)));
}

// 16 means from the column sums v0, v1 and the first 4 of v2, with their pair sums (of p2
// the first 2).
inline uint8x16_t means16(uint16x8_t v0, uint16x8_t v1, uint16x8_t v2, uint16x8_t p0, uint16x8_t p1, uint16x8_t p2)
{
    return vcombine_u8(means(v0, v1, p0, p1), means(v1, v2, p1, p2));
}

// One line, width w of at least 32: outputs 2 .. w - 3 in blocks of 16. What the blocks leave,
// at most 27 outputs, comes from the sums of the last 32 columns in two blocks, the second
// ending at w - 3. Columns 0, 1, w - 2 and w - 1 are copied.
void avg_line(uint8_t* out, const uint8_t* const (&rows)[5], int w)
{
    column_reader cols(rows, 0);
    uint16x8x2_t cur = cols.next();
    uint16x8_t p0 = pairs(cur.val[0], cur.val[1]);
    int x = 0;
    for (; x + 32 <= w; x += 16) {
        const uint16x8x2_t next = cols.next();
        const uint16x8_t p1 = pairs(cur.val[1], next.val[0]);
        const uint16x8_t p2 = pairs(next.val[0], next.val[1]);
        vst1q_u8(out + x + 2, means16(cur.val[0], cur.val[1], next.val[0], p0, p1, p2));
        cur = next;
        p0 = p2;
    }
    if (x + 2 < w - 2) {
        column_reader last(rows, w - 32);
        const uint16x8x2_t a = last.next(), b = last.next();
        if (x + 2 < w - 18) {
            const uint16x8_t q1 = pairs(a.val[1], b.val[0]);
            vst1q_u8(out + w - 30, means16(a.val[0], a.val[1], b.val[0], pairs(a.val[0], a.val[1]), q1,
                                           pairs(b.val[0], b.val[1])));
        }
        const uint16x8_t v0 = vextq_u16(a.val[1], b.val[0], 4), v1 = vextq_u16(b.val[0], b.val[1], 4);
        const uint16x8_t v2 = vextq_u16(b.val[1], b.val[1], 4);
        const uint16x8_t p1 = pairs(v1, v2);
        vst1q_u8(out + w - 18, means16(v0, v1, v2, pairs(v0, v1), p1, pairs(v2, v2)));
    }
}

void apply_y8_plane_5x5_avg_simd(img::img_descriptor dst, img::img_descriptor src)
{
    const int w = src.width;
    img_filter::sharpness_denoise::detail::box5x5_image_loop<uint8_t>(
        dst, src, [w](uint8_t* out, const uint8_t* const (&rows)[5]) { avg_line(out, rows, w); });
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
