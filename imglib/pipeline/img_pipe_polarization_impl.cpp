// Polarization path scratch sizing. The path itself only opens its profiler section and
// leaves the destination as it was until its kernels are built.
#include "pipeline/img_pipe_polarization_impl.h"

#include <algorithm>

#include "pipeline/scope_profiler.h"

namespace img_pipe {
namespace {

using img::fourcc;

// The case bit of the fourth character: "P1Cp" and "P1CP" are both 12-bit packed layouts.
constexpr uint32_t fourth_char_case_bit = 0x20u << 24;

bool is_packed_polarization(uint32_t code)
{
    const uint32_t folded = code & ~fourth_char_case_bit;
    return folded == fourcc("P1CP") || folded == fourcc("P2CP");
}

uint64_t dim64(int32_t v)
{
    return uint64_t(std::max(v, 0));
}

}  // namespace

void transform_polarization_img_to_XX(transform_state& state, const img::img_descriptor& dst,
                                      const img::img_descriptor& src, const img::img_transform_params& params)
{
    scope_profiler::profiler_threaded p("transform_polarization_img_to_XX", __LINE__);
    (void)state, (void)dst, (void)src, (void)params;
}

uint64_t get_needed_polarization_scratchspace_size(const img::img_type& dst, const img::img_type& src)
{
    const uint64_t W = dim64(dst.width);
    const uint64_t H = dim64(dst.height);
    // A packed source is unpacked into a "Y16 " temporary of its own size first.
    const uint64_t base = is_packed_polarization(src.fourcc) ? dim64(src.height) * (dim64(src.width) * 16 / 8) : 0;
    if (dst.fourcc == fourcc("BGR4")) {
        if (src.fourcc == fourcc("P280")) {
            return W * H * 4 + H * (W * 64 / 8) + 2 * H * (W * 32 / 8);
        }
        if (src.fourcc == fourcc("P180")) {
            return 5 * W * H;
        }
        // Other sources take the conversion route, which unpacks a packed source first.
        return base;
    }
    if (dst.fourcc == fourcc("Y16 ")) {
        return 0;
    }
    if (dst.fourcc == fourcc("Y800")) {
        // "P180" and "P280" are copied raw; packed sources are unpacked for the conversion.
        return base;
    }
    if (dst.fourcc == fourcc("ADC1")) {
        return base + W * H * 4 + 2 * H * (W * 32 / 8);
    }
    if (dst.fourcc == fourcc("ADC2")) {
        return base + W * H * 8 + 2 * H * (W * 64 / 8);
    }
    return base;
}

}  // namespace img_pipe
