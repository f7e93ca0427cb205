// The application's start-up around its main function.
#include "program.h"

#include "helper.h"
#include "imagesource.h"
#include "main_loop.h"
#include "util.h"
#include "version.h"

#include <spdlog/spdlog.h>

#include <exception>

namespace app {

int program_main(int argc, char** argv, const std::filesystem::path& program_directory,
                 const std::function<int(int, char**)>& main_func)
{
    orv_imagesource::init_camera_lib(argc, argv);
    spdlog::set_level(spdlog::level::debug);
    spdlog::set_pattern("[app,%l] %v");
    try {
        const app_directories dirs = directories_beside(program_directory);
        helper::setup_directory_paths(dirs.resource, dirs.settings);
        spdlog::info("Version={}", utils::get_program_version_string());
        spdlog::info("Prod-String: {}", raspi_util::get_full_prod_string());
        main_func(argc, argv);
        return 0;
    } catch (const helper::exit_process_exception& e) {
        spdlog::error("quitting program due to exit_process_exception. Exception what: {}\n", e.what());
        return e.exit_code;
    } catch (const std::exception& e) {
        // A status of its own, so the supervisor restarts the program rather than seeing it abort.
        spdlog::error("quitting program due to an exception. Exception what: {}", e.what());
        return 1;
    }
}

}  // namespace app
