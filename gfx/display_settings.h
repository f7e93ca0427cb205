// The display's settings files: per-monitor display-info and the asynchronous-update flag.
#pragma once

#include "gfx_mode.h"

#include <optional>
#include <string>

namespace orvgx {

inline constexpr const char* async_plane_update_file = "async-primary-plane-update.txt";

// "display-info-" + id + ".txt". The id comes from the monitor's EDID, so every
// character outside [A-Za-z0-9._-] becomes '_'; "", "." and ".." are no id and
// give the empty string (no file).
std::string make_display_id_filename(const std::string& id);

// "w,h,r" as stored in a display-info file. Exactly three comma-separated
// numbers give a mode; another count gives none. A piece that is no number
// throws std::invalid_argument, one out of range std::out_of_range, whatever
// the count.
std::optional<gfx_mode> parse_display_mode(const std::string& text);
std::string format_display_mode(const gfx_mode& mode);

// The saved mode of a monitor; none for a missing or empty file or no id.
// Throws as parse_display_mode for a malformed file.
std::optional<gfx_mode> load_display_mode(const std::string& id);

// Saves the mode for the monitor (the settings writer's exceptions pass through).
void save_display_mode(const std::string& id, const gfx_mode& mode);

// The mode wanted at start-up: a saved landscape mode of the monitor replaces
// the requested one. A malformed file is reported and ignored, so a damaged
// file cannot keep the display from starting.
gfx_mode startup_display_mode(const gfx_mode& requested, const std::string& id);

// The asynchronous-update flag file's text: exactly the number 1 is on. Throws
// like std::stoi for text without a number; empty text is off.
bool parse_async_flag(const std::string& text);

}  // namespace orvgx
