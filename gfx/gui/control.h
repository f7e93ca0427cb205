// The base of every widget and dialog: a rectangle in its parent's client area with children, events and a style.
#pragma once

#include "geom.h"
#include "gui/gui_message.h"
#include "gui/style.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace orvgx {

class Graphics;

// Where text-drawing widgets place their text.
enum class ContentAlignment : int {
    bottom_center = 0,
    bottom_left = 1,
    bottom_right = 2,
    middle_center = 3,
    middle_left = 4,
    middle_right = 5,
    top_center = 6,
    top_left = 7,
    top_right = 8,
};

namespace gui {
std::shared_ptr<Control> get_root();
}

// Controls live in shared pointers and are made only by create_new. A parent holds
// its children and every child its parent, so a subtree lives until dispose()
// breaks the links. Everything here runs on the GUI thread, except redraw().
class Control {
public:
    // The parent is held as pending until create_new links the control into the tree.
    Control(int x, int y, int w, int h, const std::wstring& text, std::shared_ptr<Control> parent);
    virtual ~Control();
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    // Makes a T from the arguments (the last is the parent, or null for the GUI
    // root), links it as the parent's last child and runs its initialize_component.
    template <typename T, typename... Args>
    static std::shared_ptr<T> create_new(Args&&... args)
    {
        std::shared_ptr<T> p = std::make_shared<T>(std::forward<Args>(args)...);
        Control& c = *p;
        c.self = p;
        std::shared_ptr<Control> q = std::move(c.parent_);
        c.parent_.reset();
        if (!q)
            q = gui::get_root();
        c.set_parent(q);
        c.initialize_component();
        return p;
    }

    // The virtual slots, in their order.
    virtual void set_visible(bool on);
    virtual void set_text(const std::wstring& text);
    virtual std::wstring text() const;
    virtual void set_size(Vec2<int> size);
    virtual void render(Graphics& g, int x, int y);
    virtual void dispose();
    // An override that does its own handling calls this one last; it hides the
    // overload for temporaries, which it brings back with `using Control::send_message;`.
    virtual void send_message(Message& m);
    virtual void dispatch(const Message& m);
    virtual void render_control(Graphics& g);
    virtual void initialize_component();
    virtual void render_children(Graphics& g, int x, int y);

    void send_message(Message&& m) { send_message(static_cast<Message&>(m)); }

    // The tree.
    void set_parent(const std::shared_ptr<Control>& parent);
    std::shared_ptr<Control> parent() const { return parent_; }
    std::vector<std::shared_ptr<Control>> controls() const { return children; }
    // The ancestor just below the root (the control itself when its parent is the
    // root); empty for a control without a parent.
    std::shared_ptr<Control> top_level_control() const;

    // Geometry, in the parent's client coordinates.
    Vec2<int> position() const { return position_; }
    void set_position(Vec2<int> p);
    void set_position(int x, int y);
    Vec2<int> size() const { return size_; }
    Rect clientrect() const { return client_; }        // in the control's own coordinates
    Rect renderbounds() const { return render_bounds_; }
    void set_renderbounds(Rect r) { render_bounds_ = r; }
    Vec2<int> absolute_position() const;                // screen position of the client origin
    void update_size();

    // Attributes.
    bool visible() const { return visible_; }           // the own flag
    void set_enabled(bool on) { enabled_ = on; }
    bool enabled() const;                               // also every ancestor's flag
    void set_name(const std::wstring& name) { name_ = name; }
    std::wstring name() const { return name_; }
    void set_text_align(ContentAlignment a) { text_align_ = a; }
    ContentAlignment text_align() const { return text_align_; }
    void set_tag(void* tag) { tag_ = tag; }
    void* tag() const { return tag_; }
    void set_auto_size(bool on) { auto_size_ = on; }
    bool auto_size() const { return auto_size_; }
    // Replaces the style only; a caller that changes insets calls update_size itself.
    void set_style(std::shared_ptr<Style> style) { style_ = std::move(style); }
    std::shared_ptr<Style> style() const { return style_; }  // the shared object, not a copy
    // The style sheet's style of that name, then update_size.
    void load_style(const std::string& name);
    bool focus() const { return focus_; }
    void set_focus(bool f);

    // Timeouts: one type-17 message after `ms` milliseconds, at the first update()
    // from then on; arming again restarts the delay, a negative delay never fires.
    void set_timeout(long long ms);
    void update();
    // Asks for the next frame to be drawn; callable from any thread.
    void redraw();

    // The topmost visible and enabled control containing the screen point (x, y),
    // (ox, oy) being the screen position of the parent's client origin; the left
    // column and the top row are outside, x + width and y + height inside.
    std::shared_ptr<Control> pick(int x, int y, int ox, int oy) const;

    // Every control ever constructed; default names count with it.
    static inline int _ControlCount = 0;

    eventhandler<mouse_event_args> mouse_up;
    eventhandler<mouse_event_args> mouse_down;
    eventhandler<mouse_event_args> mouse_move;
    eventhandler<mouse_event_args> mouse_click;
    eventhandler<mouse_event_args> mouse_enter;
    eventhandler<mouse_event_args> mouse_leave;
    eventhandler<mouse_event_args> mouse_wheel;
    eventhandler<key_event_args> key_down;
    eventhandler<key_event_args> key_up;
    eventhandler<key_event_args> key_press;
    eventhandler<event_args> got_focus;
    eventhandler<event_args> resized;
    eventhandler<event_args> lost_focus;
    eventhandler<event_args> timer;
    eventhandler<paint_event_args> paint;
    eventhandler<paint_event_args> post_paint;

protected:
    // A message of `type` to this control through send_message, as the control
    // itself sends them (no key, no mouse).
    void send_self(int type);
    // True while `child` is still one of ours: walks over a copy of the children
    // skip those that a handler detached meanwhile.
    bool owns(const Control& child) const { return child.parent_.get() == this; }

    Vec2<int> position_;
    Vec2<int> size_;
    Rect client_;
    Rect bounds;  // {x, y, x + width, y + height} as of the last update_size
    Rect render_bounds_;
    std::wstring name_;
    std::wstring text_;
    ContentAlignment text_align_ = ContentAlignment::middle_center;
    void* tag_ = nullptr;
    std::shared_ptr<Style> style_;
    bool focus_ = false;
    bool enabled_ = true;
    bool visible_ = true;
    bool auto_size_ = true;
    std::weak_ptr<Control> self;
    std::shared_ptr<Control> parent_;
    std::vector<std::shared_ptr<Control>> children;  // drawing order: the last lies on top
    int64_t timeout_start = 0;
    int64_t timeout_duration = 0;
    bool timeout_armed = false;
};

// {x, y, x + width, y + height} in the parent's client coordinates: where widgets draw their frame.
Rect outer_bounds(const Control& c);

}  // namespace orvgx
