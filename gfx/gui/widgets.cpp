// Panel, Label, Button and Canvas, and the text placement that labels and buttons share.
#include "gui/widgets.h"

#include "font.h"
#include "graphics.h"
#include "gui/gui.h"

#include <cmath>

namespace orvgx {

// Left alignments are inset 2 pixels. Top alignments use Y as it is, and centre and right use the
// client width. For middle_center, X = 10, cw = 100 and tw = 40 give 10 + 50 - 20 = 40, and Y = 5,
// height = 30 and th = 12 give 5 + 15 - 6 = 14. An alignment outside the enum gives the position
// itself.
Vec2<int> text_position(ContentAlignment align, Vec2<int> position, int height, Rect client, float tw, float th,
                        bool button)
{
    const int X = position.x;
    const int Y = position.y;
    const int cw = client.width();
    const int ch = client.height();
    const auto f = [](float v) { return static_cast<int>(v); };  // toward zero
    const float centre_x = static_cast<float>(X + cw / 2) - tw * 0.5f;
    const float middle_y = static_cast<float>(Y + height / 2) - th * 0.5f;
    const float right_x = static_cast<float>(X + cw) - tw;
    switch (align) {
    case ContentAlignment::bottom_center:
        // Only buttons measure the bottom-centre place from the client rectangle's own offsets.
        if (button)
            return {f(static_cast<float>(X + client.x1 + cw / 2) - tw * 0.5f), f(static_cast<float>(Y + client.y2) - th)};
        return {f(centre_x), f(static_cast<float>(Y + height) - th)};
    // bottom_left uses the client height, whereas bottom_right and bottom_center use the full
    // height.
    case ContentAlignment::bottom_left: return {X + 2, f(static_cast<float>(Y + ch) - th)};
    case ContentAlignment::bottom_right: return {f(right_x), f(static_cast<float>(Y + height) - th)};
    case ContentAlignment::middle_center: return {f(centre_x), f(middle_y)};
    case ContentAlignment::middle_left: return {X + 2, f(middle_y)};
    case ContentAlignment::middle_right: return {f(right_x), f(middle_y)};
    case ContentAlignment::top_center: return {f(centre_x), Y};
    case ContentAlignment::top_left: return {X + 2, Y};
    case ContentAlignment::top_right: return {f(right_x), Y};
    }
    return {X, Y};
}

Vec2<float> measure(const std::shared_ptr<ImageFont>& font, Graphics* g, const std::wstring& text)
{
    if (!font)
        return {0.0f, 0.0f};
    return font->measureText(g, text);
}

// ---- Panel ----

Panel::Panel(int x, int y, int w, int h, const std::wstring& text, std::shared_ptr<Control> parent)
    : Control(x, y, w, h, text, std::move(parent))
{
    load_style("panel");
    name_ = L"Panel" + std::to_wstring(_PanelCount++);
    update_size();
}

void Panel::render_control(Graphics& g)
{
    render_bounds_ = outer_bounds(*this);
    style_->draw_frame(g, render_bounds_, 1.0f);
    Control::render_control(g);
}

// ---- Label ----

Label::Label(int x, int y, int w, int h, const std::wstring& text, std::shared_ptr<Control> parent)
    : Control(x, y, w, h, text, std::move(parent))
{
    load_style("label");
    auto_size_ = false;
    update_size();
    name_ = L"Label" + std::to_wstring(_LabelCount++);
    // The font comes from the "label" style at construction, not from style_, so later style
    // changes keep this font.
    font = gui::get_style("label")->font;
}

void Label::render_control(Graphics& g)
{
    const Vec2<float> full = measure(font, &g, text_);
    std::wstring shown = text_;
    Vec2<float> t = full;
    if (auto_size_) {
        // Resized before outer_bounds, so the frame drawn on this frame already uses the text's
        // size plus 2 pixels of width.
        set_size(Vec2<int>(static_cast<int>(full.x) + 2, static_cast<int>(full.y)));
    } else if (full.x > static_cast<float>(size_.x)) {
        // The longest prefix that fits; no ellipsis. Found in one pass: a text from outside may be very long.
        shown.resize(font ? font->getFittingLength(&g, text_, size_.x) : 0);
        t = measure(font, &g, shown);
    }
    render_bounds_ = outer_bounds(*this);
    style_->draw_frame(g, render_bounds_, 1.0f);
    const Vec2<int> at = text_position(text_align_, position_, size_.y, client_, t.x, t.y, false);
    g.setColor(style_->textcolor);
    g.setAlpha(enabled() ? 1.0f : 0.5f);
    if (!font)
        return;
    g.setFont(font);
    g.drawString(shown, at.x, at.y);
}

// ---- Button ----

Button::Button(int x, int y, int w, int h, const std::wstring& text, std::shared_ptr<Control> parent)
    : Control(x, y, w, h, text, std::move(parent))
{
    auto_size_ = false;
    name_ = L"Button" + std::to_wstring(_ButtonCount++);
    text_align_ = ContentAlignment::middle_center;
    load_style("button");
}

// Only unhandled messages addressed to this button change its state, and every message still goes
// to Control::send_message. Enter clicks only on a key_press that follows an Enter key_down, and
// repeated key_downs are ignored while armed. A mouse_up clicks whether or not a mouse_down came
// first, and mouse messages are not marked handled.
void Button::send_message(Message& m)
{
    const std::shared_ptr<Control> me = self.lock();  // the sender of click, alive through its handlers
    if (m.control.get() == this && !m.handled) {
        switch (m.type) {
        case MessageType::key_down:
            if (m.key == KEY_ENTER && !key_pressed) {
                state = "down";
                key_pressed = true;
                m.handled = true;
            }
            break;
        case MessageType::key_press:
            if (m.key == KEY_ENTER && key_pressed) {
                state = "active";
                key_pressed = false;
                // The toggle flips before click, so handlers already see the new checked value.
                if (toggle)
                    checked = !checked;
                click(me, event_args::empty());
                m.handled = true;
            }
            break;
        case MessageType::mouse_down: state = "down"; break;
        case MessageType::mouse_up:
            state = "hover";
            if (toggle)
                checked = !checked;
            click(me, event_args::empty());
            break;
        case MessageType::mouse_enter: state = "hover"; break;
        case MessageType::mouse_leave: state = m.mouse.left != 0 ? "active" : "hover"; break;
        default: break;
        }
    }
    Control::send_message(m);
}

void Button::render_control(Graphics& g)
{
    // The variant is chosen in this order: checked gives "down"; otherwise focus gives "focus"
    // unless the button is pressed; otherwise the current state.
    std::shared_ptr<Style> st = style_->get_state(state);
    if (checked)
        st = style_->get_state("down");
    else if (state != "down" && focus_)
        st = style_->get_state("focus");
    const Vec2<float> t = measure(st->font, &g, text_);
    // The size follows the text measured in the chosen variant's font, plus 2 pixels each way.
    if (auto_size_)
        set_size(Vec2<int>(static_cast<int>(t.x) + 2, static_cast<int>(t.y) + 2));
    g.setColor(255.0f, 255.0f, 255.0f);
    g.setAlpha(enabled() ? 1.0f : 0.5f);
    render_bounds_ = outer_bounds(*this);
    st->draw_frame(g, render_bounds_, 1.0f);

    const int ch = client_.height();
    if (image) {
        const float r = std::trunc(static_cast<float>(client_.y1 + ch / 2) - t.y);
        g.setBlend(BlendMode{1});
        g.setColor(255.0f, 255.0f, 255.0f);
        g.setAlpha(1.0f);
        const Vec2<int> is = image->size();
        g.drawImage(image, static_cast<float>(position_.x) + static_cast<float>(size_.x) / 2.0f - is.x * 0.5f,
                    static_cast<float>(position_.y + client_.y1) + r - is.y * 0.5f);
    }
    if (show_text) {
        Vec2<int> at = text_position(text_align_, position_, size_.y, client_, t.x, t.y, true);
        g.setColor(st->textcolor);
        g.setAlpha(1.0f);
        const float cw = static_cast<float>(client_.width());
        if (t.x > cw)
            at.x -= static_cast<int>(t.x - cw);  // an over-long text keeps its end in view
        if (st->font) {
            g.setFont(st->font);
            g.drawString(text_, at.x, at.y);
        }
    }
    Control::render_control(g);
}

// ---- Canvas ----

Canvas::Canvas(int x, int y, int w, int h, const std::wstring& text, std::shared_ptr<Control> parent)
    : Control(x, y, w, h, text, std::move(parent))
{
    name_ = L"Canvas" + std::to_wstring(_Counter++);
    text_align_ = ContentAlignment::middle_center;
    auto_size_ = false;
}

void Canvas::send_message(Message& m) { Control::send_message(m); }

void Canvas::render_control(Graphics& g)
{
    // Colour, alpha and blend are reset so the callback starts from a known state; its own changes
    // stay for the base render.
    if (draw_callback) {
        g.setColor(255.0f, 255.0f, 255.0f);
        g.setAlpha(1.0f);
        g.setBlend(BlendMode{1});
        draw_callback(g);
    }
    Control::render_control(g);
}

}  // namespace orvgx
