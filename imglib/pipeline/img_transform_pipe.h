// The image library's conversion entry: setup per format pair, transform per frame, and
// the table of the pairs it converts.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "pipeline/img_transform_params.h"
#include "pipeline/img_transform_pipe_state.h"
#include "pipeline/img_types.h"

namespace img {

// Sizes the state's scratch for the pair and restarts the tone-mapping history; false when
// the scratch memory cannot be had.
bool setup_transform_pipe(img_pipe::transform_state& state, const img_type& dst, const img_type& src);

// Converts src into dst. A call whose types differ from the last successful setup sets up
// again first, and writes nothing if that fails.
void transform_pipe(img_descriptor dst, img_descriptor src, img_transform_params& params,
                    img_pipe::transform_state& state);

}  // namespace img

namespace img_pipe {

struct transform_path_desc {
    uint32_t src_fccs[4];  // each list ends at its first 0
    uint32_t dst_fccs[4];
    bool flags[9];
};

constexpr int transform_path_desc_count = 32;
extern const transform_path_desc transform_path_desc_list[transform_path_desc_count];

struct transform_pipe_support_info {
    std::array<bool, 9> flags;
    bool found;
};

std::optional<transform_pipe_support_info> get_transform_pipe_support_info(uint32_t dst_fourcc, uint32_t src_fourcc);
std::vector<uint32_t> get_transform_pipe_src_fccs();
std::vector<uint32_t> get_transform_pipe_dst_fccs(uint32_t src_fourcc);

}  // namespace img_pipe
