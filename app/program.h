// What the application's main does around the main function: camera library, log, directories,
// identity lines, and turning exceptions into the process's exit status.
#pragma once

#include <filesystem>
#include <functional>

namespace app {

// Runs main_func after the start-up steps; returns 0 when it returns, the code of a
// helper::exit_process_exception, or 1 for any other exception.
int program_main(int argc, char** argv, const std::filesystem::path& program_directory,
                 const std::function<int(int, char**)>& main_func);

}  // namespace app
