// Filter support the pipeline calls directly (not through the dispatch): run-length decoder,
// empia gains. Each is defined by its own unit.
#pragma once

#include <cstdint>

#include "pipeline/auto_alg.h"
#include "pipeline/img_transform_params.h"
#include "pipeline/img_types.h"

namespace img::rle_compressed {
// 1 when the destination is completely decoded, 0 for corrupt input.
int unpack(img::img_descriptor dst, img::img_descriptor src);
}

namespace img::empia_fix {
// Four gains r, gr, b, gb (64 = 1.0), r in the lowest byte.
uint32_t calc_empia_wb_values(const img::img_descriptor& img, auto_alg::auto_sample_points& pts);
}
