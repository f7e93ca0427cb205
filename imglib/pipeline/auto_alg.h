// Coarse colour sampling of an image, shared by the automatic corrections.
#pragma once

#include <cstdint>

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

}  // namespace auto_alg
