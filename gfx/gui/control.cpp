// The control base class: the tree, message routing and dispatch, focus, timeouts, hit testing and drawing.
#include "gui/control.h"

#include "graphics.h"
#include "gui/gui_state.h"
#include "gui/style_sheet.h"

#include <algorithm>
#include <string>

namespace orvgx {

namespace {
// Every access to the shared toolkit state, such as hover, focus, captures and the redraw flag,
// goes through this one object.
gui::gui_state& state() { return gui::gui_state::get_state(); }
}  // namespace

// The default name uses the count before the increment, so the first control ever constructed is
// named "Control0". The parent is only stored here; create_new moves it out and links the control
// into the tree.
Control::Control(int x, int y, int w, int h, const std::wstring& text, std::shared_ptr<Control> parent)
    : position_(x, y), size_(w, h), name_(L"Control" + std::to_wstring(_ControlCount)), text_(text),
      style_(std::make_shared<Style>()), parent_(std::move(parent))
{
    ++_ControlCount;
    // Computes bounds and the client rect only: self is still empty at this point, so no resized
    // message goes out.
    update_size();
}

Control::~Control() = default;

// ---- the tree ----

void Control::set_parent(const std::shared_ptr<Control>& parent)
{
    // The local copies matter. `parent` may refer to our own parent_, which is overwritten below.
    // Erasing us from the old parent's list may also drop the last strong reference to this
    // control.
    const std::shared_ptr<Control> next = parent;  // may alias our own link
    const std::shared_ptr<Control> me = self.lock();  // keeps us alive while the old parent lets go
    if (parent_) {
        auto& list = parent_->children;
        // Removes every entry that points at this control, so a duplicate entry goes too.
        list.erase(std::remove_if(list.begin(), list.end(), [this](const auto& c) { return c.get() == this; }),
                   list.end());
    }
    parent_ = next;
    // A control not made by create_new has no self, so it gets the parent link but is never added
    // to the parent's child list.
    if (next && me)
        next->children.push_back(me);
}

// Example with root → A → B: for B, below starts as B and above as A. A's parent is the root, so
// below becomes A and above the root. The root has no parent, so A is returned.
std::shared_ptr<Control> Control::top_level_control() const
{
    if (!parent_)
        return nullptr;
    std::shared_ptr<Control> below = self.lock();
    std::shared_ptr<Control> above = parent_;
    while (above->parent_) {
        below = above;
        above = above->parent_;
    }
    return below;
}

void Control::dispose()
{
    // Keeps this control alive until the end, although set_parent drops the parent's reference.
    const std::shared_ptr<Control> me = self.lock();
    set_parent(nullptr);
    const auto list = children;  // each child's dispose takes it out of ours
    for (const auto& c : list)
        c->dispose();
    // Clears the toolkit's hover, focus and capture references, so later passes never send
    // messages to a disposed control.
    auto& st = state();
    if (st.last_hovered.get() == this)
        st.last_hovered.reset();
    if (st.focus_control.get() == this)
        st.focus_control.reset();
    for (auto& c : st.captured)
        if (c.get() == this)
            c.reset();
}

void Control::initialize_component() {}

// ---- geometry and attributes ----

void Control::set_visible(bool on) { visible_ = on; }

void Control::set_text(const std::wstring& text) { text_ = text; }

std::wstring Control::text() const { return text_; }

void Control::set_size(Vec2<int> size)
{
    size_ = size;
    update_size();
}

void Control::set_position(Vec2<int> p)
{
    position_ = p;
    update_size();
}

void Control::set_position(int x, int y) { set_position(Vec2<int>(x, y)); }

Vec2<int> Control::absolute_position() const
{
    Vec2<int> sum(0, 0);
    // Adds each level's position and client offset, this control's own included, up to the root.
    for (const Control* c = this; c; c = c->parent_.get()) {
        sum.x += c->position_.x + c->client_.x1;
        sum.y += c->position_.y + c->client_.y1;
    }
    return sum;
}

void Control::update_size()
{
    bounds = outer_bounds(*this);
    const Insets none{};
    const Insets& p = style_ ? style_->padding : none;
    const Insets& b = style_ ? style_->border : none;
    const Insets& m = style_ ? style_->margin : none;
    // Index 0 and 2 pair with x, 1 and 3 with y. Example: width 100 with padding 2, border 1 and
    // margin 0 on every side gives client x1 = -3 and x2 = 97.
    client_ = Rect{-(p[0] + b[0] + m[0]), -(p[1] + b[1] + m[1]), size_.x - (p[2] + b[2] + m[2]),
                   size_.y - (p[3] + b[3] + m[3])};
    // During construction there is no shared pointer yet, and so no message.
    if (!self.expired())
        send_self(MessageType::resized);
}

bool Control::enabled() const
{
    // Any disabled ancestor disables the whole subtree below it.
    for (const Control* c = this; c; c = c->parent_.get())
        if (!c->enabled_)
            return false;
    return true;
}

void Control::load_style(const std::string& name)
{
    style_ = gui::get_style(name);
    update_size();
}

void Control::set_focus(bool f)
{
    focus_ = f;
    // Losing focus only clears the flag and notifies. The toolkit's focus reference is replaced by
    // the next control that takes the focus.
    if (!f) {
        send_self(MessageType::lost_focus);
        return;
    }
    const std::shared_ptr<Control> old = gui::get_focus_ctrl();
    if (old.get() == this)
        return;
    // The old holder is told first, so its lost_focus comes before our got_focus.
    if (old)
        old->set_focus(false);
    if (const std::shared_ptr<Control> p = parent_) {
        // Becoming the last child puts the control on top when drawing and first in pick.
        set_parent(nullptr);  // and back: on top of the siblings
        set_parent(p);
    }
    gui::set_focus_ctrl(self.lock());
    send_self(MessageType::got_focus);
}

// ---- messages and time ----

void Control::send_self(int type)
{
    Message m;
    m.type = type;
    m.control = self.lock();
    send_message(m);
}

void Control::send_message(Message& m)
{
    // Ancestors see the message before the target does, the root first. An ancestor that sets
    // handled keeps the message from the target's event lists.
    if (const std::shared_ptr<Control> p = parent_)
        p->send_message(m);
    if (m.control.get() == this && !m.handled)
        dispatch(m);
    state().redraw_needed = true;
}

void Control::dispatch(const Message& m)
{
    const std::shared_ptr<Control> me = self.lock();
    if (!me)
        return;
    // Types 12, 16 and 17 all raise the timer event. A user message has no event list of its own.
    switch (m.type) {
    case MessageType::mouse_enter: mouse_enter(me, mouse_event_args::from(m.mouse)); break;
    case MessageType::mouse_leave: mouse_leave(me, mouse_event_args::from(m.mouse)); break;
    case MessageType::mouse_down: mouse_down(me, mouse_event_args::from(m.mouse)); break;
    case MessageType::mouse_up: mouse_up(me, mouse_event_args::from(m.mouse)); break;
    case MessageType::mouse_click: mouse_click(me, mouse_event_args::from(m.mouse)); break;
    case MessageType::mouse_move: mouse_move(me, mouse_event_args::from(m.mouse)); break;
    case MessageType::got_focus: got_focus(me, event_args::empty()); break;
    case MessageType::lost_focus: lost_focus(me, event_args::empty()); break;
    case MessageType::resized: resized(me, event_args::empty()); break;
    case MessageType::wheel_up:
    case MessageType::wheel_down: mouse_wheel(me, mouse_event_args::from(m.mouse)); break;
    case MessageType::timer:
    case MessageType::timer_alt:
    case MessageType::timeout: timer(me, event_args::empty()); break;
    case MessageType::key_down: key_down(me, key_event_args{m.key}); break;
    case MessageType::key_up: key_up(me, key_event_args{m.key}); break;
    case MessageType::key_press: key_press(me, key_event_args{m.key}); break;
    case MessageType::user: break;
    case MessageType::invoke:
        if (m.action)
            m.action();
        break;
    default: break;
    }
}

void Control::set_timeout(long long ms)
{
    timeout_armed = true;
    timeout_duration = ms;
    // Arming again restarts the delay from now.
    timeout_start = millisecs();
}

void Control::update()
{
    // Compared unsigned: a negative delay never elapses.
    if (timeout_armed &&
        static_cast<uint64_t>(millisecs() - timeout_start) >= static_cast<uint64_t>(timeout_duration)) {
        timeout_armed = false;
        send_self(MessageType::timeout);
    }
    const auto list = children;  // a timer handler may add or dispose controls
    for (const auto& c : list)
        if (owns(*c))
            c->update();
}

void Control::redraw() { state().redraw_needed = true; }

// ---- hit testing and drawing ----

std::shared_ptr<Control> Control::pick(int x, int y, int ox, int oy) const
{
    // Hidden or disabled controls hide their whole subtree from picking, since recursion stops
    // here.
    if (!visible_ || !enabled_)
        return nullptr;
    const int ax = ox + position_.x;
    const int ay = oy + position_.y;
    // Example: with ax 10 and width 20, x = 10 misses and x = 30 hits.
    if (!(ax < x && x <= ax + size_.x && ay < y && y <= ay + size_.y))
        return nullptr;
    // Children are tested last to first, so the child drawn on top wins.
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        if (auto hit = (*it)->pick(x, y, ax + client_.x1, ay + client_.y1))
            return hit;
    return self.lock();
}

void Control::render(Graphics& g, int x, int y)
{
    if (!visible_)
        return;
    const Rect old = g.scissor();
    // Drawing is clipped to the intersection with the caller's scissor, so a child never paints
    // outside its ancestors.
    const Rect own = Rect::intersect(old, Rect{x, y, x + size_.x, y + size_.y});
    g.setScissor(own.x1, own.y1, own.width(), own.height());
    render_control(g);
    // Children are clipped further to the client rect, and the old scissor is restored after them.
    const Rect client = Rect::intersect(g.scissor(), Rect{x + client_.x1, y + client_.y1, x + client_.x2, y + client_.y2});
    g.setScissor(client.x1, client.y1, client.width(), client.height());
    g.push_transform();
    g.translate(static_cast<float>(position_.x + client_.x1), static_cast<float>(position_.y + client_.y1));
    render_children(g, x, y);
    g.pop_transform();
    g.setScissor(old.x1, old.y1, old.width(), old.height());
}

void Control::render_children(Graphics& g, int x, int y)
{
    const auto list = children;  // a paint handler may add or dispose controls
    for (const auto& c : list)
        if (owns(*c))
            c->render(g, x + c->position_.x + client_.x1, y + c->position_.y + client_.y1);
}

void Control::render_control(Graphics& g)
{
    const std::shared_ptr<Control> me = self.lock();
    const paint_event_args args{&g};
    // post_paint handlers run after the paint handlers, on the same graphics state.
    paint(me, args);
    post_paint(me, args);
}

Rect outer_bounds(const Control& c)
{
    return Rect{c.position().x, c.position().y, c.position().x + c.size().x, c.position().y + c.size().y};
}

}  // namespace orvgx
