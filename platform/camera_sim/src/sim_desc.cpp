// Parsing of the simulated camera file (JSON) into camera descriptions and caps.
#include "sim_desc.h"

#include "json_text.h"

#include <nlohmann/json.hpp>

#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace camsim {
namespace {

using json = nlohmann::json;

// Carries a parse error message; parse_property and parse_camera catch it and rethrow it with the
// property or camera name in front, and parse_cameras logs it and skips that camera.
struct bad_desc : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Shared by parse_type (text to type) and prop_type_name (type to text); the JSON name "double"
// maps to prop_type::real.
const struct {
    const char* name;
    prop_type type;
} prop_types[] = {
    {"integer", prop_type::integer}, {"double", prop_type::real},
    {"boolean", prop_type::boolean}, {"button", prop_type::button},
    {"enum", prop_type::enumeration}, {"string", prop_type::string},
};

// Matching is exact and case-sensitive, so "Integer" is refused as an unknown type.
prop_type parse_type(const json& j)
{
    if (!j.is_string())
        throw bad_desc("\"type\" must be a string");
    for (const auto& t : prop_types)
        if (j.get<std::string>() == t.name)
            return t.type;
    throw bad_desc("unknown type \"" + j.get<std::string>() + "\"");
}

// Checks the JSON kind against the property type and returns the matching variant alternative; key
// is used only in messages. Integers are read as 64-bit first so that a value such as 3000000000
// is refused rather than truncated. A real also accepts JSON integers, and a button is stored as a
// bool like a boolean.
prop_value parse_value(prop_type t, const json& j, const char* key)
{
    switch (t) {
    case prop_type::integer:
        if (!j.is_number_integer() || j.get<std::int64_t>() < INT_MIN || j.get<std::int64_t>() > INT_MAX)
            throw bad_desc(std::string("\"") + key + "\" must be a 32-bit integer");
        return j.get<int>();
    case prop_type::real:
        if (!j.is_number())
            throw bad_desc(std::string("\"") + key + "\" must be a number");
        return j.get<double>();
    case prop_type::boolean:
    case prop_type::button:
        if (!j.is_boolean())
            throw bad_desc(std::string("\"") + key + "\" must be true or false");
        return j.get<bool>();
    case prop_type::enumeration:
    case prop_type::string:
        if (!j.is_string())
            throw bad_desc(std::string("\"") + key + "\" must be a string");
        return j.get<std::string>();
    }
    // Reached only for a prop_type outside the listed enumerators.
    throw bad_desc("bad type");
}

// The fallback is used only when the key is absent; a key that is present with the wrong kind
// still throws.
prop_value value_or(prop_type t, const json& p, const char* key, prop_value fallback)
{
    return p.contains(key) ? parse_value(t, p[key], key) : fallback;
}

// Fills in range, default and step with the conventions of each type.
void parse_limits(property_desc& d, const json& p)
{
    // Every branch sets minimum, maximum, step and value to the type's own variant alternative,
    // which in_range relies on. For numbers the value defaults to min, and step defaults to 1 or
    // 1.0 so it holds the same alternative as the bounds.
    switch (d.type) {
    case prop_type::integer:
    case prop_type::real: {
        if (!p.contains("min") || !p.contains("max"))
            throw bad_desc("\"min\" and \"max\" are required");
        d.minimum = parse_value(d.type, p["min"], "min");
        d.maximum = parse_value(d.type, p["max"], "max");
        d.value = value_or(d.type, p, "value", d.minimum);
        if (p.contains("step"))
            d.step = parse_value(d.type, p["step"], "step");
        else if (d.type == prop_type::integer)
            d.step = 1;
        else
            d.step = 1.0;
        break;
    }
    // The range is false..true and the step is false; the value defaults to false.
    case prop_type::boolean:
    case prop_type::button:
        d.minimum = false;
        d.maximum = true;
        d.step = false;
        d.value = value_or(d.type, p, "value", false);
        break;
    case prop_type::enumeration:
        // Any non-string entry rejects the whole property. The bounds are the first and last
        // entries, and the value defaults to the first entry.
        if (!p.contains("entries") || !p["entries"].is_array() || p["entries"].empty())
            throw bad_desc("\"entries\" must be a non-empty list of strings");
        for (const auto& e : p["entries"]) {
            if (!e.is_string())
                throw bad_desc("\"entries\" must be a non-empty list of strings");
            d.entries.push_back(e.get<std::string>());
        }
        d.minimum = d.entries.front();
        d.maximum = d.entries.back();
        d.step = std::string();
        d.value = value_or(d.type, p, "value", d.entries.front());
        break;
    case prop_type::string:
        d.minimum = d.maximum = d.step = std::string();
        d.value = value_or(d.type, p, "value", std::string());
        break;
    }
    // Must run after the value is settled, because a missing "default" copies the value.
    d.def = value_or(d.type, p, "default", d.value);
}

bool in_range(const property_desc& d, const prop_value& v);

// The name is checked first so that every later error can name the property. nlohmann type errors
// from p.value (for example "flags": "x") are caught and rewrapped like bad_desc. The range check
// comes last because the default depends on the value.
property_desc parse_property(const json& p)
{
    if (!p.is_object() || !p.contains("name") || !p["name"].is_string())
        throw bad_desc("a property needs a \"name\"");
    property_desc d;
    d.name = p["name"].get<std::string>();
    if (!p.contains("type"))
        throw bad_desc("property \"" + d.name + "\" needs a \"type\"");
    try {
        d.type = parse_type(p["type"]);
        d.category = p.value("category", std::string("Unknown"));
        d.group = p.value("group", std::string("INVALID_PORPERTY"));
        parse_limits(d, p);
        d.flags = p.value("flags", 0u);
        d.readable = p.value("readable", true);
        d.writable = p.value("writable", true);
    } catch (const json::exception& e) {
        throw bad_desc("property \"" + d.name + "\": " + e.what());
    } catch (const bad_desc& e) {
        throw bad_desc("property \"" + d.name + "\": " + e.what());
    }
    // For example, with min 0 and max 10, "value": 12 or "default": -1 rejects the property; an
    // enum value must match one of its entries exactly.
    if (!in_range(d, d.value) || !in_range(d, d.def))
        throw bad_desc("property \"" + d.name + "\": value or default outside its range or entries");
    return d;
}

// Owns one GValue until a call takes its contents over, so that no error path leaks.
class owned_value {
public:
    // v_ starts as G_VALUE_INIT, so the destructor unsets it only once something has initialised
    // it.
    owned_value() = default;
    ~owned_value()
    {
        if (G_IS_VALUE(&v_))
            g_value_unset(&v_);
    }
    // Copying is deleted because two owners would unset the same GValue twice.
    owned_value(const owned_value&) = delete;
    owned_value& operator=(const owned_value&) = delete;

