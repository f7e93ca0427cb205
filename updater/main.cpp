// kvr-lyvant-updater: installs an update from a USB stick, then starts and supervises the application.
#include "standins.h"
#include "supervision.h"
#include "update_install.h"

#include <spdlog/spdlog.h>

int main(int argc, char** argv) {
    standins::install_for_updater();
    spdlog::set_level(spdlog::level::debug);
    spdlog::set_pattern("[updater,%l] %v");

    const updater_dirs dirs = dirs_from_argv0(argc > 0 ? argv[0] : nullptr);
    spdlog::info("Updater started, cur_path: {}", dirs.program.string());
    run_update_step(dirs);
    return supervise_application(dirs.program);
}
