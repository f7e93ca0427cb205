// The main view on the virtual card: the build's resource files, the stub tools, a captured log, a
// temporary system root with the mount stand-in (its drive a directory under the root), and a
// reach into the view's private state.
#pragma once

#include "screens/main_view.h"

#include "app_fixture.h"
#include "display_fixture.h"
#include "storage_fixture.h"
#include "input_seam_fixture.h"  // last of ours: brings <linux/input.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

struct main_view_probe {
    static int zoom_index(main_view& v) { return v.zoom_index; }
    static std::uint64_t last_histogram_ms(main_view& v) { return v.last_histogram_ms; }
    static orvgx::drmGraphics& display(main_view& v) { return *v.display; }
    static void make_active(main_view& v, std::shared_ptr<orvgx::Control> c)
    {
        v.active_dialog = std::move(c);
        v.menu_visible = true;
    }
    static void request_snapshot(main_view& v) { v.snapshot_requested = true; }
    static bool snapshot_requested(main_view& v) { return v.snapshot_requested; }
    static int status_countdown(main_view& v) { return v.status_countdown; }
    static usb_thumb_util& usb_stick(main_view& v) { return v.usb_stick; }

    // The dialog side.
    static bool initialized(main_view& v) { return v.initialized; }
    static std::shared_ptr<orvgx::Control> active_dialog(main_view& v) { return v.active_dialog; }
    static std::shared_ptr<settings_dialog> settings(main_view& v) { return v.settings; }
    static std::shared_ptr<device_settings_dialog> device_settings(main_view& v) { return v.device_settings; }
    static std::shared_ptr<main_menu_dialog> main_menu(main_view& v) { return v.main_menu; }
    static std::shared_ptr<display_menu_dialog> display_menu(main_view& v) { return v.display_menu; }
    static std::shared_ptr<help_menu_dialog> help(main_view& v) { return v.help; }
    static std::shared_ptr<about_menu_dialog> about(main_view& v) { return v.about; }
    static std::shared_ptr<histogram_menu_dialog> histogram(main_view& v) { return v.histogram; }
    static std::shared_ptr<crosshair_menu_dialog> crosshair(main_view& v) { return v.crosshair; }
    // What the frame thread reads: null until the dialogs are made.
    static about_menu_dialog* about_for_frames(main_view& v) { return v.about_for_frames.load(); }
    static histogram_menu_dialog* histogram_for_frames(main_view& v) { return v.histogram_for_frames.load(); }
    static void toggle_dialog(main_view& v, const std::shared_ptr<orvgx::Control>& d) { v.toggle_dialog(d); }
};

namespace app_test {

inline std::filesystem::path build_data_dir() { return std::filesystem::path(std::getenv("KVR_BINARY_DIR")) / "data"; }

// The display's input manager is the process's and outlives every test, so the seam it scans must
// too: installed once, never taken down. It has no keyboard; tests bring their own.
inline void install_input_seam_for_the_process()
{
    static kvr_test::socket_seam* const seam = [] {
        auto* s = new kvr_test::socket_seam;
        orvgx::install_input_system(*s);
        return s;
    }();
    (void)seam;
}

class view_fixture : public app_fixture, protected kvr_test::storage_env {
protected:
    view_fixture() : kvr_test::storage_env("drive") {}

    void SetUp() override
    {
        app_fixture::SetUp();
        install_input_seam_for_the_process();
        std::filesystem::copy(build_data_dir(), dir / "data", std::filesystem::copy_options::recursive);
        std::filesystem::create_directories(drive());
    }

    // The planes as the card shows them after the last flip.
    kvr_sim::plane_state overlay() { return *card.plane_of_type(0); }
    kvr_sim::plane_state primary() { return *card.plane_of_type(1); }

    std::filesystem::path drive() const { return root.path() / "drive"; }

    kvr_sim::virtual_drm card;
    orvgx::scoped_drm_system use_card{card};
};

}  // namespace app_test
