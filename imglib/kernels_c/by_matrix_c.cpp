// 5x5 matrix debayer, portable. A line runs in chunks: the five source rows are copied to
// locals, the six neighbour-class sums are formed for every column, and each output channel
// is one fused multiply-add chain per column, starting at the offset and taking the classes
// in factor-set order. Columns go in pairs (even set, odd set), which the compiler turns into
// vectors of alternating factors; every value equals the per-pixel chain.
#include "kernels_c/by_matrix_c.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <type_traits>

namespace by_matrix_impl {
namespace {

// Chunks advance by this even step from `first`, so lane 0 of each chunk keeps first's parity and
// the even/odd factor sets never swap between chunks; for example, with first 2 the chunks start
// at 2, 66 and 130.
constexpr int chunk = 64;  // even, so every chunk starts on the parity of the first column
static_assert(chunk % 2 == 0);

// Float to output sample: negative and NaN give 0, the top clamps, fractions are cut.
struct to_u8 {
    using type = uint8_t;
    // The first comparison is false for NaN, so NaN becomes 0 before the top clamp. The int cast
    // then truncates: -3.2 gives 0, 254.9 gives 254 and 300 gives 255.
    static type cvt(float v)
    {
        v = v > 0.0f ? v : 0.0f;
        v = v < 255.0f ? v : 255.0f;
        return type(int(v));
    }
};

// Works like to_u8 with a top of 65535. That value fits in int, so the final narrowing cannot
// wrap: 70000 gives 65535 and 1234.8 gives 1234.
struct to_u16 {
    using type = uint16_t;
    static type cvt(float v)
    {
        v = v > 0.0f ? v : 0.0f;
        v = v < 65535.0f ? v : 65535.0f;
        return type(int(v));
    }
};

// The 16-bit sample's high byte.
struct to_u16_high {
    using type = uint8_t;
    // Clamps and truncates to 16 bits first, then keeps the high byte: 4660.7 gives 4660, and 4660
    // >> 8 gives 18.
    static type cvt(float v) { return type(to_u16::cvt(v) >> 8); }
};

// Clamped, not truncated.
struct to_float {
    using type = float;
    // NaN and negatives give 0 and the top is 65535, while a value such as 12.75 stays 12.75.
    static type cvt(float v)
    {
        v = v > 0.0f ? v : 0.0f;
        return v < 65535.0f ? v : 65535.0f;
    }
};

// How an output tag stores from a given source depth: interleaved pixels (channel 2 first,
// then 1, 0 and an alpha) or one sample per plane.
template <typename Sample, class Out> struct out_traits;

// `conv` picks the sample converter, `planar` picks the store path, and `pixel_bytes` is the size
// of one pixel in its plane, or of one interleaved pixel. This output has three bytes and no
// alpha.
template <> struct out_traits<uint8_t, img::pixel_type::BGR24> {
    using conv = to_u8;
    static constexpr bool planar = false;
    static constexpr int pixel_bytes = 3;
};
template <> struct out_traits<uint8_t, img::pixel_type::BGRA32> {
    using conv = to_u8;
    static constexpr bool planar = false;
    static constexpr int pixel_bytes = 4;
};
// Four 16-bit words per pixel; store fills the fourth with 65535.
template <> struct out_traits<uint16_t, img::pixel_type::BGRA64> {
    using conv = to_u16;
    static constexpr bool planar = false;
    static constexpr int pixel_bytes = 8;
};
// An 8-bit source gives one byte per sample in each of the three planes.
template <> struct out_traits<uint8_t, YUV8Planar> {
    using conv = to_u8;
    static constexpr bool planar = true;
    static constexpr int pixel_bytes = 1;
};
template <> struct out_traits<uint16_t, YUV16Planar> {
    using conv = to_u16;
    static constexpr bool planar = true;
    static constexpr int pixel_bytes = 2;
};
// Four-byte float samples that keep the 16-bit scale, since to_float does not truncate.
template <> struct out_traits<uint16_t, YUVFloatPlanar> {
    using conv = to_float;
    static constexpr bool planar = true;
    static constexpr int pixel_bytes = 4;
};
// A 16-bit source written to 8-bit planes keeps only the high byte of the clamped 16-bit value.
template <> struct out_traits<uint16_t, YUV8Planar> {
    using conv = to_u16_high;
    static constexpr bool planar = true;
    static constexpr int pixel_bytes = 1;
};

using sums_t = float[class_count][chunk];

// The chain of one channel for one column: offset, then centre, x+-1, x+-2, y+-1, diagonal, y+-2.
inline float chain(const mul_factors_for_by& f, int ch, const sums_t& s, int i)
{
    // The same FMA order as the paired loop in channel, so an odd last column gets exactly the
    // value it would have had in a pair.
    float t = f.offset(ch);
    for (int k = 0; k < class_count; ++k) {
        t = std::fmaf(f.weight(ch, k), s[k][i], t);
    }
    return t;
}

// Set `a` drives the even lanes i and set `b` the odd lanes i+1. The weights are hoisted out of
// the loop, and both chains take classes 0..5 in order. For n = 5, the pairs cover lanes 0..3 and
// lane 4, an even lane, goes through chain with set `a`.
template <class Conv>
void channel(const mul_factors_for_by& a, const mul_factors_for_by& b, int ch, const sums_t& s, int n,
             typename Conv::type* __restrict out)
{
    const float a0 = a.weight(ch, 0), a1 = a.weight(ch, 1), a2 = a.weight(ch, 2);
    const float a3 = a.weight(ch, 3), a4 = a.weight(ch, 4), a5 = a.weight(ch, 5), ao = a.offset(ch);
    const float b0 = b.weight(ch, 0), b1 = b.weight(ch, 1), b2 = b.weight(ch, 2);
    const float b3 = b.weight(ch, 3), b4 = b.weight(ch, 4), b5 = b.weight(ch, 5), bo = b.offset(ch);
    const int pairs = n / 2;
    for (int j = 0; j < pairs; ++j) {
        const int i = 2 * j;
        float ta = ao, tb = bo;
        ta = std::fmaf(a0, s[0][i], ta);
        tb = std::fmaf(b0, s[0][i + 1], tb);
        ta = std::fmaf(a1, s[1][i], ta);
        tb = std::fmaf(b1, s[1][i + 1], tb);
        ta = std::fmaf(a2, s[2][i], ta);
        tb = std::fmaf(b2, s[2][i + 1], tb);
        ta = std::fmaf(a3, s[3][i], ta);
        tb = std::fmaf(b3, s[3][i + 1], tb);
        ta = std::fmaf(a4, s[4][i], ta);
        tb = std::fmaf(b4, s[4][i + 1], tb);
        ta = std::fmaf(a5, s[5][i], ta);
        tb = std::fmaf(b5, s[5][i + 1], tb);
        out[i] = Conv::cvt(ta);
        out[i + 1] = Conv::cvt(tb);
    }
    // Because chunk is even, an odd n can only occur in the last chunk of a line, when end - x0 is
    // odd.
    if (n % 2 != 0) {
        out[n - 1] = Conv::cvt(chain(a, ch, s, n - 1));
    }
}

// Class sums of columns x0 .. x0+n-1 from rows taken from x0-2 on. The samples are whole
// numbers below 2^18, so every sum is exact in float whatever the order of the additions.
void class_sums(const float (&r)[5][chunk + 4], int n, sums_t& s)
{
    // The diagonal sum is the vertical sum of the two neighbour columns.
    float v1[chunk + 4];
    // The loop fills n + 4 entries, covering the highest index read below, v1[n+2], which the
    // diagonal takes for i = n - 1.
    for (int i = 0; i < n + 4; ++i) {
        v1[i] = r[1][i] + r[3][i];
    }
    // Row arrays start two columns left of x0, so output column i sits at row index j = i + 2. The
    // diagonal sum adds the four corners r1[j-1], r3[j-1], r1[j+1] and r3[j+1].
    for (int i = 0; i < n; ++i) {
        const int j = i + 2;
        s[centre][i] = r[2][j];
        s[horizontal1][i] = r[2][j - 1] + r[2][j + 1];
        s[horizontal2][i] = r[2][j - 2] + r[2][j + 2];
        s[vertical1][i] = v1[j];
        s[diagonal][i] = v1[j - 1] + v1[j + 1];
        s[vertical2][i] = r[0][j] + r[4][j];
    }
}

// `count` samples of a source row as floats; 16-bit samples are read as LE words at any
// alignment.
template <typename Sample> void load_row(const uint8_t* p, int count, float* out)
{
    // Eight-bit samples are widened byte by byte.
    if constexpr (sizeof(Sample) == 1) {
        for (int i = 0; i < count; ++i) {
            out[i] = float(p[i]);
        }
    } else {
        // The bytes are copied into a local Sample array so that no 16-bit load touches an
        // unaligned address. `count` is at most chunk + 4, which the array holds.
        Sample v[chunk + 4];
        std::memcpy(v, p, sizeof(Sample) * std::size_t(count));
        for (int i = 0; i < count; ++i) {
            out[i] = float(v[i]);
        }
    }
}

// Planar outputs are written one plane per channel k, each plane at k * plane_stride bytes and
// each written as one contiguous copy. Interleaved outputs put channel 2 at byte 0 and channel 0
// at byte 2 of each pixel.
template <class Traits>
void store(uint8_t* __restrict line, int32_t plane_stride, int x0, int n,
           const typename Traits::conv::type (&c)[3][chunk])
{
    using T = typename Traits::conv::type;
    if constexpr (Traits::planar) {
        for (int k = 0; k < 3; ++k) {
            std::memcpy(line + std::ptrdiff_t(k) * plane_stride + sizeof(T) * std::size_t(x0), c[k],
                        sizeof(T) * std::size_t(n));
        }
    } else if constexpr (Traits::pixel_bytes == 8) {
        // The pixels are built in a local buffer and copied in one go, so no 16-bit store lands at
        // an unaligned address in the line.
        uint16_t px[4 * chunk];
        for (int i = 0; i < n; ++i) {
            px[4 * i] = c[2][i];
            px[4 * i + 1] = c[1][i];
            px[4 * i + 2] = c[0][i];
            px[4 * i + 3] = 65535;
        }
        std::memcpy(line + 8 * std::size_t(x0), px, 8 * std::size_t(n));
    } else {
        constexpr int pb = Traits::pixel_bytes;
        uint8_t* __restrict d = line + pb * std::size_t(x0);
        for (int i = 0; i < n; ++i) {
            d[pb * i] = c[2][i];
            d[pb * i + 1] = c[1][i];
            d[pb * i + 2] = c[0][i];
            if constexpr (pb == 4) {
                d[pb * i + 3] = 255;
            }
        }
    }
}

// Columns 0 and 1 repeat column 2, columns w-2 and w-1 repeat column w-3 (whole pixels,
// each plane for planar outputs).
template <class Traits> void copy_border_columns(uint8_t* line, int32_t plane_stride, int width)
{
    // This must run after line_core has written columns 2 and width-3. For width 6, columns 2 and
    // 3 are computed, columns 0 and 1 copy 2, and columns 4 and 5 copy 3.
    constexpr std::size_t pb = Traits::pixel_bytes;
    const int planes = Traits::planar ? 3 : 1;
    for (int k = 0; k < planes; ++k) {
        uint8_t* p = line + std::ptrdiff_t(k) * plane_stride;
        std::memcpy(p, p + 2 * pb, pb);
        std::memcpy(p + pb, p + 2 * pb, pb);
        std::memcpy(p + (width - 2) * pb, p + (width - 3) * pb, pb);
        std::memcpy(p + (width - 1) * pb, p + (width - 3) * pb, pb);
    }
}

template <typename Sample, class Out>
int line_core(int first, const transform_line_params& line, int width, const mul_factors_for_by& even,
              const mul_factors_for_by& odd)
{
    using traits = out_traits<Sample, Out>;
    // A 5x5 window needs two columns on each side, so the last column computed is width-3. The
    // last sample read is x0 + n + 1 = end + 1 = width - 1.
    const int end = width - 2;
    // Below width 6 no column is computed, and `first` is returned unchanged.
    if (width < 6) {
        return first;
    }
    // Raising `first` to at least 2 keeps x0 - 2, the first column loaded, at or above 0.
    first = std::max(first, 2);
    // Lane 0 of every chunk is a column of first's parity.
    const mul_factors_for_by& a = first % 2 == 0 ? even : odd;
    const mul_factors_for_by& b = first % 2 == 0 ? odd : even;
    float rows[5][chunk + 4];
    sums_t sums;
    typename traits::conv::type out[3][chunk];
    for (int x0 = first; x0 < end; x0 += chunk) {
        // For width 100, end is 98: the chunk at x0 = 2 takes 64 columns and the chunk at x0 = 66
        // takes 32.
        const int n = std::min(chunk, end - x0);
        for (int r = 0; r < 5; ++r) {
            // Loads n + 4 samples, covering columns x0-2 through x0+n+1, for each of the five rows
            // y-2 .. y+2.
            load_row<Sample>(line.lines[r] + sizeof(Sample) * std::size_t(x0 - 2), n + 4, rows[r]);
        }
        class_sums(rows, n, sums);
        for (int ch = 0; ch < 3; ++ch) {
            channel<typename traits::conv>(a, b, ch, sums, n, out[ch]);
        }
        store<traits>(line.dst_line, line.plane_stride, x0, n, out);
    }
    // When `first` is already at or past `end`, nothing is computed and `first` comes back;
    // otherwise the result is `end`.
    return std::max(first, end);
}

// Only YUV8Planar takes an 8-bit source here; every other output reads 16-bit samples.
template <class Out> using source_of = std::conditional_t<std::is_same_v<Out, YUV8Planar>, uint8_t, uint16_t>;

// The source rows of line y: a row the band flags do not allow is replaced by the row at the
// same distance on the other side (distance 1) or by the line's own row (distance 2), both of
// the missing row's colour order.
transform_line_params line_params(const img::img_descriptor& dst, const img::img_descriptor& src, int y)
{
    // Bayer rows alternate colour order, so row y±1 shares the order of row y∓1, and row y±2
    // shares the order of row y. At y = 0 without the above flag, d = -2 reads row 0 and d = -1
    // reads row 1. At the last line without the below flag, d = 1 reads y-1 and d = 2 reads y. A
    // height of at least 2 ensures that y±1 exists.
    const bool above = (src.flags & img::lines_above_valid) != 0;
    const bool below = (src.flags & img::lines_below_valid) != 0;
    transform_line_params p{};
    for (int d = -2; d <= 2; ++d) {
        int row = y + d;
        if (row < 0 && !above) {
            row = d == -1 ? y + 1 : y;
        } else if (row >= src.height && !below) {
            row = d == 1 ? y - 1 : y;
        }
        p.lines[d + 2] = src.data + std::ptrdiff_t(row) * src.pitch;
    }
    p.dst_line = dst.data + std::ptrdiff_t(y) * dst.pitch;
    p.plane_stride = dst.plane_stride;
    return p;
}

template <typename Sample, class Out>
void debayer_lines(const img::img_descriptor& dst, const img::img_descriptor& src, const mul_factors_for_by_arr& sets)
{
    // Even lines take `pats.even` and odd lines take `pats.odd` as their pattern index into the
    // factor sets.
    const img::by_transform::pattern_pair pats = img::by_transform::pattern_of(src.fourcc);
    for (int y = 0; y < src.height; ++y) {
        const int pattern = int(y % 2 == 0 ? pats.even : pats.odd);
        const transform_line_params p = line_params(dst, src, y);
        // Eight-bit interleaved outputs go through the 8-bit line loop, with the line's set for
        // even columns and its neighbour's set for odd columns, and then the border copy. The
        // other outputs reach the same line_core through transform_line.
        if constexpr (std::is_same_v<Sample, uint8_t> && !out_traits<Sample, Out>::planar) {
            internal_transform_by8_line_loop_c<Out>(2, p, src.width, sets.pos[pattern],
                                                    sets.pos[neighbour_position(pattern)]);
            copy_border_columns<out_traits<Sample, Out>>(p.dst_line, p.plane_stride, src.width);
        } else {
            transform_line<Out>(pattern, p, src.width, sets);
        }
    }
}

// Width 6 leaves at least columns 2 and 3 computed, and keeps the border copies, which read column
// width-3, inside the row. Height 2 gives line_params a substitute row.
bool debayer_size_ok(int width, int height)
{
    return width >= 6 && height >= 2;
}

}  // namespace

template <class Out>
void internal_transform_by8_line_loop_c(int first, const transform_line_params& line, int width,
                                        const mul_factors_for_by& even, const mul_factors_for_by& odd)
{
    // The returned end column is dropped; callers of this form do not need it.
    line_core<uint8_t, Out>(first, line, width, even, odd);
}

template <class Out>
int internal_transform_by16_line_loop_c(int first, const transform_line_params& line, int width,
                                        const mul_factors_for_by& even, const mul_factors_for_by& odd)
{
    return line_core<uint16_t, Out>(first, line, width, even, odd);
}

template <class Out>
void transform_line_loop_c(int& first, const transform_line_params& line, int width, const mul_factors_for_by& even,
                           const mul_factors_for_by& odd)
{
    // The call writes the returned first-not-computed column back through the reference.
    first = internal_transform_by16_line_loop_c<Out>(first, line, width, even, odd);
}

template <class Out>
void transform_line(int pattern, const transform_line_params& line, int width, const mul_factors_for_by_arr& sets)
{
    using Sample = source_of<Out>;
    // Returning here also skips copy_border_columns, which would otherwise index column width-3
    // below 0.
    if (width < 6) {
        return;
    }
    // `pattern & 3` keeps the index inside 0..3 for both sets.pos lookups.
    line_core<Sample, Out>(2, line, width, sets.pos[pattern & 3], sets.pos[neighbour_position(pattern & 3)]);
    copy_border_columns<out_traits<Sample, Out>>(line.dst_line, line.plane_stride, width);
}

// These instantiations are the only `Out` types the header's templates are built for.
template void internal_transform_by8_line_loop_c<img::pixel_type::BGR24>(int, const transform_line_params&, int,
                                                                         const mul_factors_for_by&,
                                                                         const mul_factors_for_by&);
template void internal_transform_by8_line_loop_c<img::pixel_type::BGRA32>(int, const transform_line_params&, int,
                                                                          const mul_factors_for_by&,
                                                                          const mul_factors_for_by&);
template int internal_transform_by16_line_loop_c<YUV16Planar>(int, const transform_line_params&, int,
                                                              const mul_factors_for_by&, const mul_factors_for_by&);
template int internal_transform_by16_line_loop_c<YUVFloatPlanar>(int, const transform_line_params&, int,
                                                                 const mul_factors_for_by&, const mul_factors_for_by&);
template int internal_transform_by16_line_loop_c<YUV8Planar>(int, const transform_line_params&, int,
                                                             const mul_factors_for_by&, const mul_factors_for_by&);
template void transform_line_loop_c<YUV16Planar>(int&, const transform_line_params&, int, const mul_factors_for_by&,
                                                 const mul_factors_for_by&);
template void transform_line_loop_c<YUVFloatPlanar>(int&, const transform_line_params&, int,
                                                    const mul_factors_for_by&, const mul_factors_for_by&);
template void transform_line_loop_c<YUV8Planar>(int&, const transform_line_params&, int, const mul_factors_for_by&,
                                                const mul_factors_for_by&);
template void transform_line<YUV8Planar>(int, const transform_line_params&, int, const mul_factors_for_by_arr&);
template void transform_line<img::pixel_type::BGRA64>(int, const transform_line_params&, int,
                                                      const mul_factors_for_by_arr&);
template void transform_line<YUV16Planar>(int, const transform_line_params&, int, const mul_factors_for_by_arr&);

}  // namespace by_matrix_impl

