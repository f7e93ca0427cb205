// Entry of the NEON kernel module and its kernel list.
#pragma once

#include "pipeline/kernel_func_list.h"

namespace img::dll_export::neon {

// "get_func_list" gives neon_get_func_list; any other name null.
void* get_function_address(const char* name);

}  // namespace img::dll_export::neon

kernel_func_list neon_get_func_list();

// The NEON image-transform slot: asks the NEON converter getters in a fixed order.
transform_func neon_get_image_transform_func(img::img_type dst, img::img_type src);
