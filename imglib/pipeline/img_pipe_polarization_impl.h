// The polarization path and its scratch sizing.
#pragma once

#include <cstdint>

#include "pipeline/img_transform_params.h"
#include "pipeline/img_transform_pipe_state.h"
#include "pipeline/img_types.h"

namespace img_pipe {

// Routes by format pair: a P180 or P280 source to BGR4 is drawn in the polarization mode clamped
// to 0..5, and to Y800 it is copied raw. To Y16 a packed source is unpacked and any other is
// copied raw; all other pairs go through the conversion.
void transform_polarization_img_to_XX(transform_state& state, const img::img_descriptor& dst,
                                      const img::img_descriptor& src, const img::img_transform_params& params);

// Scratch bytes the polarization path needs for the pair, counted from dst's size plus a Y16
// unpack of a packed source.
uint64_t get_needed_polarization_scratchspace_size(const img::img_type& dst, const img::img_type& src);

}  // namespace img_pipe
