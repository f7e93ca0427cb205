// A renderer that draws nothing and notes every filled rectangle with the colour, alpha and translation
// in effect: what a plot drew, without pixels.
#pragma once

#include "graphics.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace app_test {

// Draws nothing: the image, shader and font factories return nullptr, and only drawRectangle calls
// leave a trace, each stamped with the colour and alpha last set.
class recording_graphics : public orvgx::Graphics {
public:
    // One recorded drawRectangle call; w and h are stored as given, while x and y are moved by the
    // translation.
    struct fill {
        int x, y, w, h;  // with the translation applied
        std::array<int, 3> rgb;
        float alpha;
    };

    // Appended in draw order and never cleared by this class, so a test reads or clears it itself.
    std::vector<fill> fills;
    // The colour starts white and fully opaque; each fill copies rgb and alpha as they stand at
    // the moment of the call.
    std::array<int, 3> rgb{255, 255, 255};
    float alpha = 1.0f;

    std::shared_ptr<orvgx::Image> loadImage(std::wstring) override { return nullptr; }
    std::unique_ptr<orvgx::Image> createImage_unique(int, int, orvgx::PixelFormat, orvgx::TextureFlags) override
    {
        return nullptr;
    }
    std::shared_ptr<orvgx::Image> createImage(int, int, orvgx::PixelFormat, orvgx::TextureFlags) override
    {
        return nullptr;
    }
    std::shared_ptr<orvgx::Shader> createShader(std::wstring, std::wstring) override { return nullptr; }
    std::shared_ptr<orvgx::ImageFont> createFont(const std::string&, unsigned) override { return nullptr; }
    bool isValid() override { return true; }
    void flip(bool) override {}
    void clear(int, int, int) override {}
    void clear(float, float, float) override {}
    void setTarget(orvgx::Image*) override {}
    void setViewport(int, int, int, int) override {}
    void setScissor(int, int, int, int) override {}
    // Scissor and size report a fixed 4096 by 4096 surface, so every drawn rectangle counts as
    // inside it.
    orvgx::Rect scissor() const override { return {0, 0, 4096, 4096}; }
    orvgx::Transform2d transform() const override { return current_transform; }
    int width() const override { return 4096; }
    int height() const override { return 4096; }
    void setFont(std::shared_ptr<orvgx::ImageFont>) override {}
    std::shared_ptr<orvgx::ImageFont> getFont() const override { return nullptr; }
    void setShader(orvgx::Shader*) override {}
    void setShader(std::shared_ptr<orvgx::Shader>) override {}
    void setFilter(orvgx::FilterMode) override {}
    void setBlend(orvgx::BlendMode) override {}
    void setAlpha(float a) override { alpha = a; }
    void setColor(float r, float g, float b) override
    {
        // Each component is truncated toward zero, so setColor(254.9f, 0, 0) records red 254.
        rgb = {static_cast<int>(r), static_cast<int>(g), static_cast<int>(b)};
    }
    void setColor(orvgx::Color c) override { rgb = {c.r, c.g, c.b}; }
    void flush() override {}
    // Delegates with the Rect's width() and height(), so this overload records the same kind of
    // entry as the int one.
    void drawRectangle(const orvgx::Rect& r) override { drawRectangle(r.x1, r.y1, r.width(), r.height()); }
    void drawRectangle(int x, int y, int w, int h) override
    {
        // The translation is truncated too: with tx 10.7 and ty -3.2, drawRectangle(5, 5, 2, 2)
        // records x 15 and y 2.
        fills.push_back(
            {x + static_cast<int>(current_transform.tx), y + static_cast<int>(current_transform.ty), w, h, rgb, alpha});
    }
    void drawRectangle(float x, float y, float w, float h) override
    {
        // Each float is truncated before the int overload adds the translation, so (1.9, 1.9, 2.9,
        // 2.9) becomes (1, 1, 2, 2).
        drawRectangle(static_cast<int>(x), static_cast<int>(y), static_cast<int>(w), static_cast<int>(h));
    }
    void drawImage(orvgx::Image*, float, float) override {}
    void drawImage(std::shared_ptr<orvgx::Image>, float, float) override {}
    void drawImage(std::shared_ptr<orvgx::Image>, float, float, float, float, float) override {}
    void drawImage(std::shared_ptr<orvgx::Image>, float, float, float, float, float, float) override {}
    void drawString(const std::wstring&, int, int) override {}
    void drawString(const std::wstring&, float, float) override {}
    void drawString(const std::wstring&, orvgx::Vec2<float>) override {}
};

}  // namespace app_test
