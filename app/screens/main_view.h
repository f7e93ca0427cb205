// The application's screen: the display with its video, overlay and cursor planes, the frame
// display, zoom and scroll, the dialogs and the main menu, status messages in the overlay and the
// splash screen.
#pragma once

#include "core/save_image_thread.h"
#include "core/usb_thumb_util.h"
#include "drm_graphics.h"
#include "helper.h"
#include "imagesource.h"
#include "screens/about_menu_dialog.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class main_model;
class settings_dialog;
class device_settings_dialog;
class display_menu_dialog;
class main_menu_dialog;
class help_menu_dialog;
class histogram_menu_dialog;
class crosshair_menu_dialog;

namespace orvgx {
class Control;
class Image;
class ImageFont;
class drmImage;
}  // namespace orvgx

class main_view {
public:
    // Opens the display and the toolkit; throws helper::exit_process_exception (14) without a display.
    main_view();
    ~main_view();
    main_view(const main_view&) = delete;
    main_view& operator=(const main_view&) = delete;

    void init_unit_test_model(main_model* model);
    bool is_valid();

    // Frame thread: shows one camera frame; never throws.
    void show_image(const orv_imagesource::image_descriptor& frame, bool force);
    // Asks for a snapshot of the next frame, or says for 150 passes that no drive is there.
    void snap_image();
    // The snapshot writer is writing a file.
    bool snap_image_is_running();
    void toggle_crosshair();
    void zoom_in();
    void zoom_out();
    void scoll(float dx, float dy);
    // The last step of each main-loop pass: cursor plane, overlay commit, input, pacing.
    void sync();

    // GUI thread.
    // Creates the dialogs, once; every operation that needs them calls it first.
    void initialize();
    // Shows the main menu.
    void show_dialog();
    void hide_dialog();
    // Makes another dialog the shown one; whether a menu counts as shown stays as it is.
    void set_active_dialog(std::shared_ptr<orvgx::Control> dialog);
    // Opens the histogram without the main menu behind it, or closes it when it is the shown one.
    void toggle_histogram_dialog();
    bool visible();
    void update();
    // Shows the text in a box in the overlay; the caller repeats it while it holds.
    void display_status_message(std::wstring text);
    // Draws a text box; returns its rectangle.
    orvgx::Rect render_label(orvgx::Graphics* g, std::wstring text, float x, float y);
    void hide_overlay();
    // One frame of the save icon bobbing in the overlay.
    void show_save_animation();
    void show_splash_screen();

    // Each creates the dialogs when needed and passes its arguments to the dialog, when it exists.
    void update_videoformat_dialog(std::vector<std::wstring> formats, std::wstring current);
    void update_framerate_dialog(std::vector<float> rates, float current);
    void update_display_dialog(std::vector<orvgx::gfx_mode> modes, orvgx::gfx_mode current);
    void update_settings_dialog(std::shared_ptr<orv_imagesource::imagesource_base> source);
    void update_main_menu_dialog(bool device_valid);

    std::function<void()> on_properties_opened;
    std::function<void()> on_settings_closed;
    std::function<void()> on_device_settings_opened;
    std::function<void(const std::wstring&)> on_videoformat_selected;
    std::function<void(float)> on_framerate_selected;

private:
    friend struct main_view_probe;  // tests

    // Called by the display inside set_plane_data with what it put on the video plane.
    void plane_data_written(unsigned char* data, int width, int height, int pitch, orvgx::PixelFormat format);
    // Frame thread: a new one-second rate for the About dialog, a frame for a visible histogram.
    void report_frame_rate(about_menu_dialog& dialog, float fps);
    void feed_histogram(histogram_menu_dialog& dialog, const orv_imagesource::image_descriptor& frame);
    void overlay_off();
    // The chosen main-menu entry, by its text.
    void main_menu_chosen(const std::wstring& item);
    void display_mode_chosen(const std::wstring& item);
    void back_to_main_menu();
    // Shows the dialog alone, or closes everything when it is the shown one; nothing without a dialog.
    void toggle_dialog(const std::shared_ptr<orvgx::Control>& dialog);
    // The watcher's thread, its mutex held: hands the mount state to the main menu on the GUI thread.
    void post_eject_item(bool mounted);
    void eject_usb_stick();
    // The watcher's mounted flag, read under its mutex.
    bool usb_stick_mounted();

    const std::vector<float> zoom_factors{1.0f, 1.41f, 2.0f, 2.82f, 4.0f, 5.64f, 8.0f, 11.28f, 16.0f, 22.56f, 32.0f};
    orvgx::drmGraphics* display = nullptr;
    helper::frame_counter fps_counter;  // frame thread only
    std::shared_ptr<orvgx::Image> save_icon;
    std::shared_ptr<orvgx::Image> window_icon;
    std::shared_ptr<orvgx::ImageFont> status_font;
    std::shared_ptr<orvgx::drmImage> splash_image;
    // The dialogs: null until initialize makes them, on the first call that needs one; those after
    // one that failed to build stay null.
    std::shared_ptr<settings_dialog> settings;
    std::shared_ptr<device_settings_dialog> device_settings;
    std::shared_ptr<display_menu_dialog> display_menu;
    std::shared_ptr<main_menu_dialog> main_menu;
    std::shared_ptr<help_menu_dialog> help;
    std::shared_ptr<about_menu_dialog> about;
    std::shared_ptr<histogram_menu_dialog> histogram;
    std::shared_ptr<crosshair_menu_dialog> crosshair;
    // The About and histogram dialogs as the frame thread reads them: published once, complete,
    // by initialize.
    std::atomic<about_menu_dialog*> about_for_frames{nullptr};
    std::atomic<histogram_menu_dialog*> histogram_for_frames{nullptr};
    std::uint64_t last_histogram_ms = 0;  // frame thread only
    std::shared_ptr<orvgx::Control> active_dialog;
    // Made before the display, the writer first; both go after it, the watcher first (its poll
    // stops, then it unmounts the drive), then the writer.
    save_image_thread image_writer;
    usb_thumb_util usb_stick;
    std::atomic<bool> snapshot_requested{false};
    int status_countdown = 0;
    bool menu_visible = false;
    bool initialized = false;
    bool save_animation_shown = false;
    int zoom_index = 0;
    // The mount state last posted to the main menu (-1 none): a drive that keeps failing to mount
    // must not fill the queue while no menu takes messages. Written under the watcher's mutex.
    int eject_item_posted = -1;
};