    GValue* get() { return &v_; }
    // After a call that took the contents (..._take_value): nothing left to free.
    void taken() { v_ = G_VALUE_INIT; }

private:
    GValue v_ = G_VALUE_INIT;
};

// Deleter for structure_ptr, so a structure is freed if a field setter throws before the caps take
// it.
struct structure_free {
    void operator()(GstStructure* s) const { gst_structure_free(s); }
};
using structure_ptr = std::unique_ptr<GstStructure, structure_free>;

// GStreamer's own rule for structure names; it refuses others with a critical
// message and no structure. ASCII only, whatever the locale.
bool valid_media_name(const std::string& name)
{
    // Uses explicit ASCII ranges instead of isalpha/isdigit so the result does not depend on the
    // locale.
    auto alpha = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (name.empty() || !alpha(name[0]))
        return false;
    for (char c : name)
        if (!alpha(c) && !digit(c) && std::strchr("/-_.:+", c) == nullptr)
            return false;
    return true;
}

// Rates: "30/1", "15/2" or a number such as 7.5.
void set_fraction(GValue* out, const json& j)
{
    // A number must lie in 0..INT_MAX; the negated test also refuses NaN.
    // gst_util_double_to_fraction approximates it, for example 7.5 gives 15/2. Text must be
    // exactly "num/den": "30/1" gives 30 and 1, while "30" or "30/1 fps" is refused. A negative
    // numerator or a zero denominator is caught below. out must be an uninitialised GValue.
    int num = 0, den = 1;
    if (j.is_number()) {
        const double d = j.get<double>();
        if (!(d >= 0.0 && d <= INT_MAX))
            throw bad_desc("rate " + j.dump() + " is not a valid frame rate");
        gst_util_double_to_fraction(d, &num, &den);
    } else if (j.is_string()) {
        const std::string s = j.get<std::string>();
        const char* end = s.data() + s.size();
        auto n = std::from_chars(s.data(), end, num);
        if (n.ec != std::errc() || n.ptr == end || *n.ptr != '/')
            throw bad_desc("rate \"" + s + "\" is not a fraction like 30/1");
        auto d = std::from_chars(n.ptr + 1, end, den);
        if (d.ec != std::errc() || d.ptr != end)
            throw bad_desc("rate \"" + s + "\" is not a fraction like 30/1");
    } else {
        throw bad_desc("a rate must be a fraction text or a number");
    }
    if (den <= 0 || num < 0)
        throw bad_desc("rate " + j.dump() + " is not a valid frame rate");
    g_value_init(out, GST_TYPE_FRACTION);
    gst_value_set_fraction(out, num, den);
}

// gst_structure_take_value takes over the contents, so taken() keeps owned_value from unsetting
// them a second time.
void set_field(GstStructure* s, const char* field, owned_value& v)
{
    gst_structure_take_value(s, field, v.get());
    v.taken();
}

// Uses the same 64-bit widening as parse_value, so out-of-range integers are refused, not
// truncated.
int int_of(const json& j, const char* field)
{
    if (!j.is_number_integer() || j.get<std::int64_t>() < INT_MIN || j.get<std::int64_t>() > INT_MAX)
        throw bad_desc(std::string("\"") + field + "\" must be a 32-bit integer or {\"min\", \"max\"}");
    return j.get<int>();
}

// An integer, or {"min": a, "max": b} for a range.
void set_int_field(GstStructure* s, const char* field, const json& j)
{
    // is_number is also true for floats, which int_of then refuses with a message. A range needs
    // min strictly below max, so {"min": 640, "max": 640} is rejected.
    owned_value v;
    if (j.is_number()) {
        const int i = int_of(j, field);
        g_value_init(v.get(), G_TYPE_INT);
        g_value_set_int(v.get(), i);
    } else if (j.is_object() && j.contains("min") && j.contains("max")) {
        const int lo = int_of(j["min"], field);
        const int hi = int_of(j["max"], field);
        if (lo >= hi)
            throw bad_desc(std::string("\"") + field + "\" range needs \"min\" below \"max\"");
        g_value_init(v.get(), GST_TYPE_INT_RANGE);
        gst_value_set_int_range(v.get(), lo, hi);
    } else {
        throw bad_desc(std::string("\"") + field + "\" must be an integer or {\"min\", \"max\"}");
    }
    set_field(s, field, v);
}

// A list of rates, a single rate, or {"min": r, "max": r} for a range.
void set_rate_field(GstStructure* s, const json& j)
{
    // Each list element is built in its own owned_value and handed to the list; if a later element
    // throws, v frees the partial list. A range needs min to compare strictly below max, for
    // example 15/2 against 30/1. Anything else is parsed as one fraction directly into v.
    owned_value v;
    if (j.is_array()) {
        g_value_init(v.get(), GST_TYPE_LIST);
        for (const auto& r : j) {
            owned_value f;
            set_fraction(f.get(), r);
            gst_value_list_append_and_take_value(v.get(), f.get());
            f.taken();
        }
    } else if (j.is_object() && j.contains("min") && j.contains("max")) {
        owned_value lo, hi;
        set_fraction(lo.get(), j["min"]);
        set_fraction(hi.get(), j["max"]);
        if (gst_value_compare(lo.get(), hi.get()) != GST_VALUE_LESS_THAN)
            throw bad_desc("\"framerate\" range needs \"min\" below \"max\"");
        g_value_init(v.get(), GST_TYPE_FRACTION_RANGE);
        gst_value_set_fraction_range(v.get(), lo.get(), hi.get());
    } else {
        set_fraction(v.get(), j);
    }
    set_field(s, "framerate", v);
}

void set_format_field(GstStructure* s, const json& j)
{
    const char* const wrong = "\"format\" must be a string or a list of strings";
    // A non-string list element throws, and v frees the elements appended so far.
    owned_value v;
    if (j.is_string()) {
        g_value_init(v.get(), G_TYPE_STRING);
        g_value_set_string(v.get(), j.get<std::string>().c_str());
    } else if (j.is_array()) {
        g_value_init(v.get(), GST_TYPE_LIST);
        for (const auto& f : j) {
            if (!f.is_string())
                throw bad_desc(wrong);
            owned_value e;
            g_value_init(e.get(), G_TYPE_STRING);
            g_value_set_string(e.get(), f.get<std::string>().c_str());
            gst_value_list_append_and_take_value(v.get(), e.get());
            e.taken();
        }
    } else {
        throw bad_desc(wrong);
    }
    set_field(s, "format", v);
}

// A lowercase first letter is taken to mean a Bayer format: "rggb" counts, "GRAY8" does not. A
// list counts only if every element does, and an empty list counts as not Bayer.
bool all_bayer(const json& format)
{
    auto bayer = [](const json& f) {
        if (!f.is_string())
            throw bad_desc("\"format\" must be a string or a list of strings");
        const std::string s = f.get<std::string>();
        return !s.empty() && std::islower(static_cast<unsigned char>(s[0]));
    };
    if (format.is_string())
        return bayer(format);
    if (!format.is_array() || format.empty())
        return false;
    for (const auto& f : format)
        if (!bayer(f))
            return false;
    return true;
}

// An explicit "media" wins. Otherwise the media type is derived from the format: ["rggb", "bggr"]
// gives video/x-bayer, but ["rggb", "GRAY8"] gives video/x-raw.
std::string media_of(const json& f)
{
    if (f.contains("media")) {
        const json& m = f["media"];
        if (!m.is_string())
            throw bad_desc("\"media\" must be a string");
        if (!valid_media_name(m.get<std::string>()))
            throw bad_desc("\"media\" \"" + m.get<std::string>() +
                           "\" is not a valid name (a letter, then letters, digits or /-_.:+)");
        return m.get<std::string>();
    }
    if (f.contains("format"))
        return all_bayer(f["format"]) ? "video/x-bayer" : "video/x-raw";
    throw bad_desc("a format entry needs \"media\" or \"format\"");
}

// One entry of "formats": one structure, or one per size with "sizes". Each
// structure is complete before the caps take it.
void append_structures(GstCaps* caps, const json& f)
{
    // The sizes are kept as pointers into f, which outlives the loop. The static null json stands
    // for a field to leave out. If only one of width and height is given, f.at throws a json
    // exception, which parse_caps reports. An empty "sizes" list appends no structure.
    if (!f.is_object())
        throw bad_desc("a format entry must be an object");
    const std::string media = media_of(f);
    static const json none;
    std::vector<std::pair<const json*, const json*>> sizes;
    if (f.contains("sizes")) {
        const json& list = f["sizes"];
        if (!list.is_array())
            throw bad_desc("\"sizes\" must be a list of [width, height]");
        for (const auto& wh : list) {
            if (!wh.is_array() || wh.size() != 2)
                throw bad_desc("\"sizes\" must be a list of [width, height]");
            sizes.emplace_back(&wh[0], &wh[1]);
        }
    } else if (f.contains("width") || f.contains("height")) {
        sizes.emplace_back(&f.at("width"), &f.at("height"));
    } else {
        sizes.emplace_back(&none, &none);
    }
    for (const auto& [w, h] : sizes) {
        // structure_ptr frees the structure if any setter below throws. It is released only after
        // every field is set, because gst_caps_append_structure takes ownership.
        structure_ptr s(gst_structure_new_empty(media.c_str()));
        if (!w->is_null())
            set_int_field(s.get(), "width", *w);
        if (!h->is_null())
            set_int_field(s.get(), "height", *h);
        if (f.contains("format"))
            set_format_field(s.get(), f["format"]);
        if (f.contains("framerate"))
            set_rate_field(s.get(), f["framerate"]);
        gst_caps_append_structure(caps, s.release());
    }
}

// Entries are named by their place: an entry's text could be anything, of any size.
caps_ref parse_caps(const json& formats)
{
    // The caps are created before the type check, and caps_ref unrefs them on any throw. Json
    // exceptions are caught too, and each error gets a 1-based index, for example "format entry
    // 3".
    caps_ref caps(gst_caps_new_empty());
    if (!formats.is_array())
        throw bad_desc("\"formats\" must be a list");
    for (std::size_t i = 0; i < formats.size(); ++i) {
        try {
            append_structures(caps.get(), formats[i]);
        } catch (const std::exception& e) {
            throw bad_desc("format entry " + std::to_string(i + 1) + ": " + e.what());
        }
    }
    return caps;
}

// A member of `c` that is there, else `fallback`; no copy of either.
const json& member_or(const json& c, const char* key, const json& fallback)
{
    // Returns a reference, so fallback must outlive its use; parse_camera passes a static empty
    // array.
    const auto it = c.find(key);
    return it == c.end() ? fallback : *it;
}

// The serial is required first so that errors can name the camera. Any error in the scalar fields
// or the formats rejects the whole camera. A bad property only skips that property, with a warning
// naming origin. The identifier default is built from the model after the model is resolved.
// Without "formats", the caps are empty.
camera_desc parse_camera(const json& c, const std::string& origin)
{
    static const json empty_list = json::array();
    if (!c.is_object() || !c.contains("serial") || !c["serial"].is_string())
        throw bad_desc("a camera needs a \"serial\" string");
    camera_desc d;
    d.serial = c["serial"].get<std::string>();
    try {
        d.model = c.value("model", std::string("Simulated Camera"));
        d.identifier = c.value("identifier", d.model + " " + d.serial);
        d.connection_type = c.value("connection_type", std::string("USB3"));
        d.present = c.value("present", true);
        d.stall_after_frames = c.value("stall_after_frames", std::int64_t{-1});
        d.start_fails = c.value("start_fails", false);
        d.caps = parse_caps(member_or(c, "formats", empty_list));
    } catch (const std::exception& e) {
        throw bad_desc("camera \"" + d.serial + "\": " + e.what());
    }
    for (const auto& p : member_or(c, "properties", empty_list)) {
        try {
            d.properties.push_back(parse_property(p));
        } catch (const std::exception& e) {
            g_warning("%s: camera \"%s\": skipping a property: %s", origin.c_str(), d.serial.c_str(),
                      e.what());
        }
    }
    return d;
}

// v must hold the alternative of d.type, otherwise std::get throws std::bad_variant_access.
// Integer and real bounds are inclusive, and NaN is never in range. Boolean, button and string
// values always pass.
bool in_range(const property_desc& d, const prop_value& v)
{
    switch (d.type) {
    case prop_type::integer:
        return std::get<int>(v) >= std::get<int>(d.minimum) && std::get<int>(v) <= std::get<int>(d.maximum);
    case prop_type::real: {
        const double x = std::get<double>(v);
        return !std::isnan(x) && x >= std::get<double>(d.minimum) && x <= std::get<double>(d.maximum);
    }
    case prop_type::enumeration:
        for (const auto& e : d.entries)
            if (e == std::get<std::string>(v))
                return true;
        return false;
    default:
        return true;
    }
}

} // namespace

