// The main view's display side (set-up, frames, zoom, pacing) and its overlay (status boxes, splash).
#include "screens/main_view.h"

#include "core/main_model.h"
#include "font.h"
#include "gui/gui.h"
#include "image.h"
#include "input_manager.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <exception>

main_view::main_view()
{
    try {
        display = orvgx::create_graphics(1920, 1080, 60, false, true);
        display->plane_data_written = [this](unsigned char* data, int width, int height, int pitch,
                                             orvgx::PixelFormat format) {
            plane_data_written(data, width, height, pitch, format);
        };
        orvgx::gui::initialize(*display);
        orvgx::gui::set_mouse_enabled(false);
    } catch (const helper::exit_process_exception&) {
        throw;
    } catch (const std::exception& e) {
        // Wider than runtime_error: a malformed style sheet must not end every start the same way.
        spdlog::error("Failed to create graphics system. what(): {}", e.what());
    }
    if (!display) {
        throw helper::exit_process_exception("Failed to init graphics system", 14);
    }
    try {
        save_icon = display->loadImage(L"icon_save.png");
        window_icon = display->loadImage(L"icon.png");
        status_font = display->createFont("OpenSans-Regular.ttf", 32);
        splash_image = std::dynamic_pointer_cast<orvgx::drmImage>(display->loadImage(L"splash.png"));
    } catch (...) {
        // The destructor does not run for a constructor that throws; the display is the process's one.
        orvgx::gui::deinitialize();
        delete display;
        throw;
    }
}

main_view::~main_view()
{
    if (about_menu_dialog::drm_ == display) {
        about_menu_dialog::drm_ = nullptr;
    }
    delete display;
    display = nullptr;
    orvgx::gui::deinitialize();
}

void main_view::init_unit_test_model(main_model* model)
{
    about_menu_dialog::model_ = model;
    about_menu_dialog::drm_ = display;
}

bool main_view::is_valid() { return display->isValid(); }

void main_view::show_image(const orv_imagesource::image_descriptor& frame, bool force)
{
    static constexpr const char* failed = "Failed to set plane data (ignoring exception). what(): {}";
    try {
        if (fps_counter.add_frame()) {
            if (about_menu_dialog* dialog = about.load(std::memory_order_acquire)) {
                report_frame_rate(*dialog, fps_counter.fps);
            }
        }
        if (force || static_cast<std::uint64_t>(orvgx::millisecs()) - last_histogram_ms >= 100) {
            last_histogram_ms = static_cast<std::uint64_t>(orvgx::millisecs());
            if (histogram_menu_dialog* dialog = histogram.load(std::memory_order_acquire)) {
                feed_histogram(*dialog, frame);
            }
        }
        display->set_plane_data(const_cast<unsigned char*>(frame.data), static_cast<int>(frame.width),
                                static_cast<int>(frame.height), static_cast<int>(frame.pitch),
                                app::image_type_to_pixel_format(static_cast<orv_imagesource::image_type>(frame.type)));
    } catch (const std::exception& e) {
        spdlog::error(failed, e.what());
    } catch (...) {
        spdlog::error(failed, "No exception type ...");
    }
}

// Both dialogs come with the menus; until they are made, the pointers stay null and these never run.
void main_view::report_frame_rate(about_menu_dialog&, float) {}
void main_view::feed_histogram(histogram_menu_dialog&, const orv_imagesource::image_descriptor&) {}

void main_view::plane_data_written(unsigned char*, int, int, int, orvgx::PixelFormat)
{
    if (!snapshot_requested.load()) {
        return;
    }
    // Handing the frame to the snapshot writer comes with the writer and the USB flash drive watcher.
}

bool main_view::snap_image_is_running() { return false; }

void main_view::zoom_in()
{
    zoom_index = std::min(zoom_index + 1, static_cast<int>(zoom_factors.size()) - 1);
    display->set_zoom(zoom_factors[zoom_index]);
}

void main_view::zoom_out()
{
    zoom_index = std::max(zoom_index - 1, 0);
    display->set_zoom(zoom_factors[zoom_index]);
}

void main_view::scoll(float dx, float dy) { display->scroll(dx, dy); }

void main_view::sync()
{
    main_model* model = about_menu_dialog::model_;
    if (model && model->is_running()) {
        // The crosshair dialog keeps the cursor plane in step; it comes with the menus.
    } else {
        display->set_cursor_enabled(false);
    }
    display->flip(true);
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

void main_view::show_splash_screen()
{
    if (!splash_image) {
        return;
    }
    const orvgx::Vec2<int> size = splash_image->size();
    display->set_plane_data(splash_image->data(), size.x, size.y, size.x * 4, splash_image->getFormat());
}

void main_view::update_videoformat_dialog(std::vector<std::wstring>, std::wstring) {}
void main_view::update_framerate_dialog(std::vector<float>, float) {}
void main_view::update_display_dialog(std::vector<orvgx::gfx_mode>, orvgx::gfx_mode) {}
void main_view::update_settings_dialog(std::shared_ptr<orv_imagesource::imagesource_base>) {}
void main_view::update_main_menu_dialog(bool) {}
