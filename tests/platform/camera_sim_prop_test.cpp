// The camera property library answering through the simulated camera element.
#include "sim_test_util.h"
#include "testutil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

using namespace simtest;

namespace {

// P1 holds one property of each type plus edge cases: RO is not writable, Hidden is not readable,
// Flagged carries a flags value, Broken's value 30 lies outside 0..9, and NoType has no type. The
// names test shows Broken and NoType are left out. P2 has no formats or properties. P3 is marked
// absent.
const char* const props_camera = R"({"cameras": [{
  "serial": "P1", "model": "Prop Cam", "identifier": "prop-1", "connection_type": "USB2",
  "formats": [{"media": "video/x-raw", "format": "GRAY8", "width": 64, "height": 48, "framerate": ["30/1"]}],
  "properties": [
    {"name": "Int", "type": "integer", "category": "Cat", "group": "Grp", "min": 0, "max": 100, "value": 50, "default": 10, "step": 5},
    {"name": "Dbl", "type": "double", "category": "Cat", "group": "Grp", "min": -1.5, "max": 2.5, "value": 0.5, "step": 0.25},
    {"name": "Bool", "type": "boolean", "category": "Cat", "group": "Sw", "value": true, "default": false},
    {"name": "Btn", "type": "button", "category": "Cat", "group": "Sw"},
    {"name": "Menu", "type": "enum", "category": "Cat", "group": "Grp", "entries": ["A", "B", "C"], "value": "B"},
    {"name": "Text", "type": "string", "category": "Cat", "group": "Grp", "value": "hello"},
    {"name": "RO", "type": "integer", "min": 0, "max": 9, "value": 3, "writable": false},
    {"name": "Hidden", "type": "integer", "category": "Cat", "group": "Grp", "min": 0, "max": 9, "value": 3, "readable": false},
    {"name": "Flagged", "type": "double", "category": "Cat", "group": "Grp", "min": 0, "max": 9, "value": 3, "flags": 2},
    {"name": "Broken", "type": "integer", "min": 0, "max": 9, "value": 30},
    {"name": "NoType", "value": 1}
  ]},
  {"serial": "P2", "model": "Second Cam"},
  {"serial": "P3", "model": "Unplugged Cam", "present": false}
]})";

// `file` is declared before `camera`, so the camera file exists before SetUp opens the element and
// outlives it. Each test starts with an element opened on P1.
class CameraSimProp : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ensure_gst(); }
    void SetUp() override { camera = make_camera("P1"); }
    QuonProp* p() { return prop(camera.get()); }

    camera_file file{props_camera};
    element_ptr camera;
};

// Each string of the GSList is copied, then the list and its strings are freed with g_free, taking
// the ownership the library hands back. A null list gives an empty vector.
std::vector<std::string> take_strings(GSList* list)
{
    std::vector<std::string> out;
    for (GSList* l = list; l != nullptr; l = l->next)
        out.emplace_back(static_cast<const char*>(l->data));
    g_slist_free_full(list, g_free);
    return out;
}

// Six holders of the value shape, released on scope exit.
struct six_values {
    // G_VALUE_INIT leaves each holder untyped, so the destructor can use G_IS_VALUE to tell which
    // ones the library filled.
    GValue v[6] = {G_VALUE_INIT, G_VALUE_INIT, G_VALUE_INIT, G_VALUE_INIT, G_VALUE_INIT, G_VALUE_INIT};
    ~six_values()
    {
        for (auto& x : v)
            if (G_IS_VALUE(&x))
                g_value_unset(&x);
    }
    // The call fills value, min, max, default and step into v[0]..v[4] and flags into v[5]. Type,
    // category and group are passed as null, so the library must skip outputs it is not given.
    gboolean read(QuonProp* p, const char* name)
    {
        return quon_prop_get_quon_property(p, name, &v[0], &v[1], &v[2], &v[3], &v[4], nullptr,
                                           &v[5], nullptr, nullptr);
    }
};

struct type_info {
    std::string type, category, group;
};

