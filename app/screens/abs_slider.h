// The vertical value sliders of the property editor: a common look (frame, bar, value text) and
// two kinds over it, an integer range and a float value mapped onto 100 positions, linearly or
// logarithmically. Keyboard only: Up and Down change the value and raise value_changed at once,
// Esc and Backspace raise close_requested. The sliders never touch a camera property themselves.
#pragma once

#include "gui/control.h"
#include "gui/slider.h"

#include <iomanip>
#include <memory>
#include <sstream>
#include <string>

namespace orvgx {
class ImageFont;
}

// `v` in fixed notation with `n` decimals: 2.5 with 4 gives "2.5000".
template <typename T>
std::string to_string_with_precision(T v, int n)
{
    std::ostringstream out;
    out << std::fixed << std::setprecision(n) << static_cast<double>(v);
    return out.str();
}

class v_slider : public orvgx::Control {
public:
    // A private copy of the "panel" style framed in "selected"; colours and font from the style sheet.
    v_slider(int x, int y, int w, int h, std::shared_ptr<orvgx::Control> parent);
    ~v_slider() override;

    orvgx::Color bar_color;
    orvgx::Color fill_color;
    orvgx::Color text_color;
    std::shared_ptr<orvgx::ImageFont> font;
    // Raised with the slider as sender on every change of the value.
    orvgx::eventhandler<orvgx::event_args> value_changed;
    // Esc or Backspace.
    orvgx::eventhandler<orvgx::event_args> close_requested;

protected:
    // Only key presses addressed to the slider itself count; nothing else is passed on.
    // Returns the key to act on, KEY_UNKNOWN for everything else.
    int slider_key(const orvgx::Message& m);
    // Frame and bar, then the part `fraction` (0..1) of the bar filled from the bottom and `text`
    // beside its middle.
    void draw(orvgx::Graphics& g, float fraction, const std::wstring& text);
    void raise_changed();
};

class range_itf_slider : public v_slider {
public:
    range_itf_slider(int x, int y, int w, int h, std::shared_ptr<orvgx::Control> parent);

    using orvgx::Control::send_message;
    void send_message(orvgx::Message& m) override;
    void render_control(orvgx::Graphics& g) override;

    // Equal to the value: nothing. Otherwise clamped into the range and raised, also when the
    // clamp leaves the value where it was.
    void set_value(int v);
    void set_minimum(int m);
    void set_maximum(int m);

    int minimum = 0;
    int maximum = 100;
    int stepsize = 1;
    int value = 100;
};

class abs_itf_slider : public v_slider {
public:
    abs_itf_slider(int x, int y, int w, int h, std::shared_ptr<orvgx::Control> parent);

    using orvgx::Control::send_message;
    void send_message(orvgx::Message& m) override;
    void render_control(orvgx::Graphics& g) override;

    // Rounded to the nearest position; a position that is not a number counts as 0.
    int slider_from_value(float v) const;
    float value_from_slider(int p) const;
    // As range_itf_slider::set_value; the position follows the value.
    void set_value(float v);
    void set_minimum(float m);
    void set_maximum(float m);
    // Four decimals.
    std::wstring get_display_text(float v) const;

    int min_position = 0;
    int max_position = 100;
    int position_count = 100;
    int linear = 1;  // 0: logarithmic, which needs a minimum above 0; below that the mapping is linear
    float minimum = 0.0f;
    float maximum = 100.0f;
    float value = 100.0f;
    int position = 0;

private:
    bool logarithmic() const { return linear == 0 && minimum > 0.0f && maximum > 0.0f; }
};

// A horizontal editor family (a slider and a spinner side by side) that nothing constructs: it is
// declared for the editor rows' refresh, which never meets one.
template <typename T>
class range_slider : public orvgx::Control {
public:
    range_slider(int x, int y, int w, int h, std::shared_ptr<orvgx::Control> parent);

    void set_size(orvgx::Vec2<int> size) override;
    void initialize_component() override;

    virtual int slider_from_value(T v);
    virtual T value_from_slider(int p);
    virtual std::wstring get_display_text(T v);
    virtual void set_maximum(T m);
    virtual void set_minimum(T m);
    void set_value(T v);

    std::shared_ptr<orvgx::Slider> slider;
    std::shared_ptr<orvgx::Spinner> spinner;
    T minimum{};
    T maximum{};
    T value{};
    orvgx::eventhandler<orvgx::event_args> value_changed;
};

class int_slider : public range_slider<int> {
public:
    using range_slider<int>::range_slider;
};

class abs_slider : public range_slider<float> {
public:
    using range_slider<float>::range_slider;

    int slider_from_value(float v) override;
    float value_from_slider(int p) override;
    std::wstring get_display_text(float v) override;

    int linear = 1;
};
