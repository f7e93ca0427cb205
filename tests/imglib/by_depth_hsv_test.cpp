// Bayer depth change and HSV to "BGR4": the depth table, the stated HSV cases, every (H, S, V)
// within 2 of OpenCV's full-range HSV to BGR on the host (and of a floating-point HSV model on
// every build), the getters and their places in the portable image-transform slot.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#ifdef KVR_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

#include "debayer_reference.h"
#include "kernels_c/by_depth_hsv_c.h"
#include "kernels_c/dll_export_c.h"
#include "testutil.h"

namespace {

using img::fourcc;
using kvr_test::guarded_buffer;

using kvr_test::code_of;

TEST(BayerDepth, SamplesAndPairs)
{
    struct row {
        const char* by8;
        const char* by16;
    };
    // Each 8-bit Bayer code is paired with the 16-bit code of the same pattern, and the conversion
    // is run both ways with padded pitches.
    for (const row r : {row{"GRBG", "BA16"}, row{"GBRG", "GB16"}, row{"BA81", "BG16"}, row{"RGGB", "RG16"}}) {
        const int w = 5, h = 3;
        // The 8-bit pitch w + 1 leaves one pad byte per line, and the 16-bit pitch 2w + 3 = 13
        // makes every 16-bit line after the first start at an odd byte offset; the fills 0x11 and
        // 0x22 show up in any byte the kernels leave alone.
        guarded_buffer b8(std::size_t(w + 1) * h, 0x11), b16(std::size_t(2 * w + 3) * h, 0x22);
        const auto v8 = img::make_view(code_of(r.by8), w, h, b8.data(), w + 1);
        const auto v16 = img::make_view(code_of(r.by16), w, h, b16.data(), 2 * w + 3);
        // The samples cover zero, one, both sides of the midpoint and the maximum.
        const uint8_t bytes[] = {0x00, 0x01, 0x7f, 0x80, 0xff};
        for (int y = 0; y < h; ++y) {
            std::memcpy(b8.data() + y * (w + 1), bytes, w);
        }
        // The portable slot must hand back the same function as the Bayer getter called directly.
        const transform_func up = c_func_get_image_transform_func(v16, v8);
        ASSERT_NE(up, nullptr) << r.by8;
        EXPECT_EQ(up, img_filter::transform::by::get_transform_byXX_to_byYY_c(v16, v8));
        up(v16, v8);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const uint8_t* p = b16.data() + y * (2 * w + 3) + 2 * x;
                // Going up puts the 8-bit sample in the high byte of a little-endian word with a
                // zero low byte, so 0x7f becomes 0x7f00.
                ASSERT_EQ(p[0] | (p[1] << 8), bytes[x] << 8) << r.by8;
            }
            // Byte 2w is the first pad byte after the last sample of the line, so it must still
            // hold the 0x22 fill.
            EXPECT_EQ(b16.data()[y * (2 * w + 3) + 2 * w], 0x22) << "gap untouched";
        }
        // Back down: the high byte, no rounding (0x01FF -> 0x01).
        const uint16_t words[] = {0x01FF, 0xFFFF, 0x0100, 0x00FF, 0x8080};
        for (int y = 0; y < h; ++y) {
            std::memcpy(b16.data() + y * (2 * w + 3), words, 2 * w);
        }
        const transform_func down = c_func_get_image_transform_func(v8, v16);
        ASSERT_NE(down, nullptr) << r.by16;
        down(v8, v16);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                // Only the high byte survives, so 0x8080 gives 0x80 and 0x00FF gives 0x00.
                ASSERT_EQ(b8.data()[y * (w + 1) + x], words[x] >> 8) << r.by16;
            }
        }
        // Both guarded buffers must be untouched outside the image.
        EXPECT_TRUE(b8.intact());
        EXPECT_TRUE(b16.intact());
    }
}

// Only the first pair, BG16 from BA81 at equal sizes, is accepted; the others differ in height,
// width or pattern, pair a 16-bit source with an 8-bit destination of another pattern, keep the
// same format, or are not Bayer.
TEST(BayerDepth, RefusedPairs)
{
    using img_filter::transform::by::get_transform_byXX_to_byYY_c;
    auto t = [](const char* c, int w, int h) { return img::img_type{code_of(c), w, h, 0}; };
    EXPECT_NE(get_transform_byXX_to_byYY_c(t("BG16", 640, 480), t("BA81", 640, 480)), nullptr);
    EXPECT_EQ(get_transform_byXX_to_byYY_c(t("BG16", 640, 482), t("BA81", 640, 480)), nullptr);
    EXPECT_EQ(get_transform_byXX_to_byYY_c(t("BG16", 641, 480), t("BA81", 640, 480)), nullptr);
    EXPECT_EQ(get_transform_byXX_to_byYY_c(t("RG16", 640, 480), t("BA81", 640, 480)), nullptr);
    EXPECT_EQ(get_transform_byXX_to_byYY_c(t("GRBG", 8, 8), t("BG16", 8, 8)), nullptr);
    EXPECT_EQ(get_transform_byXX_to_byYY_c(t("BA81", 8, 8), t("BA81", 8, 8)), nullptr);
    EXPECT_EQ(get_transform_byXX_to_byYY_c(t("Y16 ", 8, 8), t("Y800", 8, 8)), nullptr);
}

