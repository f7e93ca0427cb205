// A short line of text stamped into an image: 8x8 code page 437 glyphs magnified by an
// integer scale, in a box of background colour.
#pragma once

#include "pipeline/img_types.h"

namespace img_lib::overlay {

// Draws `len` bytes of `text` (every byte is a glyph) in a box whose top-left pixel is
// `pos`; -1 on an axis centres the box there. The box is clipped at the right and bottom
// edges. A colour with alpha 0 is not drawn; any other alpha draws it opaque. Formats
// without a pixel rule here, positions below -1 or past the image, empty text and scales
// below 1 draw nothing.
void render_text(const img::img_descriptor& img, img::point pos, int scale, const char* text, unsigned len,
                 img::pixel_type::R8G8B8A8 foreground, img::pixel_type::R8G8B8A8 background);

}  // namespace img_lib::overlay

namespace img_pipe {

// Any value outside 0-8 is transparent.
enum class overlay_color : int {
    black = 0,
    white = 1,
    yellow = 2,
    white_too = 3,  // the same white as 1
    green = 4,
    magenta = 5,
    red = 6,
    blue = 7,
    grey = 8,
};

void render_overlay_text(const img::img_descriptor& img, img::point pos, int scale, const char* text, unsigned len,
                         overlay_color foreground, overlay_color background);

}  // namespace img_pipe
