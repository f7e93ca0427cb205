// References for the 5x5 window kernels: test images with guard bytes, and the window sums of a
// plane (5x5 box sum, 3x3 Prewitt gradients) from OpenCV where the host has it, from plain loops
// elsewhere.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#ifdef KVR_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

#include "pipeline/img_types.h"
#include "test_image.h"

namespace kvr_test {

// A single-plane or three-plane image in a guarded buffer; lines have `pad` bytes of gap.
inline test_image window_image(const char* code, int w, int h, int sample_bytes, int planes = 1, int pad = 3)
{
    return test_image(code, w, h, {.sample = sample_bytes, .planes = planes, .pad = pad, .fill = 0x5c});
}

// A ramp with a step edge, a noisy band, a flat block and a fine checker: every edge strength
// from 0 to saturated occurs.
inline void fill_textured(test_image& img, unsigned seed)
{
    const int top = img.sample() == 1 ? 255 : 65535;
    const int w = img.width(), h = img.height();
    std::mt19937 rng(seed);
    for (int p = 0; p < img.planes(); ++p) {
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                int v = (x * 5 + y * 3 + p * 40) * (top / 255);
                if (x > w / 2) {
                    v += top / 3;
                }
                if (y % 7 < 3) {
                    v += int(rng() % unsigned(top / 12 + 1)) - top / 24;
                }
                if (x % 11 < 4 && y % 9 < 4) {
                    v = top / 2;
                }
                if (y % 13 == 5 && x % 2 == 0) {
                    v = top - v / 4;
                }
                img.set(p, x, y, std::clamp(v, 0, top));
            }
        }
    }
}

// Window sums of every pixel of one plane; only pixels two or more from each edge are
// meaningful (the border is replicated).
struct window_sums {
    int w = 0, h = 0;
    std::vector<int> box, gx, gy;
    int S(int x, int y) const { return box[std::size_t(y) * w + x]; }
    int Gx(int x, int y) const { return gx[std::size_t(y) * w + x]; }
    int Gy(int x, int y) const { return gy[std::size_t(y) * w + x]; }
};

inline window_sums window_reference(const test_image& img, int plane)
{
    window_sums r;
    r.w = img.width();
    r.h = img.height();
    const std::size_t n = std::size_t(r.w) * r.h;
    r.box.assign(n, 0);
    r.gx.assign(n, 0);
    r.gy.assign(n, 0);
    std::vector<int> v(n);
    for (int y = 0; y < r.h; ++y) {
        for (int x = 0; x < r.w; ++x) {
            v[std::size_t(y) * r.w + x] = img.get(plane, x, y);
        }
    }
#ifdef KVR_HAVE_OPENCV
    cv::Mat src(r.h, r.w, CV_32SC1, v.data());
    cv::Mat as_float;
    src.convertTo(as_float, CV_32F);
    cv::Mat box(r.h, r.w, CV_32SC1, r.box.data());
    cv::Mat narrow;
    src.convertTo(narrow, CV_16U);
    cv::boxFilter(narrow, box, CV_32S, cv::Size(5, 5), cv::Point(-1, -1), false, cv::BORDER_REPLICATE);
    const float kx[9] = {-1, 0, 1, -1, 0, 1, -1, 0, 1};
    const float ky[9] = {-1, -1, -1, 0, 0, 0, 1, 1, 1};
    cv::Mat gx, gy;
    cv::filter2D(as_float, gx, CV_32F, cv::Mat(3, 3, CV_32F, const_cast<float*>(kx)), cv::Point(-1, -1), 0,
                 cv::BORDER_REPLICATE);
    cv::filter2D(as_float, gy, CV_32F, cv::Mat(3, 3, CV_32F, const_cast<float*>(ky)), cv::Point(-1, -1), 0,
                 cv::BORDER_REPLICATE);
    for (int y = 0; y < r.h; ++y) {
        for (int x = 0; x < r.w; ++x) {
            r.gx[std::size_t(y) * r.w + x] = int(gx.at<float>(y, x));
            r.gy[std::size_t(y) * r.w + x] = int(gy.at<float>(y, x));
        }
    }
#else
    auto p = [&](int x, int y) {
        return v[std::size_t(std::clamp(y, 0, r.h - 1)) * r.w + std::size_t(std::clamp(x, 0, r.w - 1))];
    };
    for (int y = 0; y < r.h; ++y) {
        for (int x = 0; x < r.w; ++x) {
            int s = 0;
            for (int dy = -2; dy <= 2; ++dy) {
                for (int dx = -2; dx <= 2; ++dx) {
                    s += p(x + dx, y + dy);
                }
            }
            int gx = 0, gy = 0;
            for (int d = -1; d <= 1; ++d) {
                gx += p(x + 1, y + d) - p(x - 1, y + d);
                gy += p(x + d, y + 1) - p(x + d, y - 1);
            }
            r.box[std::size_t(y) * r.w + x] = s;
            r.gx[std::size_t(y) * r.w + x] = gx;
            r.gy[std::size_t(y) * r.w + x] = gy;
        }
    }
#endif
    return r;
}

// Whether (x, y) of a w x h view gets a window, with the view's band flags.
inline bool in_window5(int x, int y, int w, int h, uint32_t flags)
{
    const int first = (flags & img::lines_above_valid) ? 0 : 2;
    const int end = (flags & img::lines_below_valid) ? h : h - 2;
    return w >= 5 && x >= 2 && x < w - 2 && y >= first && y < end;
}

}  // namespace kvr_test
