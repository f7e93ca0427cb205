// The widget toolkit's runtime: set-up from the style sheet, one pass of input and messages, drawing.
// The toolkit's public face: it also brings the state's accessors and the style sheet's look-ups.
#pragma once

#include "graphics.h"
#include "gui/control.h"
#include "gui/gui_state.h"
#include "gui/style_sheet.h"

#include <memory>

namespace orvgx::gui {

// Everything here runs on the GUI thread.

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

}  // namespace orvgx::gui
