// The updater's settings: the board's values until start-up sets others.
#include "updater_settings.h"

#include <utility>

namespace updater_settings {

namespace {
// One thread, written before the first read: plain values suffice.
std::string g_device = "/dev/sda1";
std::filesystem::path g_mount_point = "/media/kvr-lyvant-stick";
std::chrono::milliseconds g_pause{2000};
}  // namespace

const std::string& stick_device() { return g_device; }
void set_stick_device(std::string device) { g_device = std::move(device); }

const std::filesystem::path& stick_mount_point() { return g_mount_point; }
void set_stick_mount_point(std::filesystem::path mount_point) { g_mount_point = std::move(mount_point); }

std::chrono::milliseconds restart_pause() { return g_pause; }
void set_restart_pause(std::chrono::milliseconds pause) { g_pause = pause; }

}  // namespace updater_settings
