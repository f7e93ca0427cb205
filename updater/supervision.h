// Starting the application and acting on how it ends.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

inline constexpr std::string_view exe_to_start = "kvr-lyvant-app";

// The whole shell command that runs this path and nothing else.
std::string shell_quoted(std::string_view path);

// Runs program_dir/kvr-lyvant-app through the shell until it ends with status 15
// (then returns 0); 14 reboots, any other end restarts it after a pause, and from
// the fourth failed run on every failed run also reboots.
int supervise_application(const std::filesystem::path& program_dir);
