// Independent references for the colour and YUV kernel tests: the colour path of the matrix
// debayer in double precision, the debayer itself pixel by pixel, and the 2x2 box sums (from
// OpenCV where the host has it, from a plain loop elsewhere); and the planar test image.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#ifdef KVR_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

#include "debayer_reference.h"
#include "pipeline/by_transform_matrix_internal.h"
#include "pipeline/img_types.h"
#include "testutil.h"

namespace kvr_test {

using mat3 = std::array<std::array<double, 3>, 3>;

// The colour path in double precision, written out step by step: the colour matrix on camera
// RGB, luma gain/offset and chroma mixing in Y, U, V, then back to RGB for RGB destinations.
// P is the combined matrix, off the offsets on a full scale of 1.0.
inline void model_colour_path(const by_matrix_impl::by_alg_options& o, bool luma, mat3& P,
                              std::array<double, 3>& off)
{
    const double contrast = std::clamp(double(o.contrast), -2.0, 2.0);
    const double bright = std::clamp(double(o.brightness), -1.0, 1.0);
    double gain = 1, offset = bright;
    if (contrast > 0) {
        gain = 1 + contrast;
        offset = bright - contrast / 2;
    } else if (contrast < 0) {
        gain = 1 + contrast / 2;
        offset = bright - contrast / 4;
    }
    const double angle = double(o.hue) * M_PI;
    const double a = o.saturation * std::cos(angle), b = o.saturation * std::sin(angle);
    const double c = (1 - a - b) / 2 + (a + b) / 2;  // the chroma centre after mixing
    const double Y[3] = {0.299, 0.587, 0.114}, U[3] = {-0.173, -0.339, 0.512}, V[3] = {0.512, -0.427, -0.084};
    mat3 adj{};
    for (int j = 0; j < 3; ++j) {
        const double y = gain * Y[j], u = a * U[j] + b * V[j], v = a * V[j] + b * U[j];
        if (luma) {
            adj[0][j] = y;
            adj[1][j] = u;
            adj[2][j] = v;
        } else {
            adj[0][j] = y + 1.370705 * v;
            adj[1][j] = y - 0.328125 * u - 0.698001 * v;
            adj[2][j] = y + 1.732446 * u;
        }
    }
    const std::array<double, 3> aoff =
        luma ? std::array<double, 3>{offset, c, c}
             : std::array<double, 3>{offset + 1.370705 * (c - 0.5),
                                     offset - 0.328125 * (c - 0.5) - 0.698001 * (c - 0.5),
                                     offset + 1.732446 * (c - 0.5)};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            double s = 0;
            for (int k = 0; k < 3; ++k) {
                const double m = o.apply_color_matrix ? o.color_matrix.at(k, j) / 64.0 : (k == j ? 1.0 : 0.0);
                s += adj[i][k] * m;
            }
            P[i][j] = s;
        }
        off[i] = aoff[i];
    }
}

// One debayered pixel: the kernel's exact value (the float chain over the factor sets) and
// the double-precision value of the colour path, both clamped and truncated to `top`.
struct debayer_pixel {
    std::array<int, 3> exact;
    std::array<int, 3> ideal;
};

inline int to_sample(double v, double top)
{
    if (!(v > 0)) {
        return 0;
    }
    return v >= top ? int(top) : int(v);
}

