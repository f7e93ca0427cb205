// The "Device Settings" window: the camera's video format and frame rate as two rows of a property
// grid. It changes nothing itself: a choice goes to the callbacks that the main view sets.
#pragma once

#include "gui/property_grid.h"
#include "gui/window.h"
#include "image.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class device_settings_dialog : public orvgx::Window {
public:
    explicit device_settings_dialog(std::shared_ptr<orvgx::Image> icon);

    // The grid keeps the focus, also while hidden.
    void set_visible(bool on) override;
    using orvgx::Window::send_message;
    void send_message(orvgx::Message& m) override;
    void initialize_component() override;

    // New options and shown value of a row; the rows' handlers stay.
    void update_videoformats(std::vector<std::wstring> formats, std::wstring current);
    void update_framerates(std::vector<float> rates, float current);

    std::shared_ptr<orvgx::PropertyGrid> grid;
    // Esc or Backspace on the grid; must be set before such a key arrives.
    std::function<void()> on_close;
    // The chosen text; an empty choice (the shown value matched no option) is not passed on.
    std::function<void(std::wstring)> on_videoformat_chosen;
    std::function<void(std::wstring)> on_framerate_chosen;
};
