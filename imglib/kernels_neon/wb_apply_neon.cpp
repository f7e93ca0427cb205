// White-balance getter of the NEON module: the 8- or 16-bit kernel by Bayer code, for lines of
// at least one block, so that the overlapped last block never starts before the line.
#include "kernels_neon/neon_getters.h"
#include "kernels_neon/neon_kernels.h"

#include "kernels_c/whitebalance_c.h"

namespace img_filter::whitebalance {

kernel_func_list::whitebalance_kernel get_apply_img_neon(img::img_type type)
{
    detail::cell_gains unused{};
    if (type.width < 16) {
        return nullptr;
    }
    if (detail::place_gains(type.fourcc, false, 64, 64, 64, 64, unused)) {
        return detail::apply_wb_by8_neon;
    }
    if (detail::place_gains(type.fourcc, true, 64, 64, 64, 64, unused)) {
        return detail::apply_wb_by16_neon;
    }
    return nullptr;
}

}  // namespace img_filter::whitebalance
