// Shared pieces of the simulated camera tests: see sim_test_util.h.
#include "sim_test_util.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace simtest {

void ensure_gst()
{
    // A function-local static is built on the first call only, and C++ makes that initialisation
    // thread-safe.
    static kvr_sim::gst_test_env env;
}

glib_log::glib_log()
{
    // Passes this object as the handler's user data and keeps the previous handler for the
    // destructor.
    previous_ = g_log_set_default_handler(&glib_log::handler, this);
}

glib_log::~glib_log()
{
    // GLib hands back the old handler but not its data; the default one needs none.
    g_log_set_default_handler(previous_, nullptr);
}

// Picks the most severe flag first, since level may carry several bits. A null domain or message
// is written as empty, and appends are taken under the mutex because GLib may call the handler
// from any thread.
void glib_log::handler(const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer self)
{
    auto* log = static_cast<glib_log*>(self);
    const char* name = (level & G_LOG_LEVEL_ERROR)      ? "ERROR"
                       : (level & G_LOG_LEVEL_CRITICAL) ? "CRITICAL"
                       : (level & G_LOG_LEVEL_WARNING)  ? "WARNING"
                                                        : "INFO";
    std::lock_guard lock(log->mutex_);
    log->text_ += std::string(name) + " " + (domain ? domain : "") + ": " + (message ? message : "") + "\n";
}

std::string glib_log::text() const
{
    std::lock_guard lock(mutex_);
    return text_;
}

void glib_log::clear()
{
    std::lock_guard lock(mutex_);
    text_.clear();
}

