// Coarse colour sampling of an image, shared by the automatic corrections, and brightness
// statistics over the samples.
#pragma once

#include <cstdint>

#include "pipeline/img_transform_params.h"
#include "pipeline/img_types.h"

namespace auto_alg {

struct auto_sample_points {
    struct pixel {
        uint8_t r;
        uint8_t gr;  // green on the red line
        uint8_t b;
        uint8_t gb;  // green on the blue line
        uint8_t g;   // (gr + gb) >> 1
    };
    static constexpr int max_points = 2000;

    int32_t count;
    pixel points[max_points];
};

struct color_matrix_params {
    img::color_matrix matrix;
    bool enabled;
};

// Gains, 64 = 1.0.
struct rgb_tripel {
    int32_t r, g, b;
};

// Grid steps width/41 and height/31; every sampler first sets count to 0.
void auto_sample_by_img(const img::img_descriptor& img, auto_sample_points& pts);
void auto_sample_by8img(const img::img_descriptor& img, auto_sample_points& pts);
void auto_sample_by16img(const img::img_descriptor& img, auto_sample_points& pts);
void auto_sample_by12pa_img(const img::img_descriptor& img, auto_sample_points& pts);

// Mean of single pixels on the grid: 128 (8-bit) or 32768 (16-bit) without samples; the ratio
// overloads add the share above 239 (61439), written only with samples.
void auto_sample_y8img(const img::img_descriptor& img, int& brightness);
void auto_sample_y8img(const img::img_descriptor& img, int& brightness, float& ratio);
void auto_sample_y16img(const img::img_descriptor& img, int& brightness);
void auto_sample_y16img(const img::img_descriptor& img, int& brightness, float& ratio);
void auto_sample_mono_img(const img::img_descriptor& img, int& brightness, float& ratio);

int calc_resulting_brightness(const auto_sample_points& pts);
int calc_resulting_brightness(const auto_sample_points& pts, const color_matrix_params& cm);
void calc_resulting_brightness_params(int& brightness, float& ratio, const auto_sample_points& pts);
void calc_resulting_brightness_params(int& brightness, float& ratio, const auto_sample_points& pts,
                                      const color_matrix_params& cm);
void calc_resulting_brightness_params(int& brightness, float& ratio, const auto_sample_points& pts,
                                      const color_matrix_params& cm, const rgb_tripel& wb);
float calc_adjusted_y_vgt240(const auto_sample_points& pts, const color_matrix_params& cm);
float calc_adjusted_y_vgt240(const auto_sample_points& pts, const color_matrix_params& cm, const rgb_tripel& wb);

void apply_color_matrix_c(const img::color_matrix& m, int& r, int& g, int& b);
void apply_color_matrix_c(const img::color_matrix& m, auto_sample_points::pixel& p);

}  // namespace auto_alg
