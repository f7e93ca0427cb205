// Edge-sensing debayer, 8-bit: green along the smaller gradient, red and blue by neighbour means.
//
// All arithmetic is integer with truncating shifts. The interior of a line runs in chunks:
// the three source lines are split into even and odd columns, every pair is computed with
// unit-stride reads into small planar arrays, and the pixels are then interleaved into the
// destination. Each stage is a plain loop the compiler vectorises; the results are those of
// the per-pixel site rules.
#include "kernels_c/by8_edge_c.h"

#include <algorithm>
#include <bit>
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

static_assert(std::endian::native == std::endian::little, "BGRA32 pixels are stored as one LE word");

// --- The site rules on values, as written for single pixels (the border columns).

template <typename T> inline T absdiff(T a, T b)
{
    return a > b ? T(a - b) : T(b - a);
}

// Green of a colour site from its horizontal (l, r) and vertical (u, d) green neighbours.
template <typename T> inline T green_at_colour(T l, T r, T u, T d)
{
    const T dh = absdiff(l, r);
    const T dv = absdiff(u, d);
    const T h = T(T(l + r) >> 1);
    const T v = T(T(u + d) >> 1);
    const T both = T(T(l + r + u + d) >> 2);
    return dh < dv ? h : (dv < dh ? v : both);
}

template <typename T> inline T mean2(T a, T b)
{
    return T(T(a + b) >> 1);
}

template <typename T> inline T mean4(T a, T b, T c, T d)
{
    return T(T(a + b + c + d) >> 2);
}

// Flat-area smoothing of a green site; only the upper-left diagonal is compared.
template <typename T> inline T smoothed_green(T g, T ul, T ur, T ll, T lr)
{
    const T sum = T(T(ul + ur + ll + lr + T(4 * g)) >> 3);
    return (absdiff(ul, ur) <= 6 && absdiff(ul, ll) <= 6) ? sum : g;
}

inline uint8_t matrix_channel(int sum)
{
    return sum < 0 ? 0 : uint8_t(std::min(sum >> 6, 255));
}

// One pixel as line colour, green and cross colour.
struct site_value {
    int line;
    int green;
    int cross;
};

template <by_pattern Pat, bool Smooth> site_value compute_site(const line_data& l, int x)
{
    const uint8_t* p = l.prev;
    const uint8_t* c = l.cur;
    const uint8_t* n = l.next;
    const bool colour_site = ((x & 1) == 0) == colour_first(Pat);
    if (colour_site) {
        return {c[x], green_at_colour<int>(c[x - 1], c[x + 1], p[x], n[x]),
                mean4<int>(p[x - 1], p[x + 1], n[x - 1], n[x + 1])};
    }
    int g = c[x];
    if constexpr (Smooth) {
        g = smoothed_green<int>(g, p[x - 1], p[x + 1], n[x - 1], n[x + 1]);
    }
    return {mean2<int>(c[x - 1], c[x + 1]), g, mean2<int>(p[x], n[x])};
}

// Stores one pixel from its red, green and blue values, through the colour matrix if asked.
template <class Pixel, bool Mtx>
inline void store_pixel(uint8_t* out, int r, int g, int b, const int16_t* m)
{
    if constexpr (Mtx) {
        const int sr = m[0] * r + m[1] * g + m[2] * b;
        const int sg = m[3] * r + m[4] * g + m[5] * b;
        const int sb = m[6] * r + m[7] * g + m[8] * b;
        r = matrix_channel(sr);
        g = matrix_channel(sg);
        b = matrix_channel(sb);
    }
    out[0] = uint8_t(b);
    out[1] = uint8_t(g);
    out[2] = uint8_t(r);
    if constexpr (pixel_bytes<Pixel> == 4) {
        out[3] = 255;
    }
}

template <class Pixel, by_pattern Pat, bool Mtx, bool Smooth>
void write_site(const line_data& l, int x, const int16_t* m)
{
    const site_value v = compute_site<Pat, Smooth>(l, x);
    const int blue = line_is_blue(Pat) ? v.line : v.cross;
    const int red = line_is_blue(Pat) ? v.cross : v.line;
    store_pixel<Pixel, Mtx>(l.dst + x * pixel_bytes<Pixel>, red, v.green, blue, m);
}

template <class Pixel> inline void copy_pixel(uint8_t* line, int from, int to)
{
    std::memcpy(line + to * pixel_bytes<Pixel>, line + from * pixel_bytes<Pixel>, pixel_bytes<Pixel>);
}