// Every (H, S, V) as a 4096x4096 "HSV4" or "HSV3" image: H by column within a block, S and V
// by block.
struct hsv_grid {
    // 4096 × 4096 is 256³ pixels, so each (H, S, V) triple appears exactly once.
    static constexpr int w = 4096, h = 4096;
    static int H(int x, int) { return x & 255; }
    // S takes its low nibble from the block column and its high nibble from the line; for example
    // x = 300, y = 35 gives H = 44, S = 1 | 3 << 4 = 49 and V = 2.
    static int S(int x, int y) { return ((x >> 8) & 15) | ((y & 15) << 4); }
    static int V(int, int y) { return y >> 4; }
};

#ifndef KVR_HAVE_OPENCV
// Floating-point HSV with H / 255 of a full turn and S, V / 255.
std::array<double, 3> hsv_model(int H, int S, int V)
{
    // v is not divided by 255, so the model returns channels on the 0..255 scale.
    const double h6 = H / 255.0 * 6.0, s = S / 255.0, v = V;
    // The % 6 folds H = 255, where h6 = 6.0, back into sector 0 with f = 0, which is the same red
    // as H = 0.
    const int sector = int(h6) % 6;
    const double f = h6 - std::floor(h6);
    const double p = v * (1 - s), q = v * (1 - f * s), t = v * (1 - (1 - f) * s);
    // Each row gives R, G, B for its sector.
    const double rgb[6][3] = {{v, t, p}, {q, v, p}, {p, v, t}, {p, q, v}, {t, p, v}, {v, p, q}};
    return {rgb[sector][0], rgb[sector][1], rgb[sector][2]};
}
#endif

TEST(HsvToRgb, StatedCases)
{
    struct row {
        int H, S, V, R, G, B;
    };
    // With H spanning a full turn over 0..255, 85 and 170 are a third and two thirds of the turn,
    // giving pure green and pure blue.
    for (const row r : {row{0, 0, 200, 200, 200, 200}, row{0, 255, 255, 255, 0, 0}, row{255, 255, 255, 255, 0, 0},
                        row{0, 0, 0, 0, 0, 0}, row{85, 255, 255, 0, 255, 0}, row{170, 255, 255, 0, 0, 255}}) {
        for (const int bytes : {3, 4}) {
            // The fourth byte, 7, lies inside the pixel only for "HSV4", and the output alpha must
            // be 255 either way.
            uint8_t in[4] = {uint8_t(r.H), uint8_t(r.S), uint8_t(r.V), 7};
            uint8_t out[4] = {};
            const auto src = img::make_view(bytes == 4 ? fourcc("HSV4") : fourcc("HSV3"), 1, 1, in, bytes);
            const auto dst = img::make_view(fourcc("BGR4"), 1, 1, out, 4);
            const transform_func k = img_filter::transform::get_transform_hsv_to_rgb_c(dst, src);
            ASSERT_NE(k, nullptr);
            k(dst, src);
            EXPECT_EQ(out[0], r.B) << r.H << "," << r.S << "," << r.V;
            EXPECT_EQ(out[1], r.G) << r.H << "," << r.S << "," << r.V;
            EXPECT_EQ(out[2], r.R) << r.H << "," << r.S << "," << r.V;
            EXPECT_EQ(out[3], 255);
        }
    }
}

TEST(HsvToRgb, EveryValueWithinTwoOfTheReference)
{
    // Every (H, S, V) through OpenCV where the host has it; builds without it (armhf under
    // emulation) take every 16th line against the floating-point model.
#ifdef KVR_HAVE_OPENCV
    constexpr int thin = 1;
#else
    constexpr int thin = 16;
#endif
    const int w = hsv_grid::w, h = hsv_grid::h / thin;
    std::vector<uint8_t> hsv3(std::size_t(w) * h * 3);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &hsv3[(std::size_t(y) * w + x) * 3];
            p[0] = uint8_t(hsv_grid::H(x, y * thin));
            p[1] = uint8_t(hsv_grid::S(x, y * thin));
            p[2] = uint8_t(hsv_grid::V(x, y * thin));
        }
    }
    std::vector<uint8_t> reference(std::size_t(w) * h * 3);
