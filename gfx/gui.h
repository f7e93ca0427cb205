// The widget toolkit's runtime: set-up from the style sheet, one pass of input and messages, drawing, look-ups.
#pragma once

#include "control.h"
#include "graphics.h"
#include "gui_message.h"
#include "style.h"

#include <memory>
#include <string>

namespace orvgx {

class ImageFont;

namespace gui {

// Everything here runs on the GUI thread, except queue_message.

// Loads "cursor.png", makes the root control, loads "arial.ttf" at 18 pixels as the
// default font and reads "windows10.json" from the resource directory. The style
// sheet's parse error (nlohmann::json::exception, helper::json_depth_error) and the
// font loader's errors reach the caller; a sheet that cannot be read is logged and
// leaves the toolkit uninitialised with empty tables. A second call deinitializes first.
void initialize(Graphics& g);
// Releases the root and its tree, the fonts and the styles; nothing unless initialize completed.
void deinitialize();
// Mouse and key messages, then the messages queued since the last pass, then the
// timeouts; true when something asks for a redraw. Before initialize: false.
bool update();
// Turns this pass's mouse and key changes into messages; called by update.
void do_events(std::shared_ptr<Control> hovered);
// Draws the control tree and the mouse cursor; clears the redraw flag.
void render(Graphics& g);

// Posts a message for the next update; the only thread-safe entry of the toolkit.
// A type-19 message runs its action there, on the GUI thread.
void queue_message(Message&& m);

std::shared_ptr<Control> get_root();
Graphics* get_graphics();
void set_mouse_enabled(bool on);
std::shared_ptr<Control> get_focus_ctrl();
void set_focus_ctrl(std::shared_ptr<Control> c);

// Style-sheet look-ups. An unknown name logs "Unknown style: {}", "Unknown color: {}"
// or "Unknown font: {}" and gives a fresh default style, opaque white or null.
std::shared_ptr<Style> get_style(const std::string& name);
Color get_color(const std::string& name);
std::shared_ptr<ImageFont> get_font(const std::string& name);

}  // namespace gui
}  // namespace orvgx
