// The main view with its dialogs, driven by the real main loop and the real shortcut table over a
// recording camera, with keys through the input reader.
#pragma once

#include "core/main_model.h"
#include "gui/gui.h"
#include "main_loop.h"
#include "recording_source.h"
#include "screens/crosshair_dialog.h"
#include "screens/device_settings_dialog.h"
#include "screens/help_menu_dialog.h"
#include "screens/histogram_dialog.h"
#include "screens/menus.h"
#include "screens/setting_dialog.h"
#include "screens/shortcut_keys.h"
#include "view_fixture.h"
#include "test_keyboard.h"  // last of ours: brings <linux/input.h>

#include <array>
#include <utility>
#include <vector>
#include <memory>
#include <optional>

namespace app_test {

inline std::pair<int, int> xy(orvgx::Vec2<int> v) { return {v.x, v.y}; }
inline std::array<int, 4> rgba(orvgx::Color c) { return {c.r, c.g, c.b, c.a}; }

class screens_fixture : public view_fixture {
protected:
    void TearDown() override
    {
        stop();
        view_fixture::TearDown();
    }

    void stop()
    {
        app.reset();
        keys.reset();
        view.reset();
    }

    // The view on the card's monitor as it is now, and the loop; the camera opened and live when asked.
    void start(bool open_camera = true)
    {
        view = std::make_unique<main_view>();
        view->init_unit_test_model(&model);
        keys.emplace();
        app = std::make_unique<app::application<main_view>>(model, *view, get_key_manager().entries);
        app->connect_view_callbacks();
        if (open_camera) {
            app->open_device();
        }
    }

    // One pass of the main loop that sees these keys hit, with Alt held when asked.
    void pass(const std::vector<int>& hits = {}, bool alt = false)
    {
        if (alt) keys->hold(KEY_LEFTALT);
        keys->press(hits);
        keys->read();
        app->run_pass();
        if (alt) keys->release(KEY_LEFTALT);
    }
    void alt(const std::vector<int>& hits) { pass(hits, true); }

    std::shared_ptr<main_menu_dialog> main_menu() { return main_view_probe::main_menu(*view); }
    std::shared_ptr<display_menu_dialog> display_menu() { return main_view_probe::display_menu(*view); }
    std::shared_ptr<help_menu_dialog> help() { return main_view_probe::help(*view); }
    std::shared_ptr<settings_dialog> settings() { return main_view_probe::settings(*view); }
    std::shared_ptr<device_settings_dialog> device_settings() { return main_view_probe::device_settings(*view); }
    std::shared_ptr<histogram_menu_dialog> histogram() { return main_view_probe::histogram(*view); }
    std::shared_ptr<crosshair_menu_dialog> crosshair() { return main_view_probe::crosshair(*view); }
    std::shared_ptr<orvgx::Control> shown() { return main_view_probe::active_dialog(*view); }
    orvgx::drmGraphics& display() { return main_view_probe::display(*view); }

    static std::vector<std::wstring> items(const orvgx::ListBox& list)
    {
        std::vector<std::wstring> out;
        for (int i = 0; i < list.item_count(); ++i) out.push_back(list.get_item(i));
        return out;
    }

    std::shared_ptr<recording_source> cam = std::make_shared<recording_source>();
    main_model model{cam};
    std::unique_ptr<main_view> view;
    std::optional<test_keyboard> keys;
    std::unique_ptr<app::application<main_view>> app;
};

}  // namespace app_test
