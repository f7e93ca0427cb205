// Pixel formats of frames handed to the display and their DRM buffer formats.
#pragma once

#include <cstdint>

namespace orvgx {

// Shared with the image interfaces and the camera side (a camera image type is
// the matching value plus 1), so the numbers are fixed.
enum class PixelFormat : int {
    RGB24 = 0,
    RGB32 = 1,
    RGB64 = 2,
    Y800 = 3,
    RGGB8 = 4,
    GRBG8 = 5,
    GBRG8 = 6,
    BGGR8 = 7,
    Y16 = 8,
    RGGB16 = 9,
    GRBG16 = 10,
    GBRG16 = 11,
    BGGR16 = 12,
};

// Bytes one pixel of the format takes in a frame; 0 for values outside the enumeration.
int bytes_per_pixel(PixelFormat format);

// True for the four 8-bit Bayer formats the display converts.
bool is_bayer8(PixelFormat format);

// The image library's FOURCC of an 8-bit Bayer format; 0 for any other format.
std::uint32_t bayer8_fourcc(PixelFormat format);

// DRM FOURCC of the primary buffers that hold frames of this format; throws
// std::runtime_error for formats the display cannot show.
std::uint32_t pixelformat_to_drm_format(PixelFormat format);

}  // namespace orvgx
