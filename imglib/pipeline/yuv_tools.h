// Luma and chroma factors and planar YUV plane helpers shared by both kernel modules, so that
// both derive identical factors from identical parameters.
#pragma once

#include "pipeline/img_types.h"

#include <cstddef>
#include <cstdint>

namespace img::yuv {

// The three 8-bit planes of one line of a planar "YU8p" image.
struct line_planes8 {
    uint8_t* y;
    uint8_t* u;
    uint8_t* v;
};

inline line_planes8 planes_of_line(const img_descriptor& img, int line)
{
    uint8_t* y = img.data + std::ptrdiff_t(line) * img.pitch;
    return {y, y + img.plane_stride, y + 2 * std::ptrdiff_t(img.plane_stride)};
}

namespace detail {

// Brightness (fraction of full range, [-1, 1]) and contrast ([-2, 2], 0 unchanged) to the
// gain and offset of gain * Y + offset on a full scale of 1.0.
void calc_y_factors(float& gain, float& offset, float brightness, float contrast);

// Saturation (1 unchanged) and hue (half turns) to U' = a U + b V + c, V' = a V + b U + c
// on a full scale of 1.0 with chroma centred at 0.5.
void calc_uv_factors(float& a, float& b, float& c, float saturation, float hue);

}  // namespace detail

// One luma value (full scale 1.0) adjusted by brightness and contrast, clamped to [0, 1].
float calc_y_pixel_value(float value, float brightness, float contrast);

// Plane 0 (Y), 1 (U) or 2 (V) of a "YU8p"/"YUGp" image as a "Y800"/"Y16 " view.
img_descriptor extract_plane_from_planar_format(img_descriptor img, int plane);

// Copies the U and V planes of dst.height lines; each image keeps its own pitch and plane
// stride. The Y plane is not touched.
void copy_yuv_uv_planes(img_descriptor dst, img_descriptor src);

}  // namespace img::yuv
