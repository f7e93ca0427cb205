// Stand-ins for the NEON getters whose kernels are not built yet: each declines every type,
// so the dispatch asks the portable module. A getter's definition here is deleted when its
// own unit replaces it.
#include "kernels_neon/neon_getters.h"

namespace img_filter::tonemapping {
kernel_func_list::tonemapping_kernel get_transform_function_neonv8_v0(img::img_type)
{
    return nullptr;
}
}  // namespace img_filter::tonemapping
