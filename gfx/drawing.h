// Software drawing into 32-bit ARGB buffers: fills, rectangles, images and text, in 8-bit fixed point.
#pragma once

#include "geom.h"
#include "image.h"

#include <cstdint>
#include <memory>
#include <string>

namespace orvgx {

class drm_buffer;
class Graphics;
class ImageFont;

namespace drawing {

// Where drawing goes: 0xAARRGGBB words (bytes blue, green, red, alpha), rows
// `pitch` bytes apart. Nothing is ever written outside width x height.
struct surface {
    uint8_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int pitch = 0;

    bool empty() const { return pixels == nullptr || width <= 0 || height <= 0; }
};

// The mapped pixels of a display buffer; empty when there is none.
surface surface_of(drm_buffer* buffer);

// Every pixel becomes `word`.
void fill(const surface& target, uint32_t word);

// A filled rectangle in `color`: the plain colour word when alpha >= 1, else
// each byte blended as (c*A + (255-A)*d) >> 8 with A = alpha*255 truncated.
void drawRectangle(int x, int y, int w, int h, const surface& target, Transform2d transform, Viewport clip,
                   Color color, float alpha);
void drawRectangle(int x, int y, int w, int h, drm_buffer* buffer, Transform2d transform, Viewport clip, Color color,
                   float alpha);

// An image with its handle at (x, y); each pixel blended by its own alpha times
// `alpha`. `color` is not used. Images of fewer than four bytes per pixel are not drawn.
void drawImage(Image* image, float x, float y, const surface& target, Transform2d transform, Viewport clip,
               Color color, float alpha);
void drawImage(Image* image, float x, float y, drm_buffer* buffer, Transform2d transform, Viewport clip, Color color,
               float alpha);

// One line of text with its top-left corner at (x, y); rows are clipped, columns
// only to the target.
void drawString(const std::wstring& text, float x, float y, Graphics* graphics, const surface& target,
                Transform2d transform, Viewport clip, Color color, float alpha, std::shared_ptr<ImageFont> font);
void drawString(const std::wstring& text, float x, float y, Graphics* graphics, drm_buffer* buffer,
                Transform2d transform, Viewport clip, Color color, float alpha, std::shared_ptr<ImageFont> font);

// A float converted to an unsigned integer by truncation; negative and NaN give
// 0 and values beyond the range its largest value, as ARM's conversion does.
uint32_t to_unsigned(float v);
// A float truncated toward zero, limited to the int range.
int to_int(float v);

}  // namespace drawing
}  // namespace orvgx
