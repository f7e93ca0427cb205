// The list menus: the main menu ("Menu") that leads to every dialog, the display menu ("Display")
// with the monitor's usable modes, and a source menu that the program does not show.
#pragma once

#include "gfx_mode.h"
#include "screens/menu_dialog.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class main_menu_dialog : public menu_dialog {
public:
    // The main view recognises a chosen entry by its text.
    static inline const std::wstring ITEM_DEVICE_SETTINGS = L"Device Settings";
    static inline const std::wstring ITEM_DEVICE_PROPERTIES = L"Device Properties";
    static inline const std::wstring ITEM_DISPLAY = L"Display";
    static inline const std::wstring ITEM_HISTOGRAM = L"Histogram";
    static inline const std::wstring ITEM_CROSSHAIR = L"Crosshair";
    static inline const std::wstring ITEM_ABOUT = L"About";
    static inline const std::wstring ITEM_HELP = L"Help";
    static inline const std::wstring ITEM_EJECT_USB_THUMB = L"Eject USB Flash Drive";

    explicit main_menu_dialog(std::shared_ptr<orvgx::Image> icon);

    // The two camera entries at the top while a camera is usable, absent otherwise.
    void update_device_specific_items(bool device_valid);
    // The eject entry at the end while a drive is mounted. GUI thread only, as every list change.
    void update_eject_item(bool mounted);
};

class display_menu_dialog : public menu_dialog {
public:
    explicit display_menu_dialog(std::shared_ptr<orvgx::Image> icon);

    // Lists the modes of at least 640 x 480 at 15 to 60 Hz, sized to fit them; selects the current
    // mode and names it in the title when it is listed.
    void update_items(std::vector<orvgx::gfx_mode> all, orvgx::gfx_mode current);
    // The mode of the selected row; none when no row is selected (an empty list, or a selection
    // left from a longer list).
    std::optional<orvgx::gfx_mode> selected_mode() const;

    std::vector<orvgx::gfx_mode> modes;  // as listed
};

class source_menu_dialog : public menu_dialog {
public:
    explicit source_menu_dialog(std::shared_ptr<orvgx::Image> icon);
};

// "1920x1080@60Hz".
std::wstring mode_to_string(const orvgx::gfx_mode& mode);
