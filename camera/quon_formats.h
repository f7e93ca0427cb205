// Video formats of the camera: the format table, frame-rate keys, reading caps and building the capsfilter's caps.
#pragma once

#include "gst_ptr.h"
#include "imagesource.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv_imagesource::quon {

struct FrameRate {
    int32_t numerator = 0;
    int32_t denominator = 0;
};

struct fmt_desc {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t bytes_per_pixel = 0;
    uint32_t type = 0;
    std::string name;
    std::string gst_format;
    std::map<int, FrameRate> framerates;  // key: framerate_key of the rate
};

struct VideoFormatCaps {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<std::string> formats;
    std::vector<FrameRate> framerates;
};

struct format_table_entry {
    std::string_view gst_format;
    std::string_view name;
    uint32_t bytes_per_pixel;
    image_type type;
};

// The table row of a GStreamer format string (exact, case-sensitive); null when the system does not offer it.
const format_table_entry* find_format(std::string_view gst_format);

// int(rate * 1000) in single precision, truncated; empty when the rate is not finite or the key would not fit.
std::optional<int> framerate_key(float fps);
std::optional<int> framerate_key(const FrameRate& rate);

// One entry per caps structure that carries a "format" ("ANY" and structures without a format are skipped).
std::vector<VideoFormatCaps> parse_format_caps(const GstCaps* caps);
// The offered formats: fixed sizes only, known formats only, in caps order.
std::vector<fmt_desc> make_format_descs(const std::vector<VideoFormatCaps>& caps);

// The rate the caps carry for `fps`: its own entry, else the nearest key (a float that missed its key by
// rounding); empty when the format lists no rate at all.
std::optional<FrameRate> find_framerate(const fmt_desc& format, float fps);
// Caps for the capsfilter; null when they cannot be built.
caps_ptr make_format_caps(const fmt_desc& format, const std::optional<FrameRate>& rate);

}  // namespace orv_imagesource::quon
