// 5x5 matrix demosaic of 8-bit Bayer mosaics to "BGR3", "BGR4" and "YU8p" with NEON. Every
// output value is one weighted sum of six neighbour sums plus an offset, in single precision,
// in a fixed order: t = f3 V1; t += f0 S (fused); t = offset + t; then V2, H1, H2 and the
// diagonals, each fused. The result is cut toward zero and clamped to 0..255.
//
// A step is 16 pixels of a line: the neighbour sums are formed in 16-bit lanes, then widened
// to four vectors of four floats whose lanes alternate the even- and odd-column factors.
#include "kernels_neon/neon_kernels.h"

#include <arm_neon.h>

#include <cstddef>

#include "kernels_c/by_matrix_c.h"
#include "kernels_neon/by_mtx_neon_loop.h"

namespace {

using by_matrix_impl::transform_line_params;
using by_matrix_factors_sse4 = by_matrix_impl::by_matrix_factors_neon;

constexpr int step = 16;
constexpr int min_width = 20;

// The six neighbour sums of 16 pixels: the centre in bytes, the others in 16-bit lanes.
struct class_sums {
    uint8x16_t s;
    uint16x8_t h1[2], h2[2], v1[2], d[2], v2[2];
};

[[gnu::always_inline]] inline void add_wide(uint16x8_t (&out)[2], uint8x16_t a, uint8x16_t b)
{
    out[0] = vaddl_u8(vget_low_u8(a), vget_low_u8(b));
    out[1] = vaddl_u8(vget_high_u8(a), vget_high_u8(b));
}

// Columns x .. x + 15; reads columns x - 2 .. x + 17 of the five rows.
[[gnu::always_inline]] inline class_sums load_sums(const transform_line_params& l, int x)
{
    const uint8_t* r0 = l.lines[0] + x;
    const uint8_t* r1 = l.lines[1] + x;
    const uint8_t* r2 = l.lines[2] + x;
    const uint8_t* r3 = l.lines[3] + x;
    const uint8_t* r4 = l.lines[4] + x;
    class_sums c;
    c.s = vld1q_u8(r2);
    add_wide(c.h1, vld1q_u8(r2 - 1), vld1q_u8(r2 + 1));
    add_wide(c.h2, vld1q_u8(r2 - 2), vld1q_u8(r2 + 2));
    add_wide(c.v1, vld1q_u8(r1), vld1q_u8(r3));
    uint16x8_t left[2], right[2];
    add_wide(left, vld1q_u8(r1 - 1), vld1q_u8(r3 - 1));
    add_wide(right, vld1q_u8(r1 + 1), vld1q_u8(r3 + 1));
    c.d[0] = vaddq_u16(left[0], right[0]);
    c.d[1] = vaddq_u16(left[1], right[1]);
    add_wide(c.v2, vld1q_u8(r0), vld1q_u8(r4));
    return c;
}

// Lanes 4q .. 4q + 3 of a 16-lane sum as floats.
[[gnu::always_inline]] inline float32x4_t quarter(const uint16x8_t (&v)[2], int q)
{
    const uint16x8_t half = v[q >> 1];
    return vcvtq_f32_u32(vmovl_u16((q & 1) ? vget_high_u16(half) : vget_low_u16(half)));
}

// Channel k of four pixels, cut toward zero (saturating) to 32 bits.
[[gnu::always_inline]] inline int32x4_t channel(const by_matrix_factors_sse4& f, int k, float32x4_t s,
                                                float32x4_t h1, float32x4_t h2, float32x4_t v1,
                                                float32x4_t d, float32x4_t v2)
{
    float32x4_t t = vmulq_f32(f.f[6 * k + 3], v1);
    t = vfmaq_f32(t, f.f[6 * k + 0], s);
    t = vaddq_f32(f.f[18 + k], t);
    t = vfmaq_f32(t, f.f[6 * k + 5], v2);
    t = vfmaq_f32(t, f.f[6 * k + 1], h1);
    t = vfmaq_f32(t, f.f[6 * k + 2], h2);
    t = vfmaq_f32(t, f.f[6 * k + 4], d);
    return vcvtq_s32_f32(t);
}

// The three channels of the 16 pixels at x, clamped to bytes.
[[gnu::always_inline]] inline uint8x16x3_t compute_step(const by_matrix_factors_sse4& f,
                                                        const transform_line_params& l, int x)
{
    const class_sums c = load_sums(l, x);
    const uint16x8_t centre[2] = {vmovl_u8(vget_low_u8(c.s)), vmovl_u8(vget_high_u8(c.s))};
    uint16x4_t out[3][4];
    for (int q = 0; q < 4; ++q) {
        const float32x4_t s = quarter(centre, q), h1 = quarter(c.h1, q), h2 = quarter(c.h2, q);
        const float32x4_t v1 = quarter(c.v1, q), d = quarter(c.d, q), v2 = quarter(c.v2, q);
        for (int k = 0; k < 3; ++k) {
            out[k][q] = vqmovun_s32(channel(f, k, s, h1, h2, v1, d, v2));
        }
    }
    uint8x16x3_t r;
    for (int k = 0; k < 3; ++k) {
        r.val[k] = vcombine_u8(vqmovn_u16(vcombine_u16(out[k][0], out[k][1])),
                               vqmovn_u16(vcombine_u16(out[k][2], out[k][3])));
    }
    return r;
}

template <class Out> struct store_step;

template <> struct store_step<img::pixel_type::BGR24> {
    static void at(const transform_line_params& l, int x, uint8x16x3_t c)
    {
        vst3q_u8(l.dst_line + 3 * std::ptrdiff_t(x), uint8x16x3_t{{c.val[2], c.val[1], c.val[0]}});
    }
};

template <> struct store_step<img::pixel_type::BGRA32> {
    static void at(const transform_line_params& l, int x, uint8x16x3_t c)
    {
        vst4q_u8(l.dst_line + 4 * std::ptrdiff_t(x), uint8x16x4_t{{c.val[2], c.val[1], c.val[0], vdupq_n_u8(255)}});
    }
};

template <> struct store_step<by_matrix_impl::YUV8Planar> {
    static void at(const transform_line_params& l, int x, uint8x16x3_t c)
    {
        for (int k = 0; k < 3; ++k) {
            vst1q_u8(l.dst_line + std::ptrdiff_t(k) * l.plane_stride + x, c.val[k]);
        }
    }
};

template <class Out> void line_steps(int width, const transform_line_params& l, const by_matrix_factors_sse4& f)
{
    by_matrix_impl::for_each_line_step<step>(width, [&](int x) { store_step<Out>::at(l, x, compute_step(f, l, x)); });
}

template <class Pixel>
void calc_pixel_sse4_1_loop(int width, const transform_line_params& l, const by_matrix_factors_sse4& f)
{
    line_steps<Pixel>(width, l, f);
}

template <class Out> void transform_line(int width, const transform_line_params& l, const by_matrix_factors_sse4& f);

// The planar line copies its border columns itself, in each plane.
template <>
void transform_line<by_matrix_impl::YUV8Planar>(int width, const transform_line_params& l,
                                                const by_matrix_factors_sse4& f)
{
    line_steps<by_matrix_impl::YUV8Planar>(width, l, f);
    for (int k = 0; k < 3; ++k) {
        by_matrix_impl::copy_border_columns(l.dst_line + std::ptrdiff_t(k) * l.plane_stride, width, 1);
    }
}

}  // namespace

