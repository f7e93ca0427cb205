// The conversions against OpenCV's as an independent reference (host builds only).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "debayer_reference.h"
#include "kernels_c/by8_edge_c.h"
#include "kernels_c/y8_to_rgb_c.h"

namespace {

using img::fourcc;

// A smooth scene whose red and blue differ everywhere, so a swap or a phase error shows.
cv::Mat smooth_scene(int w, int h)
{
    cv::Mat bgr(h, w, CV_8UC3);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            auto& px = bgr.at<cv::Vec3b>(y, x);
            px[0] = uint8_t(60 + 40 * std::sin(x / 41.0 + y / 53.0));            // blue
            px[1] = uint8_t(128 + 60 * std::cos(x / 37.0 - y / 29.0));           // green
            px[2] = uint8_t(190 + 50 * std::sin((x + 2 * y) / 47.0 + 1.0));      // red
        }
    }
    return bgr;
}

// Samples the scene through the mosaic of `code`, line 0 at the top.
cv::Mat mosaic_of(const cv::Mat& bgr, uint32_t code)
{
    const auto pats = img::by_transform::pattern_of(code);
    cv::Mat raw(bgr.rows, bgr.cols, CV_8UC1);
    for (int y = 0; y < bgr.rows; ++y) {
        const auto pattern = y % 2 == 0 ? pats.even : pats.odd;
        for (int x = 0; x < bgr.cols; ++x) {
            const auto c = kvr_test::colour_at(pattern, x);
            const int channel = c == kvr_test::site_colour::blue ? 0 : (c == kvr_test::site_colour::green ? 1 : 2);
            raw.at<uint8_t>(y, x) = bgr.at<cv::Vec3b>(y, x)[channel];
        }
    }
    return raw;
}

// Our debayer, written top-down into a cv::Mat.
cv::Mat our_debayer(const cv::Mat& raw, uint32_t code)
{
    cv::Mat out(raw.rows, raw.cols, CV_8UC3);
    img::img_descriptor src{{code, raw.cols, raw.rows, int(raw.total())}, int(raw.step), raw.data, 0, 0};
    img::img_descriptor dst{{fourcc("BGR3"), raw.cols, raw.rows, int(out.total() * 3)}, int(out.step),
                            out.data, 0, img::line_order_fixed};
    auto k = img_filter::transform::by_edge::get_transform_by8_to_dst_c(dst, src);
    EXPECT_NE(k, nullptr);
    if (k != nullptr) {
        k(dst, src, {img::default_color_matrix, false, false});
    }
    return out;
}

// Mean absolute difference per channel value, leaving out a border of 4 pixels where the
// two libraries fill their edges differently.
double mean_abs_diff(const cv::Mat& a, const cv::Mat& b)
{
    const cv::Rect inner(4, 4, a.cols - 8, a.rows - 8);
    cv::Mat diff;
    cv::absdiff(a(inner), b(inner), diff);
    const cv::Scalar s = cv::mean(diff);
    return (s[0] + s[1] + s[2]) / 3.0;
}

TEST(OpenCvReference, BayerToBgrCloseToOpenCvForEveryPattern)
{
    struct pattern_case {
        const char* code;
        int cv_code;  // OpenCV names the pattern one pixel further on
    };
    const pattern_case cases[] = {
        {"BA81", cv::COLOR_BayerRG2BGR},
        {"RGGB", cv::COLOR_BayerBG2BGR},
        {"GRBG", cv::COLOR_BayerGB2BGR},
        {"GBRG", cv::COLOR_BayerGR2BGR},
    };
    const cv::Mat scene = smooth_scene(320, 240);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        uint32_t code = 0;
        std::memcpy(&code, c.code, 4);
        const cv::Mat raw = mosaic_of(scene, code);
        cv::Mat theirs;
        cv::cvtColor(raw, theirs, c.cv_code);
        const cv::Mat ours = our_debayer(raw, code);
        EXPECT_LT(mean_abs_diff(ours, theirs), 1.0);
        EXPECT_LT(mean_abs_diff(ours, scene), 1.0);
        // Red and blue exchanged would be far off: the scene keeps them about 130 apart.
        cv::Mat swapped;
        cv::cvtColor(ours, swapped, cv::COLOR_BGR2RGB);
        EXPECT_GT(mean_abs_diff(swapped, theirs), 40.0);
    }
}

TEST(OpenCvReference, MonoToBgrEqualsOpenCvAfterVerticalFlip)
{
    const int w = 333, h = 97;
    cv::Mat grey(h, w, CV_8UC1);
    kvr_test::fill_random(grey.data, grey.total(), 21);
    cv::Mat ours(h, w, CV_8UC3, cv::Scalar::all(7));
    img::img_descriptor src{{fourcc("Y800"), w, h, int(grey.total())}, int(grey.step), grey.data, 0, 0};
    img::img_descriptor dst{{fourcc("BGR3"), w, h, int(ours.total() * 3)}, int(ours.step), ours.data, 0, 0};
    auto k = img_filter::transform::get_transform_y8_to_rgb_c(dst, src);
    ASSERT_NE(k, nullptr);
    k(dst, src);  // bottom-up: the first source line lands in the last memory line
    cv::Mat theirs, flipped;
    cv::cvtColor(grey, theirs, cv::COLOR_GRAY2BGR);
    cv::flip(theirs, flipped, 0);
    EXPECT_EQ(cv::norm(ours, flipped, cv::NORM_INF), 0.0);
}

}  // namespace
