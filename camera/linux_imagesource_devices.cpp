// quon_imagesource: finding cameras through the property library, opening one, and watching for its loss.
#include "linux_imagesource.h"

#include "camera_prop.h"
#include "helper.h"

#include <pthread.h>
#include <spdlog/spdlog.h>

#include <stdexcept>

namespace orv_imagesource {

namespace {

QuonProp* as_quon_prop(GstElement* element)
{
    return reinterpret_cast<QuonProp*>(
        g_type_check_instance_cast(reinterpret_cast<GTypeInstance*>(element), quon_prop_get_type()));
}

struct serial_list_deleter {
    void operator()(GSList* list) const { g_slist_free_full(list, free); }
};

// Frees the three strings of one device-info answer, whatever the answer was.
struct device_info_strings {
    char* name = nullptr;
    char* identifier = nullptr;
    char* connection_type = nullptr;
    device_info_strings() = default;
    device_info_strings(const device_info_strings&) = delete;
    device_info_strings& operator=(const device_info_strings&) = delete;
    ~device_info_strings()
    {
        g_free(name);
        g_free(identifier);
        g_free(connection_type);
    }
};

std::string text_or_empty(const char* s)
{
    return s ? std::string(s) : std::string();
}

}  // namespace

std::vector<quon_imagesource::CameraInfo> quon_imagesource::get_all_devices()
{
    if (!gst_is_initialized()) {
        throw std::runtime_error("GStreamer is not initialized!");
    }
    element_ptr element = make_owned_element("quonbin", "source");
    if (!element) {
        throw std::runtime_error("'quonbin' could not be initialized! Check orvcamera installation");
    }
    QuonProp* prop = as_quon_prop(element.get());
    std::unique_ptr<GSList, serial_list_deleter> serials(quon_prop_get_device_serials(prop));
    std::vector<CameraInfo> out;
    for (GSList* it = serials.get(); it; it = it->next) {
        const auto* serial = static_cast<const char*>(it->data);
        if (!serial) {
            continue;
        }
        device_info_strings s;
        if (quon_prop_get_device_info(prop, serial, &s.name, &s.identifier, &s.connection_type)) {
            out.push_back({serial, text_or_empty(s.name), text_or_empty(s.identifier), text_or_empty(s.connection_type)});
        }
    }
    return out;
}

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
