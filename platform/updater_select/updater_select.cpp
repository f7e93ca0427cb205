// The one place the updater's test settings are read.
#include "updater_select.h"

#include "updater_settings.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace kvr_platform {

namespace {

// Prints the variable, its value and the reason to stderr, then exits with status 2, so a bad
// setting never falls back to the board's value.
[[noreturn]] void refuse(const char* name, const char* value, const char* why) {
    std::fprintf(stderr, "%s='%s': %s\n", name, value, why);
    std::exit(2);
}

// An empty variable counts as unset, so exporting it empty keeps the board's value.
const char* env(const char* name) {
    const char* v = std::getenv(name);
    return v && *v ? v : nullptr;
}

// An absolute path with a last component (the mount point's is pmount's label).
std::filesystem::path absolute_path(const char* name, const char* value) {
    // Normalising keeps a trailing slash as an empty last component: "/media/x/" becomes
    // "/media/x" on the next line, while "/" has nothing left and is refused.
    std::filesystem::path p = std::filesystem::path(value).lexically_normal();
    if (!p.has_filename()) p = p.parent_path();
    if (!p.is_absolute() || !p.has_filename() || p.filename() == "..")
        refuse(name, value, "an absolute path to a file or directory is needed");
    return p;
}

}  // namespace

void select_updater_standins() {
    if (const char* v = env("KVR_UPDATER_STICK_DEVICE"))
        updater_settings::set_stick_device(absolute_path("KVR_UPDATER_STICK_DEVICE", v).string());
    if (const char* v = env("KVR_UPDATER_STICK_MOUNT"))
        updater_settings::set_stick_mount_point(absolute_path("KVR_UPDATER_STICK_MOUNT", v));
    if (const char* v = env("KVR_UPDATER_RESTART_PAUSE_MS")) {
        const std::string text = v;
        long ms = -1;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), ms);
        // from_chars takes no sign or leading space, and the end check refuses trailing text, so
        // "1500" passes while "1500ms", " 5" and "2500" end the process.
        if (ec != std::errc() || end != text.data() + text.size() || ms < 0 || ms > 2000)
            refuse("KVR_UPDATER_RESTART_PAUSE_MS", v, "whole milliseconds from 0 to 2000 are needed");
        updater_settings::set_restart_pause(std::chrono::milliseconds(ms));
    }
}

}  // namespace kvr_platform
