// Mono "Y800" to grey "BGR3", "BGR4" and "RGB6": a converter of the portable image-transform chain.
#pragma once

#include "pipeline/img_types.h"
#include "pipeline/kernel_func_list.h"

namespace img_filter::transform {

// Kernel for a "Y800" source and a "BGR3"/"BGR4"/"RGB6" destination of the same size, else null.
transform_func get_transform_y8_to_rgb_c(const img::img_type& dst, const img::img_type& src);

}  // namespace img_filter::transform