// Reverse lookup in prop_types; real gives "double", and a value not in the table gives an empty
// string.
const char* prop_type_name(prop_type t)
{
    for (const auto& e : prop_types)
        if (e.type == t)
            return e.name;
    return "";
}

// Enumerations are exposed as their entry text, so they share G_TYPE_STRING with strings; a button
// is a boolean.
GType prop_gtype(prop_type t)
{
    switch (t) {
    case prop_type::integer:
        return G_TYPE_INT;
    case prop_type::real:
        return G_TYPE_DOUBLE;
    case prop_type::boolean:
    case prop_type::button:
        return G_TYPE_BOOLEAN;
    default:
        return G_TYPE_STRING;
    }
}

// Public entry point to the anonymous-namespace in_range, with the same alternative precondition.
bool value_in_range(const property_desc& d, const prop_value& v)
{
    return in_range(d, v);
}

// Accepts either a bare array of cameras or an object holding "cameras". Any exception from
// helper::parse_json, or a list that is not an array, yields nullopt. An empty array yields an
// empty vector, not nullopt.
std::optional<std::vector<camera_desc>> parse_cameras(const std::string& text,
                                                      const std::string& origin)
{
    json doc;
    try {
        doc = helper::parse_json(text);
    } catch (const std::exception& e) {
        g_warning("%s: not valid JSON: %s", origin.c_str(), e.what());
        return std::nullopt;
    }
    const json* list = &doc;
    if (doc.is_object() && doc.contains("cameras"))
        list = &doc["cameras"];
    if (!list->is_array()) {
        g_warning("%s: expected {\"cameras\": [...]}", origin.c_str());
        return std::nullopt;
    }
    std::vector<camera_desc> cams;
    for (const auto& c : *list) {
        try {
            cams.push_back(parse_camera(c, origin));
        } catch (const std::exception& e) {
            g_warning("%s: skipping a camera: %s", origin.c_str(), e.what());
        }
    }
    return cams;
}

} // namespace camsim
