// The one place that chooses between the appliance's devices and the stand-ins under platform/.
#include <atomic>
#include <cstdlib>
#include <memory>

#include <spdlog/spdlog.h>

#include "drm_sys.h"
#include "linux_input.h"
#include "script_input.h"
#include "virtual_drm.h"

namespace orvgx {

namespace {

std::atomic<drm_sys*> drm_override{nullptr};
std::atomic<input_seam*> input_override{nullptr};

bool env_set(const char* name)
{
    const char* v = std::getenv(name);
    return v != nullptr && *v != 0;
}

}  // namespace

drm_sys& drm_system()
{
    if (drm_sys* sys = drm_override.load())
        return *sys;
    // Decided once per process; KVR_SIM_DISPLAY is set on purpose, never as a fallback.
    static drm_sys* const chosen = [] () -> drm_sys* {
        if (!env_set("KVR_SIM_DISPLAY"))
            return &libdrm_sys();
        static std::unique_ptr<kvr_sim::virtual_drm> sim = kvr_sim::virtual_drm::from_environment();
        spdlog::info("KVR_SIM_DISPLAY set: using the virtual display, pictures in {}", std::getenv("KVR_SIM_DISPLAY"));
        return sim.get();
    }();
    return *chosen;
}

scoped_drm_system::scoped_drm_system(drm_sys& sys) : previous_(drm_override.exchange(&sys)) {}

scoped_drm_system::~scoped_drm_system() { drm_override.store(previous_); }

input_seam& input_system()
{
    if (input_seam* seam = input_override.load())
        return *seam;
    // Decided once per process; KVR_SIM_INPUT names a script and is set on purpose.
    static input_seam* const chosen = [] () -> input_seam* {
        static input_seam real;
        if (!env_set("KVR_SIM_INPUT"))
            return &real;
        // Never destroyed: the toolkit's input manager lives until exit and its
        // scan may still ask the seam while other statics are being torn down.
        static kvr_sim::script_input* const sim = kvr_sim::script_input::from_file(std::getenv("KVR_SIM_INPUT")).release();
        std::atexit([] { sim->remove_directory(); });
        spdlog::info("KVR_SIM_INPUT set: keyboard and mouse from the script {}", std::getenv("KVR_SIM_INPUT"));
        return sim;
    }();
    return *chosen;
}

scoped_input_system::scoped_input_system(input_seam& seam) : previous_(input_override.exchange(&seam)) {}

scoped_input_system::~scoped_input_system() { input_override.store(previous_); }

}  // namespace orvgx
