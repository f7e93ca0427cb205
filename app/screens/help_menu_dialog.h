// The help window ("Help"): a two-column table of the keyboard shortcuts that have a key text.
#pragma once

#include "gui/table_layout_panel.h"
#include "gui/window.h"
#include "image.h"

#include <functional>
#include <memory>

class help_menu_dialog : public orvgx::Window {
public:
    explicit help_menu_dialog(std::shared_ptr<orvgx::Image> icon);

    // The table keeps the focus, also while hidden.
    void set_visible(bool on) override;
    using orvgx::Window::send_message;
    void send_message(orvgx::Message& m) override;
    void initialize_component() override;

    std::weak_ptr<orvgx::TableLayoutPanel> table;
    // Esc or Backspace on the table; must be set before such a key arrives.
    std::function<void()> on_close;
};
