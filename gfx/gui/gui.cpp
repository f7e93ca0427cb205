// The toolkit's runtime: set-up and teardown, the per-pass message loop and drawing of the tree.
#include "gui/gui.h"

#include "font.h"
#include "helper.h"
#include "image.h"
#include "json_text.h"

#include <spdlog/spdlog.h>

#include <cmath>
#include <filesystem>
#include <utility>

namespace orvgx::gui {

namespace {

// Set as the last step of a complete initialize.
bool initialized_ = false;

gui_state& state() { return gui_state::get_state(); }

// A message from the toolkit to `c` with this pass's mouse state, sent at once.
void send(int type, std::shared_ptr<Control> c)
{
    Message m;
    m.type = type;
    m.control = c;
    m.mouse = state().mouse;
    c->send_message(m);
}

// A key message to whichever control has the focus now; dropped when none has.
void send_key(int type, int key)
{
    std::shared_ptr<Control> target = state().focus_control;
    if (!target)
        return;
    Message m;
    m.type = type;
    m.control = target;
    m.key = key;
    target->send_message(m);
}

// What initialize built: the fonts and styles, the default font, the root and its
// tree, and every reference to a control. Colours, the cursor, the renderer and
// the input history stay.
void release()
{
    auto& st = state();
    st.fonts.clear();
    st.styles.clear();
    st.default_font.reset();
    for (auto& c : st.captured)
        c.reset();
    st.last_hovered.reset();
    st.focus_control.reset();
    if (st.root)
        st.root->dispose();
    st.root.reset();
}

void do_buttons(const std::shared_ptr<Control>& hovered, bool moved)
{
    auto& st = state();
    const int words[3] = {st.mouse.left, st.mouse.right, st.mouse.middle};
    for (int i = 0; i < 3; ++i) {
        const bool down = words[i] == 0;
        const bool was_down = st.button_was_down[i];
        if (down && !was_down) {
            st.captured[i] = hovered;
            if (hovered) {
                hovered->set_focus(true);
                send(MessageType::mouse_down, hovered);
            }
        } else if (down && was_down) {
            if (std::shared_ptr<Control> c = st.captured[i]) {
                if (moved)
                    send(MessageType::mouse_move, c);
                // A handler may have disposed the captured control meanwhile.
                c = st.captured[i];
                if (c && hovered != c && hovered != st.last_hovered) {
                    send(MessageType::mouse_leave, c);
                    if (hovered)
                        send(MessageType::mouse_enter, hovered);
                }
            }
        } else if (!down && was_down) {
            if (std::shared_ptr<Control> c = st.captured[i]) {
                if (hovered == c) {
                    send(MessageType::mouse_up, c);
                    send(MessageType::mouse_click, c);
                } else {
                    send(MessageType::mouse_leave, c);
                    if (hovered)
                        send(MessageType::mouse_enter, hovered);
                }
            }
            st.captured[i].reset();
        }
        st.button_was_down[i] = down;
    }
}

void do_hover(const std::shared_ptr<Control>& hovered)
{
    auto& st = state();
    if (hovered)
        send(MessageType::mouse_move, hovered);
    if (hovered == st.last_hovered)
        return;
    if (std::shared_ptr<Control> last = st.last_hovered)
        send(MessageType::mouse_leave, last);
    if (hovered)
        send(MessageType::mouse_enter, hovered);
}

void do_keys()
{
    auto& st = state();
    for (int k = 0; k < 512; ++k) {
        const bool d = keyDown(k);
        const bool p = st.previous_keys[k];
        if (d && !p)
            send_key(MessageType::key_down, k);
        else if (!d && p)
            send_key(MessageType::key_up, k);
        st.previous_keys[k] = d;
        if (keyHit(k))
            send_key(MessageType::key_press, k);
    }
}

void do_wheel(const std::shared_ptr<Control>& hovered)
{
    auto& st = state();
    // Only the sign of the whole steps counts (truncation toward zero).
    const float steps = std::trunc(st.mouse.wheel);
    int type = 0;
    if (steps > 0)
        type = MessageType::wheel_up;
    else if (steps < 0)
        type = MessageType::wheel_down;
    else
        return;
    bool handled = false;
    if (hovered) {
        Message m;
        m.type = type;
        m.control = hovered;
        m.mouse = st.mouse;
        hovered->send_message(m);
        handled = m.handled;
    }
    std::shared_ptr<Control> focus = st.focus_control;
    if ((!hovered || !handled) && focus && focus != hovered)
        send(type, focus);
}

}  // namespace

// ---- set-up and teardown ----

void initialize(Graphics& g)
{
    auto& st = state();
    // Also what an attempt that stopped early left: else the new root would hang
    // under the old one.
    if (initialized_ || st.root)
        release();
    initialized_ = false;
    st.redraw_needed = true;
    st.cursor_image = g.loadImage(L"cursor.png");
    st.graphics = &g;
    st.root = Control::create_new<Control>(0, 0, 2048, 2048, L"Root", nullptr);
    st.default_font = g.createFont("arial.ttf", 18);

    std::string text;
    try {
        text = helper::load_resource_text_file(std::filesystem::path(L"windows10.json"));
    } catch (const std::exception&) {
        spdlog::error("Failed to load 'windows10.json' file");
        return;
    }
    st.read_sheet(helper::parse_json(text));
    initialized_ = true;
}

void deinitialize()
{
    if (!initialized_)
        return;
    release();
    initialized_ = false;
}

void test_hooks::reset()
{
    deinitialize();
    auto& st = state();
    if (st.root)
        st.root->dispose();
    // Released only after the lock, in case a control's teardown posts a message.
    gui_state_values left;
    {
        std::lock_guard lock(st.queue_mutex);
        left = std::exchange(static_cast<gui_state_values&>(st), gui_state_values{});
    }
    st.redraw_needed = true;
}

// ---- one pass ----

bool update()
{
    auto& st = state();
    if (!st.root)
        return false;
    st.mouse = get_mouse_state();
    if (!st.mouse_enabled) {
        st.mouse.x = 0;
        st.mouse.y = 0;
    }
    do_events(st.root->pick(st.mouse.x, st.mouse.y, 0, 0));

    std::vector<Message> queued;
    {
        std::lock_guard lock(st.queue_mutex);
        queued = std::move(st.message_queue);
        st.message_queue.clear();
    }
    for (Message& m : queued) {
        if (std::shared_ptr<Control> root = st.root)
            root->send_message(m);
        if (!m.handled && m.control) {
            std::shared_ptr<Control> target = m.control;
            target->send_message(m);
        }
        if (!st.redraw_needed)
            st.redraw_needed = m.handled;
    }

    if (std::shared_ptr<Control> root = st.root)
        root->update();
    return st.redraw_needed;
}

void do_events(std::shared_ptr<Control> hovered)
{
    auto& st = state();
    const bool moved = st.mouse.x != st.last_mouse_position.x || st.mouse.y != st.last_mouse_position.y;
    do_buttons(hovered, moved);
    if (moved)
        do_hover(hovered);
    // No key scan while nothing visible has the focus: what changed meanwhile
    // shows up as an edge when scanning resumes.
    if (st.focus_control && st.focus_control->visible())
        do_keys();
    do_wheel(hovered);
    st.last_mouse_position = Vec2<int>(st.mouse.x, st.mouse.y);
    st.last_hovered = hovered;
}

void render(Graphics& g)
{
    auto& st = state();
    g.setAlpha(1.0f);
    g.setColor(255.0f, 255.0f, 255.0f);
    g.setBlend(BlendMode{1});
    g.setShader(static_cast<Shader*>(nullptr));
    if (std::shared_ptr<Control> root = st.root)
        root->render(g, 0, 0);
    if (st.mouse_enabled) {
        const mouse_state m = get_mouse_state();
        g.setAlpha(1.0f);
        g.setColor(255.0f, 255.0f, 255.0f);
        g.setBlend(BlendMode{1});
        if (st.cursor_image)
            g.drawImage(st.cursor_image, static_cast<float>(m.x), static_cast<float>(m.y));
        else
            g.drawRectangle(m.x, m.y, 16, 16);
    }
    st.redraw_needed = false;
}

}  // namespace orvgx::gui
