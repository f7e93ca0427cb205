// What the application's main does around the main function: camera library, log, directories,
// identity lines, and turning exceptions into the process's exit status; and the main module's
// helpers for where the program lies.
#pragma once

#include <filesystem>
#include <functional>

namespace app {

// The directory that holds the running program; empty when /proc cannot tell.
std::filesystem::path get_main_executable_path();

struct app_directories {
    std::filesystem::path resource;  // "data" beside the program
    std::filesystem::path settings;  // "kvr-lyvant-settings" beside the program's directory
};
app_directories directories_beside(const std::filesystem::path& program_directory);

// The largest of the `count` int arguments that follow.
int maxof(int count, ...);

// Runs main_func after the start-up steps; returns 0 when it returns, the code of a
// helper::exit_process_exception, or 1 for any other exception.
int program_main(int argc, char** argv, const std::filesystem::path& program_directory,
                 const std::function<int(int, char**)>& main_func);

}  // namespace app
