// Slider and Spinner: clamped values, the slider's drag, hover and wheel, the spinner's arrow buttons, drawing.
#include "gui/slider.h"

#include "font.h"
#include "graphics.h"
#include "gui/gui.h"
#include "gui/widgets.h"

#include <algorithm>
#include <cmath>

namespace orvgx {

namespace {

// The shared setter rule; true when value_changed is due. The minimum is applied
// first, so with the ends crossed the maximum wins.
bool store_clamped(int& value, int v, int lo, int hi)
{
    // The unclamped request is compared, so a request beyond an end still reports a change.
    if (v == value)
        return false;
    // For example, with 0..10 a request of 15 stores 10. With the ends crossed at lo 8 and hi 3, a
    // request of 5 gives max 8, then min 3.
    value = std::min(std::max(v, lo), hi);
    return true;
}

// set_maximum (upper) and set_minimum of both widgets: the end moves, a value beyond it follows.
template <typename W>
void move_end(W& w, int& end, int m, bool upper)
{
    if (m == end)
        return;
    end = m;
    // The other end is left alone, so the ends may cross. A value that must follow goes through
    // set_value and raises value_changed, e.g. value 50 and a new maximum of 40.
    if (upper ? w.value() > m : w.value() < m)
        w.set_value(m);
}

}  // namespace

// ---- Slider ----

Slider::Slider(int x, int y, int w, int h, std::shared_ptr<Control> parent)
    : Control(x, y, w, h, std::wstring(), std::move(parent))
{
    style_ = gui::get_style("slider");
    range_style = gui::get_style("sliderrange");
    fader_style = gui::get_style("fader");
    auto_size_ = false;
    update_size();
}

void Slider::set_value(int v)
{
    // value_changed is raised only when store_clamped stores a new value.
    if (store_clamped(value_, v, minimum_, maximum_))
        value_changed(self.lock(), event_args::empty());
}

void Slider::set_maximum(int m) { move_end(*this, maximum_, m, true); }

void Slider::set_minimum(int m) { move_end(*this, minimum_, m, false); }

float Slider::fraction() const
{
    // Equal ends would divide by zero, so the knob then stays at the left.
    if (maximum_ == minimum_)
        return 0.0f;
    return static_cast<float>(value_ - minimum_) / static_cast<float>(maximum_ - minimum_);
}

float Slider::slider_position() const
{
    const int cw = client_.width();
    // The left edge of the 15-wide knob drawn by render_control, centred on the value. With x 100,
    // width 200 and fraction 0.5 it is 100 + 100 - 8 = 192.
    return static_cast<float>(absolute_position().x) + fraction() * static_cast<float>(cw) -
           static_cast<float>(15 / 2 + 1);
}

void Slider::send_message(Message& m)
{
    if (m.control.get() == this) {
        const bool left_held = m.mouse.left == 0;
        const int cw = client_.width();
        switch (m.type) {
        case MessageType::mouse_leave:
            if (!left_held)
                state = "active";
            break;
        case MessageType::mouse_move:
            if (left_held) {
                // A track without width has no value under the mouse.
                if (cw != 0) {
                    // The mouse's distance along the track maps onto the range. With 0..100, width
                    // 200 and the mouse 50 in, the value is 25.
                    const float along = static_cast<float>(maximum_ - minimum_) *
                                        static_cast<float>(m.mouse.x - absolute_position().x) / static_cast<float>(cw);
                    // Adding 0.5 before floor rounds to the nearest value. A mouse outside the
                    // track is clamped by set_value.
                    set_value(static_cast<int>(std::floor(along + static_cast<float>(minimum_) + 0.5f)));
                }
                state = "down";
                break;
            }
            // A move without the button updates hover just as mouse_up does.
            [[fallthrough]];
        case MessageType::mouse_up: {
            const float k = slider_position();
            const float mx = static_cast<float>(m.mouse.x);
            // Hover means the mouse x lies within the knob's 15 pixels from slider_position.
            state = k <= mx && mx < k + 15.0f ? "hover" : "active";
            break;
        }
        case MessageType::wheel_up:
            // The wheel moves by stepsize and marks the message handled.
            set_value(value_ + stepsize);
            m.handled = true;
            break;
        case MessageType::wheel_down:
            set_value(value_ - stepsize);
            m.handled = true;
            break;
        default: break;
        }
    }
    Control::send_message(m);
}

void Slider::render_control(Graphics& g)
{
    // A disabled slider draws at half opacity.
    const float a = enabled() ? 1.0f : 0.5f;
    render_bounds_ = outer_bounds(*this);
    style_->get_state(state)->draw_frame(g, render_bounds_, a);

    const float left = static_cast<float>(position_.x + client_.x1);
    const float top = static_cast<float>(position_.y + client_.y1);
    const float cw = static_cast<float>(client_.width());
    const float ch = static_cast<float>(client_.height());
    // The 6-high track sits slightly above the client area's middle.
    const int track_y = static_cast<int>(top - 4.0f + ch * 0.5f);
    range_style->draw_frame(g, Rect{static_cast<int>(left), track_y, static_cast<int>(left + cw), track_y + 6}, a);

    // The knob's centre sits at the value's point on the track; it is 32 high, centred on the
    // middle.
    const int knob_x = static_cast<int>(left - 15.0f * 0.5f + cw * fraction());
    const int knob_y = static_cast<int>(top - 16.0f + ch * 0.5f);
    fader_style->get_state(state)->draw_frame(g, Rect{knob_x, knob_y, knob_x + 15, knob_y + 32}, a);
}

// ---- Spinner ----

Spinner::Spinner(int x, int y, int w, int h, std::shared_ptr<Control> parent)
    : Control(x, y, w, h, std::wstring(), std::move(parent))
{
    style_ = gui::get_style("spinner");
    auto_size_ = false;
    update_size();
    // A class-wide counter names each spinner, starting at Spinner0.
    name_ = L"Spinner" + std::to_wstring(_SpinnerCount++);
}

void Spinner::set_value(int v)
{
    if (store_clamped(value_, v, minimum_, maximum_))
        value_changed(self.lock(), event_args::empty());
}

void Spinner::set_maximum(int m) { move_end(*this, maximum_, m, true); }

void Spinner::set_minimum(int m) { move_end(*this, minimum_, m, false); }

void Spinner::initialize_component()
{
    font = style_->font;
    text_height = static_cast<int>(measure(font, gui::get_graphics(), L"0123456789,%").y);
    // At least 31 high, and odd, so that the two buttons split the client area around one pixel.
    const int t = text_height + 8;
    // For example, text 14 high gives t 22, raised to 31. Text 25 gives an odd 33, kept as is.
    // Text 26 gives 34, made 35.
    const int h = t <= 30 ? 31 : (t % 2 != 0 ? t : t + 1);
    set_size(Vec2<int>(size_.x, h));
    update_size();
    // The bounds are local to the spinner, before rendering replaces them.
    render_bounds_ = Rect{0, 0, size_.x, size_.y};

    const int cw = client_.width();
    // Each button gets half the client height, rounded down, less one. With 29, both are 14 high,
    // at 0 and at 15.
    const int bh = (client_.height() - 1) / 2;
    const std::shared_ptr<Control> me = self.lock();
    // The buttons' handlers hold the spinner only weakly, and do nothing once it is gone.
    const std::weak_ptr<Spinner> weak = std::static_pointer_cast<Spinner>(me);
    auto make = [&](int y, int step, int dir) {
        auto b = create_new<Button>(cw - 18, y, 18, bh, std::wstring(), me);
        b->load_style("spinnerButton");
        Button* raw = b.get();  // the handlers live in the button itself
        b->paint += [weak, raw, dir](std::shared_ptr<Control>, const paint_event_args& e) {
            const std::shared_ptr<Spinner> s = weak.lock();
            if (!s)
                return;
            Graphics& g = *e.graphics;
            // The glyph takes the spinner style's colour for the button's current visual state.
            g.setColor(s->style()->get_state(raw->visual_state())->skinColor);
            const int cx = raw->position().x + raw->size().x / 2;
            const int cy = raw->position().y + raw->size().y / 2;
            // A 5-pixel triangle, its point at the top for dir -1, at the bottom for dir 1.
            for (int row = -1; row <= 1; ++row) {
                // For dir -1 the rows are 1, 3 and 5 pixels wide from the top down; dir 1 reverses
                // them.
                const int half = dir < 0 ? row + 1 : 1 - row;
                g.drawRectangle(cx - half, cy + row, 2 * half + 1, 1);
            }
        };
        b->click += [weak, step](std::shared_ptr<Control>, const event_args&) {
            if (const std::shared_ptr<Spinner> s = weak.lock())
                s->set_value(s->value_ + step * s->stepsize);
        };
        return b;
    };
    up_button = make(0, 1, -1);
    // The lower button starts one pixel below the upper one's end.
    down_button = make(bh + 1, -1, 1);
}

void Spinner::render_control(Graphics& g)
{
    render_bounds_ = outer_bounds(*this);
    style_->draw_frame(g, render_bounds_, 1.0f);
    g.setColor(style_->textcolor);
    // Disabled spinners draw their number at half opacity.
    g.setAlpha(enabled() ? 1.0f : 0.5f);
    const std::wstring number = std::to_wstring(value_);
    // text_height is measured again from the current number before the font check.
    text_height = static_cast<int>(measure(font, &g, number).y);
    if (!font)
        return;
    g.setFont(font);
    // The number's height places a display text too.
    g.drawString(display_text_.empty() ? number : display_text_, position_.x + 2,
                 position_.y + size_.y / 2 - text_height / 2);
}

}  // namespace orvgx
