// Planar 16-bit YUV "YUGp" to "RGB6", "BGR4" and "BGR3" with NEON, in signed 32-bit lanes:
// B = (16384 Y + 28999 U' + 8192) >> 14, G = (16384 Y - 5636 U' - 11698 V' + 8192) >> 14,
// R = (16384 Y + 22986 V' + 8192) >> 14 with U' = U - 32768 and V' = V - 32768, each clamped to
// 0..65535 (the sums stay below 2^31). The 8-bit destinations take the high byte of that value.
#include "kernels_neon/neon_getters.h"

#include <arm_neon.h>

#include <cstddef>

namespace {

// Four pixels before the final shift: 16384 Y plus the chroma terms, in signed 32-bit lanes.
struct sums4 {
    int32x4_t b, g, r;
};

// The chroma weights, one per lane, for multiply-accumulates by lane.
[[gnu::always_inline]] inline int16x4_t weights()
{
    const int16_t w[4] = {28999, -5636, -11698, 22986};
    return vld1_s16(w);
}

// U - 32768 is U with its top bit flipped, read as signed.
[[gnu::always_inline]] inline int16x4_t centred(uint16x4_t c)
{
    return vreinterpret_s16_u16(veor_u16(c, vdup_n_u16(0x8000)));
}

[[gnu::always_inline]] inline int16x8_t centred(uint16x8_t c)
{
    return vreinterpretq_s16_u16(veorq_u16(c, vdupq_n_u16(0x8000)));
}

[[gnu::always_inline]] inline sums4 sums(int16x4_t w, uint16x4_t y, int16x4_t us, int16x4_t vs)
{
    const int32x4_t y14 = vreinterpretq_s32_u32(vshll_n_u16(y, 14));
    return {vmlal_lane_s16(y14, us, w, 0), vmlal_lane_s16(vmlal_lane_s16(y14, us, w, 1), vs, w, 2),
            vmlal_lane_s16(y14, vs, w, 3)};
}

// (s + 8192) >> 14 clamped to 0..65535: a rounding, saturating narrowing shift.
[[gnu::always_inline]] inline uint16x4_t narrow(int32x4_t s)
{
    return vqrshrun_n_s32(s, 14);
}

// Four "RGB6" pixels.
[[gnu::always_inline]] inline void store4_bgra64(uint16_t* dst, sums4 px)
{
    vst4_u16(dst, uint16x4x4_t{{narrow(px.b), narrow(px.g), narrow(px.r), vdup_n_u16(65535)}});
}

// Narrows the six sums named b0, b1, g0, g1, r0, r1 (low and high halves of blue, green and
// red) with `op` (a rounding, saturating narrowing shift) by `shift` into d16-d21, so that
// blue is q8, green q9 and red q10 for the store that follows. The compiler's own combining
// of the halves would move each of them once more.
#define KVR_NEON_NARROW_INTO_Q8_Q10(op, shift) \
    op " d16, %q[b0], #" shift "\n\t"          \
    op " d17, %q[b1], #" shift "\n\t"          \
    op " d18, %q[g0], #" shift "\n\t"          \
    op " d19, %q[g1], #" shift "\n\t"          \
    op " d20, %q[r0], #" shift "\n\t"          \
    op " d21, %q[r1], #" shift "\n\t"

// The operands of the narrowing: the b, g and r members of the low and high halves.
#define KVR_NEON_NARROW_OPERANDS(lo, hi)                                                       \
    [b0] "w"((lo).b), [b1] "w"((hi).b), [g0] "w"((lo).g), [g1] "w"((hi).g), [r0] "w"((lo).r), \
        [r1] "w"((hi).r)

// Eight pixels (lo, hi) of each destination; the 8-bit ones keep the high byte of the 16-bit
// value, truncated: there is no second rounding.
template <int Bytes> [[gnu::always_inline]] inline void store8(uint8_t* dst, sums4 lo, sums4 hi)
{
#if defined(__arm__)
    if constexpr (Bytes == 8) {
        asm volatile(KVR_NEON_NARROW_INTO_Q8_Q10("vqrshrun.s32", "14")
                     "vmov.i8 q11, #255\n\t"
                     "vst4.16 {d16, d18, d20, d22}, [%[dst]]!\n\t"
                     "vst4.16 {d17, d19, d21, d23}, [%[dst]]"
                     : [dst] "+r"(dst)
                     : KVR_NEON_NARROW_OPERANDS(lo, hi)
                     : "d16", "d17", "d18", "d19", "d20", "d21", "d22", "d23", "memory");
    } else if constexpr (Bytes == 4) {
        asm volatile(KVR_NEON_NARROW_INTO_Q8_Q10("vqrshrun.s32", "14")
                     "vshrn.i16 d22, q8, #8\n\t"
                     "vshrn.i16 d24, q9, #8\n\t"
                     "vshrn.i16 d26, q10, #8\n\t"
                     "vmov.i8 d28, #255\n\t"
                     "vst4.8 {d22, d24, d26, d28}, [%[dst]]"
                     : [dst] "+r"(dst)
                     : KVR_NEON_NARROW_OPERANDS(lo, hi)
                     : "d16", "d17", "d18", "d19", "d20", "d21", "d22", "d24", "d26", "d28", "memory");
    } else {
        asm volatile(KVR_NEON_NARROW_INTO_Q8_Q10("vqrshrun.s32", "14")
                     "vshrn.i16 d22, q8, #8\n\t"
                     "vshrn.i16 d24, q9, #8\n\t"
                     "vshrn.i16 d26, q10, #8\n\t"
                     "vst3.8 {d22, d24, d26}, [%[dst]]"
                     : [dst] "+r"(dst)
                     : KVR_NEON_NARROW_OPERANDS(lo, hi)
                     : "d16", "d17", "d18", "d19", "d20", "d21", "d22", "d24", "d26", "memory");
    }
#else
    const uint16x8_t b = vcombine_u16(narrow(lo.b), narrow(hi.b));
    const uint16x8_t g = vcombine_u16(narrow(lo.g), narrow(hi.g));
    const uint16x8_t r = vcombine_u16(narrow(lo.r), narrow(hi.r));
    if constexpr (Bytes == 8) {
        vst4q_u16(reinterpret_cast<uint16_t*>(dst), uint16x8x4_t{{b, g, r, vdupq_n_u16(65535)}});
    } else if constexpr (Bytes == 4) {
        vst4_u8(dst, uint8x8x4_t{{vshrn_n_u16(b, 8), vshrn_n_u16(g, 8), vshrn_n_u16(r, 8), vdup_n_u8(255)}});
    } else {
        vst3_u8(dst, uint8x8x3_t{{vshrn_n_u16(b, 8), vshrn_n_u16(g, 8), vshrn_n_u16(r, 8)}});
    }
#endif
}

// The planes of one source line; the plane offset is plane_stride bytes in whole samples.
struct planes {
    const uint16_t *y, *u, *v;
};

// Blocks of `Block` pixels from 0; a width that is not a multiple of the block ends with a
// block that ends at the last pixel, overlapping pixels already written with the same values.
template <int Block, class F> [[gnu::always_inline]] inline void blocks(int width, F&& block)
{
    int x = 0;
    for (; x + Block <= width; x += Block) {
        block(x);
    }
    if (x < width) {
        block(width - Block);
    }
}

// One line of "RGB6" (Bytes 8), "BGR4" (4) or "BGR3" (3): blocks of 8 pixels, or of 4 for
// "RGB6" lines narrower than 8.
template <int Bytes> void yuv16p_line(uint8_t* dst, planes p, int width)
{
    const int16x4_t w = weights();
    if (Bytes == 8 && width < 8) {
        blocks<4>(width, [&](int x) {
            store4_bgra64(reinterpret_cast<uint16_t*>(dst) + 4 * x,
                          sums(w, vld1_u16(p.y + x), centred(vld1_u16(p.u + x)), centred(vld1_u16(p.v + x))));
        });
        return;
    }
    auto block8 = [&](const uint16_t* y, const uint16_t* u, const uint16_t* v, uint8_t* out) {
        const uint16x8_t yv = vld1q_u16(y);
        const int16x8_t us = centred(vld1q_u16(u)), vs = centred(vld1q_u16(v));
        store8<Bytes>(out, sums(w, vget_low_u16(yv), vget_low_s16(us), vget_low_s16(vs)),
                      sums(w, vget_high_u16(yv), vget_high_s16(us), vget_high_s16(vs)));
    };
    // Pointers stepped along the line keep the loop free of index arithmetic.
    const uint16_t *y = p.y, *u = p.u, *v = p.v;
    uint8_t* out = dst;
    for (const uint16_t* end = p.y + (width & ~7); y != end; y += 8, u += 8, v += 8, out += 8 * Bytes) {
        block8(y, u, v, out);
    }
    if ((width & 7) != 0) {
        const int x = width - 8;
        block8(p.y + x, p.u + x, p.v + x, dst + Bytes * x);
    }
}

// The first source line lands in the last destination line unless the destination fixes its
// line order.
template <void (*Line)(uint8_t*, planes, int), int MinWidth>
void transform_lines(img::img_descriptor dst, img::img_descriptor src)
{
    // A narrower line would not hold the block that ends at its last pixel.
    if (dst.height <= 0 || dst.width < MinWidth) {
        return;
    }
    const bool fixed = (dst.flags & img::line_order_fixed) != 0;
    uint8_t* out = fixed ? dst.data : dst.data + ptrdiff_t(dst.height - 1) * dst.pitch;
    const ptrdiff_t step = fixed ? dst.pitch : -ptrdiff_t(dst.pitch);
    const ptrdiff_t plane = src.plane_stride / 2;
    for (int line = 0; line < dst.height; ++line, out += step) {
        const uint16_t* y = reinterpret_cast<const uint16_t*>(src.data + ptrdiff_t(line) * src.pitch);
        Line(out, {y, y + plane, y + 2 * plane}, dst.width);
    }
}

void transform_YUV16p_to_BGRA64_neonv8_v0(img::img_descriptor dst, img::img_descriptor src)
{
    transform_lines<yuv16p_line<8>, 4>(dst, src);
}

void transform_YUV16p_to_BGRA32_neonv8_v0(img::img_descriptor dst, img::img_descriptor src)
{
    transform_lines<yuv16p_line<4>, 8>(dst, src);
}

void transform_YUV16p_to_BGR24_neonv8_v0(img::img_descriptor dst, img::img_descriptor src)
{
    transform_lines<yuv16p_line<3>, 8>(dst, src);
}

}  // namespace

namespace img_filter::transform::yuv {

// Lines narrower than one block (4 pixels for "RGB6", 8 for the 8-bit destinations) are left
// to the portable converter.
transform_func get_transform_yuv16p_to_dst_function_neon(const img::img_type& dst, const img::img_type& src)
{
    if (src.fourcc != img::fourcc("YUGp") || dst.width != src.width || dst.height != src.height) {
        return nullptr;
    }
    if (dst.fourcc == img::fourcc("RGB6") && dst.width >= 4) {
        return transform_YUV16p_to_BGRA64_neonv8_v0;
    }
    if (dst.width < 8) {
        return nullptr;
    }
    if (dst.fourcc == img::fourcc("BGR4")) {
        return transform_YUV16p_to_BGRA32_neonv8_v0;
    }
    if (dst.fourcc == img::fourcc("BGR3")) {
        return transform_YUV16p_to_BGR24_neonv8_v0;
    }
    return nullptr;
}

}  // namespace img_filter::transform::yuv
