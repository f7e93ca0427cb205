// The renderer side of the display: resources (images, fonts), state and drawing into the overlay.
#include "drm_graphics.h"

#include "drawing.h"
#include "helper.h"

#include <spdlog/spdlog.h>
#include <stb_image.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>

namespace orvgx {

std::shared_ptr<Image> drmGraphics::loadImage(std::wstring file)
{
    const std::filesystem::path path = helper::get_resource_directory() / std::filesystem::path(file);
    const std::string name = path.string();
    // The flag is global to the stb decoder; clearing it each call makes rows come top-first
    // whatever other code set.
    stbi_set_flip_vertically_on_load(0);
    int width = 0, height = 0, channels = 0;
    // The deleter frees the decoded pixels on every return, including an exception from
    // createImage or updateContent.
    std::unique_ptr<unsigned char, void (*)(void*)> decoded(stbi_load(name.c_str(), &width, &height, &channels, 4),
                                                            stbi_image_free);
    if (!decoded) {
        spdlog::error("Failed to load image: {}", name);
        return nullptr;
    }
    // Four bytes per pixel were asked for, whatever the file holds.
    std::shared_ptr<Image> image = createImage(width, height, PixelFormat::RGB32, default_texture_flags);
    // The decoder packs rows tightly, so the step is four bytes times the width.
    image->updateContent(decoded.get(), width, height, width * 4, PixelFormat::RGB32);
    return image;
}

// Texture flags have no effect on these images.
std::unique_ptr<Image> drmGraphics::createImage_unique(int w, int h, PixelFormat format, TextureFlags)
{
    return std::make_unique<drmImage>(w, h, format);
}

std::shared_ptr<Image> drmGraphics::createImage(int w, int h, PixelFormat format, TextureFlags)
{
    return std::make_shared<drmImage>(w, h, format);
}

std::shared_ptr<ImageFont> drmGraphics::createFont(const std::string& file, unsigned size)
{
    return font_loader.LoadFont((helper::get_resource_directory() / file).string(), size, 0);
}

void drmGraphics::clear(int r, int g, int b)
{
    // The alpha byte is forced opaque, e.g. (0, 128, 255) gives 0xFF0080FF.
    drawing::fill(drawing::surface_of(draw_buffer), 0xFF000000u | static_cast<uint32_t>(r) << 16 |
                                                        static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(b));
}

void drmGraphics::clear(float r, float g, float b)
{
    clear(drawing::to_int(r), drawing::to_int(g), drawing::to_int(b));
}

// The size is measured from the clamped origin: a clip starting left of the
// buffer keeps its width, one starting past its edge keeps one pixel.
void drmGraphics::setScissor(int x, int y, int w, int h)
{
    if (!draw_buffer)
        return;
    const int64_t W = draw_buffer->width();
    const int64_t H = draw_buffer->height();
    // Worked cases with an 800-wide buffer: x -50, w 200 gives x0 0, right 200, width 200; x 900
    // gives x0 799, right 800, width 1. The 64-bit sums keep x0 + w from overflowing.
    const int64_t x0 = std::clamp<int64_t>(x, 0, W - 1);
    const int64_t y0 = std::clamp<int64_t>(y, 0, H - 1);
    const int64_t right = std::clamp<int64_t>(x0 + w, 0, W);
    const int64_t bottom = std::clamp<int64_t>(y0 + h, 0, H);
    clip = Viewport{static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(right - x0),
                    static_cast<int>(bottom - y0)};
}

void drmGraphics::setColor(float r, float g, float b)
{
    color = {static_cast<uint8_t>(drawing::to_unsigned(r)), static_cast<uint8_t>(drawing::to_unsigned(g)),
             static_cast<uint8_t>(drawing::to_unsigned(b)), 255};
}

void drmGraphics::flush() { throw std::runtime_error("Not implemented."); }

void drmGraphics::drawRectangle(const Rect& rect)
{
    drawRectangle(rect.x1, rect.y1, rect.width(), rect.height());
}

void drmGraphics::drawRectangle(int x, int y, int w, int h)
{
    // Nearly transparent rectangles are skipped; images use a higher threshold of 0.01.
    if (!draw_buffer || alpha < 0.005f)
        return;
    drawing::drawRectangle(x, y, w, h, draw_buffer, current_transform, clip, color, alpha);
}

void drmGraphics::drawRectangle(float x, float y, float w, float h)
{
    drawRectangle(drawing::to_int(x), drawing::to_int(y), drawing::to_int(w), drawing::to_int(h));
}

void drmGraphics::drawImage(Image* image, float x, float y)
{
    if (!draw_buffer || !image || alpha < 0.01f)
        return;
    drawing::drawImage(image, x, y, draw_buffer, current_transform, clip, color, alpha);
}

void drmGraphics::drawImage(std::shared_ptr<Image> image, float x, float y) { drawImage(image.get(), x, y); }

// The extra arguments are ignored; the image is drawn unscaled at x, y.
void drmGraphics::drawImage(std::shared_ptr<Image> image, float x, float y, float, float, float)
{
    drawImage(image.get(), x, y);
}

// As above, the four extra values change nothing.
void drmGraphics::drawImage(std::shared_ptr<Image> image, float x, float y, float, float, float, float)
{
    drawImage(image.get(), x, y);
}

void drmGraphics::drawString(const std::wstring& text, int x, int y)
{
    drawString(text, static_cast<float>(x), static_cast<float>(y));
}

void drmGraphics::drawString(const std::wstring& text, float x, float y)
{
    if (!draw_buffer)
        return;
    // A missing target is ignored silently, but a missing font is an error.
    if (!font)
        throw std::runtime_error("Invalid font.");
    // The local copy keeps the font alive if drawing the text calls setFont on this renderer,
    // which is passed in as this.
    std::shared_ptr<ImageFont> held = font;  // the text may change the font of this renderer
    drawing::drawString(text, x, y, this, draw_buffer, current_transform, clip, color, alpha, held);
}

void drmGraphics::drawString(const std::wstring& text, Vec2<float> position)
{
    drawString(text, position.x, position.y);
}

}  // namespace orvgx
