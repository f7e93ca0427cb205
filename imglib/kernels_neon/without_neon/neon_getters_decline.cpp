// The NEON module's getters where the target has no NEON: CMake leaves the kernels out and
// builds this file instead, so every getter declines and the portable module serves each step.
#include "kernels_neon/neon_getters.h"

// Returns nullptr for any pair of types. The signature matches the declaration in neon_getters.h,
// and the parameters stay unnamed because nothing reads them.
kernel_func_list::by_matrix_kernel neon_get_transform_by_matrix_func(img::img_type, img::img_type) { return nullptr; }
kernel_func_list::smooth_2x2_y8_kernel neon_get_apply_2x2_smooth_y8_func(img::img_type) { return nullptr; }

namespace img_filter::transform::by_edge {
// Declines every source and destination type, so this module offers no by_edge kernel for any
// pair.
kernel_func_list::by_edge_kernel get_transform_by8_to_dst_neon(img::img_type, img::img_type) { return nullptr; }
}

namespace img_filter::sharpness_denoise {
kernel_func_list::sharpness_denoise_kernel get_sharpness_denoise_neon_v0(img::img_type, img::img_type) { return nullptr; }
}

namespace img_filter::tonemapping {
kernel_func_list::tonemapping_kernel get_transform_function_neonv8_v0(img::img_type) { return nullptr; }
}

namespace img_filter::whitebalance {
// The NEON build declines only lines narrower than 16 or codes that place_gains rejects; this one
// declines every type, whatever its width.
kernel_func_list::whitebalance_kernel get_apply_img_neon(img::img_type) { return nullptr; }
}

namespace img_filter::yuv_planar {
kernel_func_list::y_params_kernel get_apply_y_params_neon(img::img_type) { return nullptr; }
kernel_func_list::uv_params_kernel get_apply_uv_params_neon(img::img_type) { return nullptr; }
}  // namespace img_filter::yuv_planar

namespace img_filter::transform {
transform_func get_transform_y8_to_rgb_neon(const img::img_type&, const img::img_type&) { return nullptr; }
}

namespace img_filter::transform::yuv {
transform_func get_transform_YUV8p_to_RGB_neon(const img::img_type&, const img::img_type&) { return nullptr; }
transform_func get_transform_yuv16p_to_dst_function_neon(const img::img_type&, const img::img_type&) { return nullptr; }
transform_func get_transform_Y411_YUV8p_neon(const img::img_type&, const img::img_type&) { return nullptr; }
// Where NEON is built, this getter accepts YUY2 to YU8p and back for equal sizes and an even
// width; here it returns nullptr for those pairs too.
transform_func get_transform_YUY2_YUV8p_neon(const img::img_type&, const img::img_type&) { return nullptr; }
}  // namespace img_filter::transform::yuv

namespace img_filter::transform::fcc1x_packed {
transform_func get_transform_fcc10or12_packed_to_fcc16_neon_v0(const img::img_type&, const img::img_type&) { return nullptr; }
}
