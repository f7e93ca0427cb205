// Planar 8-bit YUV "YU8p" to "BGR3"/"BGR4" with NEON, in signed 16-bit lanes:
// B = (64 Y + 111 U' + 32) >> 6, G = (64 Y - 22 U' - 45 V' + 32) >> 6, R = (64 Y + 88 V' + 32) >> 6
// with U' = U - 128 and V' = V - 128, each clamped to 0..255. No intermediate overflows: the
// sums stay within -14208..30417.
#include "kernels_neon/neon_getters.h"

#include <arm_neon.h>

#include <cstddef>

namespace {

// Eight pixels before the final shift: 64 Y plus the chroma terms, in signed 16-bit lanes.
// U - 128 is U with its top bit flipped, read as signed, so every chroma term is one widening
// multiply-accumulate.
struct sums8 {
    int16x8_t b, g, r;
};

[[gnu::always_inline]] inline sums8 sums(uint8x8_t y, int8x8_t us, int8x8_t vs)
{
    const int16x8_t y64 = vreinterpretq_s16_u16(vshll_n_u8(y, 6));
    return {vmlal_s8(y64, us, vdup_n_s8(111)),
            vmlal_s8(vmlal_s8(y64, us, vdup_n_s8(-22)), vs, vdup_n_s8(-45)),
            vmlal_s8(y64, vs, vdup_n_s8(88))};
}

[[gnu::always_inline]] inline int8x16_t centred(uint8x16_t c)
{
    return vreinterpretq_s8_u8(veorq_u8(c, vdupq_n_u8(0x80)));
}

// (s + 32) >> 6 clamped to 0..255 for 16 pixels (lo, hi), stored interleaved at dst.
template <int Bytes> [[gnu::always_inline]] inline void store16(uint8_t* dst, sums8 lo, sums8 hi)
{
    const uint8x16_t b = vcombine_u8(vqrshrun_n_s16(lo.b, 6), vqrshrun_n_s16(hi.b, 6));
    const uint8x16_t g = vcombine_u8(vqrshrun_n_s16(lo.g, 6), vqrshrun_n_s16(hi.g, 6));
    const uint8x16_t r = vcombine_u8(vqrshrun_n_s16(lo.r, 6), vqrshrun_n_s16(hi.r, 6));
    if constexpr (Bytes == 4) {
        vst4q_u8(dst, uint8x16x4_t{{b, g, r, vdupq_n_u8(255)}});
    } else {
        vst3q_u8(dst, uint8x16x3_t{{b, g, r}});
    }
}

template <int Bytes> [[gnu::always_inline]] inline void store8(uint8_t* dst, sums8 px)
{
    const uint8x8_t b = vqrshrun_n_s16(px.b, 6), g = vqrshrun_n_s16(px.g, 6), r = vqrshrun_n_s16(px.r, 6);
    if constexpr (Bytes == 4) {
        vst4_u8(dst, uint8x8x4_t{{b, g, r, vdup_n_u8(255)}});
    } else {
        vst3_u8(dst, uint8x8x3_t{{b, g, r}});
    }
}

template <int Bytes>
[[gnu::always_inline]] inline void block8(uint8_t* dst, const uint8_t* y, const uint8_t* u, const uint8_t* v,
                                          int x)
{
    const int8x8_t us = vreinterpret_s8_u8(veor_u8(vld1_u8(u + x), vdup_n_u8(0x80)));
    const int8x8_t vs = vreinterpret_s8_u8(veor_u8(vld1_u8(v + x), vdup_n_u8(0x80)));
    store8<Bytes>(dst + Bytes * x, sums(vld1_u8(y + x), us, vs));
}

template <int Bytes>
[[gnu::always_inline]] inline void block16(uint8_t* dst, const uint8_t* y, const uint8_t* u,
                                           const uint8_t* v, int x)
{
    const uint8x16_t yv = vld1q_u8(y + x);
    const int8x16_t us = centred(vld1q_u8(u + x)), vs = centred(vld1q_u8(v + x));
    store16<Bytes>(dst + Bytes * x, sums(vget_low_u8(yv), vget_low_s8(us), vget_low_s8(vs)),
                   sums(vget_high_u8(yv), vget_high_s8(us), vget_high_s8(vs)));
}

#if defined(__arm__)

// Sixteen pixels at [y], [u], [v] to [dst], all four advanced past them, with U' and V' from
// q4 (0x80 in every byte), the weights in d28-d31 (111, -22, -45, 88) and, for "BGR4", alpha
// in q3. The compiler, given the same steps as intrinsics, moves several vectors once more per
// block to meet the pairing of the narrowing and interleaving store; written out, a block is
// 27 instructions.
#define KVR_YU8P_BLOCK16(store)          \
    "vld1.8 {d0-d1}, [%[y]]!\n\t"        \
    "vld1.8 {d2-d3}, [%[u]]!\n\t"        \
    "vld1.8 {d4-d5}, [%[v]]!\n\t"        \
    "veor q1, q1, q4\n\t"                \
    "veor q2, q2, q4\n\t"                \
    "vshll.u8 q8, d0, #6\n\t"            \
    "vshll.u8 q9, d1, #6\n\t"            \
    "vmov q10, q8\n\t"                   \
    "vmov q11, q9\n\t"                   \
    "vmov q12, q8\n\t"                   \
    "vmov q13, q9\n\t"                   \
    "vmlal.s8 q8, d2, d28\n\t"           \
    "vmlal.s8 q9, d3, d28\n\t"           \
    "vmlal.s8 q10, d2, d29\n\t"          \
    "vmlal.s8 q11, d3, d29\n\t"          \
    "vmlal.s8 q10, d4, d30\n\t"          \
    "vmlal.s8 q11, d5, d30\n\t"          \
    "vmlal.s8 q12, d4, d31\n\t"          \
    "vmlal.s8 q13, d5, d31\n\t"          \
    "vqrshrun.s16 d0, q8, #6\n\t"        \
    "vqrshrun.s16 d1, q9, #6\n\t"        \
    "vqrshrun.s16 d2, q10, #6\n\t"       \
    "vqrshrun.s16 d3, q11, #6\n\t"       \
    "vqrshrun.s16 d4, q12, #6\n\t"       \
    "vqrshrun.s16 d5, q13, #6\n\t" store

#define KVR_YU8P_STORE_BGR3 "vst3.8 {d0, d2, d4}, [%[dst]]!\n\tvst3.8 {d1, d3, d5}, [%[dst]]!\n\t"
#define KVR_YU8P_STORE_BGR4 "vst4.8 {d0, d2, d4, d6}, [%[dst]]!\n\tvst4.8 {d1, d3, d5, d7}, [%[dst]]!\n\t"

// `blocks` (at least 1) blocks of 16 pixels, two per loop pass.
#define KVR_YU8P_BLOCKS(store)               \
    "vmov.i8 q4, #0x80\n\t"                  \
    "vmov.i8 d28, #111\n\t"                  \
    "vmov.i8 d29, #234\n\t"                  \
    "vmov.i8 d30, #211\n\t"                  \
    "vmov.i8 d31, #88\n\t"                   \
    "vmov.i8 q3, #255\n\t"                   \
    "tst %[blocks], #1\n\t"                  \
    "beq 2f\n\t" KVR_YU8P_BLOCK16(store)     \
    "subs %[blocks], %[blocks], #1\n\t"      \
    "beq 3f\n"                                \
    "2:\n\t" KVR_YU8P_BLOCK16(store)         \
    KVR_YU8P_BLOCK16(store)                  \
    "subs %[blocks], %[blocks], #2\n\t"      \
    "bne 2b\n"                                \
    "3:\n\t"

template <int Bytes>
void blocks16(uint8_t* dst, const uint8_t* y, const uint8_t* u, const uint8_t* v, int blocks)
{
    if constexpr (Bytes == 4) {
        asm volatile(KVR_YU8P_BLOCKS(KVR_YU8P_STORE_BGR4)
                     : [dst] "+r"(dst), [y] "+r"(y), [u] "+r"(u), [v] "+r"(v), [blocks] "+r"(blocks)
                     :
                     : "d0", "d1", "d2", "d3", "d4", "d5", "d6", "d7", "d8", "d9", "d16", "d17", "d18", "d19",
                       "d20", "d21", "d22", "d23", "d24", "d25", "d26", "d27", "d28", "d29", "d30", "d31", "cc",
                       "memory");
    } else {
        asm volatile(KVR_YU8P_BLOCKS(KVR_YU8P_STORE_BGR3)
                     : [dst] "+r"(dst), [y] "+r"(y), [u] "+r"(u), [v] "+r"(v), [blocks] "+r"(blocks)
                     :
                     : "d0", "d1", "d2", "d3", "d4", "d5", "d6", "d7", "d8", "d9", "d16", "d17", "d18", "d19",
                       "d20", "d21", "d22", "d23", "d24", "d25", "d26", "d27", "d28", "d29", "d30", "d31", "cc",
                       "memory");
    }
}

#else

template <int Bytes>
void blocks16(uint8_t* dst, const uint8_t* y, const uint8_t* u, const uint8_t* v, int blocks)
{
    for (int x = 0; x < 16 * blocks; x += 16) {
        block16<Bytes>(dst, y, u, v, x);
    }
}

#endif

// One line of width >= 8. A width that is not a multiple of the block ends with a block that
// ends at the last pixel, overlapping pixels already written with the same values.
template <int Bytes>
void yuv8p_line(uint8_t* dst, const uint8_t* y, const uint8_t* u, const uint8_t* v, int width)
{
    if (width < 16) {
        block8<Bytes>(dst, y, u, v, 0);
        if (width > 8) {
            block8<Bytes>(dst, y, u, v, width - 8);
        }
        return;
    }
    blocks16<Bytes>(dst, y, u, v, width / 16);
    if (width % 16 != 0) {
        const int x = width - 16;
        blocks16<Bytes>(dst + Bytes * x, y + x, u + x, v + x, 1);
    }
}

// Lines are written top-down along dst.pitch whatever the destination's flags say.
template <int Bytes> void transform_yuv8p(img::img_descriptor dst, img::img_descriptor src)
{
    // A narrower line would not hold the block that ends at its last pixel.
    if (dst.width < 8) {
        return;
    }
    const ptrdiff_t plane = src.plane_stride;
    for (int line = 0; line < dst.height; ++line) {
        const uint8_t* y = src.data + ptrdiff_t(line) * src.pitch;
        yuv8p_line<Bytes>(dst.data + ptrdiff_t(line) * dst.pitch, y, y + plane, y + 2 * plane, dst.width);
    }
}

void transform_YUV8p_to_BGR24_neonv8_v0(img::img_descriptor dst, img::img_descriptor src)
{
    transform_yuv8p<3>(dst, src);
}

void transform_YUV8p_to_BGRA32_neonv8_v0(img::img_descriptor dst, img::img_descriptor src)
{
    transform_yuv8p<4>(dst, src);
}

}  // namespace

namespace img_filter::transform::yuv {

// Lines narrower than one block of 8 are left to the portable converter.
transform_func get_transform_YUV8p_to_RGB_neon(const img::img_type& dst, const img::img_type& src)
{
    if (src.fourcc != img::fourcc("YU8p") || dst.width != src.width || dst.height != src.height ||
        dst.width < 8) {
        return nullptr;
    }
    if (dst.fourcc == img::fourcc("BGR4")) {
        return transform_YUV8p_to_BGRA32_neonv8_v0;
    }
    if (dst.fourcc == img::fourcc("BGR3")) {
        return transform_YUV8p_to_BGR24_neonv8_v0;
    }
    return nullptr;
}

}  // namespace img_filter::transform::yuv
