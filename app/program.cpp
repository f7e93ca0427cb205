// The application's start-up around its main function, and where the program and its directories lie.
#include "program.h"

#include "core/raspi_util.h"
#include "core/version.h"
#include "helper.h"
#include "imagesource.h"
#include "log_text.h"

#include <spdlog/spdlog.h>

#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <exception>

namespace app {

std::filesystem::path get_main_executable_path()
{
    char link[32];
    std::snprintf(link, sizeof link, "/proc/%d/exe", static_cast<int>(::getpid()));
    char target[4097] = {};
    // An unreadable link leaves the text empty: the directories then become relative.
    [[maybe_unused]] const ssize_t n = ::readlink(link, target, 1024);
    return std::filesystem::path(target).parent_path();
}

int maxof(int count, ...)
{
    va_list args;
    va_start(args, count);
    int best = va_arg(args, int);
    for (int i = 1; i < count; ++i) {
        const int v = va_arg(args, int);
        if (v > best) {
            best = v;
        }
    }
    va_end(args);
    return best;
}

app_directories directories_beside(const std::filesystem::path& program_directory)
{
    return {program_directory / "data", program_directory.parent_path() / "kvr-lyvant-settings"};
}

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
        // The model text comes from the device tree: it must not start a line of its own.
        spdlog::info("Prod-String: {}", helper::log_escaped(raspi_util::get_full_prod_string()));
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