// Only type, category and group are requested, with null for every value output. The result is
// nullopt when the library refuses the name.
std::optional<type_info> describe(QuonProp* p, const char* name)
{
    GValue t = G_VALUE_INIT, c = G_VALUE_INIT, g = G_VALUE_INIT;
    if (!quon_prop_get_quon_property(p, name, nullptr, nullptr, nullptr, nullptr, nullptr, &t, nullptr, &c, &g))
        return std::nullopt;
    // g_value_get_string returns memory owned by the GValue, so the strings are copied into
    // std::string before the values are unset.
    type_info info{g_value_get_string(&t), g_value_get_string(&c), g_value_get_string(&g)};
    g_value_unset(&t);
    g_value_unset(&c);
    g_value_unset(&g);
    return info;
}

} // namespace

TEST_F(CameraSimProp, EnumerationListsPluggedInCamerasWithTheirInfo)
{
    // P3 is not listed because its entry has "present": false.
    EXPECT_EQ(serials(), (std::vector<std::string>{"P1", "P2"}));
    char *name = nullptr, *identifier = nullptr, *connection = nullptr;
    // On success the three out-strings are newly allocated, and the caller frees them with g_free.
    ASSERT_TRUE(quon_prop_get_device_info(p(), "P1", &name, &identifier, &connection));
    EXPECT_STREQ(name, "Prop Cam");
    EXPECT_STREQ(identifier, "prop-1");
    EXPECT_STREQ(connection, "USB2");
    g_free(name);
    g_free(identifier);
    g_free(connection);

    // The absent P3, an unknown serial and the empty string are all refused with every output left
    // null, so a caller has nothing to free on failure.
    for (const char* absent : {"P3", "nope", ""}) {
        char *n = nullptr, *i = nullptr, *c = nullptr;
        EXPECT_FALSE(quon_prop_get_device_info(p(), absent, &n, &i, &c)) << absent;
        EXPECT_EQ(n, nullptr);
        EXPECT_EQ(i, nullptr);
        EXPECT_EQ(c, nullptr);
    }
}

TEST_F(CameraSimProp, NamesInCameraOrderSkippingMalformedEntries)
{
    // Names come in the file's declaration order, without Broken and NoType.
    EXPECT_EQ(take_strings(quon_prop_get_quon_property_names(p())),
              (std::vector<std::string>{"Int", "Dbl", "Bool", "Btn", "Menu", "Text", "RO", "Hidden", "Flagged"}));
    // An element with no serial selected has no names, and the call returns null, which is also
    // GLib's empty list.
    element_ptr unselected = make_camera("");
    EXPECT_EQ(quon_prop_get_quon_property_names(prop(unselected.get())), nullptr);
}

TEST_F(CameraSimProp, DescriptionShape)
{
    struct row {
        const char* name;
        const char* type;
        const char* category;
        const char* group;
    } rows[] = {
        {"Int", "integer", "Cat", "Grp"}, {"Dbl", "double", "Cat", "Grp"},  {"Bool", "boolean", "Cat", "Sw"},
        {"Btn", "button", "Cat", "Sw"},   {"Menu", "enum", "Cat", "Grp"},   {"Text", "string", "Cat", "Grp"},
        {"RO", "integer", "Unknown", "INVALID_PORPERTY"}, {"Hidden", "integer", "Cat", "Grp"},
    };
    // RO has no category or group in the file and reads back "Unknown" and "INVALID_PORPERTY",
    // spelled as the library returns them. Hidden is described even though it cannot be read.
    for (const auto& r : rows) {
        auto info = describe(p(), r.name);
        ASSERT_TRUE(info) << r.name;
        EXPECT_EQ(info->type, r.type);
        EXPECT_EQ(info->category, r.category);
        EXPECT_EQ(info->group, r.group);
    }
    EXPECT_FALSE(describe(p(), "Nope"));
}

