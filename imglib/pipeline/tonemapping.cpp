// Tone mapping: context reset and the scratch the kernels need.
#include "pipeline/tonemapping.h"

#include <algorithm>

namespace img_filter::tonemapping {

void mark_reset_context(detail::alg_context& ctx)
{
    ctx.initialized = false;
}

uint32_t get_scratch_space_size(img::img_type img)
{
    if (img.fourcc == img::fourcc("Y800") || img.fourcc == img::fourcc("Y16 ")) {
        return 0;
    }
    const int64_t line = int64_t(std::max(img.width, 0)) * img::get_bits_per_pixel(img.fourcc) / 8;
    return uint32_t(std::min<int64_t>(2 * line, UINT32_MAX));
}

uint32_t get_scratch_space_size(const img::img_descriptor& img)
{
    return get_scratch_space_size(img::img_type(img));
}

}  // namespace img_filter::tonemapping
