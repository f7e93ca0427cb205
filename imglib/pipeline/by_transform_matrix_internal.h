// Options of the matrix debayer, shared by the pipeline and both kernel modules.
#pragma once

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