// For an integer property, all six holders come back as G_TYPE_INT, including the flags in v[5],
// which is 0 because Int sets no flags.
TEST_F(CameraSimProp, ValueShapeUsesThePropertysOwnType)
{
    six_values i;
    ASSERT_TRUE(i.read(p(), "Int"));
    for (auto& v : i.v)
        EXPECT_EQ(G_VALUE_TYPE(&v), G_TYPE_INT);
    EXPECT_EQ(g_value_get_int(&i.v[0]), 50);
    EXPECT_EQ(g_value_get_int(&i.v[1]), 0);
    EXPECT_EQ(g_value_get_int(&i.v[2]), 100);
    EXPECT_EQ(g_value_get_int(&i.v[3]), 10);
    EXPECT_EQ(g_value_get_int(&i.v[4]), 5);
    EXPECT_EQ(g_value_get_int(&i.v[5]), 0);

    six_values d;
    ASSERT_TRUE(d.read(p(), "Dbl"));
    EXPECT_EQ(G_VALUE_TYPE(&d.v[0]), G_TYPE_DOUBLE);
    EXPECT_DOUBLE_EQ(g_value_get_double(&d.v[0]), 0.5);
    EXPECT_DOUBLE_EQ(g_value_get_double(&d.v[1]), -1.5);
    EXPECT_DOUBLE_EQ(g_value_get_double(&d.v[4]), 0.25);

    six_values b;
    ASSERT_TRUE(b.read(p(), "Bool"));
    EXPECT_EQ(G_VALUE_TYPE(&b.v[0]), G_TYPE_BOOLEAN);
    EXPECT_TRUE(g_value_get_boolean(&b.v[0]));
    EXPECT_FALSE(g_value_get_boolean(&b.v[3]));

    // For an enum, v[0] holds the current entry, and min and max hold the first and last entries,
    // "A" and "C".
    six_values m;
    ASSERT_TRUE(m.read(p(), "Menu"));
    EXPECT_STREQ(g_value_get_string(&m.v[0]), "B");
    EXPECT_STREQ(g_value_get_string(&m.v[1]), "A");
    EXPECT_STREQ(g_value_get_string(&m.v[2]), "C");

    six_values s;
    ASSERT_TRUE(s.read(p(), "Text"));
    EXPECT_STREQ(g_value_get_string(&s.v[0]), "hello");

    // RO's "writable": false shows up as QUON_PROP_FLAG_READ_ONLY. Flagged is a double, so its
    // flags in v[5] come back as a double equal to QUON_PROP_FLAG_INACTIVE.
    six_values ro, fl;
    ASSERT_TRUE(ro.read(p(), "RO"));
    EXPECT_EQ(g_value_get_int(&ro.v[5]), QUON_PROP_FLAG_READ_ONLY);
    ASSERT_TRUE(fl.read(p(), "Flagged"));
    EXPECT_DOUBLE_EQ(g_value_get_double(&fl.v[5]), QUON_PROP_FLAG_INACTIVE);
}

TEST_F(CameraSimProp, ReadRefusedForUnknownAndUnreadable)
{
    six_values h;
    // Hidden is listed and described, but its "readable": false makes every read fail.
    EXPECT_FALSE(h.read(p(), "Hidden"));
    for (auto& v : h.v)
        EXPECT_FALSE(G_IS_VALUE(&v)); // nothing filled on FALSE
    six_values n;
    EXPECT_FALSE(n.read(p(), "Nope"));
    // A holder the caller reuses is re-initialised, not leaked.
    six_values again;
    // The second read writes into holders already typed as int, and v[0] becomes a string. The
    // destructor then unsets each holder once.
    ASSERT_TRUE(again.read(p(), "Int"));
    ASSERT_TRUE(again.read(p(), "Menu"));
    EXPECT_EQ(G_VALUE_TYPE(&again.v[0]), G_TYPE_STRING);
}

