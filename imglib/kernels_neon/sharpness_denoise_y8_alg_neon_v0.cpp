// Edge-adaptive sharpness and denoise of 8-bit luma with NEON, 8 pixels per step in 16-bit
// lanes (the two sharpening products in 32-bit lanes). Per pixel: the 3x3 gradients give an
// edge measure E; flat areas are pulled toward the 5x5 mean, edges pushed away from it, each
// blend dividing by 256 with weights that add up to 255.
#include "kernels_neon/neon_kernels.h"

#include <arm_neon.h>

#include <cstddef>

#include "kernels_neon/box5x5_neon_loop.h"
#include "pipeline/sharpness_denoise_internal.h"
#include "pipeline/yuv_tools.h"

namespace {

enum class path { denoise, sharpen, combined };

struct constants {
    int16x8_t a, b;
    uint16x4_t wc, ws;
};

struct window {
    uint16x8_t c, e, s;  // centre, edge measure, 25-sum
};

// Lanes N .. N + 7 of the 16 in lo:hi.
template <int N> inline uint16x8_t lanes(uint16x8_t lo, uint16x8_t hi)
{
    if constexpr (N == 0) {
        return lo;
    } else if constexpr (N == 8) {
        return hi;
    } else {
        return vextq_u16(lo, hi, N);
    }
}

template <int N> inline uint8x8_t bytes(uint8x16_t q)
{
    return vget_low_u8(vextq_u8(q, q, N));
}

// The window of the 8 pixels whose first one is column Off + 2 of the 16 loaded from each of
// the five lines at p[j]: sums over columns of three and of five lines, then across them.
template <int Off> inline window load_window(const uint8_t* const (&p)[5])
{
    const uint8x16_t r0 = vld1q_u8(p[0]), r1 = vld1q_u8(p[1]), r2 = vld1q_u8(p[2]), r3 = vld1q_u8(p[3]);
    const uint8x16_t r4 = vld1q_u8(p[4]);
    const uint16x8_t c3_lo = vaddw_u8(vaddl_u8(vget_low_u8(r1), vget_low_u8(r2)), vget_low_u8(r3));
    const uint16x8_t c3_hi = vaddw_u8(vaddl_u8(vget_high_u8(r1), vget_high_u8(r2)), vget_high_u8(r3));
    const uint16x8_t c5_lo = vaddq_u16(c3_lo, vaddl_u8(vget_low_u8(r0), vget_low_u8(r4)));
    const uint16x8_t c5_hi = vaddq_u16(c3_hi, vaddl_u8(vget_high_u8(r0), vget_high_u8(r4)));
    uint16x8_t s = vaddq_u16(lanes<Off>(c5_lo, c5_hi), lanes<Off + 1>(c5_lo, c5_hi));
    s = vaddq_u16(s, vaddq_u16(lanes<Off + 2>(c5_lo, c5_hi), lanes<Off + 3>(c5_lo, c5_hi)));
    s = vaddq_u16(s, lanes<Off + 4>(c5_lo, c5_hi));
    const uint16x8_t left = lanes<Off + 1>(c3_lo, c3_hi), right = lanes<Off + 3>(c3_lo, c3_hi);
    const uint16x8_t up = vaddw_u8(vaddl_u8(bytes<Off + 1>(r1), bytes<Off + 2>(r1)), bytes<Off + 3>(r1));
    const uint16x8_t down = vaddw_u8(vaddl_u8(bytes<Off + 1>(r3), bytes<Off + 2>(r3)), bytes<Off + 3>(r3));
    const int16x8_t gx = vsubq_s16(vreinterpretq_s16_u16(left), vreinterpretq_s16_u16(right));
    const int16x8_t gy = vsubq_s16(vreinterpretq_s16_u16(down), vreinterpretq_s16_u16(up));
    const uint16x8_t g = vreinterpretq_u16_s16(vshlq_n_s16(vaddq_s16(vabsq_s16(gx), vabsq_s16(gy)), 1));
    return {vmovl_u8(bytes<Off + 2>(r2)), vminq_u16(g, vdupq_n_u16(255)), s};
}

// D = ((M Wd) >> 8) + (((255 - Wd) c) >> 8), M = (S 1310) >> 15.
inline uint16x8_t denoised(const window& w, const constants& k)
{
    const uint16x4_t f = vdup_n_u16(1310);
    const uint16x8_t m = vcombine_u16(vshrn_n_u32(vmull_u16(vget_low_u16(w.s), f), 15),
                                      vshrn_n_u32(vmull_u16(vget_high_u16(w.s), f), 15));
    const int16x8_t flat = vreinterpretq_s16_u16(vshrq_n_u16(vmulq_u16(vsubq_u16(vdupq_n_u16(255), w.e),
                                                                      vreinterpretq_u16_s16(k.a)), 6));
    const int16x8_t wd_signed = vaddq_s16(k.b, flat);
    const uint16x8_t wd = vreinterpretq_u16_s16(vminq_s16(vmaxq_s16(wd_signed, vdupq_n_s16(0)), vdupq_n_s16(255)));
    return vaddq_u16(vshrq_n_u16(vmulq_u16(m, wd), 8), vshrq_n_u16(vmulq_u16(vsubq_u16(vdupq_n_u16(255), wd), w.c), 8));
}

// s(u) = clamp(((u Wc) >> 12) - ((S Ws) >> 12)); out(u) = ((s E) >> 8) + (((255 - E) u) >> 8).
inline uint16x8_t sharpened(uint16x8_t u, const window& w, const constants& k)
{
    auto half = [&](uint16x4_t uh, uint16x4_t sh) {
        const int32x4_t centre = vreinterpretq_s32_u32(vshrq_n_u32(vmull_u16(uh, k.wc), 12));
        const int32x4_t sum = vreinterpretq_s32_u32(vshrq_n_u32(vmull_u16(sh, k.ws), 12));
        return vqmovun_s32(vsubq_s32(centre, sum));
    };
    const uint16x8_t s = vminq_u16(vcombine_u16(half(vget_low_u16(u), vget_low_u16(w.s)),
                                                half(vget_high_u16(u), vget_high_u16(w.s))),
                                   vdupq_n_u16(255));
    return vaddq_u16(vshrq_n_u16(vmulq_u16(s, w.e), 8), vshrq_n_u16(vmulq_u16(vsubq_u16(vdupq_n_u16(255), w.e), u), 8));
}

template <path P, int Off> inline uint8x8_t filtered(const uint8_t* const (&p)[5], const constants& k)
{
    const window w = load_window<Off>(p);
    if constexpr (P == path::denoise) {
        return vmovn_u16(denoised(w, k));
    } else if constexpr (P == path::sharpen) {
        return vmovn_u16(sharpened(w.c, w, k));
    } else {
        return vmovn_u16(sharpened(denoised(w, k), w, k));
    }
}

// 8 pixels from column x, from loads at x - 6 that end at column x + 9.
template <path P> inline uint8x8_t filtered_at_end(const uint8_t* const (&rows)[5], int x, const constants& k)
{
    const uint8_t* const p[5] = {rows[0] + x - 6, rows[1] + x - 6, rows[2] + x - 6, rows[3] + x - 6, rows[4] + x - 6};
    return filtered<P, 4>(p, k);
}

// Columns 2 .. w - 3 in blocks of 8. Blocks whose 16-column loads would pass the line's end
// load from 4 columns further left; the last block ends at w - 3.
template <path P> void filter_line(uint8_t* out, const uint8_t* const (&rows)[5], int w, const constants& k)
{
    const uint8_t* p[5] = {rows[0], rows[1], rows[2], rows[3], rows[4]};
    int x = 2;
    for (; x + 14 <= w; x += 8) {
        vst1_u8(out + x, filtered<P, 0>(p, k));
        for (auto& r : p) {
            r += 8;
        }
        // Opaque to the optimiser, so each pointer advances with its load instead of being
        // rebuilt from one index for every load.
        asm("" : "+r"(p[0]), "+r"(p[1]), "+r"(p[2]), "+r"(p[3]), "+r"(p[4]));
    }
    if (x + 10 <= w) {
        vst1_u8(out + x, filtered_at_end<P>(rows, x, k));
        x += 8;
    }
    if (x < w - 2) {
        vst1_u8(out + w - 10, filtered_at_end<P>(rows, w - 10, k));
    }
}

template <path P> void filter_plane(const img::img_descriptor& dst, const img::img_descriptor& src, const constants& k)
{
    const int w = src.width;
    img_filter::sharpness_denoise::detail::box5x5_image_loop<uint8_t>(dst, src,
                               [w, &k](uint8_t* out, const uint8_t* const (&rows)[5]) { filter_line<P>(out, rows, w, k); });
}

}  // namespace

namespace img_filter::sharpness_denoise::detail {

void apply_y8_neon_v0(img::img_descriptor dst, img::img_descriptor src, int sharpness, int denoise)
{
    if (dst.width < 16) {
        return;
    }
    const alg_params2_y8 p = calc_alg_params2_y8(denoise, sharpness);
    const constants k{vdupq_n_s16(int16_t(p.denoise_gain)), vdupq_n_s16(int16_t(p.denoise_offset)),
                      vdup_n_u16(uint16_t(p.center_factor)), vdup_n_u16(uint16_t(p.sum_factor))};
    if (denoise != 0 && sharpness != 0) {
        filter_plane<path::combined>(dst, src, k);
    } else if (denoise != 0) {
        filter_plane<path::denoise>(dst, src, k);
    } else {
        filter_plane<path::sharpen>(dst, src, k);
    }
    if (dst.fourcc == img::fourcc("YU8p")) {
        if (denoise != 0) {
            apply_y8_plane_5x5_avg_neon_v0(dst, src);
        } else {
            img::yuv::copy_yuv_uv_planes(dst, src);
        }
    }
}

}  // namespace img_filter::sharpness_denoise::detail
