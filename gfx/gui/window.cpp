// Window: the title bar, the close button and dragging.
#include "gui/window.h"

#include "font.h"
#include "graphics.h"
#include "gui/gui.h"

namespace orvgx {

// Names each window from a process-wide counter (the first is "Window0", the next "Window1") and
// fetches the "close_button" style once, so a later change to the style table does not reach this
// window.
Window::Window(int x, int y, int w, int h, const std::wstring& title, std::shared_ptr<Control> parent)
    : Control(x, y, w, h, title, std::move(parent))
{
    name_ = L"Window" + std::to_wstring(_WindowCount++);
    load_style("window");
    close_button_style = gui::get_style("close_button");
}

void Window::initialize_component()
{
    // The close button is as tall as the negated top padding; a padding[1] of -30 gives a 30-pixel
    // button.
    const int h = -style_->padding[1];
    // A null parent makes the button a child of the root.
    close_button = create_new<Button>(0, 0, 30, h, std::wstring(), self.lock());
}

void Window::send_message(Message& m)
{
    // Messages addressed to other controls skip the drag handling entirely.
    if (m.control.get() != this) {
        Control::send_message(m);
        return;
    }
    if (dragging) {
        if (m.type == MessageType::mouse_move) {
            // Moved without update_size: bounds keep the last laid-out place.
            position_.x += m.mouse.x - drag_anchor.x;
            position_.y += m.mouse.y - drag_anchor.y;
            drag_anchor = Vec2<int>(m.mouse.x, m.mouse.y);
        } else if (m.type == MessageType::mouse_up) {
            dragging = false;
        }
    } else if (m.type == MessageType::mouse_down) {
        // Any mouse_down addressed to the window itself starts a drag, not only one on the title
        // bar.
        dragging = true;
        drag_anchor = Vec2<int>(m.mouse.x, m.mouse.y);
    }
    // The base handling runs after the drag handling, whether or not a drag took place.
    Control::send_message(m);
}

void Window::render_control(Graphics& g)
{
    const Style& s = *style_;
    const int x = position_.x;
    const int y = position_.y;
    // The bounds are rebuilt from the current position every frame, so the frame follows a drag
    // that bypassed update_size.
    render_bounds_ = Rect{x, y, x + size_.x, y + size_.y};
    s.draw_frame(g, render_bounds_, 1.0f);
    g.setAlpha(s.textcolor.a * (1.0f / 255.0f));
    g.setColor(s.textcolor);
    // With padding[3] at 0 and padding[1] at -30, the bar is 30 pixels high.
    const int t = s.padding[3] - s.padding[1];  // the title bar's height
    if (s.font) {
        g.setFont(s.font);
        // Measures with the toolkit's graphics when there is one, else with the target being drawn
        // on.
        Graphics* measuring = gui::get_graphics();
        const Vec2<float> size = s.font->measureText(measuring ? measuring : &g, text_);
        g.setBlend(BlendMode{1});
        // The text starts 5 pixels right of a t-by-t square and is centred vertically in the bar;
        // with t of 30 and a text 16 high it sits at y + 7.
        g.drawString(text_, static_cast<float>(x + t) + 5.0f,
                     static_cast<float>(y) - size.y * 0.5f + static_cast<float>(t) * 0.5f);
    } else {
        g.setBlend(BlendMode{1});
    }
    if (icon) {
        g.setAlpha(s.backgroundColor.a * (1.0f / 255.0f));
        g.setColor(255.0f, 255.0f, 255.0f);
        const Vec2<int> is = icon->size();
        // The handle at the icon's centre puts that centre in the middle of the t-by-t square at
        // the window's top-left corner.
        icon->setHandle(is.x * 0.5f, is.y * 0.5f);
        g.drawImage(icon, static_cast<float>(x) + t * 0.5f, static_cast<float>(y) + t * 0.5f, 1.0f, 1.0f, 0.0f);
    }
}

}  // namespace orvgx
