// KVR_SIM_USB: a directory playing the USB flash drive.
#include <filesystem>
#include <system_error>

#include <spdlog/spdlog.h>

#include "app_concerns.h"
#include "core/mount_ops.h"
#include "env.h"
#include "sim_usb.h"

namespace standins {

void install_usb()
{
    const auto drive = env_text("KVR_SIM_USB");
    if (!drive)
        return;
    std::error_code ec;
    std::filesystem::create_directories(*drive, ec);
    if (ec)
        spdlog::error("KVR_SIM_USB: cannot create {}: {}", *drive, ec.message());
    spdlog::info("KVR_SIM_USB set: the USB flash drive is the directory {}", *drive);
    // Never destroyed: the watcher unmounts from the view's destructor, which may run
    // while statics are being torn down.
    static kvr_sim::sim_usb* const sim = new kvr_sim::sim_usb(*drive);
    app::install_mount_ops(sim);
}

}  // namespace standins