namespace img_filter::transform::by_matrix {

namespace functions {

// Factors are computed for the 8-bit full scale of 255. A destination code other than the three
// listed writes nothing.
void transform_by8_to_dest_by_mtx_c(img::img_descriptor dst, img::img_descriptor src, const by_alg_options& opts)
{
    using namespace by_matrix_impl;
    if (!debayer_size_ok(src.width, src.height)) {
        return;
    }
    // Computed once per image, so every line reuses the same four position sets.
    const mul_factors_for_by_arr sets = calc_by_mat_factors(opts, dst.fourcc, 255.0f);
    if (dst.fourcc == img::fourcc("BGR4")) {
        debayer_lines<uint8_t, img::pixel_type::BGRA32>(dst, src, sets);
    } else if (dst.fourcc == img::fourcc("BGR3")) {
        debayer_lines<uint8_t, img::pixel_type::BGR24>(dst, src, sets);
    } else if (dst.fourcc == img::fourcc("YU8p")) {
        debayer_lines<uint8_t, YUV8Planar>(dst, src, sets);
    }
}

// Same flow as the 8-bit entry, with factors scaled to 65535 and the RGB6 and YUGp outputs.
void transform_by16_to_dest_by_mtx_c(img::img_descriptor dst, img::img_descriptor src, const by_alg_options& opts)
{
    using namespace by_matrix_impl;
    if (!debayer_size_ok(src.width, src.height)) {
        return;
    }
    const mul_factors_for_by_arr sets = calc_by_mat_factors(opts, dst.fourcc, 65535.0f);
    if (dst.fourcc == img::fourcc("RGB6")) {
        debayer_lines<uint16_t, img::pixel_type::BGRA64>(dst, src, sets);
    } else if (dst.fourcc == img::fourcc("YUGp")) {
        debayer_lines<uint16_t, YUV16Planar>(dst, src, sets);
    }
}

}  // namespace functions

// The sizes and codes are checked here, so a returned function always receives a pair its own size
// check accepts and a destination it writes.
kernel_func_list::by_matrix_kernel get_transform_bayer_to_dst_c(img::img_type dst, img::img_type src)
{
    using img::fourcc;
    if (dst.width != src.width || dst.height != src.height || !by_matrix_impl::debayer_size_ok(src.width, src.height)) {
        return nullptr;
    }
    const uint32_t s = src.fourcc, d = dst.fourcc;
    // The same four 8-bit codes as by_edge_internal::is_by8. The 16-bit set below holds their
    // depth partners.
    const bool by8 = s == fourcc("BA81") || s == fourcc("GRBG") || s == fourcc("RGGB") || s == fourcc("GBRG");
    const bool by16 = s == fourcc("BA16") || s == fourcc("GB16") || s == fourcc("BG16") || s == fourcc("RG16");
    if (by8 && (d == fourcc("BGR3") || d == fourcc("BGR4") || d == fourcc("YU8p"))) {
        return functions::transform_by8_to_dest_by_mtx_c;
    }
    if (by16 && (d == fourcc("YUGp") || d == fourcc("RGB6"))) {
        return functions::transform_by16_to_dest_by_mtx_c;
    }
    return nullptr;
}

}  // namespace img_filter::transform::by_matrix
