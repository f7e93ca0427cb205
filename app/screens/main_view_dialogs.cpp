// The main view's dialog side: the dialogs made on first use, the main menu and its entries, the one
// shown dialog and what the view passes on to the dialogs; the overlay's drawing per pass, status
// boxes and the splash screen.
#include "screens/main_view.h"

#include "font.h"
#include "gui/gui.h"
#include "helper.h"
#include "image.h"
#include "screens/about_menu_dialog.h"
#include "screens/crosshair_dialog.h"
#include "screens/device_settings_dialog.h"
#include "screens/help_menu_dialog.h"
#include "screens/histogram_dialog.h"
#include "screens/menus.h"
#include "screens/setting_dialog.h"

#include <cmath>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>

namespace {

// A dialog under the GUI root, at its origin, hidden until it is shown.
template <class Dialog, class... Args>
std::shared_ptr<Dialog> make_hidden(Args&&... args)
{
    std::shared_ptr<Dialog> dialog = orvgx::Control::create_new<Dialog>(std::forward<Args>(args)...);
    dialog->set_visible(false);
    return dialog;
}

}  // namespace

void main_view::initialize()
{
    // First, so that a failure below does not make it run again.
    menu_visible = false;
    initialized = true;

    // The order of creation is the order of drawing: settings, device settings, display menu, help,
    // About, histogram, crosshair, main menu.
    settings = make_hidden<settings_dialog>(nullptr, window_icon);
    device_settings = make_hidden<device_settings_dialog>(window_icon);
    display_menu = make_hidden<display_menu_dialog>(window_icon);
    help = make_hidden<help_menu_dialog>(window_icon);
    about = make_hidden<about_menu_dialog>(window_icon);
    histogram = make_hidden<histogram_menu_dialog>(window_icon);
    crosshair = make_hidden<crosshair_menu_dialog>(display, window_icon);
    main_menu = make_hidden<main_menu_dialog>(window_icon);

    // Each closure holds only the view; every dialog but the main menu closes back to it.
    main_menu->on_item_selected = [this](const std::wstring& item) { main_menu_chosen(item); };
    main_menu->on_close = [this] { hide_dialog(); };
    settings->on_close = [this] {
        on_settings_closed();
        back_to_main_menu();
    };
    device_settings->on_close = [this] { back_to_main_menu(); };
    device_settings->on_videoformat_chosen = [this](std::wstring format) { on_videoformat_selected(format); };
    device_settings->on_framerate_chosen = [this](std::wstring rate) {
        on_framerate_selected(static_cast<float>(std::strtod(helper::wstring_to_utf8(rate).c_str(), nullptr)));
    };
    display_menu->on_item_selected = [this](const std::wstring& item) { display_mode_chosen(item); };
    display_menu->on_close = [this] { back_to_main_menu(); };
    help->on_close = [this] { back_to_main_menu(); };
    about->on_close = [this] { back_to_main_menu(); };
    histogram->on_close = [this] { back_to_main_menu(); };
    crosshair->on_close = [this] { back_to_main_menu(); };
    {
        // The poll calls them holding the mutex.
        std::lock_guard lock(usb_stick.mutex);
        usb_stick.on_mounted = [this](bool mounted) { post_eject_item(mounted); };
        usb_stick.on_unmounted = [this](bool mounted) { post_eject_item(mounted); };
    }

    // Frames may already arrive: the frame thread sees no dialog or a complete one.
    about_for_frames.store(about.get(), std::memory_order_release);
    histogram_for_frames.store(histogram.get(), std::memory_order_release);
}

void main_view::main_menu_chosen(const std::wstring& item)
{
    using menu = main_menu_dialog;
    const std::pair<const std::wstring&, std::function<void()>> entries[] = {
        {menu::ITEM_DEVICE_SETTINGS,
         [this] {
             on_device_settings_opened();
             set_active_dialog(device_settings);
         }},
        {menu::ITEM_DEVICE_PROPERTIES,
         [this] {
             on_properties_opened();
             set_active_dialog(settings);
         }},
        {menu::ITEM_DISPLAY,
         [this] {
             update_display_dialog(orvgx::get_gfx_modes(), display->get_gfx_mode());
             set_active_dialog(display_menu);
         }},
        {menu::ITEM_HISTOGRAM, [this] { set_active_dialog(histogram); }},
        {menu::ITEM_CROSSHAIR, [this] { set_active_dialog(crosshair); }},
        {menu::ITEM_ABOUT,
         [this] {
             about->update_items();
             set_active_dialog(about);
         }},
        {menu::ITEM_HELP, [this] { set_active_dialog(help); }},
        {menu::ITEM_EJECT_USB_THUMB, [this] { eject_usb_stick(); }},
    };
    for (const auto& [text, action] : entries) {
        if (item == text) {
            action();
            return;
        }
    }
    hide_dialog();
}