// --- The interior in chunks.

constexpr int chunk_pairs = 128;
// The pair loop always runs whole vectors: the pairs past the chunk's end compute values from
// the arrays' padding that are never stored, and no scalar remainder loop runs per line.
constexpr int pair_block = 32;
static_assert(chunk_pairs % pair_block == 0);

// Even and odd columns of `pairs` pairs, plus the even column after them.
inline void split_columns(const uint8_t* __restrict src, uint8_t* __restrict even,
                          uint8_t* __restrict odd, int pairs)
{
    for (int i = 0; i < pairs; ++i) {
        even[i] = src[2 * i];
        odd[i] = src[2 * i + 1];
    }
    even[pairs] = src[2 * pairs];
}

struct split_chunk {
    // Index k + 1 holds the columns of pair k of the chunk; index 0 the pair before it.
    alignas(16) uint8_t pe[chunk_pairs + 2], po[chunk_pairs + 2];
    alignas(16) uint8_t ce[chunk_pairs + 2], co[chunk_pairs + 2];
    alignas(16) uint8_t ne[chunk_pairs + 2], no[chunk_pairs + 2];
};

struct planar_chunk {
    alignas(16) uint8_t line[2 * chunk_pairs];  // line colour of each pixel
    alignas(16) uint8_t green[2 * chunk_pairs];
    alignas(16) uint8_t cross[2 * chunk_pairs];  // cross colour
};

// Byte-wide forms of the means for the chunk loop, so that a vector register holds as many
// pixels as it has bytes. They give exactly the truncated sums of the site rules.

// (a + b) >> 1: the shared bits plus half of the differing ones.
inline uint8_t mean2_u8(uint8_t a, uint8_t b)
{
    return uint8_t((a & b) + ((a ^ b) >> 1));
}

// (a + b + c + d) >> 2 from the two pair means ab and cd: the halves both pairs lost add up
// to one more exactly when ab + cd is odd.
inline uint8_t mean4_u8(uint8_t a, uint8_t b, uint8_t c, uint8_t d, uint8_t ab, uint8_t cd)
{
    return uint8_t(mean2_u8(ab, cd) + ((a ^ b) & (c ^ d) & (ab ^ cd) & 1));
}

inline uint8_t absdiff_u8(uint8_t a, uint8_t b)
{
    return a > b ? uint8_t(a - b) : uint8_t(b - a);
}

// The pair loop proper. `same` arrays hold the colour-site column of each pair, `other`
// arrays the green-site column; the restrict parameters let every instance vectorise
// without run-time overlap checks.
template <bool ColourFirst, bool Smooth>
void pair_loop(const uint8_t* __restrict c_same, const uint8_t* __restrict c_other,
               const uint8_t* __restrict p_same, const uint8_t* __restrict p_other,
               const uint8_t* __restrict n_same, const uint8_t* __restrict n_other,
               uint8_t* __restrict line, uint8_t* __restrict green, uint8_t* __restrict cross,
               int pairs)
{
    // Colour site at even x: its horizontal neighbours are the odd columns of pairs k-1 and k
    // (array index k and k+1: index k+1 is pair k). At odd x: the even columns of k and k+1.
    constexpr bool cf = ColourFirst;
    constexpr int cl = cf ? 0 : 1, cr = cf ? 1 : 2;  // colour site, in the other column
    constexpr int gl = cf ? 1 : 0, gr = cf ? 2 : 1;  // green site, in the same column
    constexpr int ic = cf ? 0 : 1, ig = cf ? 1 : 0;  // pixel of each site within the pair
    for (int k = 0; k < pairs; ++k) {
        // Colour site.
        const uint8_t l = c_other[k + cl], r = c_other[k + cr];
        const uint8_t u = p_same[k + 1], d = n_same[k + 1];
        const uint8_t h = mean2_u8(l, r), v = mean2_u8(u, d);
        const uint8_t dh = absdiff_u8(l, r), dv = absdiff_u8(u, d);
        const uint8_t both = mean4_u8(l, r, u, d, h, v);
        const uint8_t cg = dh < dv ? h : (dv < dh ? v : both);
        const uint8_t ul = p_other[k + cl], ur = p_other[k + cr];
        const uint8_t ll = n_other[k + cl], lr = n_other[k + cr];
        const uint8_t cx = mean4_u8(ul, ur, ll, lr, mean2_u8(ul, ur), mean2_u8(ll, lr));
        // Green site.
        uint8_t g = c_other[k + 1];
        if constexpr (Smooth) {
            g = uint8_t(smoothed_green<uint16_t>(g, p_same[k + gl], p_same[k + gr], n_same[k + gl],
                                                 n_same[k + gr]));
        }
        line[2 * k + ic] = c_same[k + 1];
        green[2 * k + ic] = cg;
        cross[2 * k + ic] = cx;
        line[2 * k + ig] = mean2_u8(c_same[k + gl], c_same[k + gr]);
        green[2 * k + ig] = g;
        cross[2 * k + ig] = mean2_u8(p_other[k + 1], n_other[k + 1]);
    }
}

