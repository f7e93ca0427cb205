// quon_helper: the camera property library's queries, with GValue and list ownership handled.
#include "quon_helper.h"

#include "camera_prop.h"

#include <cstdlib>
#include <memory>
#include <stdexcept>

namespace orv_imagesource::quon_helper {

namespace {

QuonProp* as_quon_prop(GstElement* element)
{
    // GLib's checked instance cast to the library's type; the element has to be an instance of
    // that type for the prop calls made on the result.
    return reinterpret_cast<QuonProp*>(
        g_type_check_instance_cast(reinterpret_cast<GTypeInstance*>(element), quon_prop_get_type()));
}

struct string_list_deleter {
    // g_free is applied to every string, then the list cells themselves are released.
    void operator()(GSList* list) const { g_slist_free_full(list, g_free); }
};
using string_list = std::unique_ptr<GSList, string_list_deleter>;

// The serial list's strings come from malloc, not from GLib.
struct serial_list_deleter {
    // The cells themselves are still released by GLib; only each string goes through free.
    void operator()(GSList* list) const { g_slist_free_full(list, free); }
};

std::vector<std::string> list_texts(GSList* list)
{
    std::vector<std::string> out;
    for (GSList* it = list; it; it = it->next) {
        // Null entries are skipped. The list is only read here; the caller keeps ownership.
        if (it->data) {
            out.emplace_back(static_cast<const char*>(it->data));
        }
    }
    return out;
}

std::string text_or_empty(const char* s)
{
    // Turns a null out-parameter into an empty string, so every device_info field always has a
    // defined value.
    return s ? std::string(s) : std::string();
}

}  // namespace

std::vector<std::string> get_device_serials(GstElement* element)
{
    // Each public query returns empty or false for a null element instead of calling the library.
    if (!element) {
        return {};
    }
    // The unique_ptr owns the returned list and frees it after list_texts has copied the strings
    // out.
    std::unique_ptr<GSList, serial_list_deleter> serials(quon_prop_get_device_serials(as_quon_prop(element)));
    return list_texts(serials.get());
}

std::optional<device_info> get_device_info(GstElement* element, const std::string& serial)
{
    if (!element) {
        return std::nullopt;
    }
    // The out-parameters start null, so text_or_empty sees null for any field the call does not
    // set.
    char* name = nullptr;
    char* identifier = nullptr;
    char* connection_type = nullptr;
    const bool known = quon_prop_get_device_info(as_quon_prop(element), serial.c_str(), &name, &identifier,
                                                 &connection_type) != FALSE;
    device_info out{text_or_empty(name), text_or_empty(identifier), text_or_empty(connection_type)};
    // The strings are freed before the known check, so neither return path leaks them. g_free
    // ignores null.
    g_free(name);
    g_free(identifier);
    g_free(connection_type);
    if (!known) {
        return std::nullopt;
    }
    return out;
}

gvalue& gvalue::operator=(gvalue&& other) noexcept
{
    // Self-move guard: without it, reset would unset the value before it is copied onto itself.
    if (this != &other) {
        reset();
        v_ = other.v_;
        // Leaves the source empty, so its destructor does not unset the moved value a second time.
        other.v_ = G_VALUE_INIT;
    }
    return *this;
}

void gvalue::reset()
{
    // G_IS_VALUE is false for G_VALUE_INIT, so resetting an empty or already reset holder does
    // nothing.
    if (G_IS_VALUE(&v_)) {
        g_value_unset(&v_);
    }
}

int gvalue::as_int() const
{
    return G_VALUE_HOLDS_INT(&v_) ? g_value_get_int(&v_) : 0;
}

double gvalue::as_double() const
{
    return G_VALUE_HOLDS_DOUBLE(&v_) ? g_value_get_double(&v_) : 0.0;
}

bool gvalue::as_bool() const
{
    return G_VALUE_HOLDS_BOOLEAN(&v_) ? g_value_get_boolean(&v_) != FALSE : false;
}

std::string gvalue::as_string() const
{
    const char* s = G_VALUE_HOLDS_STRING(&v_) ? g_value_get_string(&v_) : nullptr;
    return s ? std::string(s) : std::string();
}

bool quon_property_info::read_only() const
{
    // flags arrive in the property's own type, so the bits are recovered per holder type. Any
    // other holder leaves bits at 0, which reads as writable.
    const GValue* v = flags.get();
    long bits = 0;
    if (G_VALUE_HOLDS_INT(v)) {
        bits = flags.as_int();
    } else if (G_VALUE_HOLDS_DOUBLE(v)) {
        const double d = flags.as_double();
        // Only values in [0, 2^31) are converted; negatives and larger values give 0.
        bits = d >= 0.0 && d < 2147483648.0 ? static_cast<long>(d) : 0;  // a cast out of range is undefined
    } else if (G_VALUE_HOLDS_STRING(v)) {
        // strtol yields 0 for text that is not a number, so such flags read as writable.
        bits = std::strtol(flags.as_string().c_str(), nullptr, 10);
    }
    return (bits & QUON_PROP_FLAG_READ_ONLY) != 0;
}

std::optional<property_type_info> get_property_type_info(GstElement* element, const std::string& name)
{
    if (!element) {
        return std::nullopt;
    }
    gvalue type;
    gvalue category;
    gvalue group;
    // Only type, category and group are requested; null skips every other output.
    if (!quon_prop_get_quon_property(as_quon_prop(element), name.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr,
                                     type.get(), nullptr, category.get(), group.get())) {
        return std::nullopt;
    }
    // All three must be non-null strings, or no info is returned at all.
    for (const gvalue* v : {&type, &category, &group}) {
        if (!G_VALUE_HOLDS_STRING(v->get()) || !g_value_get_string(v->get())) {
            return std::nullopt;
        }
    }
    return property_type_info{type.as_string(), category.as_string(), group.as_string()};
}

bool get_quon_property_info(GstElement* element, const std::string& name, quon_property_info& info)
{
    if (!element) {
        return false;
    }
    // Writes straight into info's holders. update_internal passes a fresh object, so a failed read
    // cannot disturb the stored one.
    return quon_prop_get_quon_property(as_quon_prop(element), name.c_str(), info.value.get(), info.minimum.get(),
                                       info.maximum.get(), info.def.get(), info.step.get(), nullptr, info.flags.get(),
                                       nullptr, nullptr) != FALSE;
}

bool set_quon_property(GstElement* element, const std::string& name, const GValue& value)
{
    if (!element) {
        return false;
    }
    return quon_prop_set_quon_property(as_quon_prop(element), name.c_str(), &value) != FALSE;
}

std::vector<std::string> quon_enum_to_strings(GstElement* element, const std::string& name)
{
    if (!element) {
        return {};
    }
    string_list entries(quon_prop_get_quon_menu_entries(as_quon_prop(element), name.c_str()));
    std::vector<std::string> out;
    for (GSList* it = entries.get(); it; it = it->next) {
        // Unlike list_texts, a null entry throws here. string_list still frees the list while the
        // exception unwinds.
        if (!it->data) {
            throw std::logic_error("menu entry without text in '" + name + "'");
        }
        out.emplace_back(static_cast<const char*>(it->data));
    }
    return out;
}

std::vector<std::string> get_property_names(GstElement* element)
{
    if (!element) {
        return {};
    }
    // Names are returned in the library's order, with null entries skipped.
    string_list names(quon_prop_get_quon_property_names(as_quon_prop(element)));
    return list_texts(names.get());
}

}  // namespace orv_imagesource::quon_helper
