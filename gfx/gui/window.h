// The top-level window of the dialogs: a title bar with text and icon, a close button, dragging with the mouse.
#pragma once

#include "gui/control.h"
#include "gui/widgets.h"
#include "image.h"

#include <memory>
#include <string>

namespace orvgx {

class Window : public Control {
public:
    Window(int x, int y, int w, int h, const std::wstring& title, std::shared_ptr<Control> parent);

    using Control::send_message;
    void send_message(Message& m) override;
    void render_control(Graphics& g) override;
    void initialize_component() override;

    void set_icon(std::shared_ptr<Image> icon) { this->icon = std::move(icon); }

    static inline int _WindowCount = 0;

protected:
    Vec2<int> drag_anchor{0, 0};  // mouse position at the previous drag step
    bool dragging = false;
    std::shared_ptr<Image> icon;
    // Made by initialize_component; derived dialogs may replace it.
    std::shared_ptr<Button> close_button;
    // Fetched and kept; the close button keeps the "button" look.
    std::shared_ptr<Style> close_button_style;
};

}  // namespace orvgx
