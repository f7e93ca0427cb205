// The toolkit's one process-wide state: root, renderer, style tables, input history, focus and the message queue.
// Internal to the toolkit's sources (and its tests); widgets and the application use gui.h.
#pragma once

#include "control.h"
#include "gui_message.h"
#include "input_manager.h"
#include "style.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace orvgx {

class Graphics;
class Image;
class ImageFont;

namespace gui {

struct gui_state {
    // Made on first use (thread-safe) and destroyed at exit with everything it holds.
    static gui_state& get_state();

    // A colour of `colors` by name, else hexadecimal pairs red, green, blue (more
    // pairs ignored); anything else is opaque white.
    Color read_color(const std::string& s);
    // Fills `style` from one style object of the sheet, members in byte order of their names.
    void read_style(const nlohmann::json& object, Style& style);
    // The sheet's "fonts", then "colors", then "styles".
    void read_sheet(const nlohmann::json& sheet);

    bool mouse_enabled = true;
    // Atomic because Control::redraw may come from any thread (the histogram asks
    // from the camera's frame thread).
    std::atomic<bool> redraw_needed{true};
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
    std::mutex queue_mutex;  // guards message_queue only
    std::vector<Message> message_queue;
};

}  // namespace gui
}  // namespace orvgx
