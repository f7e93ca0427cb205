// Empia pattern fix: white-balance gains that even out a mono sensor's fixed 2x2 gain pattern.
#pragma once

#include <cstdint>

#include "pipeline/auto_alg.h"
#include "pipeline/img_types.h"

namespace img::empia_fix {

// Four gains r, gr, b, gb (64 = 1.0), r in the lowest byte, for "Y800" and "Y16 " taken as
// "RGGB"/"RG16"; 0x40404040 for anything else or when a position averages 0.
uint32_t calc_empia_wb_values(const img::img_descriptor& img, auto_alg::auto_sample_points& pts);

namespace detail {
uint32_t calc_empia_y8_wb_values(const img::img_descriptor& img, auto_alg::auto_sample_points& pts);
uint32_t calc_empia_y16_wb_values(const img::img_descriptor& img, auto_alg::auto_sample_points& pts);
}  // namespace detail

}  // namespace img::empia_fix
