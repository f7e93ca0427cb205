// Installing an update archive from a USB stick, once per version.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// The update found on the stick.
struct update_file_desc {
    std::filesystem::path file;  // the archive
    std::string hash;            // text after the last '_' of its stem: names the unpack directory and the marker
};

inline constexpr std::string_view update_package_ext = ".updfw";
inline constexpr std::string_view update_script_name = "install-update.sh";

// The device this program mounted; empty when none is mounted.
extern std::string g_pmounted_usbstick_device_name;

// The program directory holds the updater and the application; the base directory is its parent.
struct updater_dirs {
    std::filesystem::path program;
    std::filesystem::path base;
};

// From the updater's own argv[0], made absolute: a bare name means the current directory.
updater_dirs dirs_from_argv0(const char* argv0);

// The first regular file (links followed) in directory order named <text>_<hash>.updfw;
// a listing error throws std::filesystem::filesystem_error.
std::optional<update_file_desc> find_update_in_directory(const std::filesystem::path& directory);

// Unmounts the stick when this program mounted it (result not examined).
void unmount_usbstick();

// Mounts the stick, installs a version not yet installed, unmounts it and reboots
// after a successful install. Never throws; every failure is logged.
void run_update_step(const updater_dirs& dirs);
