// Two integer value widgets: a horizontal slider with a draggable knob and a spinner with up and down arrows.
#pragma once

#include "gui/control.h"

#include <memory>
#include <string>

namespace orvgx {

class Button;
class ImageFont;

// Setters of both widgets: a request equal to the value does nothing; any other is
// raised to the minimum, then lowered to the maximum, and raises value_changed, also
// when the value stays where it was.
class Slider : public Control {
public:
    Slider(int x, int y, int w, int h, std::shared_ptr<Control> parent);

    using Control::send_message;
    void send_message(Message& m) override;
    void render_control(Graphics& g) override;

    int value() const { return value_; }
    int minimum() const { return minimum_; }
    int maximum() const { return maximum_; }
    int range() const { return maximum_ - minimum_; }
    int get_stepsize() const { return stepsize; }
    void set_stepsize(int s) { stepsize = s; }
    void set_value(int v);
    void set_maximum(int m);
    void set_minimum(int m);
    // The knob's left edge on screen, as the hover test sees it.
    float slider_position() const;

    eventhandler<event_args> value_changed;

protected:
    // Where the value lies in the range, 0 to 1 (0 for an empty range).
    float fraction() const;

    std::shared_ptr<Style> range_style;
    std::shared_ptr<Style> fader_style;
    std::string state = "active";  // "active", "hover" or "down"
    int value_ = 5;
    int minimum_ = 0;
    int maximum_ = 10;
    int knob_width = 15;
    int stepsize = 1;
};

class Spinner : public Control {
public:
    Spinner(int x, int y, int w, int h, std::shared_ptr<Control> parent);

    // Fits the height to the digits' and makes the two arrow buttons.
    void initialize_component() override;
    void render_control(Graphics& g) override;

    int value() const { return value_; }
    int minimum() const { return minimum_; }
    int maximum() const { return maximum_; }
    int range() const { return maximum_ - minimum_; }
    void set_value(int v);
    void set_maximum(int m);
    void set_minimum(int m);
    // Shown instead of the number when not empty; no redraw is asked for.
    std::wstring display_text() const { return display_text_; }
    void set_display_text(const std::wstring& text) { display_text_ = text; }

    static inline int _SpinnerCount = 0;

    eventhandler<event_args> value_changed;

protected:
    std::weak_ptr<Button> up_button;
    std::weak_ptr<Button> down_button;
    int minimum_ = 0;
    int maximum_ = 100;
    int value_ = 0;
    std::wstring display_text_;
    int text_height = -1;
    std::shared_ptr<ImageFont> font;
    int stepsize = 1;
};

}  // namespace orvgx