namespace {

// These helpers return an initialised GValue. The caller owns it and must g_value_unset it.
GValue int_value(int x)
{
    GValue v = G_VALUE_INIT;
    g_value_init(&v, G_TYPE_INT);
    g_value_set_int(&v, x);
    return v;
}
GValue double_value(double x)
{
    GValue v = G_VALUE_INIT;
    g_value_init(&v, G_TYPE_DOUBLE);
    g_value_set_double(&v, x);
    return v;
}
GValue bool_value(bool x)
{
    GValue v = G_VALUE_INIT;
    g_value_init(&v, G_TYPE_BOOLEAN);
    g_value_set_boolean(&v, x);
    return v;
}
GValue string_value(const char* x)
{
    GValue v = G_VALUE_INIT;
    g_value_init(&v, G_TYPE_STRING);
    g_value_set_string(&v, x);
    return v;
}

} // namespace

// A value must have the property's own GType, so a double for Int or an int for Dbl or Bool is
// refused. Bounds are inclusive (0 and 100 pass, 101 and -1 fail), NaN is refused, enum names
// match case-sensitively, and a null string, the read-only RO and an unknown name are refused.
TEST_F(CameraSimProp, SetAcceptsInRangeAndRefusesTheRest)
{
    struct row {
        const char* name;
        GValue value;
        bool accepted;
    } rows[] = {
        {"Int", int_value(100), true},          {"Int", int_value(0), true},
        {"Int", int_value(101), false},         {"Int", int_value(-1), false},
        {"Int", double_value(5.0), false},      {"Dbl", double_value(2.5), true},
        {"Dbl", double_value(2.51), false},     {"Dbl", double_value(NAN), false},
        {"Dbl", int_value(1), false},           {"Bool", bool_value(false), true},
        {"Bool", int_value(0), false},          {"Btn", bool_value(true), true},
        {"Menu", string_value("C"), true},      {"Menu", string_value("c"), false},
        {"Menu", string_value(nullptr), false}, {"Menu", int_value(1), false},
        {"Text", string_value("any text"), true}, {"RO", int_value(4), false},
        {"Nope", int_value(1), false},
    };
    // Rows are taken by non-const reference because each value is unset after use. &r - rows gives
    // the row index for failure messages.
    for (auto& r : rows) {
        EXPECT_EQ(quon_prop_set_quon_property(p(), r.name, &r.value), r.accepted ? TRUE : FALSE)
            << r.name << " #" << (&r - rows);
        g_value_unset(&r.value);
    }
}

TEST_F(CameraSimProp, AcceptedValuesReadBackAndRefusedOnesLeaveTheOldValue)
{
    GValue v = int_value(75);
    ASSERT_TRUE(quon_prop_set_quon_property(p(), "Int", &v));
    g_value_set_int(&v, 500);
    // 500 is above Int's max of 100, so it is refused and the stored 75 stays.
    ASSERT_FALSE(quon_prop_set_quon_property(p(), "Int", &v));
    g_value_unset(&v);
    six_values i;
    ASSERT_TRUE(i.read(p(), "Int"));
    EXPECT_EQ(g_value_get_int(&i.v[0]), 75);

    // Another element on the same camera sees the camera's state, as a second handle would.
    element_ptr other = make_camera("P1");
    six_values j;
    ASSERT_TRUE(j.read(prop(other.get()), "Int"));
    EXPECT_EQ(g_value_get_int(&j.v[0]), 75);

    GValue push = bool_value(true);
    ASSERT_TRUE(quon_prop_set_quon_property(p(), "Btn", &push));
    g_value_unset(&push);
    six_values btn;
    ASSERT_TRUE(btn.read(p(), "Btn"));
    EXPECT_FALSE(g_value_get_boolean(&btn.v[0])); // a push is not a state
}

