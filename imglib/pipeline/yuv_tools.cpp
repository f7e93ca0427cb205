// Luma and chroma factors and planar YUV plane helpers.
#include "pipeline/yuv_tools.h"

#include <cmath>
#include <cstdlib>
#include <cstddef>
#include <cstring>

namespace img::yuv {
namespace {

// Keeps a NaN as it is: a NaN contrast then counts as no contrast.
float clamp_keep_nan(float v, float lo, float hi)
{
    // NaN fails both comparisons and comes back unchanged.
    return v < lo ? lo : (v > hi ? hi : v);
}

}  // namespace

namespace detail {

void calc_y_factors(float& gain, float& offset, float brightness, float contrast)
{
    contrast = clamp_keep_nan(contrast, -2.0f, 2.0f);
    brightness = clamp_keep_nan(brightness, -1.0f, 1.0f);
    // Contrast stretches about mid-grey: gain 1 + c with offset -c / 2 keeps 0.5 fixed. With c =
    // 1, 0.75 becomes 1.0.
    if (contrast > 0.0f) {
        gain = 1.0f + contrast;
        offset = brightness - contrast * 0.5f;
    } else if (contrast < 0.0f) {
        // Negative contrast acts at half strength: c = -2 gives gain 0 and offset 0.5 plus
        // brightness, a flat grey.
        gain = 1.0f + contrast * 0.5f;
        offset = brightness - contrast * 0.25f;
    } else {
        gain = 1.0f;
        offset = brightness;
    }
}

void calc_uv_factors(float& a, float& b, float& c, float saturation, float hue)
{
    float s = 0.0f;
    float co = 0.0f;
    ::sincosf(hue * 3.1415927f, &s, &co);
    a = saturation * co;
    b = saturation * s;
    // This c keeps the chroma centre fixed: U = V = 0.5 gives 0.5 (a + b) + (1 - a - b) / 2 = 0.5.
    c = (1.0f - a - b) * 0.5f;
}

}  // namespace detail

float calc_y_pixel_value(float value, float brightness, float contrast)
{
    float gain = 1.0f;
    float offset = 0.0f;
    detail::calc_y_factors(gain, offset, brightness, contrast);
    const float v = gain * value + offset;
    // NaN ends at 0, so the result is always inside [0, 1].
    return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
}

img_descriptor extract_plane_from_planar_format(img_descriptor img, int plane)
{
    img_descriptor p = img;
    // Width, height and pitch are inherited. Any source other than "YUGp" is viewed as "Y800".
    p.fourcc = img.fourcc == img::fourcc("YUGp") ? img::fourcc("Y16 ") : img::fourcc("Y800");
    p.buffer_size = img.height * std::abs(img.pitch);
    p.data = img.data + std::ptrdiff_t(plane) * img.plane_stride;
    // A stride of 0 makes the view a single plane.
    p.plane_stride = 0;
    return p;
}

void copy_yuv_uv_planes(img_descriptor dst, img_descriptor src)
{
    if (dst.height <= 0 || dst.width <= 0) {
        return;
    }
    // The byte width comes from dst's fourcc, so src must hold at least dst.width pixels and
    // dst.height lines in each chroma plane.
    const std::size_t line_bytes = std::size_t(dst.width) * (dst.fourcc == img::fourcc("YUGp") ? 2 : 1);
    for (int plane = 1; plane <= 2; ++plane) {
        uint8_t* d = dst.data + std::ptrdiff_t(plane) * dst.plane_stride;
        const uint8_t* s = src.data + std::ptrdiff_t(plane) * src.plane_stride;
        for (int y = 0; y < dst.height; ++y) {
            std::memcpy(d + std::ptrdiff_t(y) * dst.pitch, s + std::ptrdiff_t(y) * src.pitch, line_bytes);
        }
    }
}

}  // namespace img::yuv
