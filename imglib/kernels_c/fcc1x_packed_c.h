// Packed 10- and 12-bit mono and Bayer lines expanded to MSB-aligned 16-bit samples.
#pragma once

#include <cstdint>

#include "kernels_c/unaligned_samples.h"
#include "pipeline/img_types.h"
#include "pipeline/kernel_func_list.h"

namespace img_filter::transform::fcc1x_packed {

// "Y12P", "Y1DP", "Y12p", "Y10p" to "Y16 ", and the packed Bayer codes to the 16-bit code of
// the same colour order ("GRCP" to "BA16"), for images of equal width and height; else null.
transform_func get_transform_fcc10or12_packed_to_fcc16_c(const img::img_type& dst, const img::img_type& src);

}  // namespace img_filter::transform::fcc1x_packed

// The 16-bit value of pixel x of one packed line, for code that samples single pixels. Reads
// the bytes of x's group (3 bytes per 2 pixels, 5 bytes per 4).
namespace fcc1x_packed_internal {

// b0 = v[11:4] and b1 low nibble = v[3:0]; b2 = v[11:4] and b1 high nibble = v[3:0].
inline int calc_by12_packed_pix(const uint8_t* line, int x)
{
    const uint8_t* g = line + 3 * (x / 2);
    return (x & 1) != 0 ? g[2] * 256 + (g[1] & 0xF0) : g[0] * 256 + (g[1] & 0x0F) * 16;
}

// High bytes first, both low nibbles in b2.
inline int calc_by12_packed_mipi_pix(const uint8_t* line, int x)
{
    const uint8_t* g = line + 3 * (x / 2);
    return (x & 1) != 0 ? g[1] * 256 + (g[2] & 0xF0) : g[0] * 256 + (g[2] & 0x0F) * 16;
}

// Little-endian 12-bit fields: p0 = b0 + 256 (b1 & 15), p1 = (b1 >> 4) + 16 b2.
inline int calc_by12_spacked_pix(const uint8_t* line, int x)
{
    const uint8_t* g = line + 3 * (x / 2);
    return (x & 1) != 0 ? g[2] * 256 + (g[1] & 0xF0) : (g[1] & 0x0F) * 4096 + g[0] * 16;
}

// Four little-endian 10-bit fields in five bytes.
inline int calc_fcc10_packed_pix(const uint8_t* line, int x)
{
    const uint8_t* g = line + 5 * (x / 4);
    switch (x & 3) {
    case 0:
        return (g[0] + 256 * (g[1] & 3)) * 64;
    case 1:
        return ((g[1] >> 2) + 64 * (g[2] & 15)) * 64;
    case 2:
        return ((g[2] >> 4) + 16 * (g[3] & 63)) * 64;
    default:
        return ((g[3] >> 6) + 4 * g[4]) * 64;
    }
}

using pixel_func = int (*)(const uint8_t* line, int x);

// Whole groups `first` .. `end` - 1 of one line to 16-bit samples at out: the portable row code,
// which the NEON kernels also take for the groups their blocks leave.
template <pixel_func Calc, int GroupBytes, int GroupPixels>
inline void unpack_groups(img_kernels::u16_any* out, const uint8_t* in, int first, int end)
{
    for (int g = first; g < end; ++g) {
        for (int k = 0; k < GroupPixels; ++k) {
            out[g * GroupPixels + k] = uint16_t(Calc(in + g * GroupBytes, k));
        }
    }
}

// The pixel function of one of the twenty packed codes; null for any other code.
pixel_func pixel_func_of(uint32_t fourcc);

}  // namespace fcc1x_packed_internal
