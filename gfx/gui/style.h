// A named look from the style sheet: insets, colours, font and state variants, and the styled frame.
#pragma once

#include "geom.h"

#include <array>
#include <map>
#include <memory>
#include <string>

namespace orvgx {

class Graphics;
class ImageFont;

// Insets are left, top, right, bottom, each subtracted from the matching edge:
// a uniform inward inset of 4 pixels is {-4, -4, 4, 4}.
using Insets = std::array<int, 4>;

class Style {
public:
    std::map<std::string, std::shared_ptr<Style>> states;
    std::string name;
    Insets padding{};  // innermost
    Insets border{};
    Insets margin{};   // outermost
    Color borderColor{255, 255, 255, 255};
    Color backgroundColor{255, 255, 255, 255};  // the padding ring
    Color skinColor{255, 255, 255, 255};        // the inner area
    Color textcolor{255, 255, 255, 255};
    std::shared_ptr<ImageFont> font;

    // A deep copy named with "_" appended; only the fonts are shared.
    std::shared_ptr<Style> copy() const;

    // The variant for a visual state; a state the sheet lacks is made on first
    // request as a copy of this style as it is then, and kept.
    std::shared_ptr<Style> get_state(const std::string& state);

    // The border ring, the padding ring and the inner area inside `rect` (after the
    // margin); a part whose colour has alpha 0 is not drawn. Leaves g's colour and
    // alpha as the last part set them.
    void draw_frame(Graphics& g, Rect rect, float alpha) const;
};

// `r` with the insets applied.
inline Rect apply_insets(Rect r, const Insets& v) { return Rect{r.x1 - v[0], r.y1 - v[1], r.x2 - v[2], r.y2 - v[3]}; }

}  // namespace orvgx
