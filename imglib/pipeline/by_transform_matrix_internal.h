// Options and factor sets of the 5x5 matrix debayer, shared by the pipeline and both kernel
// modules: colour interpolation, colour matrix, brightness, contrast, saturation, hue and, for
// luma destinations, the conversion to Y, U, V are folded into one weight set per Bayer position.
#pragma once

#include <cstdint>

#include "pipeline/img_transform_params.h"

namespace img_filter::transform::by_matrix {

struct by_alg_options {
    img::color_matrix color_matrix;
    bool apply_color_matrix;  // false: identity
    float contrast;           // 0 = unchanged
    float brightness;         // fraction of full range
    float saturation;         // 1 = unchanged
    float hue;                // half turns
};

}  // namespace img_filter::transform::by_matrix

namespace by_matrix_impl {

using img_filter::transform::by_matrix::by_alg_options;

// Output channel i = row i . input + offset[i]; rows are output channels, columns input R, G, B.
struct channel_factors {
    float m[3][3];
    float offset[3];
};

inline constexpr channel_factors neutral_clr{{{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}},
                                             {0.0f, 0.0f, 0.0f}};

// Rows Y, U, V; chroma carries its centre 0.5 as offset.
inline constexpr channel_factors yuv_factors{{{0.299f, 0.587f, 0.114f},
                                              {-0.173f, -0.339f, 0.512f},
                                              {0.512f, -0.427f, -0.084f}},
                                             {0.0f, 0.5f, 0.5f}};

// Neighbour classes of a centre pixel, in factor-set order.
enum neighbour_class : int {
    centre = 0,      // the pixel itself
    horizontal1 = 1, // x-1 + x+1
    horizontal2 = 2, // x-2 + x+2
    vertical1 = 3,   // y-1 + y+1
    diagonal = 4,    // the four diagonal neighbours
    vertical2 = 5,   // y-2 + y+2
};
inline constexpr int class_count = 6;

// Bayer position of a centre pixel; equal to the by_pattern of a line starting with it.
enum bayer_position : int { blue_site = 0, green_on_blue = 1, green_on_red = 2, red_site = 3 };

// Interpolation weights in sixteenths: [position][input colour R, G, B][class]. Each row,
// counted with the pixels of its classes (1, 2, 2, 2, 4, 2), sums to 16.
inline constexpr float by_to_rgb_mul_data[4][3][class_count] = {
    {{12, 0, -3, 0, 4, -3}, {8, 4, -2, 4, 0, -2}, {16, 0, 0, 0, 0, 0}},
    {{10, 0, 1, 8, -2, -2}, {12, 0, -1, 0, 2, -1}, {10, 8, -2, 0, -2, 1}},
    {{10, 8, -2, 0, -2, 1}, {12, 0, -1, 0, 2, -1}, {10, 0, 1, 8, -2, -2}},
    {{16, 0, 0, 0, 0, 0}, {8, 4, -2, 4, 0, -2}, {12, 0, -3, 0, 4, -3}},
};

// The weights of one Bayer position: f[6 * channel + class], then the offsets of channels
// 0, 1, 2 at f[18 + channel], in output units. Channels are R, G, B or Y, U, V.
struct mul_factors_for_by {
    float f[21];

    constexpr float weight(int channel, int cls) const { return f[6 * channel + cls]; }
    constexpr float offset(int channel) const { return f[18 + channel]; }
};

// Indexed by bayer_position.
struct mul_factors_for_by_arr {
    mul_factors_for_by pos[4];
};

// The set of the pixels at odd columns of a line whose even columns take `pattern`.
constexpr int neighbour_position(int pattern)
{
    return pattern ^ 1;
}

// "Y800", "YU8p", "YUGp" and the other YUV codes take Y, U, V; every other code R, G, B.
bool is_luma_destination(uint32_t fourcc);

// The user's colour matrix (64 = 1.0) or, when it is off, neutral_clr.
channel_factors gen_color_mtx(const by_alg_options& opts);

// Luma gain/offset and chroma mixing (direct a, cross b, chroma offset c') expressed on
// R, G, B input: Y, U, V rows for a luma destination, converted back to R, G, B otherwise.
channel_factors calc_by_mat_factors2_(bool luma_destination, float gain, float offset, float a, float b,
                                      float chroma_offset);

// The four weight sets for a destination; max_value is 255 for 8-bit and 65535 for 16-bit
// destinations (the offsets are scaled to it).
mul_factors_for_by_arr calc_by_mat_factors(const by_alg_options& opts, uint32_t dst_fourcc, float max_value);

// Scales the offsets of all four sets by max_value unless it is exactly 1.0.
void apply_to_0_x_range(mul_factors_for_by_arr& factors, float max_value);

// One output line of the matrix debayer: source rows y-2 .. y+2 (8- or 16-bit samples), the
// destination line (its Y plane line for planar outputs) and the destination's plane stride.
struct transform_line_params {
    const uint8_t* lines[5];
    uint8_t* dst_line;
    int32_t plane_stride;
};

// Output tags of the planar line functions (the RGB ones are img::pixel_type's).
struct YUV8Planar {};
struct YUV16Planar {};
struct YUVFloatPlanar {};

}  // namespace by_matrix_impl
