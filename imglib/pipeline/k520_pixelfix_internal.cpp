// k520 pixel fix: scratch sizing.
#include "pipeline/k520_pixelfix_internal.h"

#include <algorithm>

namespace img_filter::k520_pixelfix {

uint32_t get_scratch_space_size(img::img_type img)
{
    constexpr uint64_t fixed_words = 2212;
    const uint64_t w = uint64_t(std::max(img.width, 0));
    const uint64_t h = uint64_t(std::max(img.height, 0));
    return uint32_t(std::min<uint64_t>(4 * ((w + 3) / 4 * ((h + 7) / 8) + fixed_words), UINT32_MAX));
}

}  // namespace img_filter::k520_pixelfix
