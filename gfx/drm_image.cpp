// Images and pixel buffers of the software renderer.
#include "image.h"

#include <cstring>
#include <stdexcept>

namespace orvgx {

Pixmap::Pixmap(int width, int height, int stride, PixelFormat format)
    : height_(height), width_(width), stride_(stride), format_(format)
{
    // With any non-positive size the byte vector stays empty; the stride is in bytes.
    if (width > 0 && height > 0 && stride > 0)
        bytes_.assign(static_cast<size_t>(stride) * static_cast<size_t>(height), 0);
}

// Bayer and gray formats are one byte per pixel at 8 bits and two at 16; a value outside the
// switch falls back to four.
int drmImage::bytesPerPixel(PixelFormat format)
{
    switch (format) {
    case PixelFormat::RGB24:
        return 3;
    case PixelFormat::RGB32:
        return 4;
    case PixelFormat::RGB64:
        return 8;
    case PixelFormat::Y800:
    case PixelFormat::RGGB8:
    case PixelFormat::GRBG8:
    case PixelFormat::GBRG8:
    case PixelFormat::BGGR8:
        return 1;
    case PixelFormat::Y16:
    case PixelFormat::RGGB16:
    case PixelFormat::GRBG16:
    case PixelFormat::GBRG16:
    case PixelFormat::BGGR16:
        return 2;
    }
    return 4;
}

// The first stride follows the given format, but updateContent always rebuilds the pixmap as
// four-byte RGB32.
drmImage::drmImage(unsigned width, unsigned height, PixelFormat format)
    : pixels(static_cast<int>(width), static_cast<int>(height), static_cast<int>(width) * bytesPerPixel(format), format)
{
}

namespace {

// Source rows are red, green, blue (, alpha) in memory, as the PNG decoder
// delivers them; stored words are blue-first.
void convert_rgb32(const uint8_t* src, uint8_t* dst, int width)
{
    for (int x = 0; x < width; ++x) {
        // Bytes 0 and 2 trade places, e.g. source 10, 20, 30, 40 becomes 30, 20, 10, 40.
        dst[4 * x + 0] = src[4 * x + 2];
        dst[4 * x + 1] = src[4 * x + 1];
        dst[4 * x + 2] = src[4 * x + 0];
        dst[4 * x + 3] = src[4 * x + 3];
    }
}

void convert_rgb24(const uint8_t* src, uint8_t* dst, int width)
{
    for (int x = 0; x < width; ++x) {
        dst[4 * x + 0] = src[3 * x + 2];
        dst[4 * x + 1] = src[3 * x + 1];
        dst[4 * x + 2] = src[3 * x + 0];
        // Three-byte input has no alpha, so it is made opaque.
        dst[4 * x + 3] = 255;
    }
}

void convert_y800(const uint8_t* src, uint8_t* dst, int width)
{
    for (int x = 0; x < width; ++x) {
        // One gray byte fills blue, green and red alike.
        dst[4 * x + 0] = src[x];
        dst[4 * x + 1] = src[x];
        dst[4 * x + 2] = src[x];
        dst[4 * x + 3] = 255;
    }
}

}  // namespace

void drmImage::updateContent(void* data, int width, int height, int step, PixelFormat format)
{
    // A non-positive size makes a 0 x 0 image, so the copy loop does not run.
    if (width <= 0 || height <= 0)
        width = height = 0;
    // The old pixels are replaced before the format is checked, so an unsupported format throws
    // with the image already emptied.
    pixels = Pixmap(width, height, width * 4, PixelFormat::RGB32);

    void (*convert)(const uint8_t*, uint8_t*, int) = nullptr;
    switch (format) {
    case PixelFormat::RGB32:
        convert = convert_rgb32;
        break;
    case PixelFormat::RGB24:
        convert = convert_rgb24;
        break;
    case PixelFormat::Y800:
        convert = convert_y800;
        break;
    default:
        throw std::runtime_error("drmImage::updateContent - Pixelformat not suppoerted.");
    }
    if (!data)
        return;  // nothing to read: the image stays zero
    const auto* src = static_cast<const uint8_t*>(data);
    uint8_t* dst = pixels.lock();
    // step is the source row length in bytes; destination rows are packed at four bytes per pixel.
    for (int y = 0; y < height; ++y)
        convert(src + static_cast<ptrdiff_t>(y) * step, dst + static_cast<size_t>(y) * width * 4, width);
}

void drmImage::updateContent(std::shared_ptr<IImageBuffer> buffer)
{
    uint8_t* data = buffer->lock();
    try {
        updateContent(data, buffer->width(), buffer->height(), buffer->stride(), buffer->format());
    } catch (...) {
        buffer->unlock();
        throw;
    }
    buffer->unlock();
}

}  // namespace orvgx
