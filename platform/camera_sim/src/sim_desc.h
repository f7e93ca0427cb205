// Simulated camera descriptions: what the JSON camera file (or the built-in camera) says.
#pragma once

#include <gst/gst.h>

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace camsim {

enum class prop_type { integer, real, boolean, button, enumeration, string };

// One value in the property's own type: int, double, bool (boolean, button) or text.
using prop_value = std::variant<int, double, bool, std::string>;

const char* prop_type_name(prop_type t);
GType prop_gtype(prop_type t);

struct property_desc {
    std::string name;
    prop_type type = prop_type::integer;
    std::string category;
    std::string group;
    prop_value value, minimum, maximum, def, step;
    std::vector<std::string> entries; // enum only
    unsigned flags = 0;
    bool readable = true;
    bool writable = true;
};

// Owns one reference to an immutable GstCaps.
class caps_ref {
public:
    caps_ref() = default;
    explicit caps_ref(GstCaps* adopted) : caps_(adopted) {}
    caps_ref(const caps_ref& o) : caps_(o.caps_ ? gst_caps_ref(o.caps_) : nullptr) {}
    caps_ref(caps_ref&& o) noexcept : caps_(o.caps_) { o.caps_ = nullptr; }
    caps_ref& operator=(caps_ref o) noexcept
    {
        std::swap(caps_, o.caps_);
        return *this;
    }
    ~caps_ref()
    {
        if (caps_)
            gst_caps_unref(caps_);
    }
    GstCaps* get() const { return caps_; }

private:
    GstCaps* caps_ = nullptr;
};

struct camera_desc {
    std::string serial;
    std::string model;
    std::string identifier;
    std::string connection_type;
    bool present = true;
    std::int64_t stall_after_frames = -1; // < 0: never stalls
    bool start_fails = false;
    caps_ref caps;
    std::vector<property_desc> properties;
};

// Parses a camera file's text. Malformed cameras and properties are skipped
// with a warning; nullopt (and a warning) when the text as a whole is unusable.
std::optional<std::vector<camera_desc>> parse_cameras(const std::string& text,
                                                      const std::string& origin);

// True when v lies in the property's range (numbers) or is one of its entries (enum).
bool value_in_range(const property_desc& d, const prop_value& v);

// The camera used when no camera file is named.
const std::vector<camera_desc>& builtin_cameras();

} // namespace camsim
