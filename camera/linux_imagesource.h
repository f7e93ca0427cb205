// quon_imagesource: the camera source over GStreamer (quonbin -> capsfilter -> appsink) and the camera property library.
#pragma once

#include "gst_ptr.h"
#include "imagesource.h"
#include "quon_formats.h"
#include "thread_tools.h"

#include <gst/app/gstappsink.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace orv_imagesource {

struct quon_imagesource_test_access;

class quon_imagesource : public imagesource_base {
public:
    struct CameraInfo {
        std::string serial;
        std::string name;  // model name, by which cameras are opened
        std::string identifier;
        std::string connection_type;
    };
    using FrameRate = quon::FrameRate;
    using fmt_desc = quon::fmt_desc;
    using VideoFormatCaps = quon::VideoFormatCaps;

    quon_imagesource();
    ~quon_imagesource() override;

    void init_properties() override;

    std::vector<std::wstring> devices() override;
    void open(std::wstring const& name) override;
    void open(CameraInfo const& camera);
    void close() override;
    void start() override;
    void stop() override;
    std::wstring name() override;
    std::string filename() override;
    bool is_open() override { return opened; }
    bool is_valid() override { return opened && format_valid; }
    bool live_video_running() override { return running; }
    std::string serialnumber() override;
    std::vector<video_format> videoformat_descs() override;
    video_format videoformat_current() override;
    void set_videoformat(std::string const& name) override;
    std::vector<float> framerates() override;
    float framerate() override { return current_framerate; }
    void set_framerate(float fps) override;

    static std::vector<CameraInfo> get_all_devices();
    static GstFlowReturn new_frame_callback(GstAppSink* sink, void* user_data);

private:
    friend struct quon_imagesource_test_access;

    static constexpr uint32_t pending_pipeline = 1u << 0;
    static constexpr uint32_t pending_caps = 1u << 1;

    void create_pipeline();
    void release_pipeline();
    void release_elements();
    void validate_device();
    void build_device();
    void apply_caps();
    helper::polling_thread::result watch_device(const std::string& serial, const std::string& model);

    std::vector<VideoFormatCaps> initialize_format_list();
    std::vector<fmt_desc> initialize_videoformat_descs();
    void check_device();

    helper::polling_thread check_thread;
    std::vector<fmt_desc> formats;
    CameraInfo info;
    fmt_desc current;
    float current_framerate = 0.0f;
    bool running = false;
    bool format_valid = false;
    bool opened = false;
    uint32_t pending = ~0u;
    // The pipeline owns capsfilter and appsink once they are added; the camera element gets a reference of
    // its own because property interfaces keep using it after the pipeline is gone.
    element_ptr pipeline;
    element_ptr camera_element;
    GstElement* capsfilter = nullptr;
    GstElement* appsink = nullptr;
    std::atomic<bool> short_frame_logged{false};  // written on the streaming thread
};

}  // namespace orv_imagesource
