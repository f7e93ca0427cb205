// Toolkit messages, their types, and the handler lists that controls raise with their argument records.
#pragma once

#include "input_manager.h"

#include <functional>
#include <memory>
#include <vector>

namespace orvgx {

class Control;
class Graphics;

// The values of Message::type. A struct around a plain enum, so that the names stay
// out of the namespace and still compare and switch with the int in Message::type.
struct MessageType {
    enum value : int {
        mouse_enter = 1,
        mouse_leave = 2,
        mouse_down = 3,
        mouse_up = 4,
        mouse_click = 5,
        mouse_move = 6,
        got_focus = 7,
        lost_focus = 8,
        resized = 9,
        wheel_up = 10,
        wheel_down = 11,
        timer = 12,
        key_down = 13,
        key_up = 14,
        key_press = 15,
        timer_alt = 16,
        timeout = 17,
        user = 18,    // application-defined: reaches the ancestors' send_message, no event list
        invoke = 19,  // runs `action` on the GUI thread
    };
};

// The mouse state of messages that are not about the mouse: every field 0.
inline constexpr mouse_state no_mouse{0, 0, 0.0f, 0, 0, 0};

struct Message {
    int type = 0;
    std::shared_ptr<Control> control;  // the target
    int key = KEY_UNKNOWN;
    mouse_state mouse = no_mouse;
    bool handled = false;  // set on the way to keep the message from the target's event lists
    std::function<void()> action;
};

struct event_args {
    static const event_args& empty()
    {
        static const event_args instance;
        return instance;
    }
};

struct mouse_event_args {
    int x = 0;
    int y = 0;
    float wheel = 0.0f;
    int left = 0;  // 1 released, 0 pressed
    int right = 0;
    int middle = 0;

    static mouse_event_args from(const mouse_state& m) { return {m.x, m.y, m.wheel, m.left, m.right, m.middle}; }
};

struct key_event_args {
    int key = KEY_UNKNOWN;
};

struct paint_event_args {
    Graphics* graphics = nullptr;
};

// A list of handlers; raising it calls them in the order they were appended.
template <typename T>
class eventhandler {
public:
    using handler = std::function<void(std::shared_ptr<Control> sender, const T& args)>;

    void push_back(handler h) { handlers.push_back(std::move(h)); }
    eventhandler& operator+=(handler h)
    {
        handlers.push_back(std::move(h));
        return *this;
    }
    size_t size() const { return handlers.size(); }
    bool empty() const { return handlers.empty(); }

    // Calls the handlers that are in the list when the call starts, on a copy of the
    // list: a handler may append to it (or destroy its owner) without pulling the
    // running function from under the loop. An exception ends the call.
    void operator()(std::shared_ptr<Control> sender, const T& args) const
    {
        if (handlers.empty())
            return;
        const std::vector<handler> snapshot = handlers;
        for (const handler& h : snapshot)
            h(sender, args);
    }

    std::vector<handler> handlers;
};

}  // namespace orvgx