camera_file::camera_file(const std::string& json)
{
    std::string templ = (fs::temp_directory_path() / "kvr-cams-XXXXXX").string();
    // mkdtemp replaces XXXXXX in place, so it needs the string's writable buffer.
    if (mkdtemp(templ.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    dir_ = templ;
    path_ = dir_ / "cameras.json";
    rewrite(json);
    // Overwrites any earlier value, so elements made afterwards read this file.
    setenv("KVR_SIM_CAMERAS", path_.c_str(), 1);
}

camera_file::~camera_file()
{
    // The camera list is emptied and enumerated before the variable and directory go, so the
    // simulator sees every camera removed. The error_code overload keeps remove_all from throwing
    // in a destructor.
    unplug_all();
    unsetenv("KVR_SIM_CAMERAS");
    std::error_code ec;
    fs::remove_all(dir_, ec);
}

void camera_file::rewrite(const std::string& json)
{
    // Writes a sibling file and then renames it over cameras.json, so a reader sees either the old
    // or the new content in full.
    const fs::path tmp = dir_ / "cameras.json.new";
    {
        std::ofstream out(tmp, std::ios::trunc);
        out << json;
        // The stream state is checked after the write and before the file closes at the end of the
        // block.
        if (!out)
            throw std::runtime_error("cannot write " + tmp.string());
    }
    fs::rename(tmp, path_);
}

void camera_file::unplug_all()
{
    rewrite(R"({"cameras": []})");
    // serials() forces an enumeration, which is when the simulator reads the emptied file.
    serials();
}

element_ptr make_camera(const std::string& serial)
{
    GstElement* e = gst_element_factory_make("quonbin", "source");
    if (e == nullptr)
        throw std::runtime_error("no quonbin element");
    // Sinks the floating reference, so element_ptr holds a full reference of its own.
    gst_object_ref_sink(e);
    // An empty serial leaves the property untouched, which serials() relies on for its probe
    // element.
    if (!serial.empty())
        g_object_set(e, "serial", serial.c_str(), nullptr);
    return element_ptr(e);
}

QuonProp* prop(GstElement* camera)
{
    // A checked cast: GLib reports a critical if the element does not implement quon_prop.
    return reinterpret_cast<QuonProp*>(
        g_type_check_instance_cast(reinterpret_cast<GTypeInstance*>(camera), quon_prop_get_type()));
}

std::vector<std::string> serials()
{
    element_ptr probe = make_camera("");
    GSList* list = quon_prop_get_device_serials(prop(probe.get()));
    std::vector<std::string> out;
    for (GSList* l = list; l != nullptr; l = l->next)
        out.emplace_back(static_cast<const char*>(l->data));
    // The serial strings are released with free and the list with it.
    g_slist_free_full(list, free);
    return out;
}

pipeline::pipeline(const std::string& serial, const std::string& caps)
{
    bin.reset(gst_pipeline_new("pipeline"));
    gst_object_ref_sink(bin.get());
    camera = gst_element_factory_make("quonbin", "source");
    filter = gst_element_factory_make("capsfilter", nullptr);
    sink = gst_element_factory_make("appsink", nullptr);
    if (camera == nullptr || filter == nullptr || sink == nullptr)
        throw std::runtime_error("elements missing");
    g_object_set(camera, "serial", serial.c_str(), nullptr);
    caps_ptr c(gst_caps_from_string(caps.c_str()));
    g_object_set(filter, "caps", c.get(), nullptr);
    // The sink keeps only the newest buffer and drops older ones, so a pull gets a recent frame.
    // StallKeepsTheStreamLiveWithoutFrames overrides this.
    g_object_set(sink, "max-buffers", 1u, "drop", TRUE, nullptr);
    // After adding them, the bin holds the references to the three elements.
    gst_bin_add_many(GST_BIN(bin.get()), camera, filter, sink, nullptr);
    if (!gst_element_link_many(camera, filter, sink, nullptr))
        throw std::runtime_error("link failed");
}

pipeline::~pipeline()
{
    // Stops the pipeline and waits with no timeout until the change completes, before bin is
    // released.
    gst_element_set_state(bin.get(), GST_STATE_NULL);
    gst_element_get_state(bin.get(), nullptr, nullptr, GST_CLOCK_TIME_NONE);
}

GstStateChangeReturn pipeline::set_state(GstState s)
{
    // A failure is returned at once. Otherwise the call blocks until an asynchronous change
    // settles and returns its final result.
    GstStateChangeReturn r = gst_element_set_state(bin.get(), s);
    if (r == GST_STATE_CHANGE_FAILURE)
        return r;
    return gst_element_get_state(bin.get(), nullptr, nullptr, GST_CLOCK_TIME_NONE);
}

sample_ptr pipeline::pull(GstClockTime timeout)
{
    return sample_ptr(gst_app_sink_try_pull_sample(GST_APP_SINK(sink), timeout));
}

std::vector<std::uint8_t> pipeline::pull_bytes(GstClockTime timeout)
{
    // Returns an empty vector on a timeout or a failed map, and copies the bytes out so the sample
    // can be released.
    sample_ptr s = pull(timeout);
    if (!s)
        return {};
    GstBuffer* buf = gst_sample_get_buffer(s.get());
    GstMapInfo map;
    if (!gst_buffer_map(buf, &map, GST_MAP_READ))
        return {};
    std::vector<std::uint8_t> bytes(map.data, map.data + map.size);
    gst_buffer_unmap(buf, &map);
    return bytes;
}

std::string pipeline::error(GstClockTime timeout)
{
    GstBus* bus = gst_element_get_bus(bin.get());
    // Pops only the first ERROR message, waiting up to timeout; 0 makes it a poll. Each call
    // consumes one error.
    GstMessage* msg = gst_bus_timed_pop_filtered(bus, timeout, GST_MESSAGE_ERROR);
    gst_object_unref(bus);
    if (msg == nullptr)
        return "";
    GError* err = nullptr;
    gst_message_parse_error(msg, &err, nullptr);
    std::string text = err != nullptr ? err->message : "";
    g_clear_error(&err);
    gst_message_unref(msg);
    return text;
}

} // namespace simtest
