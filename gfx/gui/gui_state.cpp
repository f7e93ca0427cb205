// The toolkit's one state object, the message queue and the state's accessors.
#include "gui/gui_state.h"

#include <utility>

namespace orvgx::gui {

namespace {
gui_state& state() { return gui_state::get_state(); }
}  // namespace

gui_state& gui_state::get_state()
{
    static gui_state instance;
    return instance;
}

void queue_message(Message&& m)
{
    auto& st = state();
    std::lock_guard lock(st.queue_mutex);
    st.message_queue.push_back(std::move(m));
}

std::shared_ptr<Control> get_root() { return state().root; }

Graphics* get_graphics() { return state().graphics; }

void set_mouse_enabled(bool on) { state().mouse_enabled = on; }

std::shared_ptr<Control> get_focus_ctrl() { return state().focus_control; }

void set_focus_ctrl(std::shared_ptr<Control> c) { state().focus_control = std::move(c); }

}  // namespace orvgx::gui
