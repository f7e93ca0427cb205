// The updater's stand-in selection: the stick's device and mount point and the pause
// between starts, for runs away from the board. It links only the shell helpers and
// the updater's own settings, never the display or the camera.
#include "standins.h"

#include "env.h"
#include "updater_settings.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace standins {

namespace {

// A malformed value ends the updater: falling back to the board's "/dev/sda1" could
// reach a development machine's own disk.
[[noreturn]] void refuse(const char* name, const std::string& value, const char* why) {
    std::fprintf(stderr, "%s='%s': %s\n", name, value.c_str(), why);
    std::exit(2);
}

// An absolute path with a last component (the mount point's is pmount's label).
std::filesystem::path absolute_path(const char* name, const std::string& value) {
    std::filesystem::path p = std::filesystem::path(value).lexically_normal();
    if (!p.has_filename()) p = p.parent_path();
    if (!p.is_absolute() || !p.has_filename() || p.filename() == "..")
        refuse(name, value, "an absolute path to a file or directory is needed");
    return p;
}

// KVR_UPDATER_STICK_DEVICE, KVR_UPDATER_STICK_MOUNT: in place of "/dev/sda1" and "/media/kvr-lyvant-stick".
void install_stick() {
    if (const auto v = env_text("KVR_UPDATER_STICK_DEVICE"))
        updater_settings::set_stick_device(absolute_path("KVR_UPDATER_STICK_DEVICE", *v).string());
    if (const auto v = env_text("KVR_UPDATER_STICK_MOUNT"))
        updater_settings::set_stick_mount_point(absolute_path("KVR_UPDATER_STICK_MOUNT", *v));
}

// KVR_UPDATER_RESTART_PAUSE_MS: a shorter pause than the board's 2 s between starts.
void install_restart_pause() {
    const auto v = env_text("KVR_UPDATER_RESTART_PAUSE_MS");
    if (!v) return;
    long ms = -1;
    const char* end = v->data() + v->size();
    const auto [ptr, ec] = std::from_chars(v->data(), end, ms);
    if (ec != std::errc() || ptr != end || ms < 0 || ms > 2000)
        refuse("KVR_UPDATER_RESTART_PAUSE_MS", *v, "whole milliseconds from 0 to 2000 are needed");
    updater_settings::set_restart_pause(std::chrono::milliseconds(ms));
}

}  // namespace

void install_for_updater() {
    install_stick();
    install_restart_pause();
}

}  // namespace standins
