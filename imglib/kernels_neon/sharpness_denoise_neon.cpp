// Sharpness/denoise getter of the NEON module: images of one type, wide enough for the
// kernels' first block (and, for planar YUV, for the chroma box average).
#include "kernels_neon/neon_getters.h"
#include "kernels_neon/neon_kernels.h"

namespace img_filter::sharpness_denoise {

kernel_func_list::sharpness_denoise_kernel get_sharpness_denoise_neon_v0(img::img_type dst, img::img_type src)
{
    if (dst.fourcc != src.fourcc || dst.width != src.width || dst.height != src.height) {
        return nullptr;
    }
    if ((src.fourcc == img::fourcc("Y16 ") || src.fourcc == img::fourcc("YUGp")) && src.width >= 8) {
        return detail::apply_y16_neon_v0;
    }
    if (src.fourcc == img::fourcc("Y800") && src.width >= 16) {
        return detail::apply_y8_neon_v0;
    }
    if (src.fourcc == img::fourcc("YU8p") && src.width >= 32) {
        return detail::apply_y8_neon_v0;
    }
    return nullptr;
}

}  // namespace img_filter::sharpness_denoise
