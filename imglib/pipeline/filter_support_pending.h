// Filter support the pipeline calls directly (not through the dispatch): empia gains.
#pragma once

#include <cstdint>

#include "pipeline/auto_alg.h"
#include "pipeline/img_transform_params.h"
#include "pipeline/img_types.h"

namespace img::empia_fix {
// Four gains r, gr, b, gb (64 = 1.0), r in the lowest byte.
uint32_t calc_empia_wb_values(const img::img_descriptor& img, auto_alg::auto_sample_points& pts);
}
