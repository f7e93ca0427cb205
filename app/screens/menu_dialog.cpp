// The list menu's window, its list and its three keys.
#include "screens/menu_dialog.h"

menu_dialog::menu_dialog(const std::wstring& title, std::shared_ptr<orvgx::Image> icon, std::vector<std::wstring> items)
    : orvgx::Window(0, 0, 480, 352, title, nullptr), items(std::move(items))
{
    set_name(title);
    set_text(title);
    set_icon(std::move(icon));
}

void menu_dialog::initialize_component()
{
    const orvgx::Rect client = clientrect();
    list = orvgx::Control::create_new<orvgx::ListBox>(0, 0, client.width(), client.height(), self.lock());
    for (const std::wstring& item : items) {
        list->add_item(item);
    }
    list->set_focus(true);
    list->set_selected_index(0);
}

void menu_dialog::set_visible(bool on)
{
    if (list) {
        list->set_focus(true);
    }
    orvgx::Control::set_visible(on);
}

void menu_dialog::send_message(orvgx::Message& m)
{
    // Only what reaches the list counts: the window itself does not take menu keys.
    if (list && m.control == list && m.type == orvgx::MessageType::key_press) {
        if (m.key == orvgx::KEY_ENTER) {
            if (on_item_selected) {
                on_item_selected(list->selected_item());
            }
        } else if (m.key == orvgx::KEY_ESC || m.key == orvgx::KEY_BACKSPACE) {
            on_close();
        }
    }
    orvgx::Window::send_message(m);
}
