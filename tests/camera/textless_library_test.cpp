// The camera binding against a property library that answers without text: menu entries, values and defaults.
#include "camera_prop_iface.h"
#include "camera_test_access.h"
#include "log_capture.h"
#include "quon_helper.h"
#include "quon_property_interface.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

using namespace orv_imagesource;

namespace {

// Properties of the fake camera: an enum whose second menu entry has no text, and an enum whose value and
// default come back without text.
struct fake_property {
    const char* name;
    const char* group;
    // Menu entries handed out by fake_entries; the nullptr entry becomes a NULL list element,
    // because g_strdup returns NULL for NULL, and that is the entry without text.
    std::vector<const char*> entries;
};
// Both properties share the group "Trigger Mode", and "Menu" comes first, so the failing property
// is set up before "Trigger Polarity" in the same item.
const fake_property fake_properties[] = {
    {"Menu", "Trigger Mode", {"A", nullptr}},
    {"Trigger Polarity", "Trigger Mode", {"Rising Edge"}},
};

const fake_property* find_fake(const char* name)
{
    for (const auto& p : fake_properties) {
        // A null name matches nothing rather than reaching strcmp.
        if (name && std::strcmp(p.name, name) == 0) {
            return &p;
        }
    }
    return nullptr;
}

// Fills an out-parameter the caller may pass as null; with a null text the GValue is a string type
// holding NULL.
void set_text(GValue* v, const char* text)
{
    if (!v) {
        return;
    }
    // Unsets first because g_value_init expects a GValue that is not yet initialised.
    if (G_IS_VALUE(v)) {
        g_value_unset(v);
    }
    g_value_init(v, G_TYPE_STRING);
    g_value_set_string(v, text);
}

// The caller owns the list and each duplicated name.
GSList* fake_names(QuonProp*)
{
    GSList* out = nullptr;
    for (const auto& p : fake_properties) {
        out = g_slist_append(out, g_strdup(p.name));
    }
    return out;
}

gboolean fake_get(QuonProp*, const char* name, GValue* value, GValue* min, GValue* max, GValue* def, GValue* step,
                  GValue* type, GValue* flags, GValue* category, GValue* group)
{
    const fake_property* p = find_fake(name);
    if (!p) {
        return FALSE;
    }
    // Value, range, default, step and flags all come back as strings without text, so the binding
    // has nothing to read for them.
    for (GValue* v : {value, min, max, def, step, flags}) {
        set_text(v, nullptr);
    }
    set_text(type, "enum");
    set_text(category, "Trigger");
    set_text(group, p->group);
    return TRUE;
}

GSList* fake_entries(QuonProp*, const char* name)
{
    const fake_property* p = find_fake(name);
    GSList* out = nullptr;
    // An unknown name yields an empty list, that is, nullptr.
    for (const char* e : p ? p->entries : std::vector<const char*>{}) {
        out = g_slist_append(out, g_strdup(e));
    }
    return out;
}

}  // namespace

G_BEGIN_DECLS
G_DECLARE_FINAL_TYPE(TextlessCamera, textless_camera, TEXTLESS, CAMERA, GstElement)
G_END_DECLS

struct _TextlessCamera {
    GstElement parent;
};

// Only names, property reads and menu entries are provided; this is enough for the binding to
// enumerate the fake camera.
static void textless_prop_init(QuonPropInterface* iface)
{
    iface->get_property_names = fake_names;
    iface->get_property = fake_get;
    iface->get_menu_entries = fake_entries;
}

G_DEFINE_TYPE_WITH_CODE(TextlessCamera, textless_camera, GST_TYPE_ELEMENT,
                        G_IMPLEMENT_INTERFACE(QUON_TYPE_PROP, textless_prop_init))

static void textless_camera_class_init(TextlessCameraClass*) {}
static void textless_camera_init(TextlessCamera*) {}

TEST(TextlessLibrary, MenuEntryWithoutTextSkipsThatPropertyAndValuesWithoutTextReadEmpty)
{
    gst_init(nullptr, nullptr);
    // ref_sink takes the floating reference, so element_ptr holds the only one.
    element_ptr camera(GST_ELEMENT(gst_object_ref_sink(g_object_new(textless_camera_get_type(), nullptr))));
    EXPECT_THROW(quon_helper::quon_enum_to_strings(camera.get(), "Menu"), std::logic_error);

    quon_imagesource source;
    // Installs the fake element as the camera, so init_properties reads it through the interface
    // above.
    quon_imagesource_test_access::adopt_camera(source, camera.get());
    kvr_test::log_capture log;
    // The failure on "Menu" is logged and the loop goes on to "Trigger Polarity".
    source.init_properties();
    EXPECT_TRUE(log.contains("[error] Failed to instance property 'Menu'. what() = ")) << log.text();

    // The item and element made for the failed property stay, without an interface.
    ASSERT_EQ(source.properties.size(), 1u);
    const auto& item = *source.properties[0];
    ASSERT_EQ(item.elements.size(), 2u);
    EXPECT_EQ(item.elements[0]->name, "Menu");
    EXPECT_TRUE(item.elements[0]->interfaces.empty());

    auto polarity = std::dynamic_pointer_cast<property_list>(
        source.find_interface(property_item_type::trigger_mode, property_element_type::trigger_polarity, PT_LIST));
    ASSERT_TRUE(polarity);
    EXPECT_EQ(polarity->get_values(), std::vector<std::string>{"Rising Edge"});
    // A value or default without text reads as an empty string rather than failing.
    EXPECT_EQ(polarity->get_value(), "");
    EXPECT_EQ(polarity->get_default(), "");
}
