// The toolkit's one process-wide state (root, renderer, style tables, input history, focus and the message
// queue) and its accessors. The struct is internal to the toolkit's sources (and its tests); widgets and the
// application reach the accessors through gui.h.
#pragma once

#include "gui/gui_message.h"
#include "gui/style.h"
#include "input_manager.h"

#include <nlohmann/json_fwd.hpp>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace orvgx {

class Control;
class Graphics;
class Image;
class ImageFont;

namespace gui {

// Every member that a fresh process starts with, apart from the two that cannot be
// assigned (the flag other threads set and the queue's lock). test_hooks::reset
// assigns a fresh instance, so a member added here cannot be missed there.
struct gui_state_values {
    bool mouse_enabled = true;
    bool previous_keys[512] = {};
    Vec2<int> last_mouse_position{0, 0};
    std::shared_ptr<Control> captured[3];  // per mouse button: left, right, middle
    bool button_was_down[3] = {};
    mouse_state mouse = no_mouse;
    std::shared_ptr<Control> last_hovered;
    std::shared_ptr<Control> focus_control;
    std::shared_ptr<Control> root;
    Graphics* graphics = nullptr;  // not owned
    std::map<std::string, Color> colors;
    std::map<std::string, std::shared_ptr<Style>> styles;
    std::map<std::string, std::shared_ptr<ImageFont>> fonts;
    std::shared_ptr<ImageFont> default_font;
    std::shared_ptr<Image> cursor_image;
    std::vector<Message> message_queue;  // guarded by gui_state::queue_mutex
};

struct gui_state : gui_state_values {
    // Made on first use (thread-safe) and destroyed at exit with everything it holds.
    static gui_state& get_state();

    // A colour of `colors` by name, else hexadecimal pairs red, green, blue (more
    // pairs ignored); anything else is opaque white.
    Color read_color(const std::string& s);
    // Fills `style` from one style object of the sheet, members in byte order of their names.
    void read_style(const nlohmann::json& object, Style& style);
    // The sheet's "fonts", then "colors", then "styles".
    void read_sheet(const nlohmann::json& sheet);

    // Atomic because Control::redraw may come from any thread (the histogram asks
    // from the camera's frame thread).
    std::atomic<bool> redraw_needed{true};
    std::mutex queue_mutex;  // guards message_queue only
};

namespace test_hooks {
// Back to the state of a fresh process, whatever a test left: deinitializes, disposes
// a root that an initialize stopped early left behind, and gives every member of
// gui_state its initial value. Never called by the program.
void reset();
}  // namespace test_hooks

// Everything here runs on the GUI thread, except queue_message.

// Posts a message for the next update; the only thread-safe entry of the toolkit.
// A type-19 message runs its action there, on the GUI thread.
void queue_message(Message&& m);

std::shared_ptr<Control> get_root();
Graphics* get_graphics();
void set_mouse_enabled(bool on);
std::shared_ptr<Control> get_focus_ctrl();
void set_focus_ctrl(std::shared_ptr<Control> c);

}  // namespace gui
}  // namespace orvgx
