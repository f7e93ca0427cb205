// Small rules shared by the Bayer and mono paths.
#pragma once

#include <cstdint>

#include "pipeline/img_transform_params.h"
#include "pipeline/img_transform_pipe_state.h"
#include "pipeline/img_types.h"

namespace img_pipe::path_rules {

// The intermediates are carved by the destination's size and the scratch sized for it, so
// only pairs of one size have a consistent layout.
inline bool same_size(const img::img_descriptor& dst, const img::img_descriptor& src)
{
    return dst.width == src.width && dst.height == src.height && dst.width > 0 && dst.height > 0;
}

inline bool scratch_holds(const transform_state& state, uint64_t bytes)
{
    return uint64_t(state.scratch_size()) >= bytes;
}

inline bool sharpen(const img::img_transform_params& p)
{
    return p.sharpness != 0 || p.denoise != 0;
}

}  // namespace img_pipe::path_rules
