// The camera's property model: items (groups), elements (roles) and typed access interfaces, plus the name tables.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace orv_imagesource {

// Kinds of access interface. Each subclass constructor fixes its kind, and find_interface matches
// on this value.
enum property_interface_type : int32_t {
    PT_RANGE = 5,
    PT_ABS = 6,
    PT_SWITCH = 7,
    PT_LIST = 8,
    PT_PUSH = 9,
};

// Item types, one per property group. property_item_type_dict maps group names to these, and
// unknown collects groups not listed there.
enum class property_item_type : int32_t {
    unknown = 0,
    invert_image = 1,
    auto_functions_roi_control = 2,
    multi_frame_output_mode = 19,
    hue = 20,
    saturation = 21,
    whitebalance = 22,
    brightness = 23,
    contrast = 25,
    gain = 26,
    exposure = 27,
    focus = 28,
    gamma = 29,
    sharpness = 30,
    denoise = 31,
    highlight_reduction = 33,
    gpio = 36,
    ir_cut_filter = 37,
    partial_scan_offset = 38,
    pan = 39,
    iris = 40,
    multi_slope = 41,
    roll = 42,
    signal_detected = 43,
    strobe = 44,
    test_pattern = 45,
    tilt = 46,
    trigger_mode = 47,
    vcr_compatibility_mode = 48,
    zoom = 49,
    tone_mapping = 56,
    color_matrix = 59,
    reverse_x = 61,
    reverse_y = 62,
    override_scanning_mode = 63,
};

// Values without an enumerator (1, 10, 45) are still valid numbers of this type.
enum class property_element_type : int32_t {
    auto_mode = 0,
    value = 2,
    imx_low_latency_mode = 3,
    reverse_x = 7,
    reverse_y = 8,
    brightness = 9,
    exposure_auto_lower_limit = 11,
    exposure_auto_upper_limit = 12,
    exposure_auto_upper_limit_auto = 13,
    gain_auto_lower_limit = 35,
    gain_auto_upper_limit = 36,
    whitebalance_auto_preset = 42,
    whitebalance_temperature_preset = 43,
    exposure_auto_reference = 47,
    auto_functions_roi_preset = 50,
    auto_functions_roi_height = 51,
    auto_functions_roi_left = 52,
    auto_functions_roi_top = 55,
    auto_functions_roi_width = 57,
    gp_in = 58,
    gp_out = 59,
    offset_x = 79,
    offset_y = 80,
    offset_auto_center = 81,
    software_trigger = 83,
    strobe_delay = 84,
    strobe_duration = 85,
    strobe_polarity = 87,
    strobe_exposure = 88,
    whitebalance_temperature = 89,
    trigger_delay = 90,
    trigger_mode = 91,
    trigger_operation = 92,
    trigger_polarity = 93,
    trigger_burst_count = 94,
    trigger_debounce_time = 95,
    trigger_mask_time = 96,
    trigger_noise_suppression_time = 97,
    trigger_global_reset_release = 98,
    whitebalance = 101,
    whitebalance_red = 102,
    whitebalance_green = 103,
    whitebalance_blue = 104,
    // Makes element_for add a new element instead of reusing one of the same type.
    separate = 122,
    // The default for elements and paths until a remap target or the name table sets a role.
    unknown = 123,
};

class property_element;
class property_interface;

// A property group. It owns its elements through shared pointers, and each element points back to
// it by raw pointer.
class property_item {
public:
    virtual ~property_item() = default;

    // Group name as classified; category is the value left after any remap or category table
    // change.
    std::string name;
    std::string category;
    property_item_type type = property_item_type::unknown;
    std::vector<std::shared_ptr<property_element>> elements;
};

// One role within an item, holding the typed interfaces that read and write it. An element can
// hold several interfaces, such as a range and an absolute wrapper.
class property_element {
public:
    virtual ~property_element() = default;

    // First interface of that kind, in vector order; empty when none.
    std::shared_ptr<property_interface> find_interface(property_interface_type kind) const;

    property_item* item = nullptr;  // the owner; valid only while it lives
    std::string name;
    property_element_type type = property_element_type::unknown;
    std::vector<std::shared_ptr<property_interface>> interfaces;
};

// Base of the typed accessors. type is set once by the subclass constructor and tells callers
// which subclass they hold.
class property_interface {
public:
    explicit property_interface(property_interface_type t) : type(t) {}
    virtual ~property_interface() = default;
    virtual bool available() = 0;
    // The camera takes no writes of it; a restored device state leaves it alone.
    virtual bool read_only() { return false; }

    property_interface_type type;
    property_element* element = nullptr;  // the owner; valid only while it lives
    std::function<void(property_interface&)> after_change;
    std::function<void(property_interface&)> before_change;
};

// Integer accessor; the step size is 1 unless a subclass overrides it.
class property_range : public property_interface {
public:
    property_range() : property_interface(PT_RANGE) {}
    virtual int get_default() = 0;
    virtual int get_value() = 0;
    virtual void set_value(int value) = 0;
    virtual int get_minimum() = 0;
    virtual int get_maximum() = 0;
    virtual int get_stepsize() { return 1; }
};

// Floating-point accessor with the same shape as property_range.
class property_abs : public property_interface {
public:
    property_abs() : property_interface(PT_ABS) {}
    virtual float get_default() = 0;
    virtual float get_value() = 0;
    virtual void set_value(float value) = 0;
    virtual float get_minimum() = 0;
    virtual float get_maximum() = 0;
    virtual float get_stepsize() { return 1.0f; }

    int32_t linear_scale = 0;  // editors: non-zero linear, 0 logarithmic
};

class property_switch : public property_interface {
public:
    property_switch() : property_interface(PT_SWITCH) {}
    virtual bool get_default() = 0;
    virtual bool get_value() = 0;
    virtual void set_value(bool value) = 0;
};

// Choice accessor over strings. get_values returns a copy of values unless a subclass overrides
// it.
class property_list : public property_interface {
public:
    property_list() : property_interface(PT_LIST) {}
    virtual std::string get_default() = 0;
    virtual std::string get_value() = 0;
    virtual void set_value(std::string value) = 0;
    virtual std::vector<std::string> get_values() { return values; }

    std::vector<std::string> values;
};

// An action with no value; calling push carries it out.
class property_push : public property_interface {
public:
    property_push() : property_interface(PT_PUSH) {}
    virtual void push() = 0;
};

// A (category, group, element) path of a camera property; the type takes no part in the order.
struct full_entry_path {
    // In the tables these views point at string literals. A lookup key built from a property_path
    // views that path's strings and must not outlive it.
    std::string_view category;
    std::string_view group;
    std::string_view element;
    property_element_type type = property_element_type::unknown;

    bool operator<(const full_entry_path& other) const;
};

// Defined in property_model.cpp and read while init_properties classifies each property.
extern const std::map<std::string_view, property_item_type> property_item_type_dict;
extern const std::map<std::string_view, property_element_type> property_element_type_dict;
extern const std::map<std::string_view, std::string_view> category_names_map;
extern const std::map<full_entry_path, full_entry_path> full_item_remap;
extern const std::vector<property_element_type> element_blacklist;

}  // namespace orv_imagesource
