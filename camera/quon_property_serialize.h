// The device-state file: a camera's video format, frame rate and property values as JSON text.
#pragma once

#include "imagesource.h"

#include <memory>
#include <string>

namespace orv_imagesource {

// The document for the source's current state; "" when anything fails (logged).
std::string save_device_state(std::shared_ptr<imagesource_base> source);
// Applies the property values (and, with `with_settings`, format and rate first); never throws.
void load_device_state(const std::string& text, std::shared_ptr<imagesource_base> source, bool with_settings);
// Applies only the video format and frame rate; never throws.
void load_device_videoformat(const std::string& text, std::shared_ptr<imagesource_base> source);

}  // namespace orv_imagesource
