// The property model's interfaces bound to a camera property: every call reads or writes through the library.
#include "quon_property_interface.h"

#include <spdlog/spdlog.h>

#include <cmath>
#include <stdexcept>

namespace orv_imagesource {

namespace {

using et = property_element_type;

// Runs one setter: callbacks around the write; any failure is logged and swallowed.
template <class Write>
void guarded_set(property_interface& itf, bool is_push, Write&& write)
{
    // before_change always runs, but after_change runs only when write did not throw. A failed
    // write therefore gets the first callback without the second.
    try {
        if (itf.before_change) {
            itf.before_change(itf);
        }
        write();
        if (itf.after_change) {
            itf.after_change(itf);
        }
    } catch (const std::exception& e) {
        // is_push selects only the log wording; push and set are otherwise handled alike.
        if (is_push) {
            spdlog::error("Error pushing property: {}", e.what());
        } else {
            spdlog::error("Error setting property: {}", e.what());
        }
    }
}

bool available_for(quon_property_interface& q, property_element* element)
{
    // With an owner element, the auto-mode locking rule applies. Without one, the interface is
    // available exactly when the camera answers a read.
    return element ? q.get_available_internal(*element) : q.update_internal();
}

float seconds_from_us(int us)
{
    // For example, 33333 µs gives about 0.033333 s.
    return static_cast<float>(us) / 1000000.0f;
}

int us_from_seconds(float seconds)
{
    // Truncated toward zero, so fractions of a microsecond are dropped; 0.5 s gives 500000.
    const float us = seconds * 1000000.0f;
    // Converting a float outside int's range is undefined; refuse it like a camera would.
    if (!std::isfinite(us) || us >= 2147483648.0f || us <= -2147483649.0f) {
        // guarded_set catches this and logs it, so the wrapper's set_value never lets it escape.
        throw std::out_of_range("time out of range: " + std::to_string(seconds) + " s");
    }
    return static_cast<int>(us);
}

bool forced_default_on(const property_element* element)
{
    if (!element) {
        return false;
    }
    // Compared as raw integers of the element type. For the listed values, get_default reports on
    // whatever the camera's own default is.
    switch (static_cast<int32_t>(element->type)) {
    case 0: case 13: case 45: case 79: case 80:
        return true;
    default:
        return false;
    }
}

}  // namespace

quon_property_interface::quon_property_interface(GstElement* camera, std::string property_name)
    : camera_element(ref_element(camera)), name(std::move(property_name))
{
}

bool quon_property_interface::update_internal()
{
    // The read goes into a temporary, so a failed read leaves the last good values in info.
    quon_helper::quon_property_info fresh;
    if (!camera_element || !quon_helper::get_quon_property_info(camera_element.get(), name, fresh)) {
        return false;
    }
    // The move assignment unsets each old GValue before taking the new one.
    info = std::move(fresh);
    return true;
}

void quon_property_interface::set_internal_value(const GValue& value)
{
    // A missing camera and a refused value throw the same error.
    if (!camera_element || !quon_helper::set_quon_property(camera_element.get(), name, value)) {
        throw std::runtime_error("Error setting value of quon-property: " + name);
    }
}

void quon_property_interface::set_internal_value(bool value)
{
    quon_helper::gvalue v;
    // The GValue type decides what the library receives: booleans, ints and strings as themselves.
    g_value_init(v.get(), G_TYPE_BOOLEAN);
    g_value_set_boolean(v.get(), value ? TRUE : FALSE);
    set_internal_value(*v.get());
}

void quon_property_interface::set_internal_value(int value)
{
    quon_helper::gvalue v;
    g_value_init(v.get(), G_TYPE_INT);
    g_value_set_int(v.get(), value);
    set_internal_value(*v.get());
}

void quon_property_interface::set_internal_value(float value)
{
    quon_helper::gvalue v;
    g_value_init(v.get(), G_TYPE_DOUBLE);
    // The float is widened because the camera's floating-point properties are written as
    // G_TYPE_DOUBLE.
    g_value_set_double(v.get(), static_cast<double>(value));
    set_internal_value(*v.get());
}

void quon_property_interface::set_internal_value(const std::string& value)
{
    quon_helper::gvalue v;
    g_value_init(v.get(), G_TYPE_STRING);
    // g_value_set_string copies the text, so the caller's string need not outlive the call.
    g_value_set_string(v.get(), value.c_str());
    set_internal_value(*v.get());
}

bool quon_property_interface::get_available_internal(property_element& element)
{
    // If the camera cannot answer, the interface is unavailable whatever its auto switch says.
    if (!update_internal()) {
        return false;
    }
    // The auto switch itself, and any element without an owning item, is never locked.
    if (element.type == et::auto_mode || !element.item) {
        return true;
    }
    property_element* auto_element = nullptr;
    // The first auto_mode sibling in the item decides; any later ones are ignored.
    for (const auto& e : element.item->elements) {
        if (e && e->type == et::auto_mode) {
            auto_element = e.get();
            break;
        }
    }
    if (!auto_element) {
        return true;
    }
    // An auto element without a switch interface imposes no lock.
    auto auto_switch = std::dynamic_pointer_cast<property_switch>(auto_element->find_interface(PT_SWITCH));
    if (!auto_switch) {
        return true;
    }
    const bool auto_on = auto_switch->get_value();
    // These two element types work the other way round: they are usable only while auto is on.
    // Every other element in the item is usable only while auto is off.
    if (element.type == et::exposure_auto_upper_limit_auto || element.type == et::exposure_auto_reference) {
        return auto_on;
    }
    return !auto_on;
}

bool quon_property_interface::flagged_read_only()
{
    // A failed refresh reports the property as writable.
    return update_internal() && info.read_only();
}

// Integer range.

quon_range_interface::quon_range_interface(GstElement* camera, property_element* owner, std::string property_name)
    : quon_property_interface(camera, std::move(property_name))
{
    element = owner;
}

bool quon_range_interface::available()
{
    // Equal bounds count as unavailable, including 0 and 0 when the reads fail. Each getter
    // refreshes on its own, so this line queries the camera several times.
    return available_for(*this, element) && get_minimum() != get_maximum();
}

// Every getter re-reads all six values from the camera and returns 0 when it cannot.
int quon_range_interface::get_default() { return update_internal() ? info.def.as_int() : 0; }
int quon_range_interface::get_value() { return update_internal() ? info.value.as_int() : 0; }
int quon_range_interface::get_minimum() { return update_internal() ? info.minimum.as_int() : 0; }
int quon_range_interface::get_maximum() { return update_internal() ? info.maximum.as_int() : 0; }
int quon_range_interface::get_stepsize() { return update_internal() ? info.step.as_int() : 0; }

void quon_range_interface::set_value(int value)
{
    guarded_set(*this, false, [&] { set_internal_value(value); });
}

// Floating-point value.

quon_abs_interface::quon_abs_interface(GstElement* camera, property_element* owner, std::string property_name)
    : quon_property_interface(camera, std::move(property_name))
{
    element = owner;
    linear_scale = 1;
}

bool quon_abs_interface::available() { return available_for(*this, element); }

// Values are read as doubles and narrowed to float; a holder of another type reads as 0.
float quon_abs_interface::get_default() { return update_internal() ? static_cast<float>(info.def.as_double()) : 0.0f; }
float quon_abs_interface::get_value() { return update_internal() ? static_cast<float>(info.value.as_double()) : 0.0f; }
float quon_abs_interface::get_minimum() { return update_internal() ? static_cast<float>(info.minimum.as_double()) : 0.0f; }
float quon_abs_interface::get_maximum() { return update_internal() ? static_cast<float>(info.maximum.as_double()) : 0.0f; }

void quon_abs_interface::set_value(float value)
{
    guarded_set(*this, false, [&] { set_internal_value(value); });
}

// Microseconds shown as seconds.

quon_range_abs_wrapper_interface::quon_range_abs_wrapper_interface(GstElement* camera, property_element* owner,
                                                                   std::string property_name)
    : quon_property_interface(camera, std::move(property_name))
{
    element = owner;
    linear_scale = 0;
}

bool quon_range_abs_wrapper_interface::available() { return available_for(*this, element); }

// An int value of 1000 µs shows as 0.001 s. A non-int holder reads as 0 s.
float quon_range_abs_wrapper_interface::get_default() { return update_internal() ? seconds_from_us(info.def.as_int()) : 0.0f; }
float quon_range_abs_wrapper_interface::get_value() { return update_internal() ? seconds_from_us(info.value.as_int()) : 0.0f; }
float quon_range_abs_wrapper_interface::get_minimum() { return update_internal() ? seconds_from_us(info.minimum.as_int()) : 0.0f; }
float quon_range_abs_wrapper_interface::get_maximum() { return update_internal() ? seconds_from_us(info.maximum.as_int()) : 0.0f; }

void quon_range_abs_wrapper_interface::set_value(float value)
{
    // The conversion runs inside the guarded lambda, so an out-of-range time is logged rather than
    // thrown.
    guarded_set(*this, false, [&] { set_internal_value(us_from_seconds(value)); });
}

// Switch.

quon_switch_interface::quon_switch_interface(GstElement* camera, property_element* owner, std::string property_name)
    : quon_property_interface(camera, std::move(property_name))
{
    element = owner;
}

bool quon_switch_interface::available() { return available_for(*this, element); }

bool quon_switch_interface::get_default()
{
    // The forced types can only turn the default on; for all others, the camera's default stands.
    const bool camera_default = update_internal() ? info.def.as_bool() : false;
    return forced_default_on(element) || camera_default;
}

bool quon_switch_interface::get_value() { return update_internal() ? info.value.as_bool() : false; }

void quon_switch_interface::set_value(bool value)
{
    guarded_set(*this, false, [&] { set_internal_value(value); });
}

// List of named entries.

quon_list_interface::quon_list_interface(GstElement* camera, property_element* owner, std::string property_name)
    : quon_property_interface(camera, std::move(property_name))
{
    element = owner;
    // Read once at construction and never refreshed. A menu entry without text makes this
    // constructor throw std::logic_error.
    values = quon_helper::quon_enum_to_strings(camera_element.get(), name);
}

bool quon_list_interface::available() { return available_for(*this, element); }

// A holder that is not a string gives an empty name.
std::string quon_list_interface::get_default() { return update_internal() ? info.def.as_string() : std::string(); }
std::string quon_list_interface::get_value() { return update_internal() ? info.value.as_string() : std::string(); }

void quon_list_interface::set_value(std::string value)
{
    guarded_set(*this, false, [&] { set_internal_value(value); });
}

// Push button.

quon_push_interface::quon_push_interface(GstElement* camera, property_element* owner, std::string property_name)
    : quon_property_interface(camera, std::move(property_name))
{
    element = owner;
}

bool quon_push_interface::available() { return available_for(*this, element); }

void quon_push_interface::push()
{
    // A push is written as a boolean true, through the same setter path as a switch.
    guarded_set(*this, true, [&] { set_internal_value(true); });
}

}  // namespace orv_imagesource
