// The main menu's entries, the display menu's mode list and the source menu.
#include "screens/menus.h"

#include <string>

main_menu_dialog::main_menu_dialog(std::shared_ptr<orvgx::Image> icon)
    : menu_dialog(L"Menu", std::move(icon),
                  {ITEM_DEVICE_SETTINGS, ITEM_DEVICE_PROPERTIES, ITEM_DISPLAY, ITEM_HISTOGRAM, ITEM_CROSSHAIR,
                   ITEM_HELP, ITEM_ABOUT})
{
}

// When the camera is usable, Device Settings goes in at row 0 before Device Properties is checked
// for row 1, so either entry left alone still ends up in its place: a lone Properties at row 0
// moves down to row 1.
void main_menu_dialog::update_device_specific_items(bool device_valid)
{
    if (device_valid) {
        // The device-independent entries always follow, so both places exist.
        if (list->find_item(ITEM_DEVICE_SETTINGS) < 0) {
            list->insert_item(0, ITEM_DEVICE_SETTINGS);
        }
        if (list->find_item(ITEM_DEVICE_PROPERTIES) < 0) {
            list->insert_item(1, ITEM_DEVICE_PROPERTIES);
        }
        return;
    }
    // Each entry is looked up again after the first removal, because removing a row shifts the
    // indices of those below it.
    for (const std::wstring* item : {&ITEM_DEVICE_SETTINGS, &ITEM_DEVICE_PROPERTIES}) {
        const int at = list->find_item(*item);
        if (at >= 0) {
            list->remove_item(at);
        }
    }
}

void main_menu_dialog::update_eject_item(bool mounted)
{
    // Checking for the entry first keeps repeated posts of the same state from adding a second
    // eject row or removing a row twice.
    const int at = list->find_item(ITEM_EJECT_USB_THUMB);
    if (mounted && at < 0) {
        list->add_item(ITEM_EJECT_USB_THUMB);
    } else if (!mounted && at >= 0) {
        list->remove_item(at);
    }
}

display_menu_dialog::display_menu_dialog(std::shared_ptr<orvgx::Image> icon)
    : menu_dialog(L"Display", std::move(icon), {})
{
}

void display_menu_dialog::update_items(std::vector<orvgx::gfx_mode> all, orvgx::gfx_mode current)
{
    modes.clear();
    for (const orvgx::gfx_mode& m : all) {
        if (m.width >= 640 && m.height >= 480 && m.refresh >= 15 && m.refresh <= 60) {
            modes.push_back(m);
        }
    }
    // The list grows with the number of usable modes and the window keeps its width: with rows 20
    // px high, 5 modes give 100 px, a 160 px list and a 200 px window.
    const int rows = list->item_height() * static_cast<int>(modes.size());
    const orvgx::Rect client = clientrect();
    list->set_size(orvgx::Vec2<int>(client.width(), rows + 60));
    set_size(orvgx::Vec2<int>(size().x, rows + 100));
    list->clear();
    for (const orvgx::gfx_mode& m : modes) {
        list->add_item(mode_to_string(m));
    }
    // When the current mode was filtered out, the selection and the title stay as they were;
    // selected_mode then guards a row index that may be past the new list.
    for (size_t i = 0; i < modes.size(); ++i) {
        if (modes[i] == current) {
            list->set_selected_index(static_cast<int>(i));
            set_text(L"Display - " + mode_to_string(current));
            break;
        }
    }
    list->set_focus(true);
}

std::optional<orvgx::gfx_mode> display_menu_dialog::selected_mode() const
{
    const int i = list->selected_index();
    if (i < 0 || i >= static_cast<int>(modes.size())) {
        return std::nullopt;
    }
    return modes[static_cast<size_t>(i)];
}

source_menu_dialog::source_menu_dialog(std::shared_ptr<orvgx::Image> icon) : menu_dialog(L"Source", std::move(icon), {})
{
}

std::wstring mode_to_string(const orvgx::gfx_mode& mode)
{
    return std::to_wstring(mode.width) + L"x" + std::to_wstring(mode.height) + L"@" + std::to_wstring(mode.refresh) +
           L"Hz";
}
