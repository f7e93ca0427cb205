// The device-state file: a camera's video format, frame rate and property values as JSON text.
#include "quon_property_serialize.h"

#include "json_text.h"
#include "log_text.h"

#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace orv_imagesource {

namespace {

using json = nlohmann::json;

const char* kind_key(property_interface_type kind)
{
    // Only these four kinds are saved and loaded. Push buttons and any other kind get null and are
    // skipped on both paths.
    switch (kind) {
    case PT_RANGE: return "PT_RANGE";
    case PT_ABS: return "PT_ABS";
    case PT_SWITCH: return "PT_SWITCH";
    case PT_LIST: return "PT_LIST";
    default: return nullptr;
    }
}

json current_value(property_interface& itf)
{
    switch (itf.type) {
    // A reference dynamic_cast throws std::bad_cast when the object does not match its type tag.
    // During a save, the outer handler turns that into an empty result.
    case PT_RANGE: return dynamic_cast<property_range&>(itf).get_value();
    // Saved as a JSON double, so load's is_number_float test accepts it again.
    case PT_ABS: return static_cast<double>(dynamic_cast<property_abs&>(itf).get_value());
    case PT_SWITCH: return dynamic_cast<property_switch&>(itf).get_value();
    case PT_LIST: return dynamic_cast<property_list&>(itf).get_value();
    default: return nullptr;
    }
}

// A double beyond float's range saturates to infinity, which no camera value or rate accepts;
// converting it directly would be undefined.
float to_float(double d)
{
    // For example, 1e39 becomes +infinity.
    if (d > std::numeric_limits<float>::max()) {
        return std::numeric_limits<float>::infinity();
    }
    if (d < -std::numeric_limits<float>::max()) {
        return -std::numeric_limits<float>::infinity();
    }
    return static_cast<float>(d);
}

int to_int(const json& v)
{
    // Unsigned JSON numbers only need the upper check; 3000000000 throws.
    if (v.is_number_unsigned()) {
        const auto u = v.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<int>::max())) {
            throw std::out_of_range("integer out of range: " + v.dump());
        }
        return static_cast<int>(u);
    }
    const auto i = v.get<std::int64_t>();
    if (i < std::numeric_limits<int>::min() || i > std::numeric_limits<int>::max()) {
        throw std::out_of_range("integer out of range: " + v.dump());
    }
    return static_cast<int>(i);
}

// The source drops its format before it refuses a name it does not offer; the format in force before
// comes back, so a saved one the camera lacks (another sensor, new firmware) leaves it usable.
void set_videoformat_or_keep(imagesource_base& source, const std::string& name)
{
    // The previous name and rate are captured only while the source is valid, since there is
    // nothing to restore otherwise.
    const bool was_valid = source.is_valid();
    const std::string previous = was_valid ? source.videoformat_current().name : std::string();
    const float previous_rate = was_valid ? source.framerate() : 0.0f;
    try {
        source.set_videoformat(name);
    } catch (const std::exception&) {
        // Restores only when the failed call left the source invalid; a source that stayed valid
        // is left as it is.
        if (was_valid && !source.is_valid()) {
            try {
                source.set_videoformat(previous);
                source.set_framerate(previous_rate);
                spdlog::info("Keeping video format {}", helper::log_escaped(previous));
            } catch (const std::exception& e) {
                spdlog::error("Failed to restore video format {}: {}", helper::log_escaped(previous), e.what());
            }
        }
        // The original error is rethrown even after a successful restore, so apply_settings stops
        // before the saved rate.
        throw;
    }
}

// Members are looked up as the non-const operator[] does: missing reads as null, a null document as an object.
// A refused format leaves the saved rate, which belongs to it, unapplied.
void apply_settings(json& doc, imagesource_base& source)
{
    // A parsed document that is neither an object nor null makes this throw nlohmann's type_error,
    // which each caller catches and logs.
    json& settings = doc["settings"];
    json& format = settings["videoformat"];
    if (format.is_string()) {
        set_videoformat_or_keep(source, format.get<std::string>());
    }
    json& rate = settings["framerate"];
    // Only float JSON numbers are taken: a saved 30 is ignored, while 30.0 is applied.
    if (rate.is_number_float()) {
        source.set_framerate(to_float(rate.get<double>()));
    }
}

