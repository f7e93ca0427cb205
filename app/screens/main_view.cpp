// The main view's display side: set-up, frames, snapshots, zoom, scroll and pacing.
#include "screens/main_view.h"

#include "core/main_model.h"
#include "font.h"
#include "gui/gui.h"
#include "image.h"
#include "input_manager.h"
#include "screens/crosshair_dialog.h"
#include "screens/histogram_dialog.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <mutex>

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
    // First, while the menu and the toolkit stand: the watcher's unmount at its end posts nothing.
    {
        std::lock_guard lock(usb_stick.mutex);
        usb_stick.on_mounted = nullptr;
        usb_stick.on_unmounted = nullptr;
    }
    if (about_menu_dialog::drm_ == display) {
        about_menu_dialog::drm_ = nullptr;
    }
    delete display;
    display = nullptr;
    orvgx::gui::deinitialize();
    // The drive is unmounted once, by the watcher's destructor after its poll has stopped: an
    // unmount here would be a second umount2, and a poll in between could mount the drive again.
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
            if (about_menu_dialog* dialog = about_for_frames.load(std::memory_order_acquire)) {
                report_frame_rate(*dialog, fps_counter.fps);
            }
        }
        if (force || static_cast<std::uint64_t>(orvgx::millisecs()) - last_histogram_ms >= 100) {
            last_histogram_ms = static_cast<std::uint64_t>(orvgx::millisecs());
            if (histogram_menu_dialog* dialog = histogram_for_frames.load(std::memory_order_acquire)) {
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

void main_view::report_frame_rate(about_menu_dialog& dialog, float fps) { dialog.update_quon_framerate(fps); }

void main_view::feed_histogram(histogram_menu_dialog& dialog, const orv_imagesource::image_descriptor& frame)
{
    // The dialog's own mirror of its visibility: the toolkit's flag belongs to the GUI thread.
    if (dialog.visible_for_frames()) {
        orv_imagesource::image_descriptor copy = frame;
        dialog.update_histogram(copy);
    }
}

namespace {

// The snapshot descriptor's type for what the display hands over: its plane's RGB24 (Bayer and RGB24
// frames), the camera's Y800, or copied BGRx rows (as 2: as grey bytes the picture would be ruined).
uint32_t snapshot_type(orvgx::PixelFormat format)
{
    switch (format) {
    case orvgx::PixelFormat::RGB24: return orv_imagesource::RGB24;
    case orvgx::PixelFormat::RGB32: return orv_imagesource::RGB32;
    default: return orv_imagesource::Y800;
    }
}

}  // namespace

// Frame thread, under the display's plane mutex.
void main_view::plane_data_written(unsigned char* data, int width, int height, int pitch, orvgx::PixelFormat format)
{
    if (!snapshot_requested.load()) {
        return;
    }
    try {
        std::filesystem::path directory;
        {
            std::lock_guard lock(usb_stick.mutex);
            directory = usb_stick.mount_dir;
        }
        image_writer.save_image(orv_imagesource::image_descriptor{snapshot_type(format), static_cast<uint32_t>(width),
                                                                  static_cast<uint32_t>(height),
                                                                  static_cast<uint32_t>(pitch), data},
                                std::move(directory));
        snapshot_requested = false;
    } catch (const std::exception& e) {
        // The request stays: the next frame tries again.
        spdlog::error("failed to save image: {}\n", e.what());
    }
}

bool main_view::usb_stick_mounted()
{
    std::lock_guard lock(usb_stick.mutex);
    return usb_stick.mounted;
}

void main_view::snap_image()
{
    if (usb_stick_mounted()) {
        snapshot_requested = true;
        return;
    }
    static const std::wstring no_stick = L"Image could not be saved. No USB stick is connected.";
    display_status_message(no_stick);
    status_countdown = 150;
}

bool main_view::snap_image_is_running() { return image_writer.is_busy(); }

void main_view::toggle_crosshair()
{
    if (crosshair) {
        crosshair->toggle_overlay();
    }
}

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
        if (crosshair) {
            crosshair->draw_crosshair_overlay(display);
        }
    } else {
        display->set_cursor_enabled(false);
    }
    display->flip(true);
}
