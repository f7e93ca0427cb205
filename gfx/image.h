// Images the renderer draws and the pixel buffers that fill them.
#pragma once

#include "geom.h"
#include "pixel_format.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace orvgx {

// Hints for a renderer with texture units; the software renderer ignores them.
enum class TextureFlags : int {};
// What the font engine and loadImage ask for.
inline constexpr TextureFlags default_texture_flags = TextureFlags{3};

// A pixel buffer that can be handed to an image.
class IImageBuffer {
public:
    virtual ~IImageBuffer() = default;
    virtual int stride() const = 0;  // bytes per row
    virtual int width() const = 0;
    virtual int height() const = 0;
    virtual PixelFormat format() const = 0;
    virtual uint8_t* data() const = 0;
    virtual uint8_t* lock() = 0;
    virtual void unlock() = 0;
};

// A plain byte buffer of stride * height zero bytes.
class Pixmap : public IImageBuffer {
public:
    Pixmap() = default;
    Pixmap(int width, int height, int stride, PixelFormat format);

    int stride() const override { return stride_; }
    int width() const override { return width_; }
    int height() const override { return height_; }
    PixelFormat format() const override { return format_; }
    uint8_t* data() const override { return const_cast<uint8_t*>(bytes_.data()); }
    uint8_t* lock() override { return bytes_.data(); }
    void unlock() override {}
    size_t size_bytes() const { return bytes_.size(); }

private:
    int height_ = 0;
    int width_ = 0;
    int stride_ = 0;
    PixelFormat format_ = PixelFormat::RGB32;
    std::vector<uint8_t> bytes_;
};

class Image {
public:
    virtual ~Image() = default;
    virtual void* getInternal() = 0;
    virtual PixelFormat getFormat() = 0;
    virtual TextureFlags getFlags() = 0;
    virtual Vec2<int> size() = 0;
    // The anchor point, in image pixels, that drawImage puts at the drawing position.
    virtual void setHandle(float x, float y) = 0;
    // Replaces size and pixels from a buffer whose rows are `step` bytes apart.
    virtual void updateContent(void* data, int width, int height, int step, PixelFormat format) = 0;
    virtual void updateContent(std::shared_ptr<IImageBuffer> buffer) = 0;
};

// The software renderer's image: pixels in ordinary memory, 0xAARRGGBB words
// (bytes blue, green, red, alpha) once filled by updateContent.
class drmImage : public Image {
public:
    drmImage(unsigned width, unsigned height, PixelFormat format);

    void* getInternal() override { return nullptr; }
    PixelFormat getFormat() override { return pixels.format(); }
    TextureFlags getFlags() override { return flags; }
    Vec2<int> size() override { return {pixels.width(), pixels.height()}; }
    void setHandle(float x, float y) override { handle_pos = {x, y}; }
    void updateContent(void* data, int width, int height, int step, PixelFormat format) override;
    void updateContent(std::shared_ptr<IImageBuffer> buffer) override;

    Vec2<float> handle() const { return handle_pos; }
    uint8_t* data() { return pixels.lock(); }
    const uint8_t* data() const { return pixels.data(); }
    // Bytes the stored pixels take: the stride over the width.
    size_t size_bytes() const { return pixels.size_bytes(); }

    static int bytesPerPixel(PixelFormat format);

private:
    Vec2<float> handle_pos{0.0f, 0.0f};
    Pixmap pixels;
    TextureFlags flags = default_texture_flags;
};

}  // namespace orvgx
