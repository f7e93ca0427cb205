// Stand-ins for the NEON getters whose kernels are not built yet: each declines every type,
// so the dispatch asks the portable module. A getter's definition here is deleted when its
// own unit replaces it.
#include "kernels_neon/neon_getters.h"

kernel_func_list::smooth_2x2_y8_kernel neon_get_apply_2x2_smooth_y8_func(img::img_type)
{
    return nullptr;
}

namespace img_filter::sharpness_denoise {
kernel_func_list::sharpness_denoise_kernel get_sharpness_denoise_neon_v0(img::img_type, img::img_type)
{
    return nullptr;
}
}  // namespace img_filter::sharpness_denoise

namespace img_filter::tonemapping {
kernel_func_list::tonemapping_kernel get_transform_function_neonv8_v0(img::img_type)
{
    return nullptr;
}
}  // namespace img_filter::tonemapping

namespace img_filter::whitebalance {
kernel_func_list::whitebalance_kernel get_apply_img_neon(img::img_type)
{
    return nullptr;
}
}  // namespace img_filter::whitebalance

namespace img_filter::yuv_planar {
kernel_func_list::y_params_kernel get_apply_y_params_neon(img::img_type)
{
    return nullptr;
}

kernel_func_list::uv_params_kernel get_apply_uv_params_neon(img::img_type)
{
    return nullptr;
}
}  // namespace img_filter::yuv_planar
