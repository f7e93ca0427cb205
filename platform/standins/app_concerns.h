// The application's stand-ins, one installer per concern; install_for_app calls them in order.
#pragma once

#include <filesystem>
#include <optional>

#include "virtual_drm.h"

namespace standins {

// KVR_SIM_DISPLAY=<dir>, KVR_SIM_DISPLAY_EVERY=<N>, KVR_SIM_DISPLAY_SERIES=1,
// KVR_SIM_DISPLAY_WAIT=1 (no picture of a video frame is dropped: showing one waits for the writer),
// KVR_SIM_STOP_AFTER=<N> (the display turns invalid after N presentations, so the
// application's main loop ends): the virtual card's settings; nothing when
// KVR_SIM_DISPLAY is unset.
std::optional<kvr_sim::device_config> display_config();
void install_display();

// KVR_SIM_INPUT=<script>: keyboard and mouse from the script.
void install_input();

// KVR_SYSROOT=<dir>: the directory that stands for "/" for system files (/proc, /sys, /boot,
// /media, /dev/disk/by-id); nothing when unset, so the system root stays "/".
std::optional<std::filesystem::path> system_root_setting();
void install_system_root();

// KVR_SIM_USB=<dir>: mounting the USB flash drive mounts dir instead.
void install_usb();

}  // namespace standins