void apply_interface(json& saved, property_interface& itf)
{
    switch (itf.type) {
    case PT_ABS:
        // The same float-only rule applies: an integer value for a PT_ABS property is skipped
        // without a message.
        if (saved.is_number_float()) {
            const double d = saved.get<double>();
            // Unlike to_float, this throws instead of saturating; apply_item logs it and moves on.
            if (std::fabs(d) > std::numeric_limits<float>::max()) {
                throw std::out_of_range("value out of range: " + saved.dump());
            }
            dynamic_cast<property_abs&>(itf).set_value(static_cast<float>(d));
        }
        break;
    case PT_RANGE:
        // A range is applied only while available. A value locked by an auto switch, which is
        // applied earlier in the same item, is skipped.
        if (itf.available() && saved.is_number_integer()) {
            dynamic_cast<property_range&>(itf).set_value(to_int(saved));
        }
        break;
    case PT_LIST:
        if (saved.is_string()) {
            dynamic_cast<property_list&>(itf).set_value(saved.get<std::string>());
        }
        break;
    case PT_SWITCH:
        if (saved.is_boolean()) {
            dynamic_cast<property_switch&>(itf).set_value(saved.get<bool>());
        }
        break;
    default:
        break;
    }
}

// Auto switches (type 0) sort first, so they are applied before the values they lock.
void apply_item(json& saved, property_item& item)
{
    // Sorts a copy, leaving the item's own order untouched. std::sort is not stable, so elements
    // of equal type have no fixed order.
    auto elements = item.elements;
    std::sort(elements.begin(), elements.end(),
              [](const auto& a, const auto& b) { return a->type < b->type; });
    for (const auto& element : elements) {
        for (const auto& itf : element->interfaces) {
            const char* key = kind_key(itf->type);
            if (!key) {
                continue;
            }
            try {
                // The operator[] chain inserts null at each missing level, so a missing entry
                // reads as null and is skipped. A level that is not an object throws and is logged
                // here.
                json& value = saved[item.name][element->name][key]["value"];
                // A value the camera only reports (a temperature) was saved with the rest.
                if (value.is_null() || itf->read_only()) {
                    continue;
                }
                apply_interface(value, *itf);
            } catch (const std::exception& e) {
                spdlog::warn("Failed to load property. what(): {}", e.what());
            }
        }
    }
}

}  // namespace

std::string save_device_state(std::shared_ptr<imagesource_base> source)
{
    try {
        // Shape: settings holds videoformat and framerate; properties maps item, element and kind
        // to an object with "value".
        json doc = json::object();
        doc["settings"]["videoformat"] = source->videoformat_current().name;
        doc["settings"]["framerate"] = static_cast<double>(source->framerate());
        json& props = doc["properties"] = json::object();
        // Properties are built on demand so that a fresh source still saves them.
        if (source->properties.empty()) {
            source->init_properties();
        }
        for (const auto& item : source->properties) {
            json& jitem = props[item->name] = json::object();
            for (const auto& element : item->elements) {
                // Two elements of one name merge; the later one wins per kind.
                json& jelement = jitem[element->name];
                if (!jelement.is_object()) {
                    jelement = json::object();
                }
                for (const auto& itf : element->interfaces) {
                    if (const char* key = kind_key(itf->type)) {
                        jelement[key] = json{{"value", current_value(*itf)}};
                    }
                }
            }
        }
        // Indented with four spaces per level.
        return doc.dump(4);
    } catch (const std::exception& e) {
        spdlog::error("FAiled to save device state. what(): {}", e.what());
        // Any failure gives an empty string, which both load functions treat as nothing to load.
        return {};
    }
}

void load_device_videoformat(const std::string& text, std::shared_ptr<imagesource_base> source)
{
    if (text.empty()) {
        return;
    }
    try {
        json doc = helper::parse_json(text);
        // Stop and restart only when live video was running. If apply_settings throws, the catch
        // skips start and the source stays stopped.
        const bool was_live = source->live_video_running();
        if (was_live) {
            source->stop();
        }
        apply_settings(doc, *source);
        if (was_live) {
            source->start();
        }
    } catch (const std::exception& e) {
        spdlog::error("Failed to load video format. what(): {}", e.what());
    }
}

void load_device_state(const std::string& text, std::shared_ptr<imagesource_base> source, bool with_settings)
{
    if (text.empty()) {
        return;
    }
    try {
        json doc = helper::parse_json(text);
        if (with_settings) {
            try {
                // Here start runs whenever video is not running afterwards, even if it was not
                // running before the load.
                if (source->live_video_running()) {
                    source->stop();
                }
                apply_settings(doc, *source);
                if (!source->live_video_running()) {
                    source->start();
                }
            } catch (const std::exception& e) {
                spdlog::warn("Failed to load video format. what(): {}", e.what());
            }
        }
        // A missing "properties" member becomes null here; apply_item then finds every entry
        // missing and skips it.
        json& saved = doc["properties"];
        if (source->properties.empty()) {
            source->init_properties();
        }
        for (const auto& item : source->properties) {
            // Items are applied in the source's order; failures inside an item are handled per
            // interface.
            apply_item(saved, *item);
        }
    } catch (const std::exception& e) {
        spdlog::warn("Failed to load properties. what(): {}", e.what());
    }
}

}  // namespace orv_imagesource
