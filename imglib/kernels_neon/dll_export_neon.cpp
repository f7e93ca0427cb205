// The NEON kernel module's entry and list. k520_pixelfix, pol_visualization and pol_accumulate
// have no NEON kernels. Built for every target: without NEON the getters come from
// without_neon/neon_getters_decline.cpp and decline every type.
#include "kernels_neon/dll_export_neon.h"

#include "kernels_neon/neon_getters.h"

#include "pipeline/cpu_features.h"

namespace {

// NEON converter getters in the order the image-transform slot asks them.
constexpr transform_func_getter image_transform_chain[] = {
    img_filter::transform::yuv::get_transform_yuv16p_to_dst_function_neon,
    img_filter::transform::yuv::get_transform_Y411_YUV8p_neon,
    img_filter::transform::yuv::get_transform_YUY2_YUV8p_neon,
    img_filter::transform::yuv::get_transform_YUV8p_to_RGB_neon,
    img_filter::transform::fcc1x_packed::get_transform_fcc10or12_packed_to_fcc16_neon_v0,
    img_filter::transform::get_transform_y8_to_rgb_neon,
};

const kernel_func_list neon_func_list = {
    .cpu_features = img::cpu::armv7_neon,
    .by_matrix = neon_get_transform_by_matrix_func,
    .by_edge = img_filter::transform::by_edge::get_transform_by8_to_dst_neon,
    .sharpness_denoise = img_filter::sharpness_denoise::get_sharpness_denoise_neon_v0,
    .tonemapping = img_filter::tonemapping::get_transform_function_neonv8_v0,
    .k520_pixelfix = nullptr,
    .image_transform = neon_get_image_transform_func,
    .smooth_2x2_y8 = neon_get_apply_2x2_smooth_y8_func,
    .whitebalance = img_filter::whitebalance::get_apply_img_neon,
    .y_params = img_filter::yuv_planar::get_apply_y_params_neon,
    .uv_params = img_filter::yuv_planar::get_apply_uv_params_neon,
    .pol_visualization = nullptr,
    .pol_accumulate = nullptr,
};

}  // namespace

transform_func neon_get_image_transform_func(img::img_type dst, img::img_type src)
{
    return img_pipe::first_accepting(image_transform_chain, dst, src);
}

kernel_func_list neon_get_func_list()
{
    return neon_func_list;
}

namespace img::dll_export::neon {

void* get_function_address(const char* name)
{
    return img_pipe::answer_get_func_list(name, &neon_get_func_list);
}

}  // namespace img::dll_export::neon