#ifdef KVR_HAVE_OPENCV
    const cv::Mat hsv(h, w, CV_8UC3, hsv3.data());
    cv::Mat bgr(h, w, CV_8UC3, reference.data());
    // The _FULL variant reads H as 0..255 for a full turn, which is the scale the grid and the
    // kernel use.
    cv::cvtColor(hsv, bgr, cv::COLOR_HSV2BGR_FULL);
#else
    for (std::size_t i = 0; i < std::size_t(w) * h; ++i) {
        const auto m = hsv_model(hsv3[3 * i], hsv3[3 * i + 1], hsv3[3 * i + 2]);
        for (int c = 0; c < 3; ++c) {
            // The model returns R, G, B, so c = 0, the blue byte of the BGR reference, takes m[2].
            reference[3 * i + std::size_t(c)] = uint8_t(std::lround(m[std::size_t(2 - c)]));
        }
    }
#endif
    // "HSV4" with a fourth byte that is not read; "HSV3", whose pixels take the same path, on
    // the first eighth of the lines.
    for (const int bytes : {4, 3}) {
        // The first eighth of the lines holds the same pixels in the same order as the start of
        // hsv3, so one reference serves both layouts.
        const int lines = bytes == 4 ? h : h / 8;
        std::vector<uint8_t> src(std::size_t(w) * lines * bytes, 0x5a);
        for (std::size_t i = 0; i < std::size_t(w) * lines; ++i) {
            std::memcpy(&src[i * std::size_t(bytes)], &hsv3[3 * i], 3);
        }
        std::vector<uint8_t> dst(std::size_t(w) * lines * 4);
        const auto s = img::make_view(bytes == 4 ? fourcc("HSV4") : fourcc("HSV3"), w, lines, src.data(), w * bytes);
        // The fixed line order keeps the destination top-down, which lines it up with the
        // reference row by row.
        const auto d = img::make_view(fourcc("BGR4"), w, lines, dst.data(), w * 4, img::line_order_fixed);
        const transform_func k = c_func_get_image_transform_func(d, s);
        ASSERT_EQ(k, img_filter::transform::get_transform_hsv_to_rgb_c(d, s));
        ASSERT_NE(k, nullptr);
        k(d, s);
        int worst = 0;
        bool alpha = true;
        for (std::size_t i = 0; i < std::size_t(w) * lines; ++i) {
            for (int c = 0; c < 3; ++c) {
                // The destination has 4 bytes per pixel and the reference 3, so each channel is
                // indexed by its own stride.
                worst = std::max(worst, std::abs(dst[4 * i + std::size_t(c)] - reference[3 * i + std::size_t(c)]));
            }
            alpha = alpha && dst[4 * i + 3] == 255;
        }
        EXPECT_LE(worst, 2) << bytes << " bytes per pixel";
        EXPECT_TRUE(alpha);
    }
}

// Only a "BGR4" destination of the same size as the source is accepted, and "HSV3" and "HSV4"
// sources get different functions.
TEST(HsvToRgb, Getter)
{
    using img_filter::transform::get_transform_hsv_to_rgb_c;
    auto t = [](const char* c, int w, int h) { return img::img_type{code_of(c), w, h, 0}; };
    EXPECT_NE(get_transform_hsv_to_rgb_c(t("BGR4", 8, 8), t("HSV4", 8, 8)), nullptr);
    EXPECT_NE(get_transform_hsv_to_rgb_c(t("BGR4", 8, 8), t("HSV3", 8, 8)), nullptr);
    EXPECT_NE(get_transform_hsv_to_rgb_c(t("BGR4", 8, 8), t("HSV3", 8, 8)),
              get_transform_hsv_to_rgb_c(t("BGR4", 8, 8), t("HSV4", 8, 8)));
    EXPECT_EQ(get_transform_hsv_to_rgb_c(t("BGR3", 8, 8), t("HSV3", 8, 8)), nullptr);
    EXPECT_EQ(get_transform_hsv_to_rgb_c(t("BGR3", 8, 8), t("HSV4", 8, 8)), nullptr);
    EXPECT_EQ(get_transform_hsv_to_rgb_c(t("BGR4", 8, 9), t("HSV4", 8, 8)), nullptr);
    EXPECT_EQ(get_transform_hsv_to_rgb_c(t("BGR4", 7, 8), t("HSV4", 8, 8)), nullptr);
    EXPECT_EQ(get_transform_hsv_to_rgb_c(t("RGB6", 8, 8), t("HSV4", 8, 8)), nullptr);
    // A "BGR4" source is refused because only the HSV codes are accepted as input.
    EXPECT_EQ(get_transform_hsv_to_rgb_c(t("BGR4", 8, 8), t("BGR4", 8, 8)), nullptr);
}

}  // namespace
