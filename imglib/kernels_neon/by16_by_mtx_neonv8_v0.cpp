// 5x5 matrix demosaic of 16-bit Bayer mosaics to "RGB6" and "YUGp" with NEON, with the
// factor sets and line-pair loop of the 8-bit kernel. Every output value is, in single
// precision: t = offset + f0 S (product rounded first), then V1, H1, H2, V2 and the diagonals,
// each fused; cut toward zero and clamped to 0..65535.
//
// A step is 8 pixels: the neighbour sums are formed in 32-bit lanes (below 2^19) and converted
// to two vectors of four floats.
#include "kernels_neon/neon_kernels.h"

#include <arm_neon.h>

#include <cstddef>

#include "kernels_c/by_matrix_c.h"
#include "kernels_neon/by_mtx_neon_loop.h"

namespace {

using by_matrix_impl::by_matrix_factors_neon;
using by_matrix_impl::transform_line_params;

// Eight pixels per step: one 16-bit load of each line is widened into two float vectors of four
// lanes each.
constexpr int step = 8;
// Narrower sources go to the portable kernel. A step reads two columns on each side of its 8
// pixels, so 12 columns is one step plus both margins.
constexpr int min_width = 12;

// x counts 16-bit samples, not bytes, so x - 2 reaches 4 bytes before the step.
[[gnu::always_inline]] inline uint16x8_t load(const uint8_t* row, int x)
{
    return vld1q_u16(reinterpret_cast<const uint16_t*>(row) + x);
}

// A 32-bit sum of two 16-bit vectors as two vectors of four floats.
struct pair4 {
    float32x4_t lo, hi;
};

[[gnu::always_inline]] inline pair4 to_float(uint32x4_t lo, uint32x4_t hi)
{
    return {vcvtq_f32_u32(lo), vcvtq_f32_u32(hi)};
}

// The lanes are widened before adding, because two samples of 65535 sum to 131070, which needs 17
// bits. A float holds every integer below 2^24 exactly, so the conversion loses nothing.
[[gnu::always_inline]] inline pair4 sum2(uint16x8_t a, uint16x8_t b)
{
    return to_float(vaddl_u16(vget_low_u16(a), vget_low_u16(b)), vaddl_u16(vget_high_u16(a), vget_high_u16(b)));
}

// Channel k's factors are f[6k + 0 .. 5], for the centre, h1, h2, v1, the diagonals and v2, and
// its offset is f[18 + k]. vcvtq_s32_f32 cuts toward zero, so 1234.9 becomes 1234 and -0.7 becomes
// 0.
[[gnu::always_inline]] inline int32x4_t channel(const by_matrix_factors_neon& f, int k, float32x4_t s,
                                                float32x4_t h1, float32x4_t h2, float32x4_t v1,
                                                float32x4_t d, float32x4_t v2)
{
    // The multiply and the add are separate instructions, so the product is rounded before the
    // offset is added, unlike the fused steps that follow.
    float32x4_t t = vaddq_f32(f.f[18 + k], vmulq_f32(f.f[6 * k + 0], s));
    t = vfmaq_f32(t, f.f[6 * k + 3], v1);
    t = vfmaq_f32(t, f.f[6 * k + 1], h1);
    t = vfmaq_f32(t, f.f[6 * k + 2], h2);
    t = vfmaq_f32(t, f.f[6 * k + 5], v2);
    t = vfmaq_f32(t, f.f[6 * k + 4], d);
    return vcvtq_s32_f32(t);
}

// The three channels of the 8 pixels at x, clamped to 0..65535; reads columns x - 2 .. x + 9.
[[gnu::always_inline]] inline uint16x8x3_t compute_step(const by_matrix_factors_neon& f,
                                                        const transform_line_params& l, int x)
{
    const uint8_t* r1 = l.lines[1];
    const uint8_t* r2 = l.lines[2];
    const uint8_t* r3 = l.lines[3];
    const uint16x8_t c = load(r2, x);
    const pair4 s = to_float(vmovl_u16(vget_low_u16(c)), vmovl_u16(vget_high_u16(c)));
    const pair4 h1 = sum2(load(r2, x - 1), load(r2, x + 1));
    const pair4 h2 = sum2(load(r2, x - 2), load(r2, x + 2));
    const pair4 v1 = sum2(load(r1, x), load(r3, x));
    const pair4 v2 = sum2(load(l.lines[0], x), load(l.lines[4], x));
    // The four diagonal neighbours can sum to 4 * 65535 = 262140, which fits the 32-bit lanes.
    const uint16x8_t ul = load(r1, x - 1), dl = load(r3, x - 1), ur = load(r1, x + 1), dr = load(r3, x + 1);
    const uint32x4_t d_lo = vaddq_u32(vaddl_u16(vget_low_u16(ul), vget_low_u16(dl)),
                                      vaddl_u16(vget_low_u16(ur), vget_low_u16(dr)));
    const uint32x4_t d_hi = vaddq_u32(vaddl_u16(vget_high_u16(ul), vget_high_u16(dl)),
                                      vaddl_u16(vget_high_u16(ur), vget_high_u16(dr)));
    const pair4 d = to_float(d_lo, d_hi);
    uint16x8x3_t r;
    for (int k = 0; k < 3; ++k) {
        // vqmovun_s32 clamps each value to 0..65535: a negative value becomes 0 and 70000 becomes
        // 65535.
        r.val[k] = vcombine_u16(vqmovun_s32(channel(f, k, s.lo, h1.lo, h2.lo, v1.lo, d.lo, v2.lo)),
                                vqmovun_s32(channel(f, k, s.hi, h1.hi, h2.hi, v1.hi, d.hi, v2.hi)));
    }
    return r;
}

// Only the two specialisations below exist, so any other Out fails to compile.
template <class Out> struct store_step;

template <> struct store_step<img::pixel_type::BGRA64> {
    static void at(const transform_line_params& l, int x, uint16x8x3_t c)
    {
        // A pixel holds four 16-bit values, so pixel x starts 4x samples into the line.
        uint16_t* p = reinterpret_cast<uint16_t*>(l.dst_line) + 4 * std::ptrdiff_t(x);
        // vst4 interleaves the channels per pixel, in reverse order of c, with a constant alpha of
        // 65535.
        vst4q_u16(p, uint16x8x4_t{{c.val[2], c.val[1], c.val[0], vdupq_n_u16(65535)}});
    }
};

template <> struct store_step<by_matrix_impl::YUV16Planar> {
    static void at(const transform_line_params& l, int x, uint16x8x3_t c)
    {
        for (int k = 0; k < 3; ++k) {
            // plane_stride is added to the byte pointer before the cast, so it counts bytes, while
            // x counts samples.
            vst1q_u16(reinterpret_cast<uint16_t*>(l.dst_line + std::ptrdiff_t(k) * l.plane_stride) + x, c.val[k]);
        }
    }
};

template <class Out> void line_steps(int width, const transform_line_params& l, const by_matrix_factors_neon& f)
{
    by_matrix_impl::for_each_line_step<step>(width, [&](int x) { store_step<Out>::at(l, x, compute_step(f, l, x)); });
}

template <class Pixel>
void calc_by16_neon_loop(int width, const transform_line_params& l, const by_matrix_factors_neon& f)
{
    line_steps<Pixel>(width, l, f);
}

template <class Out> void transform_line(int width, const transform_line_params& l, const by_matrix_factors_neon& f);

template <>
void transform_line<by_matrix_impl::YUV16Planar>(int width, const transform_line_params& l,
                                                 const by_matrix_factors_neon& f)
{
    line_steps<by_matrix_impl::YUV16Planar>(width, l, f);
    // Each plane gets its border columns separately. The 2 here and the 8 in the packed path match
    // the bytes in one 16-bit sample and in one four-channel 16-bit pixel.
    for (int k = 0; k < 3; ++k) {
        by_matrix_impl::copy_border_columns(l.dst_line + std::ptrdiff_t(k) * l.plane_stride, width, 2);
    }
}

}  // namespace

