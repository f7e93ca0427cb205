// Mono to grey RGB: plain replication per line, written as loops the compiler vectorises.
#include "kernels_c/y8_to_rgb_c.h"

#include <bit>
#include <cstddef>
#include <cstring>

// The line kernels build a whole pixel in an integer and memcpy it out, so the integer's byte
// order becomes the pixel's byte order.
static_assert(std::endian::native == std::endian::little, "pixels are stored as LE words");

namespace img_filter::transform {

void y8_line_to_bgr24_c(uint8_t* __restrict dst, const uint8_t* __restrict src, int width)
{
    for (int i = 0; i < width; ++i) {
        dst[3 * i] = src[i];
        dst[3 * i + 1] = src[i];
        dst[3 * i + 2] = src[i];
    }
}

void y8_line_to_bgra32_c(uint8_t* __restrict dst, const uint8_t* __restrict src, int width)
{
    for (int i = 0; i < width; ++i) {
        // Multiplying by 0x010101 copies Y into the three low bytes, and the OR sets the top byte;
        // Y 0x80 gives 0xff808080, stored as 80 80 80 ff.
        const uint32_t v = src[i] * 0x010101u | 0xff000000u;
        std::memcpy(dst + 4 * i, &v, 4);
    }
}

}  // namespace img_filter::transform

namespace {

using namespace img_filter::transform;

// B, G and R hold Y in their high byte (255 gives 65280); alpha is 255, not 65535.
void y8_line_to_bgra64(uint8_t* __restrict dst, const uint8_t* __restrict src, int width)
{
    for (int i = 0; i < width; ++i) {
        // The three low 16-bit words each get Y << 8, and the top word is set to 0x00ff.
        const uint64_t v = uint64_t(src[i]) * 0x0000010001000100ull | 0x00ff000000000000ull;
        std::memcpy(dst + 8 * i, &v, 8);
    }
}

void transform_y8_to_rgb24_c(img::img_descriptor dst, img::img_descriptor src)
{
    // Each kernel only picks the line routine; y8_lines_to_rgb handles the line order and both
    // pitches.
    y8_lines_to_rgb<y8_line_to_bgr24_c>(dst, src);
}

void transform_y8_to_rgb32_c(img::img_descriptor dst, img::img_descriptor src)
{
    y8_lines_to_rgb<y8_line_to_bgra32_c>(dst, src);
}

void transform_y8_to_rgb64_c(img::img_descriptor dst, img::img_descriptor src)
{
    y8_lines_to_rgb<y8_line_to_bgra64>(dst, src);
}

}  // namespace

namespace img_filter::transform {

transform_func get_transform_y8_to_rgb_c(const img::img_type& dst, const img::img_type& src)
{
    // A source other than "Y800", or any change of size, is refused before the destination format
    // is looked at.
    if (src.fourcc != img::fourcc("Y800") || dst.width != src.width || dst.height != src.height) {
        return nullptr;
    }
    if (dst.fourcc == img::fourcc("BGR3")) {
        return transform_y8_to_rgb24_c;
    }
    if (dst.fourcc == img::fourcc("BGR4")) {
        return transform_y8_to_rgb32_c;
    }
    if (dst.fourcc == img::fourcc("RGB6")) {
        return transform_y8_to_rgb64_c;
    }
    return nullptr;
}

}  // namespace img_filter::transform
