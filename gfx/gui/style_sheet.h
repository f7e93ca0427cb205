// The style sheet's look-ups of styles, colours and fonts by name (the reader is gui_state's).
#pragma once

#include "gui/style.h"

#include <memory>
#include <string>

namespace orvgx {

class ImageFont;

namespace gui {

// An unknown name logs "Unknown style: {}", "Unknown color: {}" or "Unknown font: {}"
// and gives a fresh default style, opaque white or null.
std::shared_ptr<Style> get_style(const std::string& name);
Color get_color(const std::string& name);
std::shared_ptr<ImageFont> get_font(const std::string& name);

}  // namespace gui
}  // namespace orvgx
