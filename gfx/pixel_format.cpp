// Pixel format table of the display.
#include "pixel_format.h"

#include <drm_fourcc.h>

#include <stdexcept>

namespace orvgx {
namespace {

constexpr std::uint32_t fourcc(char a, char b, char c, char d)
{
    return static_cast<std::uint32_t>(static_cast<unsigned char>(a)) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b)) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(c)) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(d)) << 24;
}

}  // namespace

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
    return 0;
}

bool is_bayer8(PixelFormat format)
{
    return bayer8_fourcc(format) != 0;
}

std::uint32_t bayer8_fourcc(PixelFormat format)
{
    switch (format) {
    case PixelFormat::RGGB8: return fourcc('R', 'G', 'G', 'B');
    case PixelFormat::GRBG8: return fourcc('G', 'R', 'B', 'G');
    case PixelFormat::GBRG8: return fourcc('G', 'B', 'R', 'G');
    case PixelFormat::BGGR8: return fourcc('B', 'A', '8', '1');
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
