// Edge-adaptive sharpness/denoise: per pixel a 3x3 gradient measures the edge strength E; flat
// areas are pulled toward the 5x5 mean, the result is sharpened by a 5x5 unsharp mask, and the
// two are blended by E.
#include "kernels_c/sharpness_denoise_c.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <type_traits>

#include "kernels_c/unaligned_samples.h"
#include "kernels_c/window5_lines.h"
#include "pipeline/sharpness_denoise_internal.h"
#include "pipeline/yuv_tools.h"

namespace img_filter::sharpness_denoise {
namespace {

using detail::window5_span;

// The sample type used to read and write rows; filter_y16 names the 16-bit one
// img_kernels::u16_any.
template <typename Sample> using sample_t = typename img_kernels::any_address<Sample>::type;

// Strip width in output columns; it fixes the size of the col5 and col3 arrays, and wider images
// are processed in several strips.
constexpr int strip_columns = 512;

// The window sums of one line: S over 5x5 and the two 3x3 gradients, for columns x0 .. x0+n-1.
// col5 and col3 hold vertical sums of columns x0 - 2 .. x0 + n + 1; col5 is carried from the
// line above when `carry` is set.
template <typename Sample> struct window_sums {
    using S = sample_t<Sample>;
    // col5[i] is the sum of rows y-2 .. y+2 in column x0 - 2 + i; the +4 covers the two extra
    // columns on each side of the strip.
    int32_t col5[strip_columns + 4];
    // col3[i] is the sum of rows y-1 .. y+1 only; the gradients use it, the 5x5 mean does not.
    int32_t col3[strip_columns + 4];

    // m is n + 4 columns. With carry, each sum slides down one line: for a column holding 1, 2, 3,
    // 4, 5 (sum 15), a new bottom value 6 and a leaving value 1 give 15 + 6 - 1 = 20. Carry is
    // only valid when the previous call was for line y-1 of the same strip.
    void load(const S* const (&r)[5], int m, bool carry, const S* leave)
    {
        if (carry) {
            for (int i = 0; i < m; ++i) {
                col5[i] += int32_t(r[4][i]) - int32_t(leave[i]);
            }
        } else {
            for (int i = 0; i < m; ++i) {
                col5[i] = int32_t(r[0][i]) + r[1][i] + r[2][i] + r[3][i] + r[4][i];
            }
        }
        // col3 is rebuilt on every line; with only three rows, sliding it would save little.
        for (int i = 0; i < m; ++i) {
            col3[i] = int32_t(r[1][i]) + r[2][i] + r[3][i];
        }
    }
};

// Runs `pixels(line sums, rows, out, x0, n)` over every filtered line in column strips.
template <typename Sample, typename Pixels>
void for_each_window_line(const img::img_descriptor& dst, const img::img_descriptor& src, window5_span span,
                          Pixels&& pixels)
{
    using S = sample_t<Sample>;
    // Pitch is in bytes, so rows are found from the byte pointer before casting to the sample
    // type.
    auto in = [&](int y) { return reinterpret_cast<const S*>(src.data + std::ptrdiff_t(y) * src.pitch); };
    const int w = src.width;
    window_sums<Sample> sums;
    // Output columns run from 2 to w-3, two columns in from each edge. For w = 1100 the strips are
    // x0 = 2 and 514 with n = 512, then x0 = 1026 with n = 72. An empty span skips all strips.
    for (int x0 = 2; span.first < span.end && x0 < w - 2; x0 += strip_columns) {
        const int n = std::min(strip_columns, w - 2 - x0);
        for (int y = span.first; y < span.end; ++y) {
            // Each r[k] starts two columns left of x0, so r[k][i] is column x0 - 2 + i.
            const S* const r[5] = {in(y - 2) + x0 - 2, in(y - 1) + x0 - 2, in(y) + x0 - 2, in(y + 1) + x0 - 2,
                                   in(y + 2) + x0 - 2};
            const bool carry = y != span.first;
            // Row y-3 is the row that leaves the 5-row window when it moves from line y-1 to y.
            // Carry is off on a strip's first line, where the sums are rebuilt from scratch.
            sums.load(r, n + 4, carry, carry ? in(y - 3) + x0 - 2 : nullptr);
            S* out = reinterpret_cast<S*>(dst.data + std::ptrdiff_t(y) * dst.pitch) + x0;
            pixels(sums, r, out, n);
        }
    }
}

template <bool Denoise, bool Sharpen>
void filter_y8(const img::img_descriptor& dst, const img::img_descriptor& src, window5_span span,
               const detail::alg_params_y8& p)
{
    for_each_window_line<uint8_t>(dst, src, span, [&](const window_sums<uint8_t>& ws, const uint8_t* const(&r)[5],
                                                      uint8_t* out, int n) {
        // Index i + 2 of the strip arrays is the centre column of output i.
        const uint8_t* up = r[1] + 2;
        const uint8_t* mid = r[2] + 2;
        const uint8_t* down = r[3] + 2;
        // Locals, so that stores to `out` cannot be taken to change them.
        const int32_t gain = p.denoise_gain, offset = p.denoise_offset, weight = p.center_weight;
        const int32_t factor = p.sharpen_factor, shift = p.sharpen_shift;
        for (int i = 0; i < n; ++i) {
            // The 5x5 sum, from 0 to 25 * 255 = 6375 for 8-bit input.
            const int32_t S = ws.col5[i] + ws.col5[i + 1] + ws.col5[i + 2] + ws.col5[i + 3] + ws.col5[i + 4];
            // Index i + 2 is the centre column, so i + 3 is the column to its right and i + 1 the
            // one to its left: a horizontal gradient over three rows.
            const int32_t gx = ws.col3[i + 3] - ws.col3[i + 1];
            const int32_t gy = (int32_t(down[i - 1]) + down[i] + down[i + 1]) - (int32_t(up[i - 1]) + up[i] + up[i + 1]);
            // A vertical step from 0 to 10 gives gx = 30 and gy = 0, so E = 60. E at 255 means a
            // strong edge.
            const int32_t E = std::min(2 * (std::abs(gx) + std::abs(gy)), 255);
            const int32_t c = mid[i];
            int32_t cd = c;
            if constexpr (Denoise) {
                // The products below are never negative: the divisions are plain truncations.
                int32_t wgt = offset + int32_t(uint32_t(gain * (255 - E)) / 64u);
                // gain and offset can push the weight outside 0 .. 255, so it is clamped back into
                // that range.
                wgt = std::clamp(wgt, 0, 255);
                // This is the mean rounded to nearest: S = 37 gives 49 / 25 = 1, and S = 6375
                // gives 255.
                const int32_t m = int32_t(uint32_t(S + 12) / 25u);
                // At wgt = 255 the output is fully the mean; at 0 the centre pixel is kept.
                cd = int32_t(uint32_t(m * wgt + c * (255 - wgt)) / 255u);
            }
            int32_t result = cd;
            if constexpr (Sharpen) {
                // This is an unsharp mask: weight times the centre minus the 5x5 sum, scaled by
                // factor and shift, then clamped to 8 bits.
                const int32_t u = (factor * (weight * cd - S)) >> shift;
                const int32_t s = std::clamp(u, 0, 255);
                // The edge strength picks the mix: at E = 255 the output is fully sharpened, at E
                // = 0 the denoised value is kept.
                result = std::min(int32_t(uint32_t(E * s + cd * (255 - E)) / 255u), 255);
            }
            out[i] = uint8_t(result);
        }
    });
}

// The float formulas of the 16-bit kernel, with the fused steps fused and nothing else.
template <bool Denoise, bool Sharpen>
void filter_y16(const img::img_descriptor& dst, const img::img_descriptor& src, window5_span span,
                const detail::alg_params& p)
{
    using S16 = img_kernels::u16_any;
    for_each_window_line<uint16_t>(dst, src, span, [&](const window_sums<uint16_t>& ws, const S16* const(&r)[5],
                                                       S16* out, int n) {
        const S16* up = r[1] + 2;
        const S16* mid = r[2] + 2;
        const S16* down = r[3] + 2;
        const float gain = p.denoise_gain, offset = p.denoise_offset;
        const float center = p.center_factor, sum_factor = p.sum_factor;
        for (int i = 0; i < n; ++i) {
            const int32_t S = ws.col5[i] + ws.col5[i + 1] + ws.col5[i + 2] + ws.col5[i + 3] + ws.col5[i + 4];
            const int32_t gx = ws.col3[i + 3] - ws.col3[i + 1];
            const int32_t gy = (int32_t(down[i - 1]) + down[i] + down[i + 1]) - (int32_t(up[i - 1]) + up[i] + up[i + 1]);
            const int32_t E = std::min(2 * (std::abs(gx) + std::abs(gy)), 65535);
            // This is about E / 65535, which maps edge strength onto 0 .. 1.
            const float e = float(E) * 0.000015259022f;
            const float sum = float(S);
            float cd = float(mid[i]);
            if constexpr (Denoise) {
                // The same weight as in the 8-bit kernel, but on a 0 .. 1 scale instead of 0 ..
                // 255.
                float wgt = std::fmaf(gain, 1.0f - e, offset);
                wgt = wgt < 1.0f ? wgt : 1.0f;
                wgt = wgt > 0.0f ? wgt : 0.0f;
                // sum * 0.04 is the 5x5 mean S / 25.
                cd = std::fmaf(sum, wgt * 0.04f, (1.0f - wgt) * cd);
            }
            float result = cd;
            if constexpr (Sharpen) {
                // The sharpened value, clamped to the 16-bit range before blending.
                float s = std::fmaf(center, cd, -(sum * sum_factor));
                s = s < 65535.0f ? s : 65535.0f;
                s = s > 0.0f ? s : 0.0f;
                result = std::fmaf(e, s, (1.0f - e) * cd);
            }
            // Clamped as a float, so that the conversion is always defined.
            out[i] = uint16_t(result >= 65535.0f ? 65535.0f : (result > 0.0f ? result : 0.0f));
        }
    });
}

// One instance per combination of the two steps, so the pixel loops test nothing.
template <template <bool, bool> class Filter, typename Params>
void run_filter(const img::img_descriptor& dst, const img::img_descriptor& src, window5_span span, const Params& p,
                bool denoise, bool sharpen)
{
    // The runtime flags choose one of four compiled instances.
    if (denoise && sharpen) {
        Filter<true, true>::run(dst, src, span, p);
    } else if (denoise) {
        Filter<true, false>::run(dst, src, span, p);
    } else if (sharpen) {
        Filter<false, true>::run(dst, src, span, p);
    } else {
        Filter<false, false>::run(dst, src, span, p);
    }
}

// Function templates cannot be template template arguments, so run_filter takes these wrapper
// classes instead.
template <bool D, bool Sh> struct y8_filter {
    static void run(const img::img_descriptor& dst, const img::img_descriptor& src, window5_span span,
                    const detail::alg_params_y8& p)
    {
        filter_y8<D, Sh>(dst, src, span, p);
    }
};

template <bool D, bool Sh> struct y16_filter {
    static void run(const img::img_descriptor& dst, const img::img_descriptor& src, window5_span span,
                    const detail::alg_params& p)
    {
        filter_y16<D, Sh>(dst, src, span, p);
    }
};

}  // namespace

namespace detail {

void apply_y8_c_v0(img::img_descriptor dst, img::img_descriptor src, int sharpness, int denoise)
{
    const alg_params_y8 p = calc_alg_params_y8(denoise, sharpness);
    const window5_span span = copy_outside_window5<uint8_t>(dst, src);
    // The steps are enabled from the derived parameters: a zero denoise gain turns denoising off,
    // and a zero centre weight turns sharpening off.
    run_filter<y8_filter>(dst, src, span, p, p.denoise_gain != 0, p.center_weight != 0);
    // Only "YU8p" carries chroma planes; for "Y800" the luma pass above is the whole result.
    if (dst.fourcc != img::fourcc("YU8p")) {
        return;
    }
    // Chroma planes 1 and 2 are smoothed only when denoise is requested; otherwise they are copied
    // unchanged.
    if (denoise != 0) {
        for (int plane = 1; plane <= 2; ++plane) {
            apply_y8_plane_5x5_avg_c(img::yuv::extract_plane_from_planar_format(dst, plane),
                                     img::yuv::extract_plane_from_planar_format(src, plane));
        }
    } else {
        img::yuv::copy_yuv_uv_planes(dst, src);
    }
}

void apply_y16_c_v0(img::img_descriptor dst, img::img_descriptor src, int sharpness, int denoise)
{
    const alg_params p = calc_alg_params(denoise, sharpness);
    const window5_span span = copy_outside_window5<uint16_t>(dst, src);
    run_filter<y16_filter>(dst, src, span, p, p.denoise_gain != 0.0f, p.center_factor != 0.0f);
    if (dst.fourcc != img::fourcc("YUGp")) {
        return;
    }
    if (denoise != 0) {
        // Unlike the 8-bit path, this call receives the whole descriptors rather than extracted
        // planes.
        apply_y16_plane_5x5_avg_c(dst, src);
    } else {
        img::yuv::copy_yuv_uv_planes(dst, src);
    }
}

}  // namespace detail

kernel_func_list::sharpness_denoise_kernel get_sharpness_denoise_c(img::img_type dst, img::img_type src)
{
    // Only same-format, same-size pairs are accepted; the kernels neither convert nor scale.
    if (dst.fourcc != src.fourcc || dst.width != src.width || dst.height != src.height) {
        return nullptr;
    }
    if (src.fourcc == img::fourcc("Y16 ") || src.fourcc == img::fourcc("YUGp")) {
        return detail::apply_y16_c_v0;
    }
    if (src.fourcc == img::fourcc("Y800") || src.fourcc == img::fourcc("YU8p")) {
        return detail::apply_y8_c_v0;
    }
    return nullptr;
}

}  // namespace img_filter::sharpness_denoise
