// The toolkit's renderer interface: resources (images, fonts), state (clip, colour, alpha, transform) and drawing.
#pragma once

#include "geom.h"
#include "image.h"
#include "pixel_format.h"

#include <memory>
#include <string>

namespace orvgx {

class ImageFont;
class Shader;  // opaque: the software renderer has no shaders

// Hints for a renderer with a graphics processor; the software renderer ignores them.
enum class FilterMode : int {};
enum class BlendMode : int {};

// The slot order is part of the interface: the display object implements every
// slot, and each forwarding overload goes through the slot it names.
class Graphics : public Transformable {
public:
    virtual ~Graphics() = default;

    virtual std::shared_ptr<Image> loadImage(std::wstring file) = 0;
    virtual std::unique_ptr<Image> createImage_unique(int w, int h, PixelFormat format, TextureFlags flags) = 0;
    virtual std::shared_ptr<Image> createImage(int w, int h, PixelFormat format, TextureFlags flags) = 0;
    virtual std::shared_ptr<Shader> createShader(std::wstring vertex, std::wstring fragment) = 0;
    virtual std::shared_ptr<ImageFont> createFont(const std::string& file, unsigned size) = 0;
    virtual bool isValid() = 0;
    virtual void flip(bool) = 0;
    virtual void clear(int r, int g, int b) = 0;
    virtual void clear(float r, float g, float b) = 0;
    virtual void setTarget(Image* target) = 0;
    virtual void setViewport(int x, int y, int w, int h) = 0;
    virtual void setScissor(int x, int y, int w, int h) = 0;
    virtual Rect scissor() const = 0;
    virtual Transform2d transform() const = 0;
    virtual int width() const = 0;
    virtual int height() const = 0;
    virtual void setFont(std::shared_ptr<ImageFont> font) = 0;
    virtual std::shared_ptr<ImageFont> getFont() const = 0;
    virtual void setShader(Shader* shader) = 0;
    virtual void setShader(std::shared_ptr<Shader> shader) = 0;
    virtual void setFilter(FilterMode mode) = 0;
    virtual void setBlend(BlendMode mode) = 0;
    virtual void setAlpha(float alpha) = 0;
    virtual void setColor(float r, float g, float b) = 0;
    virtual void setColor(Color color) = 0;
    virtual void flush() = 0;
    virtual void drawRectangle(const Rect& rect) = 0;
    virtual void drawRectangle(int x, int y, int w, int h) = 0;
    virtual void drawRectangle(float x, float y, float w, float h) = 0;
    virtual void drawImage(Image* image, float x, float y) = 0;
    virtual void drawImage(std::shared_ptr<Image> image, float x, float y) = 0;
    virtual void drawImage(std::shared_ptr<Image> image, float x, float y, float, float, float) = 0;
    virtual void drawImage(std::shared_ptr<Image> image, float x, float y, float, float, float, float) = 0;
    virtual void drawString(const std::wstring& text, int x, int y) = 0;
    virtual void drawString(const std::wstring& text, float x, float y) = 0;
    virtual void drawString(const std::wstring& text, Vec2<float> position) = 0;
};

}  // namespace orvgx
