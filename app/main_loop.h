// The application's spine between model and view: opening the first camera, the view's five
// callbacks and one pass of the main loop. Written over the view type, so the same code drives
// the real view and a recording one.
#pragma once

#include "core/main_model.h"
#include "helper.h"
#include "input_manager.h"
#include "quon_property_serialize.h"
#include "screens/shortcut_entry.h"

#include <spdlog/spdlog.h>

#include <exception>
#include <memory>
#include <stdexcept>
#include <string>

namespace app {

inline const std::wstring NO_DEVICE_MESSAGE = L"Please connect a video capture device.";
inline const std::wstring NO_STREAM_MESSAGE = L"Failed to start live stream. Please try to reconnect the camera.";
inline const std::wstring NO_IMAGES_MESSAGE = L"The device is in live mode, but does not deliver images.";

// Ends a run: the camera stops and closes before the view and its display go, so no frame reaches
// them half destroyed; then the view, then the model.
template <class View>
void shut_down(std::unique_ptr<main_model>& model, std::unique_ptr<View>& view)
{
    try {
        if (model) {
            model->close();
        }
    } catch (const std::exception& e) {
        spdlog::error("Failed to close the camera on exit: {}", e.what());
    }
    view.reset();
    model.reset();
}

template <class View>
class application {
public:
    // `shortcuts` is scanned on every pass and must outlive the application.
    application(main_model& m, View& v, const shortcut_table<View>& shortcuts) : model(m), view(v), shortcuts(shortcuts)
    {
    }

    // Opens the first camera with its saved format, brings it live and restores its saved properties.
    void open_device()
    {
        start_live_failed = false;
        try {
            model.open_device(L"");
        } catch (const std::exception& e) {
            spdlog::error("Failed to open device: {}", e.what());
            return;
        }
        if (!model.source->is_valid()) {
            return;
        }
        view.hide_overlay();
        view.hide_dialog();
        const std::string saved = read_From_file(model.source->filename());
        orv_imagesource::load_device_videoformat(saved, model.source);
        try {
            model.start();
        } catch (const std::runtime_error& e) {
            spdlog::error("Failed to start live: {}", e.what());
            start_live_failed = true;
            return;
        }
        orv_imagesource::load_device_state(saved, model.source, false);
        view.update_settings_dialog(model.source);
    }

    // A format or rate change records the property values, changes the camera, puts the values back
    // and records the new state.
    void connect_view_callbacks()
    {
        view.on_properties_opened = [this] { view.update_settings_dialog(model.source); };
        view.on_device_settings_opened = [this] {
            view.update_videoformat_dialog(model.videoformats(), model.get_current_videoformat_name());
            view.update_framerate_dialog(model.framerates(), model.framerate());
        };
        view.on_settings_closed = [this] { model.save_device_state_to_file(); };
        view.on_videoformat_selected = [this](const std::wstring& name) {
            model.save_device_state_to_file();
            if (change_and_restart([&] { model.set_videoformat(name); })) {
                reload_saved_properties();
                model.save_device_state_to_file();
            }
            view.update_framerate_dialog(model.framerates(), model.framerate());
        };
        view.on_framerate_selected = [this](float rate) {
            model.save_device_state_to_file();
            if (change_and_restart([&] { model.set_framerate(rate); })) {
                reload_saved_properties();
                model.save_device_state_to_file();
            }
        };
    }

    // One pass of the main loop; the view's sync paces it.
    void run_pass()
    {
        menu_shown_at_pass_start = view.visible();
        view.update();
        if (model.device_lost.load()) {
            model.close();
            view.hide_dialog();
            view.show_splash_screen();
        }
        watch_live_status();
        open_main_menu_on_key();
        scan_shortcuts();
        view.sync();
    }

    // Runs passes until the view reports itself invalid.
    int run()
    {
        while (view.is_valid()) {
            run_pass();
        }
        return 0;
    }

    // The last live start, by open_device or by a format or rate change, failed.
    bool start_live_failed = false;
    // A menu or dialog was shown when the current pass began.
    bool menu_shown_at_pass_start = false;

private:
    // A camera that cannot start after the change (USB bandwidth, pulled out) stays valid but not live,
    // as after a failed open. The file keeps the state saved before the change, so the next start does
    // not fail the same way.
    template <class Change>
    bool change_and_restart(Change&& change)
    {
        try {
            change();
            start_live_failed = false;
            return true;
        } catch (const helper::exit_process_exception&) {
            throw;
        } catch (const std::runtime_error& e) {
            spdlog::error("Failed to start live: {}", e.what());
            start_live_failed = true;
            return false;
        }
    }

    void reload_saved_properties()
    {
        try {
            const std::string saved = read_From_file(model.source->filename());
            orv_imagesource::load_device_state(saved, model.source, false);
        } catch (const helper::exit_process_exception&) {
            throw;
        } catch (...) {
            // The state is saved again right after; a camera that rejects old values keeps its own.
        }
    }

    void watch_live_status()
    {
        if (model.is_running()) {
            if (model.no_images_in_live_mode()) {
                if (!view.visible()) {
                    view.display_status_message(NO_IMAGES_MESSAGE);
                }
            } else if (!view.visible() && !model.no_images_in_live_mode() && !view.snap_image_is_running()) {
                view.hide_overlay();
            }
        } else if (!model.source->is_valid()) {
            if (!view.visible()) {
                view.display_status_message(start_live_failed ? NO_STREAM_MESSAGE : NO_DEVICE_MESSAGE);
            }
            open_device();
        }
        // A valid camera that is not live (its start failed) waits for its loss before the next attempt.
    }

    // Enter, or else Esc, opens the main menu; not in a pass that began with a menu shown, so the
    // key that closed one does not open it again.
    void open_main_menu_on_key()
    {
        if (menu_shown_at_pass_start || view.visible()) {
            return;
        }
        if (orvgx::keyHit(orvgx::KEY_ENTER) || orvgx::keyHit(orvgx::KEY_ESC)) {
            view.update_main_menu_dialog(model.source->is_valid());
            view.show_dialog();
        }
    }

    // Every entry in table order; several may fire in one pass, each at most once.
    void scan_shortcuts()
    {
        main_model* const m = &model;
        View* const v = &view;
        for (const shortcut_entry<View>& entry : shortcuts) {
            if (entry.constraint && entry.constraint(m, v)) {
                continue;
            }
            if (entry.modifier != orvgx::KEY_UNKNOWN && !orvgx::keyDown(entry.modifier)) {
                continue;
            }
            for (const orvgx::Keys key : entry.keys) {
                if (orvgx::keyHit(key)) {
                    entry.action(m, v);
                    break;
                }
            }
        }
    }

    main_model& model;
    View& view;
    const shortcut_table<View>& shortcuts;
};

}  // namespace app
