// A view that records, into the camera's log, every call the main module makes on it.
#pragma once

#include "recording_source.h"

#include "helper.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace app_test {

class recording_view {
public:
    explicit recording_view(recording_source& log) : log_(log) {}

    // State the loop asks for.
    bool shown = false;          // a menu or dialog is shown
    bool closes_in_update = false;  // update closes the shown menu (its Esc)
    bool writing = false;        // a snapshot is being written
    int valid_passes = -1;       // is_valid turns false after this many sync calls; -1 never
    int syncs = 0;

    bool visible() { return shown; }
    bool snap_image_is_running() { return writing; }
    bool is_valid() { return valid_passes < 0 || syncs < valid_passes; }

    void update()
    {
        log_.note("view update");
        if (closes_in_update) shown = false;
    }
    void sync()
    {
        ++syncs;
        log_.note("view sync");
    }
    void hide_overlay() { log_.note("view hide_overlay"); }
    void hide_dialog()
    {
        shown = false;
        log_.note("view hide_dialog");
    }
    void show_splash_screen() { log_.note("view splash"); }
    void display_status_message(std::wstring text) { log_.note("view status " + helper::wstring_to_utf8(text)); }
    void update_settings_dialog(std::shared_ptr<orv_imagesource::imagesource_base> source)
    {
        log_.note(std::string("view settings_dialog") + (source ? "" : " without source"));
    }
    void update_videoformat_dialog(std::vector<std::wstring> formats, std::wstring current)
    {
        std::string text = "view formats_dialog";
        for (const auto& f : formats) text += " " + helper::wstring_to_utf8(f);
        log_.note(text + " current " + helper::wstring_to_utf8(current));
    }
    void update_framerate_dialog(std::vector<float> rates, float current)
    {
        std::string text = "view rates_dialog";
        for (float r : rates) text += " " + recording_source::number(r);
        log_.note(text + " current " + recording_source::number(current));
    }

    void update_main_menu_dialog(bool device_valid)
    {
        log_.note(std::string("view main_menu ") + (device_valid ? "with" : "without") + " camera entries");
    }
    void show_dialog()
    {
        shown = true;
        log_.note("view show_dialog");
    }

    std::function<void()> on_properties_opened;
    std::function<void()> on_settings_closed;
    std::function<void()> on_device_settings_opened;
    std::function<void(const std::wstring&)> on_videoformat_selected;
    std::function<void(float)> on_framerate_selected;

private:
    recording_source& log_;
};

}  // namespace app_test