// All pairs of a chunk: one colour site and one green site each, read with unit stride.
template <by_pattern Pat, bool Smooth>
void compute_pairs(const split_chunk& s, planar_chunk& out, int pairs)
{
    if constexpr (colour_first(Pat)) {
        pair_loop<true, Smooth>(s.ce, s.co, s.pe, s.po, s.ne, s.no, out.line, out.green, out.cross, pairs);
    } else {
        pair_loop<false, Smooth>(s.co, s.ce, s.po, s.pe, s.no, s.ne, out.line, out.green, out.cross, pairs);
    }
}

template <class Pixel, by_pattern Pat, bool Mtx>
void store_chunk(uint8_t* __restrict dst, const planar_chunk& in, int pixels, const int16_t* m)
{
    const uint8_t* __restrict blue = line_is_blue(Pat) ? in.line : in.cross;
    const uint8_t* __restrict red = line_is_blue(Pat) ? in.cross : in.line;
    const uint8_t* __restrict green = in.green;
    if constexpr (Mtx) {
        for (int i = 0; i < pixels; ++i) {
            store_pixel<Pixel, true>(dst + i * pixel_bytes<Pixel>, red[i], green[i], blue[i], m);
        }
    } else if constexpr (pixel_bytes<Pixel> == 4) {
        for (int i = 0; i < pixels; ++i) {
            const uint32_t v = blue[i] | uint32_t(green[i]) << 8 | uint32_t(red[i]) << 16 | 0xff000000u;
            std::memcpy(dst + 4 * i, &v, 4);
        }
    } else {
        for (int i = 0; i < pixels; ++i) {
            dst[3 * i] = blue[i];
            dst[3 * i + 1] = green[i];
            dst[3 * i + 2] = red[i];
        }
    }
}

// The interior pairs (x, x+1) for x = first, first+2, ... while x < width - 2.
template <class Pixel, by_pattern Pat, bool Mtx, bool Smooth>
int conv_line_c(const options& opt, const line_data& l, int first, int width)
{
    if (first >= width - 2) {
        return first;
    }
    const int end = first + 2 + ((width - 3 - first) & ~1);
    split_chunk s{};
    planar_chunk out;
    for (int x = first; x < end; x += 2 * chunk_pairs) {
        const int pairs = std::min(chunk_pairs, (end - x) / 2);
        // Columns x-2 .. x+2*pairs: every neighbour of the chunk's pairs, all inside the line.
        split_columns(l.prev + x - 2, s.pe, s.po, pairs + 1);
        split_columns(l.cur + x - 2, s.ce, s.co, pairs + 1);
        split_columns(l.next + x - 2, s.ne, s.no, pairs + 1);
        compute_pairs<Pat, Smooth>(s, out, (pairs + pair_block - 1) & ~(pair_block - 1));
        store_chunk<Pixel, Pat, Mtx>(l.dst + x * pixel_bytes<Pixel>, out, 2 * pairs,
                                     opt.color_matrix.m);
    }
    return end;
}

// One whole line: pixel 1 also fills column 0, the interior, then the last pixel.
template <class Pixel, by_pattern Pat, bool Mtx, bool Smooth>
void convert_line(const options& opt, const line_data& l, int width)
{
    const int16_t* m = opt.color_matrix.m;
    write_site<Pixel, Pat, Mtx, Smooth>(l, 1, m);
    copy_pixel<Pixel>(l.dst, 1, 0);
    const int e = conv_line_c<Pixel, Pat, Mtx, Smooth>(opt, l, 2, width);
    if (e + 1 < width) {
        write_site<Pixel, Pat, Mtx, Smooth>(l, e, m);
        copy_pixel<Pixel>(l.dst, e, e + 1);
    } else {
        // Odd width: column e + 1 would lie outside the line, so the last column repeats
        // its neighbour.
        copy_pixel<Pixel>(l.dst, e - 1, e);
    }
}

