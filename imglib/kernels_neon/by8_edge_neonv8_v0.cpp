// Edge-directed demosaic of 8-bit Bayer mosaics to "BGR3"/"BGR4" with NEON: green along the
// flatter direction, the other colours as rounded means of their nearest samples, with optional
// green smoothing and colour matrix.
//
// A block is 32 pixels of a line, 16 (colour site, green site) pairs: vld2 splits each of the
// three source lines into even and odd columns, so every rule is a handful of byte-lane
// instructions over 16 pairs, and the neighbours across pair boundaries are the same split
// loaded two columns to the left or right. Rounded means are vrhadd, exactly (a + b + 1) >> 1.
#include "kernels_neon/neon_getters.h"

#include "kernels_c/by8_edge_c.h"

#include <arm_neon.h>

#include <cstddef>
#include <cstring>

namespace {

using by_edge_internal::colour_first;
using by_edge_internal::is_by8;
using by_edge_internal::line_data;
using by_edge_internal::line_is_blue;
using by_edge_internal::pixel_bytes;
using img::by_transform::by_pattern;
using img_filter::transform::by_edge::options;

// The options of one call, in the form the line kernels use them.
struct alg_context_sse {
    int16x8_t color_matrix[9];  // coefficient k of the options' matrix in every lane
    bool apply_color_matrix;
    bool smooth_green;
};

constexpr int block = 32;

// Prev, cur and next of one block, split into even (e) and odd (o) columns; lane k is pair k.
// Plain vector members: the compiler keeps them in registers, where vld2's register pairs
// would travel through the stack.
struct rows {
    uint8x16_t pe, po, ce, co, ne, no;
};

// The neighbours across pair boundaries, lane k for pair k at even column x: odd column x - 1
// (l) and even column x + 2 (r) of each line.
struct shifted {
    uint8x16_t pl, cl, nl, pr, cr, nr;
};

[[gnu::always_inline]] inline uint8x16_t even_at(const uint8_t* p)
{
    return vld2q_u8(p).val[0];
}

[[gnu::always_inline]] inline uint8x16_t odd_at(const uint8_t* p)
{
    return vld2q_u8(p).val[1];
}

// Green of colour sites from their horizontal (l, r) and vertical (u, d) green neighbours.
[[gnu::always_inline]] inline uint8x16_t green_at_colour(uint8x16_t l, uint8x16_t r, uint8x16_t u,
                                                         uint8x16_t d)
{
    const uint8x16_t h = vrhaddq_u8(l, r);
    const uint8x16_t v = vrhaddq_u8(u, d);
    const uint8x16_t dh = vabdq_u8(l, r);
    const uint8x16_t dv = vabdq_u8(u, d);
    const uint8x16_t tie_or_v = vbslq_u8(vcgtq_u8(dh, dv), v, vrhaddq_u8(h, v));
    return vbslq_u8(vcgtq_u8(dv, dh), h, tie_or_v);
}

// Flat-area smoothing of green sites: only the upper-left diagonal is compared.
[[gnu::always_inline]] inline uint8x16_t smoothed_green(uint8x16_t c, uint8x16_t ul, uint8x16_t ur,
                                                        uint8x16_t dl, uint8x16_t dr)
{
    const uint8x16_t flat = vcleq_u8(vmaxq_u8(vabdq_u8(ul, ur), vabdq_u8(ul, dl)), vdupq_n_u8(6));
    const uint8x16_t mean = vrhaddq_u8(c, vrhaddq_u8(vrhaddq_u8(ul, ur), vrhaddq_u8(dl, dr)));
    return vbslq_u8(flat, mean, c);
}

struct colour3 {
    uint8x16_t r, g, b;
};

// One output channel of 8 pixels: the row's sum in 16-bit lanes (wrapping), then (s + 32) >> 6
// without wrapping, clamped to 0..255.
[[gnu::always_inline]] inline uint8x8_t matrix_row(const int16x8_t* m, int16x8_t r, int16x8_t g,
                                                   int16x8_t b)
{
    int16x8_t s = vmulq_s16(r, m[0]);
    s = vmlaq_s16(s, g, m[1]);
    s = vmlaq_s16(s, b, m[2]);
    return vqrshrun_n_s16(s, 6);
}

[[gnu::always_inline]] inline int16x8_t widen(uint8x8_t v)
{
    return vreinterpretq_s16_u16(vmovl_u8(v));
}

[[gnu::always_inline]] inline colour3 apply_matrix(const alg_context_sse& ctx, colour3 in)
{
    const int16x8_t* m = ctx.color_matrix;
    const int16x8_t rl = widen(vget_low_u8(in.r)), rh = widen(vget_high_u8(in.r));
    const int16x8_t gl = widen(vget_low_u8(in.g)), gh = widen(vget_high_u8(in.g));
    const int16x8_t bl = widen(vget_low_u8(in.b)), bh = widen(vget_high_u8(in.b));
    return {vcombine_u8(matrix_row(m, rl, gl, bl), matrix_row(m, rh, gh, bh)),
            vcombine_u8(matrix_row(m + 3, rl, gl, bl), matrix_row(m + 3, rh, gh, bh)),
            vcombine_u8(matrix_row(m + 6, rl, gl, bl), matrix_row(m + 6, rh, gh, bh))};
}

// Interleaves even and odd pixels and stores the block's 32 pixels; dst ends after them.
template <class Pixel>
[[gnu::always_inline]] inline void store_block(uint8_t*& dst, colour3 even, colour3 odd)
{
#if defined(__arm__)
    // vzip works in place on any two registers and vst3/vst4 take every other d register, so
    // with the channels in q8-q10 (even) and q12-q14 (odd) nothing has to move; the compiler's
    // own pairing of vzip results copies every vector once more.
    register uint8x16_t b0 asm("q8") = even.b;
    register uint8x16_t g0 asm("q9") = even.g;
    register uint8x16_t r0 asm("q10") = even.r;
    register uint8x16_t b1 asm("q12") = odd.b;
    register uint8x16_t g1 asm("q13") = odd.g;
    register uint8x16_t r1 asm("q14") = odd.r;
    asm("vzip.8 %q[b0], %q[b1]\n\t"
        "vzip.8 %q[g0], %q[g1]\n\t"
        "vzip.8 %q[r0], %q[r1]"
        : [b0] "+w"(b0), [g0] "+w"(g0), [r0] "+w"(r0), [b1] "+w"(b1), [g1] "+w"(g1), [r1] "+w"(r1));
    if constexpr (pixel_bytes<Pixel> == 4) {
        register uint8x16_t a0 asm("q11") = vdupq_n_u8(255);
        register uint8x16_t a1 asm("q15") = vdupq_n_u8(255);
        asm volatile("vst4.8 {d16, d18, d20, d22}, [%[dst]]!\n\t"
                     "vst4.8 {d17, d19, d21, d23}, [%[dst]]!\n\t"
                     "vst4.8 {d24, d26, d28, d30}, [%[dst]]!\n\t"
                     "vst4.8 {d25, d27, d29, d31}, [%[dst]]!"
                     : [dst] "+r"(dst)
                     : "w"(b0), "w"(g0), "w"(r0), "w"(a0), "w"(b1), "w"(g1), "w"(r1), "w"(a1)
                     : "memory");
    } else {
        asm volatile("vst3.8 {d16, d18, d20}, [%[dst]]!\n\t"
                     "vst3.8 {d17, d19, d21}, [%[dst]]!\n\t"
                     "vst3.8 {d24, d26, d28}, [%[dst]]!\n\t"
                     "vst3.8 {d25, d27, d29}, [%[dst]]!"
                     : [dst] "+r"(dst)
                     : "w"(b0), "w"(g0), "w"(r0), "w"(b1), "w"(g1), "w"(r1)
                     : "memory");
    }
#else
    const uint8x16x2_t b = vzipq_u8(even.b, odd.b);
    const uint8x16x2_t g = vzipq_u8(even.g, odd.g);
    const uint8x16x2_t r = vzipq_u8(even.r, odd.r);
    for (int half = 0; half < 2; ++half) {
        if constexpr (pixel_bytes<Pixel> == 4) {
            vst4q_u8(dst, uint8x16x4_t{{b.val[half], g.val[half], r.val[half], vdupq_n_u8(255)}});
        } else {
            vst3q_u8(dst, uint8x16x3_t{{b.val[half], g.val[half], r.val[half]}});
        }
        dst += 16 * pixel_bytes<Pixel>;
    }
#endif
}

// The 32 pixels of a block at dst; dst ends after them.
template <class Pixel, by_pattern Pat, bool Mtx, bool Smooth>
[[gnu::always_inline]] inline void convert_block(const alg_context_sse& ctx, const rows& b,
                                                 const shifted& s, uint8_t*& dst)
{
    // Site values as line colour, green and cross colour (the colour of the lines above and
    // below), for the even and the odd pixel of every pair.
    uint8x16_t line_e, green_e, cross_e, line_o, green_o, cross_o;
    if constexpr (colour_first(Pat)) {
        line_e = b.ce;
        green_e = green_at_colour(s.cl, b.co, b.pe, b.ne);
        cross_e = vrhaddq_u8(vrhaddq_u8(s.pl, b.po), vrhaddq_u8(s.nl, b.no));
        line_o = vrhaddq_u8(b.ce, s.cr);
        if constexpr (Smooth) {
            green_o = smoothed_green(b.co, b.pe, s.pr, b.ne, s.nr);
        } else {
            green_o = b.co;
        }
        cross_o = vrhaddq_u8(b.po, b.no);
    } else {
        line_o = b.co;
        green_o = green_at_colour(b.ce, s.cr, b.po, b.no);
        cross_o = vrhaddq_u8(vrhaddq_u8(b.pe, s.pr), vrhaddq_u8(b.ne, s.nr));
        line_e = vrhaddq_u8(s.cl, b.co);
        if constexpr (Smooth) {
            green_e = smoothed_green(b.ce, s.pl, b.po, s.nl, b.no);
        } else {
            green_e = b.ce;
        }
        cross_e = vrhaddq_u8(b.pe, b.ne);
    }
    colour3 even, odd;
    if constexpr (line_is_blue(Pat)) {
        even = {cross_e, green_e, line_e};
        odd = {cross_o, green_o, line_o};
    } else {
        even = {line_e, green_e, cross_e};
        odd = {line_o, green_o, cross_o};
    }
    if constexpr (Mtx) {
        even = apply_matrix(ctx, even);
        odd = apply_matrix(ctx, odd);
    }
    store_block<Pixel>(dst, even, odd);
}

[[gnu::always_inline]] inline rows load_rows(const uint8_t* p, const uint8_t* c, const uint8_t* n)
{
    const uint8x16x2_t pv = vld2q_u8(p);
    const uint8x16x2_t cv = vld2q_u8(c);
    const uint8x16x2_t nv = vld2q_u8(n);
    return {pv.val[0], pv.val[1], cv.val[0], cv.val[1], nv.val[0], nv.val[1]};
}

// The shifted columns of the block at p, c, n, as far as the instance uses them.
template <bool PrevNext>
[[gnu::always_inline]] inline void load_left(const uint8_t* p, const uint8_t* c, const uint8_t* n,
                                             shifted& s)
{
    s.cl = odd_at(c - 2);
    if constexpr (PrevNext) {
        s.pl = odd_at(p - 2);
        s.nl = odd_at(n - 2);
    }
}

template <bool PrevNext>
[[gnu::always_inline]] inline void load_right(const uint8_t* p, const uint8_t* c, const uint8_t* n,
                                              shifted& s)
{
    s.cr = even_at(c + 2);
    if constexpr (PrevNext) {
        s.pr = even_at(p + 2);
        s.nr = even_at(n + 2);
    }
}

// The shifted columns of a block at an end of the line, where loading them would reach past
// it: lane 0 of the left ones and lane 15 of the right ones only feed pixel 0 or pixel
// width - 1, which are replaced afterwards, so any value serves.
[[gnu::always_inline]] inline void left_inside(const rows& b, shifted& s)
{
    s.pl = vextq_u8(b.po, b.po, 15);
    s.cl = vextq_u8(b.co, b.co, 15);
    s.nl = vextq_u8(b.no, b.no, 15);
}

[[gnu::always_inline]] inline void right_inside(const rows& b, shifted& s)
{
    s.pr = vextq_u8(b.pe, b.pe, 1);
    s.cr = vextq_u8(b.ce, b.ce, 1);
    s.nr = vextq_u8(b.ne, b.ne, 1);
}

// Output pixels 0 to width - 1 of one line (even width of at least 32). Pixel 0 is left for the
// caller to replace; pixel width - 1 becomes a copy of pixel width - 2. A width that is not a
// multiple of 32 ends with a block at width - 32 that overlaps the one before it.
template <class Pixel, by_pattern Pat, bool Mtx, bool Smooth>
void conv_line(const alg_context_sse& ctx, const line_data& l, int width)
{
    constexpr int bytes = pixel_bytes<Pixel>;
    // The lines above and below take part in the shifted columns of colour sites on the side
    // away from their green partner, and of green sites on both sides when smoothing.
    constexpr bool left_pn = colour_first(Pat) || Smooth;
    constexpr bool right_pn = !colour_first(Pat) || Smooth;
    // Local copies: stores into the destination could otherwise alias the line record.
    const uint8_t* const prev = l.prev;
    const uint8_t* const cur = l.cur;
    const uint8_t* const next = l.next;
    uint8_t* dst = l.dst;
    shifted s;

    // A block's right columns reach two columns past it.
    rows b = load_rows(prev, cur, next);
    left_inside(b, s);
    if (block + 2 <= width) {
        load_right<right_pn>(prev, cur, next, s);
    } else {
        right_inside(b, s);
    }
    convert_block<Pixel, Pat, Mtx, Smooth>(ctx, b, s, dst);

    int x = block;
    for (; x + block + 2 <= width; x += block) {
        b = load_rows(prev + x, cur + x, next + x);
        load_left<left_pn>(prev + x, cur + x, next + x, s);
        load_right<right_pn>(prev + x, cur + x, next + x, s);
        convert_block<Pixel, Pat, Mtx, Smooth>(ctx, b, s, dst);
    }

    if (x < width) {
        const int last = width - block;
        dst = l.dst + last * bytes;
        b = load_rows(prev + last, cur + last, next + last);
        load_left<left_pn>(prev + last, cur + last, next + last, s);
        right_inside(b, s);
        convert_block<Pixel, Pat, Mtx, Smooth>(ctx, b, s, dst);
    }
    std::memcpy(l.dst + (width - 1) * bytes, l.dst + (width - 2) * bytes, bytes);
}

template <class Pixel, by_pattern Pat>
void conv_line_for(const alg_context_sse& ctx, const line_data& l, int width)
{
    if (ctx.apply_color_matrix) {
        if (ctx.smooth_green) {
            conv_line<Pixel, Pat, true, true>(ctx, l, width);
        } else {
            conv_line<Pixel, Pat, true, false>(ctx, l, width);
        }
    } else if (ctx.smooth_green) {
        conv_line<Pixel, Pat, false, true>(ctx, l, width);
    } else {
        conv_line<Pixel, Pat, false, false>(ctx, l, width);
    }
}

// One line with the instance for its pattern and the options; pixel 0 repeats pixel 1.
template <class Pixel>
void transform_line(by_pattern pattern, const line_data& l, int width, const alg_context_sse& ctx)
{
    switch (pattern) {
    case by_pattern::bg: conv_line_for<Pixel, by_pattern::bg>(ctx, l, width); break;
    case by_pattern::gb: conv_line_for<Pixel, by_pattern::gb>(ctx, l, width); break;
    case by_pattern::gr: conv_line_for<Pixel, by_pattern::gr>(ctx, l, width); break;
    case by_pattern::rg: conv_line_for<Pixel, by_pattern::rg>(ctx, l, width); break;
    default: return;
    }
    std::memcpy(l.dst, l.dst + pixel_bytes<Pixel>, pixel_bytes<Pixel>);
}

template <class Pixel>
void by_edge_image_loop_neon(img::img_descriptor dst, img::img_descriptor src, const options& opts)
{
    const int w = src.width;
    const int h = src.height;
    // Narrower lines or a single line cannot be read without leaving the view.
    if (w < block || h < 2) {
        return;
    }
    alg_context_sse ctx;
    std::memset(&ctx, 0, sizeof ctx);
    for (int k = 0; k < 9; ++k) {
        ctx.color_matrix[k] = vdupq_n_s16(opts.color_matrix.m[k]);
    }
    ctx.apply_color_matrix = opts.apply_color_matrix;
    ctx.smooth_green = opts.smooth_green;

    const auto pats = img::by_transform::pattern_of(src.fourcc);
    const bool fixed = (dst.flags & img::line_order_fixed) != 0;
    auto src_line = [&](int y) -> const uint8_t* { return src.data + ptrdiff_t(y) * src.pitch; };
    auto dst_line = [&](int y) {
        return dst.data + ptrdiff_t(fixed ? y : dst.height - 1 - y) * dst.pitch;
    };
    // A missing neighbour line is replaced by the line on the other side, which carries the
    // same colours.
    const bool above = (src.flags & img::lines_above_valid) != 0;
    const bool below = (src.flags & img::lines_below_valid) != 0;
    for (int y = 0; y < h; ++y) {
        const uint8_t* prev = y > 0 ? src_line(y - 1) : src_line(above ? -1 : 1);
        const uint8_t* next = y < h - 1 ? src_line(y + 1) : src_line(below ? h : h - 2);
        transform_line<Pixel>((y & 1) ? pats.odd : pats.even, {prev, src_line(y), next, dst_line(y)},
                              w, ctx);
    }
}

}  // namespace

namespace img_filter::transform::by_edge {

// Odd widths and heights do not fit the blocks and line pairs; the portable kernel takes them.
kernel_func_list::by_edge_kernel get_transform_by8_to_dst_neon(img::img_type dst, img::img_type src)
{
    if (!is_by8(src.fourcc) || dst.width != src.width || dst.height != src.height) {
        return nullptr;
    }
    if (dst.width < block || dst.height < 2 || (dst.width & 1) != 0 || (dst.height & 1) != 0) {
        return nullptr;
    }
    if (dst.fourcc == img::fourcc("BGR3")) {
        return by_edge_image_loop_neon<img::pixel_type::BGR24>;
    }
    if (dst.fourcc == img::fourcc("BGR4")) {
        return by_edge_image_loop_neon<img::pixel_type::BGRA32>;
    }
    return nullptr;
}

}  // namespace img_filter::transform::by_edge
