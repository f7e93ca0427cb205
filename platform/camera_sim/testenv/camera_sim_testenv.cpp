// Private GStreamer set-up for tests: see camera_sim_testenv.h.
#include "camera_sim_testenv.h"

#include <gst/gst.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace fs = std::filesystem;

namespace kvr_sim {

gst_test_env::gst_test_env()
{
    // mkdtemp rewrites the trailing XXXXXX of the buffer in place, so after the call templ holds
    // the name of the directory it actually made.
    std::string templ = (fs::temp_directory_path() / "kvr-gst-XXXXXX").string();
    if (mkdtemp(templ.data()) == nullptr)
        throw std::runtime_error("mkdtemp for the GStreamer test registry failed");
    dir_ = templ;
    const fs::path system = dir_ / "system-plugins";
    fs::create_directory(system);
    // Only these two system plugins are linked into the private system path, so the registry scan
    // sees them and nothing else from the system directory.
    for (const char* plugin : {"libgstcoreelements.so", "libgstapp.so"})
        fs::create_symlink(fs::path(KVR_GST_SYSTEM_PLUGIN_DIR) / plugin, system / plugin);
    setenv("GST_REGISTRY_1_0", (dir_ / "registry.bin").c_str(), 1);
    setenv("GST_REGISTRY", (dir_ / "registry.bin").c_str(), 1);
    setenv("GST_REGISTRY_FORK", "no", 1);
    setenv("GST_PLUGIN_SYSTEM_PATH_1_0", system.c_str(), 1);
    setenv("GST_PLUGIN_PATH_1_0", KVR_QUONBIN_PLUGIN_DIR, 1);
    setenv("GST_PLUGIN_PATH", KVR_QUONBIN_PLUGIN_DIR, 1);
    // Every variable above must be set before this call, because gst_init reads them when it
    // builds the registry.
    gst_init(nullptr, nullptr);
}

gst_test_env::~gst_test_env()
{
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing; a directory that cannot be
    // removed is left behind without a report.
    fs::remove_all(dir_, ec);
}

} // namespace kvr_sim
