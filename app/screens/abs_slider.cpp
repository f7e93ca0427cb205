// The value sliders: look, keys and the float slider's position mapping.
#include "screens/abs_slider.h"

#include "font.h"
#include "graphics.h"
#include "gui/gui.h"

#include <climits>
#include <cmath>

namespace {

// Raised to `lo`, then lowered to `hi`: defined for every pair of bounds, a NaN goes to `lo`.
template <typename T>
T clamp_to(T v, T lo, T hi)
{
    // A NaN fails every comparison, so the negated test sends it to lo along with values below.
    if (!(v >= lo)) {
        v = lo;
    }
    // When lo exceeds hi, the result is hi.
    return v > hi ? hi : v;
}

// `value + step` without leaving the int range.
int add_saturated(int value, int step)
{
    // Summed in 64 bits before clamping. Example: INT_MAX plus 1 gives INT_MAX instead of
    // wrapping.
    const long long sum = static_cast<long long>(value) + step;
    return static_cast<int>(clamp_to<long long>(sum, INT_MIN, INT_MAX));
}

}  // namespace

// ---- v_slider ----

v_slider::v_slider(int x, int y, int w, int h, std::shared_ptr<orvgx::Control> parent)
    : orvgx::Control(x, y, w, h, std::wstring(), std::move(parent)), bar_color(orvgx::gui::get_color("background")),
      fill_color(orvgx::gui::get_color("selected")), text_color(orvgx::gui::get_color("header")),
      font(orvgx::gui::get_font("big_24"))
{
    // A copy, so the changed colours and border stay with this slider rather than the shared
    // "panel" style.
    set_style(orvgx::gui::get_style("panel"));
    auto own = style()->copy();
    own->backgroundColor = orvgx::gui::get_color("border");
    own->skinColor = own->backgroundColor;
    own->borderColor = orvgx::gui::get_color("selected");
    own->border = {-1, -1, 1, 1};
    set_style(own);
    update_size();
}

v_slider::~v_slider() = default;

int v_slider::slider_key(const orvgx::Message& m)
{
    // Other messages are not forwarded to Control, so the slider reacts to its own key presses
    // only.
    if (m.control.get() != this || m.type != orvgx::MessageType::key_press) {
        return orvgx::KEY_UNKNOWN;
    }
    return m.key;
}

void v_slider::raise_changed() { value_changed(self.lock(), orvgx::event_args::empty()); }

void v_slider::draw(orvgx::Graphics& g, float fraction, const std::wstring& text)
{
    const int x = position_.x;
    const int y = position_.y;
    const int w = size_.x;
    const int h = size_.y;
    bounds = orvgx::Rect{x, y, x + w, y + h};
    render_bounds_ = bounds;
    style_->draw_frame(g, bounds, 1.0f);

    // The bar is 32 pixels wide at the slider's middle, with 64 pixels left above and below.
    // Example: a height of 400 gives a 272-pixel bar.
    const int left = x + w / 2 - 16;
    const int right = x + w / 2 + 16;
    const int top = y + 64;
    const int bottom = y + h - 64;
    g.setColor(bar_color);
    g.drawRectangle(orvgx::Rect{left, top, right, bottom});

    // 0 for an empty range (0 / 0), and never beyond the bar.
    const float f = std::isnan(fraction) ? 0.0f : clamp_to(fraction, 0.0f, 1.0f);
    // Example: f 0.5 on a 272-pixel bar fills 136 pixels from the bottom.
    const int fh = static_cast<int>(f * static_cast<float>(bottom - top));
    g.setColor(fill_color);
    g.drawRectangle(left, bottom - fh, right - left, fh);

    if (!font) {
        return;  // an unknown font name: no text rather than a throw from drawString
    }
    g.setFont(font);
    g.setColor(text_color);
    // The text starts 48 pixels right of the bar's centre and is centred on its middle height.
    g.drawString(text, left + (right - left) / 2 + 48, top + (bottom - top) / 2 - font->line_height / 2);
}

// ---- range_itf_slider ----

range_itf_slider::range_itf_slider(int x, int y, int w, int h, std::shared_ptr<orvgx::Control> parent)
    : v_slider(x, y, w, h, std::move(parent))
{
}

void range_itf_slider::set_value(int v)
{
    if (v == value) {
        return;
    }
    value = clamp_to(v, minimum, maximum);
    raise_changed();
}

void range_itf_slider::set_minimum(int m)
{
    if (m == minimum) {
        return;
    }
    minimum = m;
    // Only the value is pulled in; a minimum above the maximum is not checked here.
    if (value < m) {
        set_value(m);
    }
}

void range_itf_slider::set_maximum(int m)
{
    if (m == maximum) {
        return;
    }
    maximum = m;
    if (value > m) {
        set_value(m);
    }
}

