// k520 pixel fix kernel: statistics of the frame first, then one multiplication per pixel.
#include "kernels_c/k520_pixelfix_c.h"

#include <cstddef>

#include "pipeline/k520_pixelfix_internal.h"

namespace img_filter::k520_pixelfix {

void apply_pixelfix_inplace_c(img::img_descriptor img, void* scratch, uint32_t size)
{
    using namespace k520_pixelfix_internal;
    if (img.width % 2 != 0 || img.height % 4 != 0) return;
    if (img.fourcc != img::fourcc("Y800") && img.fourcc != img::fourcc("Y16 ")) return;
    // The state holds 64-bit sums: ARMv7 faults on them unaligned, so it starts at the first
    // 8-byte boundary of the scratch.
    const uintptr_t at = reinterpret_cast<uintptr_t>(scratch);
    const uint64_t skip = (8 - at % 8) % 8;
    const uint64_t cells = img.width > 0 && img.height > 0
                               ? uint64_t((img.width + 3) / 4) * uint64_t((img.height + 7) / 8)
                               : 0;
    if (scratch == nullptr || skip + sizeof(pixelfix_state_int) + 4 * cells > size) return;
    auto& state = *reinterpret_cast<pixelfix_state_int*>(static_cast<uint8_t*>(scratch) + skip);
    pixelfix_clear_and_setup_state(state);
    if (img.fourcc == img::fourcc("Y16 ")) {
        pixelfix_calc_brightness_y16(img, state);
    } else {
        pixelfix_calc_brightness_y8(img, state);
    }
    pixelfix_build_precalc_table(state);
    pixelfix_apply_gains(img, state);
}

kernel_func_list::k520_pixelfix_kernel get_apply_pixelfix_c(img::img_type)
{
    return apply_pixelfix_inplace_c;
}

}  // namespace img_filter::k520_pixelfix
