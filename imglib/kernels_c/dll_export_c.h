// Entry of the portable kernel module and its kernel list.
#pragma once

#include "pipeline/kernel_func_list.h"

namespace img::dll_export::c {

// "get_func_list" gives c_get_func_list; any other name null.
void* get_function_address(const char* name);

}  // namespace img::dll_export::c

kernel_func_list c_get_func_list();

// The portable image-transform slot: asks the converter getters in a fixed order.
transform_func c_func_get_image_transform_func(img::img_type dst, img::img_type src);
