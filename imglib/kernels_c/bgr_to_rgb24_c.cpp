// Blue-first to red-first pixels: one byte shuffle moves 5 pixels (4 with the unused byte) at
// a time. Every 16-byte load and store stays inside the line while 6 or more pixels remain;
// the rest go one by one. The x86 baseline has no byte shuffle instruction, so this file is
// one of the kernels a host build compiles for its own CPU (imglib/CMakeLists.txt).
#include "kernels_c/bgr_to_rgb24_c.h"

#include <cstring>

namespace {

using bytes16 = uint8_t __attribute__((vector_size(16)));

template <int In> void bgr_line_to_rgb24(uint8_t* dst, const uint8_t* src, int width)
{
    constexpr int pixels = In == 3 ? 5 : 4;
    const bytes16 order = In == 3 ? bytes16{2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 14, 13, 12, 15}
                                  : bytes16{2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, 15, 15, 15, 15};
    int x = 0;
    for (; x + 6 <= width; x += pixels, src += pixels * In, dst += pixels * 3) {
        bytes16 v;
        std::memcpy(&v, src, sizeof v);
        v = __builtin_shuffle(v, order);
        std::memcpy(dst, &v, sizeof v);
    }
    for (; x < width; ++x, src += In, dst += 3) {
        const uint8_t b = src[0], g = src[1], r = src[2];
        dst[0] = r;
        dst[1] = g;
        dst[2] = b;
    }
}

}  // namespace

namespace img_filter::transform {

void bgr24_line_to_rgb24_c(uint8_t* dst, const uint8_t* src, int width)
{
    bgr_line_to_rgb24<3>(dst, src, width);
}

void bgrx32_line_to_rgb24_c(uint8_t* dst, const uint8_t* src, int width)
{
    bgr_line_to_rgb24<4>(dst, src, width);
}

}  // namespace img_filter::transform
