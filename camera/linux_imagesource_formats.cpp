// quon_imagesource: reading the camera's formats and choosing the video format and frame rate.
#include "linux_imagesource.h"

#include <stdexcept>

namespace orv_imagesource {

namespace {

// Carries width, height, bytes per pixel, type and name; the format's rate list is not copied.
video_format to_video_format(const quon::fmt_desc& f)
{
    return {f.width, f.height, f.bytes_per_pixel, f.type, f.name};
}

}  // namespace

std::vector<quon_imagesource::VideoFormatCaps> quon_imagesource::initialize_format_list()
{
    GstElement* camera = camera_element.get();
    // The element is taken to READY and waited on without a timeout, so its src pad can answer the
    // caps query, and is then returned to NULL. With no src pad the list is empty.
    gst_element_set_state(camera, GST_STATE_READY);
    gst_element_get_state(camera, nullptr, nullptr, GST_CLOCK_TIME_NONE);
    std::vector<VideoFormatCaps> out;
    if (pad_ptr pad{gst_element_get_static_pad(camera, "src")}) {
        caps_ptr caps(gst_pad_query_caps(pad.get(), nullptr));
        out = quon::parse_format_caps(caps.get());
    }
    gst_element_set_state(camera, GST_STATE_NULL);
    return out;
}

std::vector<quon_imagesource::fmt_desc> quon_imagesource::initialize_videoformat_descs()
{
    return quon::make_format_descs(initialize_format_list());
}

void quon_imagesource::check_device()
{
    if (!opened) {
        throw std::runtime_error("no device open.");
    }
    if (!format_valid) {
        throw std::runtime_error("device not valid.");
    }
}

// Reads only the list taken at open and checks no state.
std::vector<video_format> quon_imagesource::videoformat_descs()
{
    std::vector<video_format> out;
    out.reserve(formats.size());
    for (const auto& f : formats) {
        out.push_back(to_video_format(f));
    }
    return out;
}

video_format quon_imagesource::videoformat_current()
{
    return to_video_format(current);
}

void quon_imagesource::set_videoformat(std::string const& name)
{
    if (!opened) {
        throw std::runtime_error("No device opened.");
    }
    if (running) {
        throw std::runtime_error("Videoformat: Option is not available in live mode");
    }
    // Validity is cleared before the search, so an unknown name leaves the source invalid until a
    // listed name is set.
    format_valid = false;
    const fmt_desc* found = nullptr;
    for (const auto& f : formats) {
        if (f.name == name) {
            found = &f;
            break;
        }
    }
    if (!found) {
        throw std::runtime_error("Videoformat: Value is not available.");
    }
    // Both pending bits are set because the format and its rate have changed.
    pending |= pending_pipeline | pending_caps;
    format_valid = true;
    current = *found;
    // Without a listed rate the previous choice stays; the caps then carry no rate.
    if (!current.framerates.empty()) {
        // Rate keys are thousandths of a frame per second: a first key of 30000 gives 30.0.
        current_framerate = static_cast<float>(current.framerates.begin()->first) / 1000.0f;
    }
}

std::vector<float> quon_imagesource::framerates()
{
    // Throws unless a device is open with a valid format.
    check_device();
    std::vector<float> out;
    out.reserve(current.framerates.size());
    for (const auto& entry : current.framerates) {
        out.push_back(static_cast<float>(entry.first) / 1000.0f);
    }
    return out;
}

void quon_imagesource::set_framerate(float fps)
{
    if (!opened) {
        throw std::runtime_error("no device open.");
    }
    if (!format_valid) {
        throw std::runtime_error("device not valid.");
    }
    if (running) {
        throw std::runtime_error("Not available in live mode");
    }
    // The rate must turn into a key found in the current format's list. Otherwise the call throws
    // and the previous rate stays set.
    const auto key = quon::framerate_key(fps);
    if (!key || !current.framerates.contains(*key)) {
        throw std::runtime_error("fps value not valid");
    }
    current_framerate = fps;
    pending |= pending_pipeline | pending_caps;
}

}  // namespace orv_imagesource
