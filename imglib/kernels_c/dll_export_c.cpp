// The portable kernel module's entry and list. A slot stays null until its kernels exist;
// the dispatch then finds no portable kernel for it and the step does nothing.
#include "kernels_c/dll_export_c.h"

#include "kernels_c/by8_edge_c.h"
#include "kernels_c/by_depth_hsv_c.h"
#include "kernels_c/by_matrix_c.h"
#include "kernels_c/fcc1x_packed_c.h"
#include "kernels_c/k520_pixelfix_c.h"
#include "kernels_c/lut_c.h"
#include "kernels_c/polarization_c.h"
#include "kernels_c/sharpness_denoise_c.h"
#include "kernels_c/tonemapping_c.h"
#include "kernels_c/whitebalance_c.h"
#include "kernels_c/y8_to_rgb_c.h"
#include "kernels_c/yuv_packed_c.h"
#include "kernels_c/yuv_planar_c.h"
#include "kernels_c/yuv_to_rgb_c.h"
#include "pipeline/cpu_features.h"

namespace {

// Converter getters in the order the image-transform slot asks them: Bayer depth change,
// "YUGp" out, "Y411", "YUY2", "YU8p" out, packed 10/12-bit, polarization, mono to RGB, HSV.
constexpr transform_func_getter image_transform_chain[] = {
    img_filter::transform::by::get_transform_byXX_to_byYY_c,
    img_filter::transform::yuv::get_transform_yuv16p_to_dst_function_c,
    img_filter::transform::yuv::get_transform_Y411_YUV8p_c,
    img_filter::transform::yuv::get_transform_YUY2_YUV8p_c,
    img_filter::transform::yuv::get_transform_YUV8p_to_RGB_c,
    img_filter::transform::fcc1x_packed::get_transform_fcc10or12_packed_to_fcc16_c,
    img_filter::polarization::get_transform_func_c,
    img_filter::transform::get_transform_y8_to_rgb_c,
    img_filter::transform::get_transform_hsv_to_rgb_c,
};

// The 2x2 smoothing serves every type: the step hands it one 8-bit plane.
kernel_func_list::smooth_2x2_y8_kernel c_func_get_apply_2x2_smooth_y8_func(img::img_type)
{
    return img_filter::smooth_2x2::apply_y8_c;
}

const kernel_func_list c_func_list = {
    .cpu_features = img::cpu::arm_c,
    .by_matrix = img_filter::transform::by_matrix::get_transform_bayer_to_dst_c,
    .by_edge = img_filter::transform::by_edge::get_transform_by8_to_dst_c,
    .sharpness_denoise = img_filter::sharpness_denoise::get_sharpness_denoise_c,
    .tonemapping = img_filter::tonemapping::get_transform_function_c,
    .k520_pixelfix = img_filter::k520_pixelfix::get_apply_pixelfix_c,
    .image_transform = c_func_get_image_transform_func,
    .smooth_2x2_y8 = c_func_get_apply_2x2_smooth_y8_func,
    .whitebalance = img_filter::whitebalance::get_apply_img_c,
    .y_params = img_filter::yuv_planar::get_apply_y_params_c,
    .uv_params = img_filter::yuv_planar::get_apply_uv_params_c,
    .pol_visualization = img_filter::polarization::get_transform_vis_func_c,
    .pol_accumulate = img_filter::polarization::get_transform_pol_accu_c,
};

}  // namespace

transform_func c_func_get_image_transform_func(img::img_type dst, img::img_type src)
{
    return img_pipe::first_accepting(image_transform_chain, dst, src);
}

kernel_func_list c_get_func_list()
{
    return c_func_list;
}

namespace img::dll_export::c {

void* get_function_address(const char* name)
{
    return img_pipe::answer_get_func_list(name, &c_get_func_list);
}

}  // namespace img::dll_export::c
