// Private GStreamer set-up for tests that drive the simulated camera.
#pragma once

#include <filesystem>

namespace kvr_sim {

// Builds, before GStreamer starts, a private world in a fresh temporary directory: its own
// registry file, the system's core and app plugins only, and the simulated camera's
// plugin; plugins are scanned in-process so sanitizer builds can load ours. Then runs
// gst_init. The directory is removed on destruction. One per process.
class gst_test_env {
public:
    gst_test_env();
    ~gst_test_env();
    gst_test_env(const gst_test_env&) = delete;
    gst_test_env& operator=(const gst_test_env&) = delete;

    const std::filesystem::path& dir() const { return dir_; }

private:
    std::filesystem::path dir_;
};

} // namespace kvr_sim
