// 5x5 box average of one plane, or of the two chroma planes of a planar YUV image.
#include <algorithm>
#include <cstddef>
#include <type_traits>

#include "kernels_c/sharpness_denoise_c.h"
#include "kernels_c/unaligned_samples.h"
#include "kernels_c/window5_lines.h"
#include "pipeline/sharpness_denoise_internal.h"
#include "pipeline/yuv_tools.h"

namespace img_filter::sharpness_denoise::detail {
namespace {

template <typename Sample> using sample_t = typename img_kernels::any_address<Sample>::type;

// 25 samples of 8 bits sum to at most 6375: 16-bit lanes suffice.
template <typename Sample> using box_sum_t = std::conditional_t<sizeof(Sample) == 1, uint16_t, uint32_t>;

// Columns in strips, so that the column sums of a strip stay on the stack and are carried
// from line to line: add the line entering the window, subtract the one leaving it.
constexpr int strip_columns = 512;

// Only the lines span.first through span.end - 1 are computed here, and only columns 2 through w -
// 3. The loops read two lines above and below each of these lines, so the span returned by
// copy_outside_window5 must keep two lines clear of each edge.
template <typename Sample> void avg_5x5_plane(const img::img_descriptor& dst, const img::img_descriptor& src)
{
    using S = sample_t<Sample>;
    using Acc = box_sum_t<Sample>;
    const window5_span span = copy_outside_window5<Sample>(dst, src);
    auto in = [&](int y) { return reinterpret_cast<const S*>(src.data + std::ptrdiff_t(y) * src.pitch); };
    auto out_line = [&](int y) { return reinterpret_cast<S*>(dst.data + std::ptrdiff_t(y) * dst.pitch); };
    const int w = src.width;
    // One column sum per strip column, plus two extra columns on each side for the horizontal
    // window.
    Acc col[strip_columns + 4];
    // Example with w = 1030: x0 = 2 gives n = 512, x0 = 514 gives n = 512, and x0 = 1026 gives n =
    // 2. Output columns 2 through 1027 are covered, which is w - 3.
    for (int x0 = 2; span.first < span.end && x0 < w - 2; x0 += strip_columns) {
        const int n = std::min(strip_columns, w - 2 - x0);
        const int m = n + 4;  // columns x0 - 2 .. x0 + n + 1
        for (int y = span.first; y < span.end; ++y) {
            // Each strip starts with full 5-line column sums; every later line only updates them.
            if (y == span.first) {
                const S *r0 = in(y - 2) + x0 - 2, *r1 = in(y - 1) + x0 - 2, *r2 = in(y) + x0 - 2,
                        *r3 = in(y + 1) + x0 - 2, *r4 = in(y + 2) + x0 - 2;
                for (int i = 0; i < m; ++i) {
                    col[i] = Acc(Acc(r0[i]) + r1[i] + r2[i] + r3[i] + r4[i]);
                }
            } else {
                // Sliding the window down one line adds line y + 2 and drops line y - 3. The
                // arithmetic is done in int and then narrowed, and the true sum is never negative,
                // so the stored value stays exact.
                const S* enter = in(y + 2) + x0 - 2;
                const S* leave = in(y - 3) + x0 - 2;
                for (int i = 0; i < m; ++i) {
                    col[i] = Acc(col[i] + enter[i] - leave[i]);
                }
            }
            S* out = out_line(y) + x0;
            for (int i = 0; i < n; ++i) {
                // A horizontal sum of five column sums gives 25 samples. The worst case is 6375
                // for 8-bit samples and 1638375 for 16-bit ones, and both fit in Acc.
                const Acc sum = Acc(col[i] + col[i + 1] + col[i + 2] + col[i + 3] + col[i + 4]);
                // The division truncates: a sum of 49 gives 1, not 2.
                out[i] = Sample(sum / 25u);
            }
        }
    }
}

void apply_avg_5x5_Y8_onplane_c(img::img_descriptor dst, img::img_descriptor src)
{
    avg_5x5_plane<uint8_t>(dst, src);
}

void apply_avg_5x5_y16_onplane_c(img::img_descriptor dst, img::img_descriptor src)
{
    avg_5x5_plane<uint16_t>(dst, src);
}

// Small images are handled entirely by apply_plane_5x5_avg_small_image when it returns true. A
// planar source has only planes 1 and 2 averaged here, and plane 0 of dst is not written. A
// single-plane code is averaged directly, and any other fourcc writes nothing.
void apply_plane_avg(img::img_descriptor dst, img::img_descriptor src, uint32_t planar, uint32_t single,
                     void (*worker)(img::img_descriptor, img::img_descriptor))
{
    if (apply_plane_5x5_avg_small_image(dst, src)) {
        return;
    }
    if (src.fourcc == planar) {
        for (int plane = 1; plane <= 2; ++plane) {
            worker(img::yuv::extract_plane_from_planar_format(dst, plane),
                   img::yuv::extract_plane_from_planar_format(src, plane));
        }
    } else if (src.fourcc == single) {
        worker(dst, src);
    }
}

}  // namespace

// The 8-bit pairing: "YU8p" is treated as planar and "Y800" as single.
void apply_y8_plane_5x5_avg_c(img::img_descriptor dst, img::img_descriptor src)
{
    apply_plane_avg(dst, src, img::fourcc("YU8p"), img::fourcc("Y800"), apply_avg_5x5_Y8_onplane_c);
}

// The 16-bit pairing: "YUGp" is treated as planar and "Y16 " as single.
void apply_y16_plane_5x5_avg_c(img::img_descriptor dst, img::img_descriptor src)
{
    apply_plane_avg(dst, src, img::fourcc("YUGp"), img::fourcc("Y16 "), apply_avg_5x5_y16_onplane_c);
}

}  // namespace img_filter::sharpness_denoise::detail