namespace img_filter::transform::by_matrix::functions {

void transform_by8_to_dest_by_mtx_neonv8_v0(img::img_descriptor dst, img::img_descriptor src,
                                            const by_alg_options& opts)
{
    using namespace by_matrix_impl;
    if (!neon_by_mtx_size_ok(src, min_width)) {
        transform_by8_to_dest_by_mtx_c(dst, src, opts);
        return;
    }
    const mul_factors_for_by_arr sets = calc_by_mat_factors(opts, dst.fourcc, 255.0f);
    by_matrix_factors_sse4 blocks[4];
    make_phase_blocks(sets, blocks);
    const int w = src.width;
    if (dst.fourcc == img::fourcc("BGR4")) {
        by_mtx_image_loop(dst, src, blocks, [w](const transform_line_params& p, const by_matrix_factors_sse4& f) {
            calc_pixel_sse4_1_loop<img::pixel_type::BGRA32>(w, p, f);
            copy_border_columns(p.dst_line, w, 4);
        });
    } else if (dst.fourcc == img::fourcc("YU8p")) {
        by_mtx_image_loop(dst, src, blocks, [w](const transform_line_params& p, const by_matrix_factors_sse4& f) {
            transform_line<YUV8Planar>(w, p, f);
        });
    } else if (dst.fourcc == img::fourcc("BGR3")) {
        by_mtx_image_loop(dst, src, blocks, [w](const transform_line_params& p, const by_matrix_factors_sse4& f) {
            calc_pixel_sse4_1_loop<img::pixel_type::BGR24>(w, p, f);
            copy_border_columns(p.dst_line, w, 3);
        });
    }
}

}  // namespace img_filter::transform::by_matrix::functions