void main_view::display_mode_chosen(const std::wstring& item)
{
    // Without a selected row there is no mode: neither the mode nor the title changes.
    const std::optional<orvgx::gfx_mode> mode = display_menu->selected_mode();
    if (!mode) {
        return;
    }
    display->set_gfx_mode(*mode);
    display_menu->set_text(L"Display - " + item);
}

void main_view::back_to_main_menu() { set_active_dialog(main_menu); }

void main_view::set_active_dialog(std::shared_ptr<orvgx::Control> dialog)
{
    if (active_dialog && active_dialog->visible()) {
        active_dialog->set_visible(false);
    }
    active_dialog = std::move(dialog);
    if (active_dialog) {
        active_dialog->set_visible(true);
        active_dialog->redraw();
    }
}

void main_view::show_dialog()
{
    if (!initialized) {
        initialize();
    }
    main_menu->update_eject_item(usb_stick_mounted());
    set_active_dialog(main_menu);
    menu_visible = true;
}

void main_view::toggle_histogram_dialog() { toggle_dialog(histogram); }

void main_view::toggle_dialog(const std::shared_ptr<orvgx::Control>& dialog)
{
    if (!dialog) {
        return;
    }
    const bool was_shown = active_dialog == dialog;
    if (menu_visible) {
        hide_dialog();
    }
    if (was_shown) {
        return;
    }
    // Alone, without the main menu behind it; closing it still leads to the main menu.
    dialog->set_visible(true);
    active_dialog = dialog;
    dialog->redraw();
    menu_visible = true;
}

void main_view::post_eject_item(bool mounted)
{
    if (eject_item_posted == static_cast<int>(mounted)) {
        return;
    }
    eject_item_posted = mounted;
    // The list changes only on the GUI thread, which may be drawing it now. The action holds no
    // view: a message left in the queue must not outlive what it reaches.
    orvgx::Message m;
    m.type = orvgx::MessageType::invoke;
    m.control = main_menu;
    m.action = [menu = std::weak_ptr<main_menu_dialog>(main_menu), mounted] {
        if (const std::shared_ptr<main_menu_dialog> shown = menu.lock()) {
            shown->update_eject_item(mounted);
        }
    };
    orvgx::gui::queue_message(std::move(m));
}

// The menu stays; the unmount's callback takes the entry away.
void main_view::eject_usb_stick()
{
    std::lock_guard lock(usb_stick.mutex);
    usb_stick.ejected = true;
    usb_stick.unmount_impl();
}

void main_view::update_videoformat_dialog(std::vector<std::wstring> formats, std::wstring current)
{
    if (!initialized) {
        initialize();
    }
    if (device_settings) {
        device_settings->update_videoformats(std::move(formats), std::move(current));
    }
}

void main_view::update_framerate_dialog(std::vector<float> rates, float current)
{
    if (!initialized) {
        initialize();
    }
    if (device_settings) {
        device_settings->update_framerates(std::move(rates), current);
    }
}

void main_view::update_settings_dialog(std::shared_ptr<orv_imagesource::imagesource_base> source)
{
    if (!initialized) {
        initialize();
    }
    if (settings) {
        settings->update(std::move(source));
    }
}

void main_view::update_display_dialog(std::vector<orvgx::gfx_mode> modes, orvgx::gfx_mode current)
{
    if (!initialized) {
        initialize();
    }
    if (display_menu) {
        display_menu->update_items(std::move(modes), current);
    }
}

void main_view::update_main_menu_dialog(bool device_valid)
{
    if (!initialized) {
        initialize();
    }
    if (main_menu) {
        main_menu->update_device_specific_items(device_valid);
    }
}

