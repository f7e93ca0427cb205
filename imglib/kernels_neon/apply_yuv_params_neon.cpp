// Brightness/contrast and saturation/hue getters of the NEON module: the kernel by code, for
// lines of at least one block (8 samples at 8 bits, 4 at 16 bits).
#include "kernels_neon/neon_getters.h"
#include "kernels_neon/neon_kernels.h"

namespace img_filter::yuv_planar {

kernel_func_list::y_params_kernel get_apply_y_params_neon(img::img_type type)
{
    if ((type.fourcc == img::fourcc("YU8p") || type.fourcc == img::fourcc("Y800")) && type.width >= 8) {
        return detail::apply_y_params_y8_neon;
    }
    if ((type.fourcc == img::fourcc("Y16 ") || type.fourcc == img::fourcc("YUGp")) && type.width >= 4) {
        return detail::apply_y_params_y16_neon;
    }
    return nullptr;
}

kernel_func_list::uv_params_kernel get_apply_uv_params_neon(img::img_type type)
{
    if (type.fourcc == img::fourcc("YU8p") && type.width >= 8) {
        return detail::apply_uv_params_y8_neon;
    }
    if (type.fourcc == img::fourcc("YUGp") && type.width >= 4) {
        return detail::apply_uv_params_y16_neon;
    }
    return nullptr;
}

}  // namespace img_filter::yuv_planar
