// Settings of the updater that the program's start-up may change before anything else runs.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>

namespace updater_settings {

// The stick's partition; "/dev/sda1" on the board.
const std::string& stick_device();
void set_stick_device(std::string device);

// Where the stick is mounted; its last component is the label pmount gets.
// "/media/kvr-lyvant-stick" on the board.
const std::filesystem::path& stick_mount_point();
void set_stick_mount_point(std::filesystem::path mount_point);

// The pause between two starts of the application; 2 s on the board.
std::chrono::milliseconds restart_pause();
void set_restart_pause(std::chrono::milliseconds pause);

}  // namespace updater_settings