TEST_F(CameraSimProp, MenuEntriesInOrderOnlyForEnums)
{
    // Entries come back in file order. Non-enum properties and unknown names give null.
    EXPECT_EQ(take_strings(quon_prop_get_quon_menu_entries(p(), "Menu")),
              (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(quon_prop_get_quon_menu_entries(p(), "Int"), nullptr);
    EXPECT_EQ(quon_prop_get_quon_menu_entries(p(), "Nope"), nullptr);
}

TEST_F(CameraSimProp, RewritingTheFileUnplugsAndReplugs)
{
    // P1 is dropped, and P3 is now present because its entry no longer says "present": false.
    file.rewrite(R"({"cameras": [{"serial": "P2", "model": "Second Cam"}, {"serial": "P3", "model": "Unplugged Cam"}]})");
    EXPECT_EQ(serials(), (std::vector<std::string>{"P2", "P3"}));
    // The unplugged camera no longer answers through the element that had it.
    six_values i;
    EXPECT_FALSE(i.read(p(), "Int"));
    GValue v = int_value(1);
    EXPECT_FALSE(quon_prop_set_quon_property(p(), "Int", &v));
    g_value_unset(&v);

    // Plugged in again, it comes back with its defaults from the file.
    file.rewrite(props_camera);
    EXPECT_EQ(serials(), (std::vector<std::string>{"P1", "P2"}));
    element_ptr fresh = make_camera("P1");
    six_values j;
    ASSERT_TRUE(j.read(prop(fresh.get()), "Int"));
    EXPECT_EQ(g_value_get_int(&j.v[0]), 50);
}

TEST_F(CameraSimProp, MalformedFileKeepsTheLastCamerasSeen)
{
    ASSERT_EQ(serials(), (std::vector<std::string>{"P1", "P2"}));
    // Invalid JSON, a "cameras" of the wrong type and excessive nesting each leave the camera list
    // as it was.
    file.rewrite("{ not json");
    EXPECT_EQ(serials(), (std::vector<std::string>{"P1", "P2"}));
    file.rewrite(R"({"cameras": "wrong"})");
    EXPECT_EQ(serials(), (std::vector<std::string>{"P1", "P2"}));
    // Nested far too deep (this once overflowed the stack of whoever listed the cameras).
    file.rewrite(kvr_test::nested(R"({"cameras":[{"serial":"C1","formats":[{"media":5,"x":)", "[", 100000, "", "]", "}]}]}"));
    EXPECT_EQ(serials(), (std::vector<std::string>{"P1", "P2"}));
    // This file parses, so it replaces the list. The camera without a serial is skipped, leaving
    // only Q.
    file.rewrite(R"({"cameras": [{"model": "no serial"}, {"serial": "Q"}]})");
    EXPECT_EQ(serials(), (std::vector<std::string>{"Q"}));
}

// This test has no fixture and no camera file, so the built-in camera SIM00001 is the only one
// listed.
TEST(CameraSimBuiltin, ListedWithoutACameraFile)
{
    ensure_gst();
    // With the variable unset, the simulator falls back to its built-in cameras, as the expected
    // serials show.
    unsetenv("KVR_SIM_CAMERAS");
    EXPECT_EQ(serials(), (std::vector<std::string>{"SIM00001"}));
    element_ptr cam = make_camera("SIM00001");
    QuonProp* p = prop(cam.get());
    char *name = nullptr, *identifier = nullptr, *connection = nullptr;
    ASSERT_TRUE(quon_prop_get_device_info(p, "SIM00001", &name, &identifier, &connection));
    EXPECT_STREQ(name, "SimCam 4K Color");
    g_free(name);
    g_free(identifier);
    g_free(connection);

    // Every property describes itself and, but the string, reads in its own type.
    for (const std::string& n : take_strings(quon_prop_get_quon_property_names(p))) {
        auto info = describe(p, n.c_str());
        ASSERT_TRUE(info) << n;
        six_values v;
        ASSERT_TRUE(v.read(p, n.c_str())) << n;
        // Button reads as a boolean, like boolean. Every other type, enum and string alike, is
        // expected to read as a string.
        const GType expected = info->type == "integer" ? G_TYPE_INT
                             : info->type == "double"  ? G_TYPE_DOUBLE
                             : (info->type == "boolean" || info->type == "button") ? G_TYPE_BOOLEAN
                                                                                   : G_TYPE_STRING;
        EXPECT_EQ(G_VALUE_TYPE(&v.v[0]), expected) << n;
    }
    // "Strobe Polarity" is a built-in enum whose entries come back in this order.
    EXPECT_EQ(take_strings(quon_prop_get_quon_menu_entries(p, "Strobe Polarity")),
              (std::vector<std::string>{"Active High", "Active Low"}));
}
