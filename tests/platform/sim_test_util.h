// Shared pieces of the simulated camera tests: GStreamer set-up, camera files, small wrappers.
#pragma once

#include "camera_prop.h"
#include "camera_sim_testenv.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace simtest {

// Starts GStreamer once per process in a private world (see kvr_sim::gst_test_env).
void ensure_gst();

// Writes a camera file and points KVR_SIM_CAMERAS at it; unset again on destruction.
// Rewrites are atomic (a new file renamed over the old), as the element may read at any time.
class camera_file {
public:
    explicit camera_file(const std::string& json);
    ~camera_file();
    camera_file(const camera_file&) = delete;
    camera_file& operator=(const camera_file&) = delete;
    void rewrite(const std::string& json);
    // Unplugs every camera (as the next test must not inherit their settings).
    void unplug_all();

private:
    std::filesystem::path dir_, path_;
};

struct object_unref {
    void operator()(gpointer p) const { gst_object_unref(p); }
};
using element_ptr = std::unique_ptr<GstElement, object_unref>;

struct caps_unref {
    void operator()(GstCaps* c) const { gst_caps_unref(c); }
};
using caps_ptr = std::unique_ptr<GstCaps, caps_unref>;

struct sample_unref {
    void operator()(GstSample* s) const { gst_sample_unref(s); }
};
using sample_ptr = std::unique_ptr<GstSample, sample_unref>;

// Every GLib message (warnings, criticals) logged while alive, one "<level> <domain>: <text>"
// line each; none reaches the terminal. Messages of any thread are kept.
class glib_log {
public:
    glib_log();
    ~glib_log();
    glib_log(const glib_log&) = delete;
    glib_log& operator=(const glib_log&) = delete;
    std::string text() const;
    bool contains(const std::string& s) const { return text().find(s) != std::string::npos; }
    void clear();

private:
    static void handler(const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer self);
    mutable std::mutex mutex_;
    std::string text_;
    GLogFunc previous_ = nullptr;
};

// A "quonbin" element (not floating), with the serial set when not empty.
element_ptr make_camera(const std::string& serial);
QuonProp* prop(GstElement* camera);

// All serials as the library lists them (the list and strings freed as documented).
std::vector<std::string> serials();

// quonbin -> capsfilter(caps) -> appsink(max-buffers 1, drop), not started.
struct pipeline {
    element_ptr bin;
    GstElement* camera = nullptr;
    GstElement* filter = nullptr;
    GstElement* sink = nullptr;
    pipeline(const std::string& serial, const std::string& caps);
    ~pipeline();
    GstStateChangeReturn set_state(GstState s);
    // The default bounds only decide how long a failing test waits: a sanitizer
    // build on a busy machine may take seconds for its first frame.
    sample_ptr pull(GstClockTime timeout = 20 * GST_SECOND);
    // The first error on the bus within the timeout, "" when none.
    std::string error(GstClockTime timeout);
    std::vector<std::uint8_t> pull_bytes(GstClockTime timeout = 20 * GST_SECOND);
};

} // namespace simtest