void range_itf_slider::send_message(orvgx::Message& m)
{
    const std::shared_ptr<orvgx::Control> keep = self.lock();  // a handler may dispose the slider
    switch (slider_key(m)) {
    case orvgx::KEY_UP:
        // Saturating, so a value near INT_MAX plus stepsize does not overflow; set_value then
        // clamps it to the range.
        set_value(add_saturated(value, stepsize));
        redraw();
        break;
    case orvgx::KEY_DOWN:
        set_value(add_saturated(value, -stepsize));
        redraw();
        break;
    case orvgx::KEY_ESC:
    case orvgx::KEY_BACKSPACE: close_requested(keep, orvgx::event_args::empty()); break;
    default: break;
    }
}

void range_itf_slider::render_control(orvgx::Graphics& g)
{
    // In 64 bits: a range may span more than an int.
    const float fraction = static_cast<float>(static_cast<long long>(value) - minimum) /
                           static_cast<float>(static_cast<long long>(maximum) - minimum);
    // Example: 0 to 200 with value 50 gives 0.25. Equal bounds give 0/0, which draw shows as
    // empty.
    draw(g, fraction, std::to_wstring(value));
}

// ---- abs_itf_slider ----

abs_itf_slider::abs_itf_slider(int x, int y, int w, int h, std::shared_ptr<orvgx::Control> parent)
    : v_slider(x, y, w, h, std::move(parent))
{
}

int abs_itf_slider::slider_from_value(float v) const
{
    const float n = static_cast<float>(position_count);
    float scale;
    float offset;
    if (logarithmic()) {
        // Example, logarithmic from 1 to 100 with 100 positions: v 10 gives 50 + 0.5, so position
        // 50.
        scale = n / (std::log(maximum) - std::log(minimum));
        offset = std::log(v) - std::log(minimum);
    } else {
        scale = n / (maximum - minimum);
        // Example, linear from 0 to 10: v 2.5 gives 25 + 0.5, so position 25.
        offset = v - minimum;
    }
    const float p = offset * scale + 0.5f;
    if (std::isnan(p)) {
        return clamp_to(0, min_position, max_position);
    }
    // Clamped before the conversion, which is undefined beyond the int range; the bounds are whole
    // numbers, so this equals truncating first.
    return static_cast<int>(clamp_to(p, static_cast<float>(min_position), static_cast<float>(max_position)));
}

float abs_itf_slider::value_from_slider(int p) const
{
    const float n = static_cast<float>(position_count);
    float v;
    if (logarithmic()) {
        // The inverse of slider_from_value. Example: position 50 on 1 to 100 gives exp(ln 100 / 2)
        // = 10.
        v = std::exp(std::log(minimum) + static_cast<float>(p) * (std::log(maximum) - std::log(minimum)) / n);
    } else {
        v = minimum + static_cast<float>(p) * (maximum - minimum) / n;
    }
    // Positions beyond the ends give the range's end values, so Up at the top leaves the value
    // unchanged.
    return clamp_to(v, minimum, maximum);
}

void abs_itf_slider::set_value(float v)
{
    if (v == value) {
        return;
    }
    value = clamp_to(v, minimum, maximum);
    // The value is stored first and the position derived from it, so the two stay in step.
    position = slider_from_value(value);
    raise_changed();
}

void abs_itf_slider::set_minimum(float m)
{
    if (m == minimum) {
        return;
    }
    minimum = m;
    if (value < m) {
        set_value(m);
    }
}

void abs_itf_slider::set_maximum(float m)
{
    if (m == maximum) {
        return;
    }
    maximum = m;
    if (value > m) {
        set_value(m);
    }
}

std::wstring abs_itf_slider::get_display_text(float v) const
{
    const std::string text = to_string_with_precision(v, 4);
    // Each char is widened on its own; the fixed-notation text holds only ASCII digits, sign and
    // point.
    return std::wstring(text.begin(), text.end());
}

void abs_itf_slider::send_message(orvgx::Message& m)
{
    const std::shared_ptr<orvgx::Control> keep = self.lock();  // a handler may dispose the slider
    const int key = slider_key(m);
    if (key == orvgx::KEY_UP || key == orvgx::KEY_DOWN) {
        // One position up or down, turned back into a value. When the clamp at an end gives the
        // same value, nothing is raised.
        const float v = value_from_slider(key == orvgx::KEY_UP ? position + 1 : position - 1);
        if (v != value) {
            set_value(v);
        }
        redraw();
    } else if (key == orvgx::KEY_ESC || key == orvgx::KEY_BACKSPACE) {
        close_requested(keep, orvgx::event_args::empty());
    }
}

void abs_itf_slider::render_control(orvgx::Graphics& g)
{
    // The fill assumes 100 positions. Example: position 25 fills a quarter of the bar.
    draw(g, static_cast<float>(position) * 0.01f, get_display_text(value));
}
