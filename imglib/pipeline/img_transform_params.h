// The parameter block of a transform and the colour matrix and lookup table types it uses.
#pragma once

#include <cstdint>

namespace img {

// Row-major 3x3 matrix: rows are output R, G, B, columns input R, G, B; 64 = 1.0.
struct color_matrix {
    int16_t m[9];

    constexpr int16_t at(int row, int col) const { return m[row * 3 + col]; }
};

// Grey stays grey: every row sums to 64.
inline constexpr color_matrix default_color_matrix{{90, -13, -13, -13, 90, -13, -13, -13, 90}};

// One channel's table for 8-bit and for 16-bit samples.
struct single_channel_lut {
    uint8_t lut8[256];
    uint16_t lut16[65536];
};

// What to do to every frame. A default-constructed block is the library's default; the
// library writes back only the four computed tone-mapping fields.
struct img_transform_params {
    uint32_t cpu_features = 0;  // 0: the platform's features
    int32_t thread_count = 0;   // bands; 0: hardware concurrency; 1 or negative: no split
    bool force_matrix_debayer = false;
    bool color_matrix_enable = false;
    img::color_matrix color_matrix = default_color_matrix;
    bool wb_enable = false;
    float wb_gain_r = 1.0f;
    float wb_gain_gr = 1.0f;
    float wb_gain_b = 1.0f;
    float wb_gain_gb = 1.0f;
    float saturation = 1.0f;
    float hue = 0.0f;        // half turns
    int32_t brightness = 0;  // 1/256 of full scale
    int32_t contrast = 0;    // 1/256
    int32_t sharpness = 0;   // 0 off, 1..14
    int32_t denoise = 0;     // 0 off, up to 25
    float gamma = 1.0f;      // exactly 1.0: no table
    bool tonemapping_enable = false;
    bool tonemapping_fixed_factors = false;
    float tonemapping_intensity = 1.0f;
    float tonemapping_global_brightness = 0.5f;
    float tonemapping_scale = 0.0f;
    float tonemapping_offset = 0.0f;
    float tonemapping_exponent = 0.0f;
    float tonemapping_luminance = 0.0f;
    bool smooth_2x2_enable = false;
    bool empia_fix_enable = false;
    bool k520_pixelfix_enable = false;
    int32_t polarization_mode = 0;  // 0..5
};

}  // namespace img
