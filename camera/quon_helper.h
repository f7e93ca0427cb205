// quon_helper: the camera property library's queries, with GValue and list ownership handled.
#pragma once

#include <gst/gst.h>

#include <optional>
#include <string>
#include <vector>

namespace orv_imagesource::quon_helper {

// Owns one GValue; unset on destruction.
class gvalue {
public:
    gvalue() = default;
    ~gvalue() { reset(); }
    gvalue(gvalue&& other) noexcept : v_(other.v_) { other.v_ = G_VALUE_INIT; }
    gvalue& operator=(gvalue&& other) noexcept;
    gvalue(const gvalue&) = delete;
    gvalue& operator=(const gvalue&) = delete;

    GValue* get() { return &v_; }
    const GValue* get() const { return &v_; }
    void reset();

    // The held value, or the zero value when the holder is empty or of another type.
    int as_int() const;
    double as_double() const;
    bool as_bool() const;
    std::string as_string() const;  // "" for a value without text

private:
    GValue v_ = G_VALUE_INIT;
};

struct property_type_info {
    std::string type;  // "integer", "double", "enum", "boolean", "button" or "string"
    std::string category;
    std::string group;
};

struct quon_property_info {
    gvalue value;
    gvalue minimum;
    gvalue maximum;
    gvalue def;
    gvalue step;
    gvalue flags;  // in the property's own type

    // The read-only bit of `flags`. A boolean's flags only say that some bit is set: false for it.
    bool read_only() const;
};

struct device_info {
    std::string name;  // the model name
    std::string identifier;
    std::string connection_type;
};

// Serial numbers of the connected cameras, in the library's order.
std::vector<std::string> get_device_serials(GstElement* element);
// Empty when the library does not know the serial.
std::optional<device_info> get_device_info(GstElement* element, const std::string& serial);

std::optional<property_type_info> get_property_type_info(GstElement* element, const std::string& name);
bool get_quon_property_info(GstElement* element, const std::string& name, quon_property_info& info);
bool set_quon_property(GstElement* element, const std::string& name, const GValue& value);
// Menu entries in the camera's order; throws std::logic_error for an entry without text.
std::vector<std::string> quon_enum_to_strings(GstElement* element, const std::string& name);
std::vector<std::string> get_property_names(GstElement* element);

}  // namespace orv_imagesource::quon_helper
