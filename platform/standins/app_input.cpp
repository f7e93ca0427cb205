// KVR_SIM_INPUT: a scripted keyboard and mouse in place of /dev/input.
#include <cstdlib>

#include <spdlog/spdlog.h>

#include "app_concerns.h"
#include "env.h"
#include "input_seam.h"
#include "script_input.h"

namespace standins {

void install_input()
{
    const auto script = env_text("KVR_SIM_INPUT");
    if (!script)
        return;
    spdlog::info("KVR_SIM_INPUT set: keyboard and mouse from the script {}", *script);
    // Never destroyed: the toolkit's input manager lives until exit and its scan may
    // still ask the seam while other statics are being torn down.
    static kvr_sim::script_input* const sim = kvr_sim::script_input::from_file(*script).release();
    std::atexit([] { sim->remove_directory(); });
    orvgx::install_input_system(*sim);
}

}  // namespace standins
