// Video formats of the camera: the format table, frame-rate keys, reading caps and building the capsfilter's caps.
#include "quon_formats.h"

#include <array>
#include <cmath>
#include <cstdlib>

#include <fmt/format.h>

namespace orv_imagesource::quon {

namespace {

// Each row maps a GStreamer format string to its display name, bytes per pixel and image_type.
// find_format scans the rows in this order, so only these strings are ever offered.
constexpr std::array<format_table_entry, 11> format_table = {{
    {"GRAY8", "MONO8", 1, Y800},
    {"rggb", "RGGB8", 1, RGGB8},
    {"grbg", "GRBG8", 1, GRBG8},
    {"gbrg", "GBRG8", 1, GBRG8},
    {"bggr", "BGGR8", 1, BGGR8},
    {"rggb16", "RGGB16", 2, RGGB16},
    {"grbg16", "GRBG16", 2, GRBG16},
    {"gbrg16", "GBRG16", 2, GBRG16},
    {"bggr16", "BGGR16", 2, BGGR16},
    {"BGR", "RGB24", 3, RGB24},
    {"BGRx", "RGB32", 4, RGB32},
}};

bool is_bayer(uint32_t type)
{
    // True for any type inside either inclusive range. make_format_caps uses it to choose the
    // video/x-bayer media type over video/x-raw.
    return (type >= RGGB8 && type <= BGGR8) || (type >= RGGB16 && type <= BGGR16);
}

std::vector<std::string> read_formats(const GValue* v)
{
    std::vector<std::string> out;
    // A single string gives a one-element vector, or an empty one when the string is null.
    if (G_VALUE_HOLDS_STRING(v)) {
        if (const char* s = g_value_get_string(v)) {
            out.emplace_back(s);
        }
        return out;
    }
    // Any other holder gives no formats. parse_format_caps still keeps such a structure, and
    // make_format_descs then emits nothing for it.
    if (!GST_VALUE_HOLDS_LIST(v)) {
        return out;
    }
    for (guint i = 0; i < gst_value_list_get_size(v); ++i) {
        const GValue* item = gst_value_list_get_value(v, i);
        // Non-string and null items are skipped, so the result can be shorter than the list.
        if (G_VALUE_HOLDS_STRING(item) && g_value_get_string(item)) {
            out.emplace_back(g_value_get_string(item));
        }
    }
    return out;
}

// A list gives its fractions in order; a single fraction is a list of one (many cameras
// report one fixed rate per format), and a range gives its two ends.
std::vector<FrameRate> read_framerates(const GValue* v)
{
    std::vector<FrameRate> out;
    // add ignores null and non-fraction values, so an integer or nested range inside a list
    // contributes nothing.
    const auto add = [&out](const GValue* fraction) {
        if (fraction && GST_VALUE_HOLDS_FRACTION(fraction)) {
            out.push_back({gst_value_get_fraction_numerator(fraction), gst_value_get_fraction_denominator(fraction)});
        }
    };
    // A structure without "framerate" gives no rates, which later makes find_framerate return
    // empty.
    if (!v) {
        return out;
    }
    if (GST_VALUE_HOLDS_LIST(v)) {
        for (guint i = 0; i < gst_value_list_get_size(v); ++i) {
            add(gst_value_list_get_value(v, i));
        }
    } else if (GST_VALUE_HOLDS_FRACTION_RANGE(v)) {
        // Only the two ends of a range are kept: a range from 1/1 to 60/1 becomes exactly the
        // rates 1/1 and 60/1, with nothing between.
        add(gst_value_get_fraction_range_min(v));
        add(gst_value_get_fraction_range_max(v));
    } else {
        add(v);
    }
    return out;
}

}  // namespace

const format_table_entry* find_format(std::string_view gst_format)
{
    // Exact, case-sensitive comparison, so "RGGB" does not match the row for "rggb".
    for (const auto& row : format_table) {
        if (row.gst_format == gst_format) {
            return &row;
        }
    }
    return nullptr;
}

std::optional<int> framerate_key(float fps)
{
    // Truncated toward zero on conversion. For example, 7.5 fps gives 7500, and 30000/1001 (about
    // 29.97003) gives 29970.
    const float scaled = fps * 1000.0f;
    // Converting a float outside int's range is undefined; such a rate has no key.
    if (!std::isfinite(scaled) || scaled >= 2147483648.0f || scaled <= -2147483648.0f) {
        return std::nullopt;
    }
    return static_cast<int>(scaled);
}

std::optional<int> framerate_key(const FrameRate& rate)
{
    // A zero denominator makes the quotient infinite or NaN, which the float overload turns into
    // no key.
    return framerate_key(static_cast<float>(rate.numerator) / static_cast<float>(rate.denominator));
}

std::vector<VideoFormatCaps> parse_format_caps(const GstCaps* caps)
{
    std::vector<VideoFormatCaps> out;
    // A null caps pointer gives an empty result; the check sits in the loop condition so no
    // structure is read.
    for (guint i = 0; caps && i < gst_caps_get_size(caps); ++i) {
        const GstStructure* s = gst_caps_get_structure(caps, i);
        if (!s || gst_structure_has_name(s, "ANY")) {
            continue;
        }
        VideoFormatCaps entry;
        const GValue* width = gst_structure_get_value(s, "width");
        // Width and height are taken only when width is a plain int. A range leaves both at 0, and
        // a non-int height sets height to 0; make_format_descs drops either case.
        if (width && G_VALUE_HOLDS_INT(width)) {
            entry.width = g_value_get_int(width);
            const GValue* height = gst_structure_get_value(s, "height");
            entry.height = (height && G_VALUE_HOLDS_INT(height)) ? g_value_get_int(height) : 0;
        }
        const GValue* formats = gst_structure_get_value(s, "format");
        // A structure without "format" is dropped even when its size is fixed.
        if (!formats) {
            continue;
        }
        entry.formats = read_formats(formats);
        // The lookup may return null here; read_framerates returns no rates for it.
        entry.framerates = read_framerates(gst_structure_get_value(s, "framerate"));
        out.push_back(std::move(entry));
    }
    return out;
}

std::vector<fmt_desc> make_format_descs(const std::vector<VideoFormatCaps>& caps)
{
    std::vector<fmt_desc> out;
    for (const auto& entry : caps) {
        // A negative size is as unusable as a range.
        if (entry.width <= 0 || entry.height <= 0) {
            continue;
        }
        // Keyed by framerate_key, so the map iterates from the lowest rate up. 30000/1001 and 30/1
        // get keys 29970 and 30000 and stay distinct.
        std::map<int, FrameRate> rates;
        for (const auto& rate : entry.framerates) {
            if (auto key = framerate_key(rate)) {
                // emplace never overwrites, so of 60/2 followed by 30/1, both keyed 30000, the
                // 60/2 is kept.
                rates.emplace(*key, rate);  // the first fraction of a key wins
            }
        }
        // Each known format string of the structure gets its own fmt_desc carrying a copy of the
        // same rate map; unknown strings produce nothing.
        for (const auto& gst_format : entry.formats) {
            const format_table_entry* row = find_format(gst_format);
            if (!row) {
                continue;
            }
            const auto w = static_cast<uint32_t>(entry.width);
            const auto h = static_cast<uint32_t>(entry.height);
            // For rggb at 1920 by 1080 the name is "RGGB8 (1920x1080)". gst_format keeps the caps
            // string so make_format_caps can send it back unchanged.
            out.push_back({w, h, row->bytes_per_pixel, row->type, fmt::format("{} ({}x{})", row->name, w, h),
                           gst_format, rates});
        }
    }
    return out;
}

std::optional<FrameRate> find_framerate(const fmt_desc& format, float fps)
{
    if (format.framerates.empty()) {
        return std::nullopt;
    }
    const auto key = framerate_key(fps);
    // An fps with no key picks the lowest-keyed rate, the map's first entry.
    if (!key) {
        return format.framerates.begin()->second;
    }
    if (auto it = format.framerates.find(*key); it != format.framerates.end()) {
        return it->second;
    }
    // Nearest key by absolute difference, computed in long long so the subtraction cannot overflow
    // int. With keys 15000 and 30000 and 25 fps (key 25000), the distances are 10000 and 5000, so
    // 30000 wins. On a tie the strict "<" keeps the lower key.
    auto best = format.framerates.begin();
    for (auto it = best; it != format.framerates.end(); ++it) {
        if (std::llabs(static_cast<long long>(it->first) - *key) < std::llabs(static_cast<long long>(best->first) - *key)) {
            best = it;
        }
    }
    return best->second;
}

caps_ptr make_format_caps(const fmt_desc& format, const std::optional<FrameRate>& rate)
{
    // The format string itself comes from the caps the camera offered, not from the table name.
    const char* media = is_bayer(format.type) ? "video/x-bayer" : "video/x-raw";
    caps_ptr caps(gst_caps_new_simple(media, "width", G_TYPE_INT, static_cast<gint>(format.width), "height", G_TYPE_INT,
                                      static_cast<gint>(format.height), nullptr));
    // The null caps are returned unchanged, and no field is set on them.
    if (!caps) {
        return caps;
    }
    // Without a rate, the caps place no constraint on framerate.
    if (rate) {
        gst_caps_set_simple(caps.get(), "framerate", GST_TYPE_FRACTION, rate->numerator, rate->denominator, nullptr);
    }
    gst_caps_set_simple(caps.get(), "format", G_TYPE_STRING, format.gst_format.c_str(), nullptr);
    return caps;
}

}  // namespace orv_imagesource::quon
