// Tone-mapping kernels: every pixel v becomes scale * v / (v + sigma(L)) + offset in full scale,
// with L the local luminance (mosaics: one pixel of each colour around it; mono: v itself).
#pragma once

#include <cstdint>

#include "pipeline/img_types.h"
#include "pipeline/kernel_func_list.h"
#include "pipeline/tonemapping.h"

namespace img_filter::tonemapping {

// "Y800" and "Y16 " at any size; 8- and 16-bit Bayer at least 2x2; null otherwise.
kernel_func_list::tonemapping_kernel get_transform_function_c(img::img_type type);

namespace detail {

// In place. The mono kernels map every pixel through a derived table; the Bayer kernels keep
// one input line in the scratch and do nothing when the scratch is smaller than
// get_scratch_space_size(img).
void apply_pix_mono8_c_v0(img::img_descriptor img, const tonemapping_factors& factors, pow_lookup_table& table,
                          void* scratch, uint32_t scratch_size);
void apply_pix_mono16_c_v0(img::img_descriptor img, const tonemapping_factors& factors, pow_lookup_table& table,
                           void* scratch, uint32_t scratch_size);
void apply_pix8_c_v0(img::img_descriptor img, const tonemapping_factors& factors, pow_lookup_table& table,
                     void* scratch, uint32_t scratch_size);
void apply_pix16_c_v0(img::img_descriptor img, const tonemapping_factors& factors, pow_lookup_table& table,
                      void* scratch, uint32_t scratch_size);

}  // namespace detail

}  // namespace img_filter::tonemapping