namespace img_filter::transform::by_matrix::functions {

void transform_by16_to_dest_by_mtx_neonv8_v0(img::img_descriptor dst, img::img_descriptor src,
                                             const by_alg_options& opts)
{
    using namespace by_matrix_impl;
    // A source that fails the size check is converted entirely by the portable kernel, with the
    // same options.
    if (!neon_by_mtx_size_ok(src, min_width)) {
        transform_by16_to_dest_by_mtx_c(dst, src, opts);
        return;
    }
    // The factors are computed for a full-scale value of 65535, the 16-bit output range.
    const mul_factors_for_by_arr sets = calc_by_mat_factors(opts, dst.fourcc, 65535.0f);
    by_matrix_factors_neon blocks[4];
    make_phase_blocks(sets, blocks);
    const int w = src.width;
    // A destination fourcc other than these two leaves dst unwritten.
    if (dst.fourcc == img::fourcc("RGB6")) {
        by_mtx_image_loop(dst, src, blocks, [w](const transform_line_params& p, const by_matrix_factors_neon& f) {
            calc_by16_neon_loop<img::pixel_type::BGRA64>(w, p, f);
            copy_border_columns(p.dst_line, w, 8);
        });
    } else if (dst.fourcc == img::fourcc("YUGp")) {
        by_mtx_image_loop(dst, src, blocks, [w](const transform_line_params& p, const by_matrix_factors_neon& f) {
            transform_line<YUV16Planar>(w, p, f);
        });
    }
}

}  // namespace img_filter::transform::by_matrix::functions
