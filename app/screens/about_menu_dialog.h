// The About dialog: version, serial number and the overscan setting; the D key adds the service
// entries (QR code of the device's identity, the camera's frame rate, ending the application, the
// DHCP client, the display's asynchronous plane update and the self test).
#pragma once

#include "image.h"
#include "screens/menu_dialog.h"
#include "screens/self_test.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class main_model;

namespace orvgx {
class Graphics;
class ListBox;
class Panel;
class drmGraphics;
}  // namespace orvgx

class about_menu_dialog : public menu_dialog {
public:
    struct menu_entry {
        std::wstring text;
        std::function<void()> action;  // empty for information lines and separators
    };

    explicit about_menu_dialog(std::shared_ptr<orvgx::Image> icon);

    void set_visible(bool on) override;
    using menu_dialog::send_message;
    void send_message(orvgx::Message& m) override;
    void initialize_component() override;

    void update_entry_list();
    // Rebuilds the entries and refills and resizes the list and the dialog; the selection stays.
    void update_items();
    // Frame thread: a new one-second rate; the GUI thread rebuilds the entries from it.
    void update_quon_framerate(float fps);
    void toggle_qr_code_display();
    void render_qr_code(orvgx::Graphics& g);
    void start_unit_test();
    void stop_unit_test(test_status s);

    std::weak_ptr<orvgx::Panel> qr_panel;
    std::weak_ptr<orvgx::ListBox> test_log;
    test_manager tests;
    bool extended = false;
    bool qr_shown = false;
    std::atomic<float> camera_fps{0.0f};  // written by the frame thread
    std::vector<menu_entry> entries;
    std::shared_ptr<orvgx::Image> qr_image;  // kept until the QR page or the service entries close
    bool qr_refused = false;                 // the encoder refused the text: no code until the page reopens

    // Set by main_view::init_unit_test_model; the self test and main_view::sync use them.
    static inline main_model* model_ = nullptr;
    static inline orvgx::drmGraphics* drm_ = nullptr;

private:
    void entry_chosen(const std::wstring& text);
    void show_entry_list(bool on);
    // The GUI thread's state that update_quon_framerate reads, mirrored for the frame thread.
    void publish_frame_state();
    void self_test_step();
    void add_log_line(const std::wstring& line);

    std::atomic<bool> frame_updates_wanted{false};
};
