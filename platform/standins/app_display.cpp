// KVR_SIM_DISPLAY: the virtual card in place of /dev/dri.
#include <filesystem>
#include <system_error>

#include <spdlog/spdlog.h>

#include "app_concerns.h"
#include "drm_sys.h"
#include "env.h"

namespace standins {

std::optional<kvr_sim::device_config> display_config()
{
    // Only this variable decides whether the virtual card is used; the others only tune it.
    const auto dir = env_text("KVR_SIM_DISPLAY");
    if (!dir)
        return std::nullopt;
    kvr_sim::device_config config;
    config.output_dir = *dir;
    // Unset or malformed, a picture is written every 30 presentations; env_count has already
    // logged a malformed value.
    config.png_every = env_count("KVR_SIM_DISPLAY_EVERY").value_or(30);
    // Only the exact text "1" turns this on; any other value leaves it off.
    config.png_series = env_text("KVR_SIM_DISPLAY_SERIES") == "1";
    config.png_wait = env_text("KVR_SIM_DISPLAY_WAIT") == "1";
    config.stop_after = env_count("KVR_SIM_STOP_AFTER").value_or(0);
    return config;
}

void install_display()
{
    auto config = display_config();
    if (!config) {
        if (env_text("KVR_SIM_STOP_AFTER"))
            spdlog::warn("KVR_SIM_STOP_AFTER applies to the virtual display only (KVR_SIM_DISPLAY); ignored");
        return;
    }
    std::error_code ec;
    std::filesystem::create_directories(config->output_dir, ec);
    // A directory that cannot be made is logged, and installation goes on regardless.
    if (ec)
        spdlog::error("KVR_SIM_DISPLAY: cannot create {}: {}", config->output_dir.string(), ec.message());
    spdlog::info("KVR_SIM_DISPLAY set: using the virtual display, pictures in {}", config->output_dir.string());
    // Lives until exit, after main: its writer finishes the last picture when it goes.
    static kvr_sim::virtual_drm card(std::move(*config));
    orvgx::install_drm_system(card);
}

}  // namespace standins
