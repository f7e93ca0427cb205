// Edge-adaptive sharpness and denoise of 16-bit luma with NEON: sums and gradients in 32-bit
// integer lanes, 4 pixels per vector; the blends in single precision with fused multiply-adds,
// unbiased so that flat areas come out unchanged.
#include "kernels_neon/neon_kernels.h"

#include <arm_neon.h>

#include <cstddef>

#include "kernels_neon/box5x5_neon_loop.h"
#include "pipeline/sharpness_denoise_internal.h"
#include "pipeline/yuv_tools.h"

namespace {

enum class path { denoise, sharpen, combined };

using row_set = const uint16_t* const[5];

// Each alg_params value broadcast to four lanes: g_k is the gain divided by 65535, for the raw
// edge measure; neg_g is the negated gain, for the scaled one; fc and fs are the centre and sum
// factors.
struct constants {
    float32x4_t g, neg_g, g_plus_o, g_k, fc, fs;
};

struct window {
    float32x4_t c, e, s;  // centre, edge measure, 25-sum
};

// The window of the 4 pixels from column x of line rows[2]; reads columns x - 2 .. x + 5.
inline window load_window(row_set& rows, int x)
{
    // Line by line, keeping only the sums the gradients need.
    uint32x4_t s = vdupq_n_u32(0), left = s, right = s, up = s, down = s;
    uint16x4_t centre = vdup_n_u16(0);
    for (int j = 0; j < 5; ++j) {
        const uint16_t* r = rows[j] + x;
        const uint16x4_t a = vld1_u16(r - 2), b = vld1_u16(r - 1), c = vld1_u16(r), d = vld1_u16(r + 1), e = vld1_u16(r + 2);
        const uint32x4_t inner = vaddw_u16(vaddl_u16(b, c), d);
        s = vaddq_u32(s, vaddw_u16(vaddw_u16(inner, a), e));
        if (j >= 1 && j <= 3) {
            left = vaddw_u16(left, b);
            right = vaddw_u16(right, d);
        }
        if (j == 1) {
            up = inner;
        } else if (j == 3) {
            down = inner;
        } else if (j == 2) {
            centre = c;
        }
    }
    const int32x4_t gx = vsubq_s32(vreinterpretq_s32_u32(left), vreinterpretq_s32_u32(right));
    const int32x4_t gy = vsubq_s32(vreinterpretq_s32_u32(down), vreinterpretq_s32_u32(up));
    // E = 2(|gx| + |gy|), capped at 65535. Columns x - 1 at 1000 and x .. x + 1 at 0 give gx =
    // 3000, gy = 0 and E = 6000. The int32 value is at most 12 x 65535, so it cannot overflow.
    const int32x4_t e = vminq_s32(vshlq_n_s32(vaddq_s32(vabsq_s32(gx), vabsq_s32(gy)), 1), vdupq_n_s32(65535));
    return {vcvtq_f32_u32(vmovl_u16(centre)), vcvtq_f32_s32(e), vcvtq_f32_u32(s)};
}

inline float32x4_t clamp(float32x4_t v, float lo, float hi)
{
    return vminq_f32(vmaxq_f32(v, vdupq_n_f32(lo)), vdupq_n_f32(hi));
}

// s = clamp(Fc u - Fs S, 0, 65535), the product Fs S rounded first.
inline float32x4_t sharpened(float32x4_t u, const window& w, const constants& k)
{
    return clamp(vfmaq_f32(vnegq_f32(vmulq_f32(k.fs, w.s)), k.fc, u), 0.0f, 65535.0f);
}

template <path P> inline uint16x4_t filtered(row_set& rows, int x, const constants& k)
{
    constexpr float inv = 1.0f / 65535.0f;
    const window w = load_window(rows, x);
    // The 25-sum times 0.04 is the 5x5 mean.
    const float32x4_t m = vmulq_n_f32(w.s, 0.04f);
    float32x4_t r;
    if constexpr (P == path::denoise) {
        // Wd = clamp(gain (1 - E / 65535) + offset, 0, 1), falling as E grows. The result stays
        // between c and the mean, so a uniform area comes out unchanged.
        const float32x4_t wd = clamp(vfmaq_f32(k.g_plus_o, vnegq_f32(w.e), k.g_k), 0.0f, 1.0f);
        r = vfmaq_f32(w.c, wd, vsubq_f32(m, w.c));
    } else if constexpr (P == path::sharpen) {
        const float32x4_t e = vmulq_n_f32(w.e, inv);
        r = vfmaq_f32(w.c, e, vsubq_f32(sharpened(w.c, w, k), w.c));
    } else {
        const float32x4_t e = vmulq_n_f32(w.e, inv);
        const float32x4_t wd = clamp(vfmaq_f32(k.g_plus_o, k.neg_g, e), 0.0f, 1.0f);
        const float32x4_t d = vfmaq_f32(w.c, wd, vsubq_f32(m, w.c));
        // Sharpens the denoised value while keeping the window's original 25-sum.
        r = vfmaq_f32(d, e, vsubq_f32(sharpened(d, w, k), d));
    }
    // r lies between c and the mean or the clamped sharpened value, so the truncating conversion
    // and the saturating narrowing only drop the fraction.
    return vqmovn_u32(vcvtq_u32_f32(r));
}

// Columns 2 .. w - 3 in blocks of 4, the last block ending at w - 3.
template <path P> void filter_line(uint16_t* out, row_set& rows, int w, const constants& k)
{
    int x = 2;
    for (; x + 4 <= w - 2; x += 4) {
        vst1_u16(out + x, filtered<P>(rows, x, k));
    }
    // The last block, at w - 6, covers w - 6 .. w - 3 and rewrites overlapped columns with the
    // same values; w = 13 gives blocks at 2, 6 and 7. The getter's minimum width of 8 keeps the
    // first block's reads, columns 0 .. 7, inside the line.
    if (x < w - 2) {
        vst1_u16(out + w - 6, filtered<P>(rows, w - 6, k));
    }
}

template <path P> void filter_plane(const img::img_descriptor& dst, const img::img_descriptor& src, const constants& k)
{
    const int w = src.width;
    img_filter::sharpness_denoise::detail::box5x5_image_loop<uint16_t>(dst, src, [w, &k](uint16_t* out, row_set& rows) { filter_line<P>(out, rows, w, k); });
}

}  // namespace

