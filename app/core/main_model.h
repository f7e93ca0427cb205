// The application's model around the one camera source: opening, format and rate choice,
// live start and stop, frame hand-off, the live-status watchdog and the device-state file.
#pragma once

#include "helper.h"
#include "image.h"
#include "imagesource.h"
#include "pixel_format.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace app {

// A camera frame type is the display's pixel format plus one; anything else throws "Unknown image_type.".
orvgx::PixelFormat image_type_to_pixel_format(orv_imagesource::image_type type);

// The saved device state of a camera ("<name>.json" in the settings directory, as
// main_model::save_device_state_to_file writes it); "" when there is none.
std::string read_From_file(std::string name);

}  // namespace app

class main_model {
public:
    // Creates the camera source of the system.
    main_model();
    // Uses the given source instead (tests).
    explicit main_model(std::shared_ptr<orv_imagesource::imagesource_base> camera);
    ~main_model();
    main_model(const main_model&) = delete;
    main_model& operator=(const main_model&) = delete;

    // Shortcut actions and self-test items call the source directly.
    std::shared_ptr<orv_imagesource::imagesource_base> source;

    // Closes what is open, opens `name` (empty: the first listed camera), chooses the best format and rate.
    void open_device(std::wstring const& name);
    void close();
    void start();
    void stop();
    bool is_running();

    void set_videoformat(std::wstring const& name);
    void set_framerate(float rate);
    float framerate();
    std::vector<float> framerates();
    float max_framerate();

    std::vector<orv_imagesource::video_format> get_filtered_videoformat_list();
    std::vector<std::wstring> videoformats();
    std::string find_best_videoformat();
    std::wstring get_current_videoformat_name();

    // True when a live camera delivered no frame during the last window of more than 2.5 s.
    bool no_images_in_live_mode();
    // Called on the streaming thread.
    bool trigger_is_anebaled();

    // Never throws; failures are logged.
    void save_device_state_to_file();

    // Without an image callback, frames are copied into a pool of five buffers instead: a consumer
    // takes the frame before the newest and gives the buffer back when done.
    void create_buffer_collection(orv_imagesource::video_format format);
    void release_buffer_collection();
    void frame_ready_handler(orv_imagesource::image_descriptor const& frame);
    std::shared_ptr<orvgx::IImageBuffer> get_display_buffer();
    void release_display_buffer(std::shared_ptr<orvgx::IImageBuffer> buffer);

    // Read by the main loop, written by the source's device-check thread.
    std::atomic<bool> device_lost{false};

    // Optional; called with the source after an open and after a format change.
    std::function<void(std::shared_ptr<orv_imagesource::imagesource_base>)> on_device_configured;
    // Consumer of every frame, on the streaming thread; set before any camera is opened.
    std::function<void(orv_imagesource::image_descriptor const&)> image_callback;

    // Cached by the shortcut actions on first use; emptied by open_device.
    std::shared_ptr<orv_imagesource::property_range> gamma_range;
    std::shared_ptr<orv_imagesource::property_switch> reverse_y_switch;
    std::shared_ptr<orv_imagesource::property_switch> reverse_x_switch;

private:
    void install_source_callbacks();
    void find_trigger_switch();

    using buffer_queue = helper::concurrent_queue<std::shared_ptr<orvgx::IImageBuffer>>;
    orv_imagesource::video_format buffer_format;
    std::shared_ptr<buffer_queue> buffer_pool;
    std::shared_ptr<orvgx::IImageBuffer> current_buffer;
    buffer_queue display_queue;

    // The switch is asked on the streaming thread and by the main thread's watchdog; its reads update
    // the interface's cached values, so one at a time.
    std::mutex trigger_mutex;
    std::shared_ptr<orv_imagesource::property_switch> trigger_switch;
    std::atomic<std::uint32_t> frame_count{0};
    std::uint32_t last_frame_count = 0;
    std::int64_t last_check_ms = 0;
    bool no_images = false;
};
