// The simple widgets: a styled panel, a one-line label, a push button and a canvas with a drawing callback.
#pragma once

#include "gui/control.h"
#include "image.h"

#include <functional>
#include <memory>
#include <string>

namespace orvgx {

class ImageFont;

// Where a text of (tw, th) goes in a control at `position` of `height` with client
// rectangle `client`; the top-left corner of the text. A button's bottom_center
// counts from its client rectangle, a label's from its outer edge.
Vec2<int> text_position(ContentAlignment align, Vec2<int> position, int height, Rect client, float tw, float th,
                        bool button);

// The size of `text` in `font`, (0, 0) without a font.
Vec2<float> measure(const std::shared_ptr<ImageFont>& font, Graphics* g, const std::wstring& text);

class Panel : public Control {
public:
    Panel(int x, int y, int w, int h, const std::wstring& text, std::shared_ptr<Control> parent);
    void render_control(Graphics& g) override;

    static inline int _PanelCount = 0;
};

class Label : public Control {
public:
    Label(int x, int y, int w, int h, const std::wstring& text, std::shared_ptr<Control> parent);
    void render_control(Graphics& g) override;

    static inline int _LabelCount = 0;

    // Taken from the "label" style once: a later style change keeps it.
    std::shared_ptr<ImageFont> font;
};

class Button : public Control {
public:
    Button(int x, int y, int w, int h, const std::wstring& text, std::shared_ptr<Control> parent);
    using Control::send_message;
    void send_message(Message& m) override;
    void render_control(Graphics& g) override;

    // "active", "hover" or "down": what widgets drawing on a button go by.
    const std::string& visual_state() const { return state; }

    static inline int _ButtonCount = 0;

    std::shared_ptr<Image> image;  // drawn above the text
    bool toggle = false;           // each click flips `checked`
    bool checked = false;          // drawn in the "down" look
    bool show_text = true;
    eventhandler<event_args> click;

protected:
    std::string state = "active";  // "active", "hover" or "down"
    bool key_pressed = false;      // Enter went down here; its key press is awaited
};

class Canvas : public Control {
public:
    Canvas(int x, int y, int w, int h, const std::wstring& text, std::shared_ptr<Control> parent);
    using Control::send_message;
    void send_message(Message& m) override;
    void render_control(Graphics& g) override;

    static inline int _Counter = 0;

    std::function<void(Graphics&)> draw_callback;  // before the paint handlers, every frame
};

}  // namespace orvgx
