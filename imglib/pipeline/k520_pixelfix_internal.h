// k520 pixel fix: the scratch the kernel's per-frame statistics need.
#pragma once

#include <cstdint>

#include "pipeline/img_types.h"

namespace img_filter::k520_pixelfix {

// 4 * (ceil(w/4) * ceil(h/8) + 2212): the fixed state, then one word per 4x8 cell. The
// fourcc is not consulted. Saturates at UINT32_MAX instead of wrapping.
uint32_t get_scratch_space_size(img::img_type img);

}  // namespace img_filter::k520_pixelfix
