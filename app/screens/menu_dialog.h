// The keyboard-driven list menu that the main, display and About menus build on: a fixed-size
// window filled by one list; Up and Down move the selection, Enter reports the selected entry,
// Esc or Backspace asks to close.
#pragma once

#include "gui/listbox.h"
#include "gui/window.h"
#include "image.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class menu_dialog : public orvgx::Window {
public:
    menu_dialog(const std::wstring& title, std::shared_ptr<orvgx::Image> icon, std::vector<std::wstring> items);

    // The list keeps the focus, also while hidden.
    void set_visible(bool on) override;
    using orvgx::Window::send_message;
    void send_message(orvgx::Message& m) override;
    void initialize_component() override;

    std::vector<std::wstring> items;  // copied into the list once
    std::shared_ptr<orvgx::ListBox> list;
    // Enter on the list, with the selected entry ("" when none); may be empty.
    std::function<void(const std::wstring&)> on_item_selected;
    // Esc or Backspace on the list; must be set before such a key arrives.
    std::function<void()> on_close;
};
