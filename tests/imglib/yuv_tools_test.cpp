// Shared YUV tools: luma and chroma factors at their edge cases and against the closed forms,
// the adjusted luma value, and the plane view and chroma copy helpers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "colour_reference.h"
#include "debayer_reference.h"
#include "pipeline/yuv_tools.h"
#include "testutil.h"

namespace {

using img::fourcc;
using img::yuv::detail::calc_uv_factors;
using img::yuv::detail::calc_y_factors;

// A quiet NaN is used to test parameters that are not numbers.
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

TEST(YuvFactors, LumaGainAndOffset)
{
    struct row {
        float brightness, contrast, gain, offset;
    };
    // Out-of-range inputs are clamped before the formulas run. Brightness 5 with contrast -7
    // becomes 1 and -2, which gives gain 1 - 1 = 0 and offset 1 + 0.5 = 1.5, so the offset itself
    // is not clamped.
    const row rows[] = {
        {0.0f, 0.0f, 1.0f, 0.0f},     {0.25f, 0.0f, 1.0f, 0.25f},    // contrast 0: gain exactly 1
        {-2.0f, 3.0f, 3.0f, -2.0f},   // contrast taken as 2, brightness as -1
        {0.3f, -2.0f, 0.0f, 0.8f},    // gain 0, offset brightness + 0.5
        {0.1f, 0.5f, 1.5f, -0.15f},   {0.1f, -0.5f, 0.75f, 0.225f},
        {5.0f, -7.0f, 0.0f, 1.5f},    {0.0f, 0.25f, 1.25f, -0.125f},
        {0.2f, nan, 1.0f, 0.2f},      // a NaN contrast counts as none
    };
    for (const row& r : rows) {
        // Outputs start at -9, so a factor the call never writes fails the check.
        float gain = -9.0f, offset = -9.0f;
        calc_y_factors(gain, offset, r.brightness, r.contrast);
        EXPECT_FLOAT_EQ(gain, r.gain) << r.brightness << " " << r.contrast;
        EXPECT_FLOAT_EQ(offset, r.offset) << r.brightness << " " << r.contrast;
    }
    float gain = 0.0f, offset = 0.0f;
    // Exact equality here shows that contrast 0 passes the brightness through unchanged and sets
    // the gain to 1 with no rounding.
    calc_y_factors(gain, offset, 0.3f, 0.0f);
    EXPECT_EQ(gain, 1.0f);
    EXPECT_EQ(offset, 0.3f);
}

TEST(YuvFactors, ChromaMixingAgainstTheClosedForm)
{
    struct row {
        float saturation, hue;
    };
    const row rows[] = {{0.0f, 0.3f}, {1.0f, 0.0f}, {1.0f, 0.5f}, {1.0f, 1.0f}, {2.0f, 0.25f},
                        {0.5f, -0.75f}, {3.5f, 0.1f}, {1.0f, -1.0f}};
    for (const row& r : rows) {
        float a = 0, b = 0, c = 0;
        calc_uv_factors(a, b, c, r.saturation, r.hue);
        // The expected values use double precision, so the tolerance absorbs the difference
        // between the float angle and pi.
        const double angle = double(r.hue) * M_PI;
        EXPECT_NEAR(a, r.saturation * std::cos(angle), 2e-6) << r.saturation << " " << r.hue;
        EXPECT_NEAR(b, r.saturation * std::sin(angle), 2e-6) << r.saturation << " " << r.hue;
        // The offset is checked against the a and b returned by the call, so this tests how the
        // outputs relate to each other and not the closed form again.
        EXPECT_NEAR(c, (1.0 - a - b) * 0.5, 1e-6);
        // A grey pixel stays grey.
        EXPECT_NEAR(a * 0.5f + b * 0.5f + c, 0.5f, 1e-6);
    }
    // Starting at 9 makes each output prove it was written. With saturation 0 every hue gives a =
    // b = 0 and c = 0.5.
    float a = 9, b = 9, c = 9;
    calc_uv_factors(a, b, c, 0.0f, 0.7f);
    EXPECT_EQ(a, 0.0f);
    EXPECT_EQ(b, 0.0f);
    EXPECT_EQ(c, 0.5f);
    calc_uv_factors(a, b, c, 1.0f, 0.0f);
    EXPECT_EQ(a, 1.0f);
    EXPECT_EQ(b, 0.0f);
    EXPECT_EQ(c, 0.0f);
    calc_uv_factors(a, b, c, 1.0f, 0.5f);  // exchanges U and V
    // The cosine of the float value of pi/2 is not exactly zero, so a and c get a small tolerance.
    EXPECT_NEAR(a, 0.0f, 1e-7);
    EXPECT_FLOAT_EQ(b, 1.0f);
    EXPECT_NEAR(c, 0.0f, 1e-7);
}

TEST(YuvFactors, AdjustedLumaStaysInsideTheRange)
{
    // Contrast 1 gives gain 2 and offset -0.5, so 0.9 becomes 1.3 and is clamped to 1. Contrast -1
    // gives gain 0.5 and offset 0.25, so 0.2 becomes 0.35.
    EXPECT_EQ(img::yuv::calc_y_pixel_value(0.9f, 0.0f, 1.0f), 1.0f);
    EXPECT_FLOAT_EQ(img::yuv::calc_y_pixel_value(0.5f, 0.0f, 1.0f), 0.5f);  // contrast pivots on 0.5
    EXPECT_FLOAT_EQ(img::yuv::calc_y_pixel_value(0.4f, 0.1f, 0.0f), 0.5f);
    EXPECT_FLOAT_EQ(img::yuv::calc_y_pixel_value(0.2f, 0.0f, -1.0f), 0.35f);
    for (float v : {-1.0f, 0.0f, 0.3f, 1.0f, 2.0f}) {
        for (float b : {-3.0f, -0.5f, 0.0f, 0.5f, 3.0f, nan}) {
            for (float c : {-5.0f, -1.0f, 0.0f, 1.0f, 5.0f}) {
                const float r = img::yuv::calc_y_pixel_value(v, b, c);
                // The range check also fails for a NaN result, because every comparison with NaN
                // is false.
                EXPECT_TRUE(r >= 0.0f && r <= 1.0f) << v << " " << b << " " << c << " -> " << r;
            }
        }
    }
}

TEST(YuvPlanes, PlaneViews)
{
    std::vector<uint8_t> storage(3 * 640 * 480);
    uint8_t* const buffer = storage.data();
    img::img_descriptor yuv = img::make_view(fourcc("YU8p"), 640, 480, buffer, 640, 3);
    // The plane stride is set by hand to one full plane of pitch times height.
    yuv.plane_stride = 640 * 480;
    // Plane 0 of an 8-bit planar image becomes a Y800 view at the buffer start. Its size is one
    // plane, its plane stride is 0, and it keeps the flags given to make_view.
    const img::img_descriptor y = img::yuv::extract_plane_from_planar_format(yuv, 0);
    EXPECT_EQ(y.fourcc, fourcc("Y800"));
    EXPECT_EQ(y.data, buffer);
    EXPECT_EQ(y.buffer_size, 640 * 480);
    EXPECT_EQ(y.plane_stride, 0);
    EXPECT_EQ(y.flags, 3u);

    img::img_descriptor yug = img::make_view(fourcc("YUGp"), 100, 20, buffer, 256, 1);
    yug.plane_stride = 256 * 20;
    // Plane 2 starts two plane strides in and becomes a Y16 view, keeping width, height and pitch.
    const img::img_descriptor v = img::yuv::extract_plane_from_planar_format(yug, 2);
    EXPECT_EQ(v.fourcc, fourcc("Y16 "));
    EXPECT_EQ(v.data, buffer + 2 * 256 * 20);
    EXPECT_EQ(v.width, 100);
    EXPECT_EQ(v.height, 20);
    EXPECT_EQ(v.pitch, 256);
    EXPECT_EQ(v.buffer_size, 256 * 20);
    EXPECT_EQ(v.flags, 1u);
    EXPECT_EQ(v.plane_stride, 0);
}

using kvr_test::planar_image;

// Plane k of a view in picture order, samples only.
std::vector<uint8_t> plane_of(const kvr_test::test_image& img, const img::img_descriptor& d, int k)
{
    // Lines are read by stepping d.pitch from plane k, so an upside-down view comes back in
    // picture order. Only width times sample bytes are read from each line, so padding is left
    // out.
    return kvr_test::read_lines(d.data + std::ptrdiff_t(k) * d.plane_stride, d.pitch, img.height(),
                                img.width() * img.sample());
}

TEST(YuvPlanes, ChromaCopyFollowsEachImagesLayout)
{
    for (const bool sixteen : {false, true}) {
        const int s = sixteen ? 2 : 1;
        // Different pitch, plane stride and line direction.
        kvr_test::test_image src = planar_image(9, 5, s, 3, 7, 0);
        kvr_test::test_image dst = planar_image(9, 5, s, 11, 1, 0x33);
        src.fill_random(5);
        const img::img_descriptor sv = src.view(sixteen ? "YUGp" : "YU8p");
        // The destination differs from the source in pitch, padding fill and line direction, so
        // the copy has to follow each descriptor and cannot be one flat memcpy.
        const img::img_descriptor dv = img::upside_down(dst.view(sixteen ? "YUGp" : "YU8p"));
        const std::vector<uint8_t> y_before = plane_of(dst, dv, 0);
        img::yuv::copy_yuv_uv_planes(dv, sv);
        EXPECT_TRUE(kvr_test::same_bytes(plane_of(dst, dv, 1), plane_of(src, sv, 1))) << sixteen;
        EXPECT_TRUE(kvr_test::same_bytes(plane_of(dst, dv, 2), plane_of(src, sv, 2))) << sixteen;
        // The luma plane must be left as it was before the copy.
        EXPECT_TRUE(kvr_test::same_bytes(plane_of(dst, dv, 0), y_before)) << sixteen;
        EXPECT_TRUE(dst.intact());
        // Nothing beyond each line's samples: the pitch padding keeps its bytes.
        for (int k = 1; k <= 2; ++k) {
            for (int y = 0; y < dst.height(); ++y) {
                // Each line is found through the view's pitch, which is negative here, but the
                // padding check starts after the samples, which works whatever the direction.
                const uint8_t* line = dv.data + std::ptrdiff_t(k) * dv.plane_stride + std::ptrdiff_t(y) * dv.pitch;
                for (int i = dst.width() * s; i < dst.pitch(); ++i) {
                    ASSERT_EQ(line[i], 0x33) << sixteen << " plane " << k << " line " << y;
                }
            }
        }
    }
}

TEST(YuvPlanes, ChromaCopyOfNoLinesCopiesNothing)
{
    const kvr_test::test_image src = planar_image(4, 2, 1, 0, 0, 1);
    const kvr_test::test_image dst = planar_image(4, 2, 1, 0, 0, 9);
    // A height of 0 and a negative height must both write nothing, so every destination byte keeps
    // the fill value 9.
    for (int h : {0, -3}) {
        img::img_descriptor dv = dst.view("YU8p");
        dv.height = h;
        img::yuv::copy_yuv_uv_planes(dv, src.view("YU8p"));
        for (std::size_t i = 0; i < dst.size(); ++i) {
            ASSERT_EQ(dst.buffer()[i], 9);
        }
    }
}

}  // namespace