// Calls f.template operator()<Pat, Mtx, Smooth>() for the pattern and the options' flags;
// false for a pattern outside 0..3.
template <by_pattern Pat, class F> void with_flags(const options& opt, F& f)
{
    if (opt.apply_color_matrix) {
        if (opt.smooth_green) {
            f.template operator()<Pat, true, true>();
        } else {
            f.template operator()<Pat, true, false>();
        }
    } else if (opt.smooth_green) {
        f.template operator()<Pat, false, true>();
    } else {
        f.template operator()<Pat, false, false>();
    }
}

template <class F> bool with_instance(by_pattern pattern, const options& opt, F&& f)
{
    switch (pattern) {
    case by_pattern::bg: with_flags<by_pattern::bg>(opt, f); return true;
    case by_pattern::gb: with_flags<by_pattern::gb>(opt, f); return true;
    case by_pattern::gr: with_flags<by_pattern::gr>(opt, f); return true;
    case by_pattern::rg: with_flags<by_pattern::rg>(opt, f); return true;
    }
    return false;
}

template <class Pixel>
void transform_line(by_pattern pattern, const line_data& l, int width, const options& opt)
{
    with_instance(pattern, opt, [&]<by_pattern Pat, bool Mtx, bool Smooth>() {
        convert_line<Pixel, Pat, Mtx, Smooth>(opt, l, width);
    });
}

template <class Pixel>
void by_edge_image_loop(img::img_descriptor dst, img::img_descriptor src, const options& opt)
{
    const int w = src.width;
    const int h = src.height;
    const bool fixed = (dst.flags & img::line_order_fixed) != 0;
    const auto pats = img::by_transform::pattern_of(src.fourcc);
    auto src_line = [&](int y) -> const uint8_t* { return src.data + ptrdiff_t(y) * src.pitch; };
    auto dst_line = [&](int y) {
        return dst.data + ptrdiff_t(fixed ? y : dst.height - 1 - y) * dst.pitch;
    };
    // A missing neighbour line is replaced by the line on the other side, which carries the
    // same colours. An odd height leaves the last line to repeat the one before it.
    const int last = (h & 1) ? h - 2 : h - 1;
    const uint8_t* above = (src.flags & img::lines_above_valid) ? src_line(-1) : src_line(1);
    transform_line<Pixel>(pats.even, {above, src_line(0), src_line(1), dst_line(0)}, w, opt);
    for (int y = 1; y < last; ++y) {
        transform_line<Pixel>((y & 1) ? pats.odd : pats.even,
                              {src_line(y - 1), src_line(y), src_line(y + 1), dst_line(y)}, w, opt);
    }
    const bool below = (src.flags & img::lines_below_valid) != 0 || last < h - 1;
    transform_line<Pixel>(pats.odd,
                          {src_line(last - 1), src_line(last), below ? src_line(last + 1) : src_line(last - 1),
                           dst_line(last)},
                          w, opt);
    if (last < h - 1) {
        std::memcpy(dst_line(h - 1), dst_line(last), size_t(w) * pixel_bytes<Pixel>);
    }
}

}  // namespace

namespace by_edge_internal {

template <class Pixel>
int conv_by8_line_c(by_pattern pattern, const options& opt, const line_data& line, int first,
                    int width)
{
    int end = 0;
    with_instance(pattern, opt, [&]<by_pattern Pat, bool Mtx, bool Smooth>() {
        end = conv_line_c<Pixel, Pat, Mtx, Smooth>(opt, line, first, width);
    });
    return end;
}

template int conv_by8_line_c<img::pixel_type::BGR24>(by_pattern, const options&, const line_data&,
                                                     int, int);
template int conv_by8_line_c<img::pixel_type::BGRA32>(by_pattern, const options&, const line_data&,
                                                      int, int);

}  // namespace by_edge_internal

namespace img_filter::transform::by_edge {

kernel_func_list::by_edge_kernel get_transform_by8_to_dst_c(img::img_type dst, img::img_type src)
{
    if (!is_by8(src.fourcc)) {
        return nullptr;
    }
    if (dst.width != src.width || dst.height != src.height || src.width < 4 || src.height < 2) {
        return nullptr;
    }
    if (dst.fourcc == img::fourcc("BGR3")) {
        return by_edge_image_loop<img::pixel_type::BGR24>;
    }
    if (dst.fourcc == img::fourcc("BGR4")) {
        return by_edge_image_loop<img::pixel_type::BGRA32>;
    }
    return nullptr;
}

}  // namespace img_filter::transform::by_edge
