// The toolkit on the virtual display: scripted keyboard and mouse through the real reader, a test clock,
// a style sheet of the test's choosing, and a recorder of the messages controls receive.
// The larger bodies live in gui_fixture.cpp (the library kvr_gui_fixture), compiled once.
#pragma once

#include "render_fixture.h"
#include "input_seam_fixture.h"  // last of ours: brings <linux/input.h>

#include "gui/gui.h"
#include "gui/gui_state.h"
#include "test_hooks.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace kvr_test {

// The toolkit's time base in the tests: moved by hand, never by the wall clock.
inline std::atomic<int64_t> gui_clock{1'000'000};
inline int64_t gui_clock_now() { return gui_clock.load(); }

// What the controls under test receive, as "<name>.<event>" (key events add ":<code>").
class message_log {
public:
    void watch(const std::shared_ptr<orvgx::Control>& c, const std::string& name);
    void add(const std::string& s) { entries.push_back(s); }
    // Everything since the last take.
    std::vector<std::string> take() { return std::exchange(entries, {}); }

    std::vector<std::string> entries;
};

// A control that notes every message passing through its send_message, and can
// mark messages of one type handled on the way.
class routing_control : public orvgx::Control {
public:
    routing_control(int x, int y, int w, int h, std::shared_ptr<orvgx::Control> parent, message_log& log,
                    std::string name)
        : Control(x, y, w, h, L"", std::move(parent)), log_(log), tag_name_(std::move(name))
    {
    }
    using Control::send_message;
    void send_message(orvgx::Message& m) override
    {
        log_.add(tag_name_ + "<" + std::to_string(m.type));
        if (m.type == handle_type)
            m.handled = true;
        Control::send_message(m);
    }
    int handle_type = 0;

private:
    message_log& log_;
    std::string tag_name_;
};

class gui_test : public render_test {
protected:
    gui_test();
    ~gui_test() override;

    orvgx::gui::gui_state& state() { return orvgx::gui::gui_state::get_state(); }

    // Writes the style sheet into the resource directory and initialises the toolkit on the display.
    void init(const std::string& sheet = "{}")
    {
        write_file(data_file("windows10.json"), sheet);
        orvgx::gui::initialize(*gfx);
    }
    // The build's generated file of that name into the test's resource directory.
    void use_data_file(const std::string& name) { std::filesystem::copy_file(build_data_dir() / name, data_file(name)); }

    // One main-loop pass as far as the toolkit goes: the reader's update, then the toolkit's.
    bool pass()
    {
        input->update();
        return orvgx::gui::update();
    }

    // Input for the next pass, through the devices' sockets.
    void key(int code, bool down) { seam.key(keyboard, static_cast<uint16_t>(code), down ? 1 : 0); }
    void move_to(int x, int y)
    {
        if (x != mouse_x)
            seam.send(mouse, EV_REL, REL_X, x - mouse_x);
        if (y != mouse_y)
            seam.send(mouse, EV_REL, REL_Y, y - mouse_y);
        mouse_x = x;
        mouse_y = y;
    }
    void button(int which, bool down) { seam.send(mouse, EV_KEY, static_cast<uint16_t>(BTN_LEFT + which), down ? 1 : 0); }
    void wheel(int steps) { seam.send(mouse, EV_REL, REL_WHEEL, steps); }

    template <typename T = orvgx::Control>
    std::shared_ptr<T> make(int x, int y, int w, int h, std::shared_ptr<orvgx::Control> parent = nullptr)
    {
        return orvgx::Control::create_new<T>(x, y, w, h, std::wstring(L""), std::move(parent));
    }

    // A routing_control noting into `seen`.
    std::shared_ptr<routing_control> route(int x, int y, int w, int h, std::shared_ptr<orvgx::Control> parent,
                                           const std::string& name)
    {
        return orvgx::Control::create_new<routing_control>(x, y, w, h, std::move(parent), std::ref(seen), name);
    }

    // Back to the state of a fresh process, whatever the test left.
    void reset_gui() { orvgx::gui::test_hooks::reset(); }

    socket_seam seam;
    orvgx::scoped_input_system use_seam{seam};
    std::string keyboard;
    std::string mouse;
    int mouse_x = 0;
    int mouse_y = 0;
    std::unique_ptr<orvgx::input_manager> input;
    message_log seen;
};

}  // namespace kvr_test
