// quon_imagesource: finding cameras through the property library, opening one, and watching for its loss.
#include "linux_imagesource.h"

#include "helper.h"
#include "quon_helper.h"

#include <pthread.h>
#include <spdlog/spdlog.h>

#include <stdexcept>

namespace orv_imagesource {

// Enumerates through a temporary quonbin element. Each serial it reports is looked up, and serials
// whose info lookup comes back empty are left out. Throws when GStreamer is not initialized or the
// element cannot be made.
std::vector<quon_imagesource::CameraInfo> quon_imagesource::get_all_devices()
{
    if (!gst_is_initialized()) {
        throw std::runtime_error("GStreamer is not initialized!");
    }
    element_ptr element = make_owned_element("quonbin", "source");
    if (!element) {
        throw std::runtime_error("'quonbin' could not be initialized! Check orvcamera installation");
    }
    std::vector<CameraInfo> out;
    for (const auto& serial : quon_helper::get_device_serials(element.get())) {
        if (auto found = quon_helper::get_device_info(element.get(), serial)) {
            out.push_back({serial, found->name, found->identifier, found->connection_type});
        }
    }
    return out;
}

// Returns model names only, converted from UTF-8. Two cameras of the same model give the same
// entry, and opening by name then takes the first one listed.
std::vector<std::wstring> quon_imagesource::devices()
{
    std::vector<std::wstring> out;
    for (const auto& camera : get_all_devices()) {
        out.push_back(helper::utf8_to_wstring(camera.name));
    }
    return out;
}

void quon_imagesource::open(std::wstring const& name)
{
    if (!gst_is_initialized()) {
        throw std::runtime_error("GStreamer is not initialized!");
    }
    // The current camera is closed and its watch thread stopped before the new one is looked up.
    // If no name matches, the source stays closed and the call throws.
    close();
    check_thread.stop();
    const std::string wanted = helper::wstring_to_utf8(name);
    for (const auto& camera : get_all_devices()) {
        if (camera.name == wanted) {
            open(camera);
            return;
        }
    }
    throw std::runtime_error("Device does not exist.");
}

// Only the pending_caps bit is cleared while the device is validated. A validation failure marks
// every bit pending again, rethrows and leaves opened unchanged.
void quon_imagesource::open(CameraInfo const& camera)
{
    info = camera;
    pending |= pending_pipeline;
    pending &= ~pending_caps;
    try {
        validate_device();
    } catch (...) {
        pending = ~0u;
        throw;
    }
    pending |= pending_caps;
    formats = initialize_videoformat_descs();
    opened = true;
    short_frame_logged = false;
    // The watcher polls every 500 ms with the serial and model captured here, so it keeps checking
    // this camera even if info is replaced later.
    check_thread.start([this, serial = info.serial, model = info.name] { return watch_device(serial, model); },
                       std::chrono::milliseconds(500));
}

// Runs on the watch thread. A camera counts as present while one with the same serial number and model is
// listed; an enumeration failure is logged and the next period tries again.
helper::polling_thread::result quon_imagesource::watch_device(const std::string& serial, const std::string& model)
{
    // Linux keeps at most 15 characters of a thread name.
    pthread_setname_np(pthread_self(), std::string("checkDeviceListThread_").substr(0, 15).c_str());
    if (!opened) {
        return helper::polling_thread::stop_polling;
    }
    try {
        for (const auto& camera : get_all_devices()) {
            if (camera.serial == serial && camera.name == model) {
                return helper::polling_thread::continue_polling;
            }
        }
    } catch (const std::exception& e) {
        spdlog::error("Camera watch: enumeration failed: {}", e.what());
        return helper::polling_thread::continue_polling;
    }
    // Reached only when the list was read and holds no match. The loss is reported once, callback
    // errors are logged instead of thrown on this thread, and polling stops.
    try {
        if (device_lost_callback) {
            device_lost_callback(this);
        }
    } catch (const std::exception& e) {
        spdlog::error("Camera watch: device-lost callback failed: {}", e.what());
    }
    return helper::polling_thread::stop_polling;
}

}  // namespace orv_imagesource