namespace img_filter::sharpness_denoise::detail {

void apply_y16_neon_v0(img::img_descriptor dst, img::img_descriptor src, int sharpness, int denoise)
{
    const alg_params p = calc_alg_params(denoise, sharpness);
    const float g_plus_o = p.denoise_gain + p.denoise_offset;
    // Dividing by 65535 here lets the denoise path use the raw edge measure in one fused
    // multiply-add.
    const float g_k = p.denoise_gain * (1.0f / 65535.0f);
    const constants k{vdupq_n_f32(p.denoise_gain), vdupq_n_f32(-p.denoise_gain), vdupq_n_f32(g_plus_o),
                      vdupq_n_f32(g_k),            vdupq_n_f32(p.center_factor), vdupq_n_f32(p.sum_factor)};
    // Sharpness and denoise both 0 also take the sharpen path.
    if (denoise != 0 && sharpness != 0) {
        filter_plane<path::combined>(dst, src, k);
    } else if (denoise != 0) {
        filter_plane<path::denoise>(dst, src, k);
    } else {
        filter_plane<path::sharpen>(dst, src, k);
    }
    if (dst.fourcc == img::fourcc("YUGp")) {
        if (denoise != 0) {
            apply_y16_plane_5x5_avg_neon_v0(dst, src);
        } else {
            img::yuv::copy_yuv_uv_planes(dst, src);
        }
    }
}

}  // namespace img_filter::sharpness_denoise::detail
