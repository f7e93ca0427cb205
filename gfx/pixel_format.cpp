// Pixel format table of the display.
#include "pixel_format.h"

#include "pipeline/img_types.h"

#include <drm_fourcc.h>

#include <stdexcept>

namespace orvgx {
// A Bayer mosaic stores one sample per pixel, so each Bayer format takes the size of its sample: 1
// byte at 8 bits, 2 at 16.
int bytes_per_pixel(PixelFormat format)
{
    switch (format) {
    case PixelFormat::RGB24: return 3;
    case PixelFormat::RGB32: return 4;
    case PixelFormat::RGB64: return 8;
    case PixelFormat::Y800:
    case PixelFormat::RGGB8:
    case PixelFormat::GRBG8:
    case PixelFormat::GBRG8:
    case PixelFormat::BGGR8: return 1;
    case PixelFormat::Y16:
    case PixelFormat::RGGB16:
    case PixelFormat::GRBG16:
    case PixelFormat::GBRG16:
    case PixelFormat::BGGR16: return 2;
    }
    // Reached only for an integer cast to PixelFormat that names no enumerator, since every
    // enumerator returns inside the switch.
    return 0;
}

bool is_bayer8(PixelFormat format)
{
    // Derived from bayer8_fourcc, so the set of 8-bit Bayer formats lives in that one switch.
    return bayer8_fourcc(format) != 0;
}

std::uint32_t bayer8_fourcc(PixelFormat format)
{
    switch (format) {
    case PixelFormat::RGGB8: return img::fourcc("RGGB");
    case PixelFormat::GRBG8: return img::fourcc("GRBG");
    case PixelFormat::GBRG8: return img::fourcc("GBRG");
    // BGGR8 goes by "BA81", not by its letter order as the other three do.
    case PixelFormat::BGGR8: return img::fourcc("BA81");
    default: return 0;
    }
}

std::uint32_t pixelformat_to_drm_format(PixelFormat format)
{
    switch (format) {
    case PixelFormat::RGB32: return DRM_FORMAT_XRGB8888;
    case PixelFormat::RGB24:
    case PixelFormat::Y800:
    case PixelFormat::RGGB8:
    case PixelFormat::GRBG8:
    case PixelFormat::GBRG8:
    // These share RGB888 buffers of three bytes a pixel, whatever the frame's own size: a
    // 640-pixel Y800 row of 640 bytes takes 1920 buffer bytes.
    case PixelFormat::BGGR8: return DRM_FORMAT_RGB888;
    case PixelFormat::RGB64:
    case PixelFormat::Y16:
    case PixelFormat::RGGB16:
    case PixelFormat::GRBG16:
    case PixelFormat::GBRG16:
    case PixelFormat::BGGR16: throw std::runtime_error("invalid pixel format RGB64/Y16 for DRM buffer");
    }
    throw std::runtime_error("Unknown pixel format for DRM buffer");
}

}  // namespace orvgx