// The whole view pixel by pixel, in source line order. Rows the band flags do not allow are
// replaced: distance 1 by the row at the same distance on the other side, distance 2 by the
// line's own row. Border columns repeat column 2 and column w-3.
template <typename Sample>
std::vector<debayer_pixel> reference_matrix_debayer(const img::img_descriptor& src,
                                                    const by_matrix_impl::by_alg_options& o, uint32_t dst_fourcc)
{
    const bool luma = by_matrix_impl::is_luma_destination(dst_fourcc);
    const double top = sizeof(Sample) == 1 ? 255.0 : 65535.0;
    const auto sets = by_matrix_impl::calc_by_mat_factors(o, dst_fourcc, float(top));
    mat3 P;
    std::array<double, 3> off;
    model_colour_path(o, luma, P, off);

    const int w = src.width, h = src.height;
    const bool above = src.flags & img::lines_above_valid, below = src.flags & img::lines_below_valid;
    auto at = [&](int row, int x) {
        Sample v;
        std::memcpy(&v, src.data + std::ptrdiff_t(row) * src.pitch + std::ptrdiff_t(x) * sizeof(Sample), sizeof v);
        return double(v);
    };
    const auto pats = img::by_transform::pattern_of(src.fourcc);
    std::vector<debayer_pixel> out(std::size_t(w) * h);
    for (int y = 0; y < h; ++y) {
        int rows[5];
        for (int d = -2; d <= 2; ++d) {
            int r = y + d;
            if (r < 0 && !above) {
                r = d == -1 ? y + 1 : y;
            }
            if (r >= h && !below) {
                r = d == 1 ? y - 1 : y;
            }
            rows[d + 2] = r;
        }
        const int line_pattern = int(y % 2 == 0 ? pats.even : pats.odd);
        for (int x = 0; x < w; ++x) {
            const int xc = std::clamp(x, 2, w - 3);
            const int pos = xc % 2 == 0 ? line_pattern : line_pattern ^ 1;
            const double s[6] = {
                at(rows[2], xc),
                at(rows[2], xc - 1) + at(rows[2], xc + 1),
                at(rows[2], xc - 2) + at(rows[2], xc + 2),
                at(rows[1], xc) + at(rows[3], xc),
                at(rows[1], xc - 1) + at(rows[1], xc + 1) + at(rows[3], xc - 1) + at(rows[3], xc + 1),
                at(rows[0], xc) + at(rows[4], xc),
            };
            double rgb[3];
            for (int c = 0; c < 3; ++c) {
                rgb[c] = 0;
                for (int k = 0; k < 6; ++k) {
                    rgb[c] += by_matrix_impl::by_to_rgb_mul_data[pos][c][k] * s[k] / 16.0;
                }
            }
            debayer_pixel& px = out[std::size_t(y) * w + x];
            for (int i = 0; i < 3; ++i) {
                const auto& f = sets.pos[pos];
                float t = f.offset(i);
                for (int k = 0; k < 6; ++k) {
                    t = std::fmaf(f.weight(i, k), float(s[k]), t);
                }
                px.exact[i] = to_sample(t, top);
                px.ideal[i] = to_sample(off[i] * top + P[i][0] * rgb[0] + P[i][1] * rgb[1] + P[i][2] * rgb[2], top);
            }
        }
    }
    return out;
}

// 2x2 box sums with the box to the right and below each pixel; the last column and line
// have no box and are not used.
inline std::vector<int> box2x2_sums(const uint8_t* data, int w, int h, std::ptrdiff_t pitch)
{
    std::vector<int> sums(std::size_t(w) * h, 0);
    if (w < 2 || h < 2) {
        return sums;
    }
#ifdef KVR_HAVE_OPENCV
    std::vector<uint8_t> compact(std::size_t(w) * h);
    for (int y = 0; y < h; ++y) {
        std::memcpy(&compact[std::size_t(y) * w], data + y * pitch, std::size_t(w));
    }
    const cv::Mat src(h, w, CV_8UC1, compact.data());
    cv::Mat out(h, w, CV_32SC1, sums.data());
    cv::boxFilter(src, out, CV_32S, cv::Size(2, 2), cv::Point(0, 0), false, cv::BORDER_REPLICATE);
#else
    for (int y = 0; y + 1 < h; ++y) {
        for (int x = 0; x + 1 < w; ++x) {
            const uint8_t* p = data + y * pitch + x;
            sums[std::size_t(y) * w + x] = p[0] + p[1] + p[pitch] + p[pitch + 1];
        }
    }
#endif
    return sums;
}

// A planar YUV image: three planes of w x h samples of 1 or 2 bytes between guard bytes, each
// line padded by `pad` bytes, the planes `gap` bytes apart beyond their last line.
inline test_image planar_image(int w, int h, int sample, int pad, int gap, uint8_t fill)
{
    return test_image(0u, w, h, {.sample = sample, .planes = 3, .pad = pad, .gap = gap, .fill = fill});
}

}  // namespace kvr_test
