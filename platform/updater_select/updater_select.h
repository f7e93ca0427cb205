// Settings of kvr-lyvant-updater taken from the environment, for tests on a development machine.
#pragma once

namespace kvr_platform {

// Called first by the updater's main. Unset variables leave the board's values;
// a malformed one ends the process with status 2 rather than fall back to them.
//   KVR_UPDATER_STICK_DEVICE=<absolute path>   in place of "/dev/sda1"
//   KVR_UPDATER_STICK_MOUNT=<absolute path>    in place of "/media/kvr-lyvant-stick"
//   KVR_UPDATER_RESTART_PAUSE_MS=<0..2000>     in place of the 2 s between starts
void select_updater_standins();

}  // namespace kvr_platform
