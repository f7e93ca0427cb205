// Matrix-demosaic getter of the NEON module: the 8- or 16-bit kernel by Bayer source code.
#include "kernels_neon/neon_getters.h"
#include "kernels_neon/neon_kernels.h"

// Decided by the source code alone; each kernel hands the sizes it cannot serve to the portable
// kernel and leaves destinations it does not write untouched.
kernel_func_list::by_matrix_kernel neon_get_transform_by_matrix_func(img::img_type, img::img_type src)
{
    using namespace img_filter::transform::by_matrix::functions;
    const uint32_t s = src.fourcc;
    if (s == img::fourcc("BA81") || s == img::fourcc("GRBG") || s == img::fourcc("RGGB") || s == img::fourcc("GBRG")) {
        return transform_by8_to_dest_by_mtx_neonv8_v0;
    }
    if (s == img::fourcc("BA16") || s == img::fourcc("GB16") || s == img::fourcc("BG16") || s == img::fourcc("RG16")) {
        return transform_by16_to_dest_by_mtx_neonv8_v0;
    }
    return nullptr;
}