bool main_view::visible() { return menu_visible; }

void main_view::overlay_off()
{
    display->begin_render();
    display->set_overlay_enabled(false);
    display->end_render();
}

void main_view::hide_dialog()
{
    if (!menu_visible) {
        return;
    }
    menu_visible = false;
    if (active_dialog) {
        active_dialog->set_visible(false);
        active_dialog.reset();
    }
    if (status_countdown > 0) {
        return;
    }
    if (display->get_overlay_enabled()) {
        overlay_off();
    }
}

void main_view::update()
{
    bool status_expired = false;
    if (status_countdown > 0 && --status_countdown == 0) {
        overlay_off();
        status_expired = true;
    }
    // Only the save icon while a snapshot is written; no message is taken meanwhile.
    if (image_writer.is_busy()) {
        show_save_animation();
        save_animation_shown = true;
        return;
    }
    bool changed = false;
    if (menu_visible) {
        changed = orvgx::gui::update();
    }
    if (!changed && !status_expired && !save_animation_shown) {
        return;
    }
    save_animation_shown = false;
    if (menu_visible && active_dialog) {
        const orvgx::Vec2<int> size = active_dialog->size();
        display->begin_render();
        display->set_overlay_enabled(true);
        display->set_overlay_dst_rect(32, 32, size.x, size.y);
        display->set_overlay_src_rect(0, 0, size.x, size.y);
        display->clear(0, 0, 0, 0);
        orvgx::gui::render(*display);
        display->end_render();
    } else {
        overlay_off();
    }
}

void main_view::display_status_message(std::wstring text)
{
    display->begin_render();
    display->set_overlay_enabled(true);
    const orvgx::Rect r = render_label(display, std::move(text), 0.0f, 0.0f);
    display->set_overlay_dst_rect(32, 32, r.width(), r.height());
    display->set_overlay_src_rect(0, 0, r.width(), r.height());
    display->end_render();
}

orvgx::Rect main_view::render_label(orvgx::Graphics* g, std::wstring text, float x, float y)
{
    const orvgx::Vec2<float> one_line = status_font->measureText(g, text);
    const float lh = one_line.y;
    std::vector<std::wstring> lines;
    const orvgx::Vec2<float> box = status_font->measureText(g, text, 480, orvgx::HorizontalTextAlignment::center,
                                                            orvgx::VerticalTextAlignment::center, lines);
    g->setFont(status_font);
    g->setAlpha(1.0f);
    g->setColor(64.0f, 64.0f, 64.0f);
    g->drawRectangle(x, y, box.x + 20.0f, box.y + 20.0f);
    g->setColor(255.0f, 255.0f, 255.0f);
    g->setAlpha(1.0f);
    float offset = 0.0f;
    for (const std::wstring& line : lines) {
        const float lw = status_font->measureText(g, line).x;
        g->drawString(line, x + 10.0f + box.x / 2.0f - lw / 2.0f, y + 10.0f + offset);
        offset += std::trunc(lh + 2.0f);
    }
    return {static_cast<int>(x), static_cast<int>(y), static_cast<int>(x + box.x + 20.0f),
            static_cast<int>(y + box.y + 20.0f)};
}

void main_view::hide_overlay()
{
    if (status_countdown > 0) {
        return;
    }
    if (display->get_overlay_enabled()) {
        overlay_off();
    }
}

void main_view::show_save_animation()
{
    display->begin_render();
    display->clear(0, 0, 0, 0);
    if (save_icon) {
        display->drawImage(save_icon, 0.0f, 0.0f);
    }
    display->set_overlay_enabled(true);
    // Up and down by up to 4 px, once every 720 ms.
    const double t = static_cast<double>(orvgx::millisecs());
    const int d = static_cast<int>(4.0 * std::sin(t * 0.008726646));
    display->set_overlay_dst_rect(32, 32 + d, 32, 32);
    display->set_overlay_src_rect(0, 0, 32, 32);
    display->end_render();
}

void main_view::show_splash_screen()
{
    if (!splash_image) {
        return;
    }
    const orvgx::Vec2<int> size = splash_image->size();
    display->set_plane_data(splash_image->data(), size.x, size.y, size.x * 4, splash_image->getFormat());
}
