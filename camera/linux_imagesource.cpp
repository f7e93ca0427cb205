// quon_imagesource: building, configuring, starting and stopping the capture pipeline, and frame delivery.
#include "linux_imagesource.h"

#include "helper.h"

#include <spdlog/spdlog.h>

#include <stdexcept>

namespace orv_imagesource {

namespace {

void wait_for_state(GstElement* element, GstClockTime limit = GST_CLOCK_TIME_NONE)
{
    // Blocks until the element's pending state change completes or the limit passes; the default
    // waits without bound, and the result is ignored.
    gst_element_get_state(element, nullptr, nullptr, limit);
}

// A live pipeline completes its change to PLAYING only with the first frame; a camera in trigger mode or a
// stalled one may send none, and an unbounded wait would freeze the caller. The change goes on by itself.
constexpr GstClockTime start_wait_limit = 3 * GST_SECOND;

// Unmaps a mapped buffer when the frame handler leaves, whichever way.
class buffer_map_guard {
public:
    // The guard must be built only after a successful map, because its destructor always unmaps.
    buffer_map_guard(GstBuffer* buffer, GstMapInfo& map) : buffer_(buffer), map_(map) {}
    ~buffer_map_guard() { gst_buffer_unmap(buffer_, &map_); }
    buffer_map_guard(const buffer_map_guard&) = delete;
    buffer_map_guard& operator=(const buffer_map_guard&) = delete;

private:
    GstBuffer* buffer_;
    GstMapInfo& map_;
};

}  // namespace

void init_camera_lib(int argc, char** argv)
{
    // gst_init gets copies of the count and the array pointer, so the caller's argc and argv
    // variables keep their values.
    int count = argc;
    char** args = argv;
    gst_init(&count, &args);
}

std::shared_ptr<imagesource_base> create_image_source()
{
    return std::make_shared<quon_imagesource>();
}

quon_imagesource::quon_imagesource()
{
    // A source can still be made when init_camera_lib was never called.
    if (!gst_is_initialized()) {
        gst_init(nullptr, nullptr);
    }
}

quon_imagesource::~quon_imagesource()
{
    // A failing close must not end the process from a destructor: log it and release what is left.
    try {
        close();
    } catch (const std::exception& e) {
        spdlog::error("Failed to close the camera: {}", e.what());
    }
    // These run even when close threw or returned early for a device that was never opened.
    check_thread.stop();
    release_pipeline();
}

void quon_imagesource::create_pipeline()
{
    // Any earlier pipeline is stopped and dropped first. A throw below leaves the members empty,
    // and the locals release their own references.
    release_pipeline();
    element_ptr camera = make_owned_element("quonbin", "source");
    if (!camera) {
        throw std::runtime_error("'quonbin' could not be initialized! Check orvcamera installation");
    }
    GstElement* made = gst_pipeline_new("pipeline");
    element_ptr pipe(made ? GST_ELEMENT(gst_object_ref_sink(made)) : nullptr);
    if (!pipe) {
        throw std::runtime_error("Failed to create pipeline.");
    }
    element_ptr filter = make_owned_element("capsfilter", nullptr);
    element_ptr sink = make_owned_element("appsink", nullptr);
    if (!filter || !sink) {
        throw std::runtime_error("Not all elements could be created.");
    }
    // The appsink holds at most one buffer and drops older ones, so a slow frame callback skips
    // frames instead of queueing them.
    g_object_set(sink.get(), "max-buffers", static_cast<guint>(1), "drop", TRUE, nullptr);
    // The bin takes references of its own; ours are dropped when the locals go.
    gst_bin_add_many(GST_BIN(pipe.get()), camera.get(), filter.get(), sink.get(), nullptr);
    if (!gst_element_link_many(camera.get(), filter.get(), sink.get(), nullptr)) {
        throw std::runtime_error("Elements could not be linked.");
    }
    // These are non-owning pointers into the pipeline. camera_element keeps a reference of its own
    // because build_device sets properties on it.
    capsfilter = filter.get();
    appsink = sink.get();
    camera_element = std::move(camera);
    pipeline = std::move(pipe);
}

void quon_imagesource::release_pipeline()
{
    if (pipeline) {
        // The pipeline is taken to NULL and the wait completes before any reference is dropped.
        gst_element_set_state(pipeline.get(), GST_STATE_NULL);
        wait_for_state(pipeline.get());
    }
    release_elements();
    camera_element.reset();
    pipeline.reset();
}

void quon_imagesource::release_elements()
{
    // Both belong to the pipeline once created; only the pointers are forgotten here.
    capsfilter = nullptr;
    appsink = nullptr;
}

void quon_imagesource::validate_device()
{
    // Pipeline before caps: apply_caps writes into the capsfilter that build_device creates.
    if (pending & pending_pipeline) {
        build_device();
    }
    if (pending & pending_caps) {
        apply_caps();
    }
}

void quon_imagesource::build_device()
{
    create_pipeline();
    // The serial is set before the element goes to READY, and READY is requested only from NULL.
    g_object_set(camera_element.get(), "serial", info.serial.c_str(), nullptr);
    GstState state = GST_STATE_VOID_PENDING;
    if (gst_element_get_state(camera_element.get(), &state, nullptr, GST_CLOCK_TIME_NONE) == GST_STATE_CHANGE_SUCCESS &&
        state == GST_STATE_NULL) {
        gst_element_set_state(camera_element.get(), GST_STATE_READY);
        wait_for_state(camera_element.get());
    }
    element_ptr source;
    if (GST_IS_BIN(camera_element.get())) {
        // gst_bin_get_by_name returns a new reference, which source adopts and releases at scope
        // end.
        source.reset(gst_bin_get_by_name(GST_BIN(camera_element.get()), "quonbin-source"));
    }
    if (!source) {
        throw std::runtime_error("Failed to get quonbin-source.");
    }
    g_object_set(source.get(), "camera-buffers", 3, "do-timestamp", FALSE, nullptr);

    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = &quon_imagesource::new_frame_callback;
    // this is passed with no destroy notify, so the pipeline must be released before the object
    // dies, as the destructor does.
    gst_app_sink_set_callbacks(GST_APP_SINK(appsink), &callbacks, this, nullptr);
    pending &= ~pending_pipeline;
    properties.clear();
}

void quon_imagesource::apply_caps()
{
    // The rate may be null; the log line then shows 0/0.
    const auto rate = quon::find_framerate(current, current_framerate);
    caps_ptr caps = quon::make_format_caps(current, rate);
    if (!caps) {
        throw std::runtime_error("Failed to create videoformat.");
    }
    g_object_set(capsfilter, "caps", caps.get(), nullptr);
    pending &= ~pending_caps;
    properties.clear();
    spdlog::info("Set video format to: {}@({}/{})", current.name, rate ? rate->numerator : 0,
                 rate ? rate->denominator : 0);
}

void quon_imagesource::start()
{
    if (!opened) {
        throw std::runtime_error("no device open.");
    }
    if (!format_valid) {
        throw std::runtime_error("device not valid.");
    }
    // Calling start again while running does nothing; pending pipeline or caps changes are applied
    // just before PLAYING.
    if (running) {
        return;
    }
    validate_device();
    if (gst_element_set_state(pipeline.get(), GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        throw std::runtime_error("Failed to start live.");
    }
    wait_for_state(pipeline.get(), start_wait_limit);
    GST_DEBUG_BIN_TO_DOT_FILE(GST_BIN(pipeline.get()), static_cast<GstDebugGraphDetails>(15), "pipeline");
    running = true;
}

void quon_imagesource::stop()
{
    if (!running) {
        return;
    }
    // running is cleared before the state change, so after a failed stop later stop calls return
    // at once.
    running = false;
    if (gst_element_set_state(pipeline.get(), GST_STATE_NULL) == GST_STATE_CHANGE_FAILURE) {
        throw std::runtime_error("Failed to stop live.");
    }
    wait_for_state(pipeline.get());
}

void quon_imagesource::close()
{
    if (!opened) {
        return;
    }
    // If stop throws, opened stays true and the rest of close is skipped.
    stop();
    check_thread.stop();
    format_valid = false;
    formats.clear();
    current = fmt_desc{};
    properties.clear();
    release_pipeline();
    opened = false;
}

GstFlowReturn quon_imagesource::new_frame_callback(GstAppSink* sink, void* user_data)
{
    // This runs on GStreamer's streaming thread; user_data is the this passed in build_device.
    // Every path returns GST_FLOW_OK, so a bad frame never stops the pipeline.
    auto* self = static_cast<quon_imagesource*>(user_data);
    sample_ptr sample(gst_app_sink_pull_sample(sink));
    GstBuffer* buffer = sample ? gst_sample_get_buffer(sample.get()) : nullptr;
    GstMapInfo map;
    if (!buffer || !gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        return GST_FLOW_OK;
    }
    buffer_map_guard unmap(buffer, map);
    const fmt_desc& fmt = self->current;
    const image_descriptor frame{fmt.type, fmt.width, fmt.height, fmt.bytes_per_pixel * fmt.width, map.data};
    // A short buffer would make every receiver read past its end.
    if (map.size < static_cast<gsize>(frame.pitch) * frame.height) {
        // exchange lets only the first short frame log while the flag stays set.
        if (!self->short_frame_logged.exchange(true)) {
            spdlog::warn("Skipping camera frames of {} bytes; the format needs {}", map.size,
                         static_cast<gsize>(frame.pitch) * frame.height);
        }
        return GST_FLOW_OK;
    }
    if (!self->frame_callback) {
        return GST_FLOW_OK;
    }
    // The catch stops exceptions from reaching GStreamer's C code.
    try {
        self->frame_callback(frame);
    } catch (const std::exception& e) {
        spdlog::error("Frame callback failed: {}", e.what());
    }
    return GST_FLOW_OK;
}

std::wstring quon_imagesource::name()
{
    if (!opened) {
        return {};
    }
    return helper::utf8_to_wstring(info.name);
}

std::string quon_imagesource::filename()
{
    if (!opened) {
        return {};
    }
    // Characters not allowed in file names become '_': "A/B:1" gives "A_B_1".
    std::string out = info.name;
    for (char& c : out) {
        switch (c) {
        case '<': case '>': case ':': case '"': case '/': case '\\': case '?': case '*':
            c = '_';
            break;
        default:
            break;
        }
    }
    return out;
}

std::string quon_imagesource::serialnumber()
{
    // Unlike name and filename, which return empty, this throws when no device is open.
    if (!opened) {
        throw std::runtime_error("No device opened.");
    }
    return info.serial;
}

}  // namespace orv_imagesource
