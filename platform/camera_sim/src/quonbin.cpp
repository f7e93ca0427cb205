// "quonbin": the simulated camera element, a bin that selects a camera by serial, streams
// through its child "quonbin-source" and answers the camera property calls.
#include "camera_prop_iface.h"
#include "quonbin_elements.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

// The debug category, made the default for the GST_ logging macros in this file.
GST_DEBUG_CATEGORY(quonbin_debug);
#define GST_CAT_DEFAULT quonbin_debug

namespace {

// Allocated in quon_bin_init and deleted in bin_finalize. The mutex guards serial and camera;
// source is written once in init.
struct bin_state {
    std::mutex mutex;
    std::string serial;
    std::shared_ptr<camsim::sim_camera> camera; // kept after NULL: property calls go on working
    QuonBinSource* source = nullptr;            // owned by the bin as its child
};

// PROP_0 takes id 0, which GObject does not allow for properties.
enum { PROP_0, PROP_SERIAL };

// An always-present source pad with any caps; the bin's ghost pad is built from this template.
GstStaticPadTemplate bin_src_template =
    GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS_ANY);

void prop_iface_init(QuonPropInterface* iface);

} // namespace

struct _QuonBin {
    GstBin parent;
    // A pointer, because GObject allocates the instance without running C++ constructors, so the
    // mutex, string and shared_ptr live in a new-ed object.
    bin_state* st;
};

// Defines the type, quon_bin_parent_class and quon_bin_get_type, and adds the property interface
// with prop_iface_init.
G_DEFINE_TYPE_WITH_CODE(QuonBin, quon_bin, GST_TYPE_BIN,
                        G_IMPLEMENT_INTERFACE(QUON_TYPE_PROP, prop_iface_init))

namespace {

bin_state& state(gpointer obj)
{
    // Valid only between quon_bin_init and bin_finalize.
    return *QUON_BIN(obj)->st;
}

// The camera the property calls act on: the selected one, else the one the serial names.
std::shared_ptr<camsim::sim_camera> camera_of(QuonProp* self)
{
    bin_state& st = state(self);
    std::lock_guard lock(st.mutex);
    // An empty serial leaves the camera null, so property calls fail until NULL_TO_READY has
    // selected one. A found camera stays cached until the serial is set again.
    if (!st.camera && !st.serial.empty()) {
        auto& cameras = camsim::registry::instance();
        // A serial not seen yet may belong to a camera plugged in since the last look.
        st.camera = cameras.find(st.serial, false);
        if (!st.camera)
            st.camera = cameras.find(st.serial, true);
    }
    return st.camera;
}

GSList* get_device_serials(QuonProp*)
{
    GSList* list = nullptr;
    for (const auto& serial : camsim::registry::instance().enumerate())
        list = g_slist_prepend(list, strdup(serial.c_str())); // malloc'ed: freed with free()
    // Prepending then reversing keeps the registry's order without walking the list on each
    // append.
    return g_slist_reverse(list);
}

gboolean get_device_info(QuonProp*, const char* serial, char** name, char** identifier,
                         char** connection_type)
{
    auto cam = camsim::registry::instance().find(serial, false);
    // The exact serial comparison rejects a camera whose serial differs from the one asked for.
    // Each output is optional and filled with g_strdup.
    if (!cam || cam->serial() != serial)
        return FALSE;
    if (name != nullptr)
        *name = g_strdup(cam->desc().model.c_str());
    if (identifier != nullptr)
        *identifier = g_strdup(cam->desc().identifier.c_str());
    if (connection_type != nullptr)
        *connection_type = g_strdup(cam->desc().connection_type.c_str());
    return TRUE;
}

GSList* get_property_names(QuonProp* self)
{
    auto cam = camera_of(self);
    if (!cam)
        return nullptr;
    GSList* list = nullptr;
    for (const auto& name : cam->property_names())
        list = g_slist_prepend(list, g_strdup(name.c_str()));
    return g_slist_reverse(list);
}

// A null output is skipped. An already initialised GValue is unset first, so the caller may pass
// one of any type.
void set_string(GValue* out, const std::string& text)
{
    if (out == nullptr)
        return;
    if (G_IS_VALUE(out))
        g_value_unset(out);
    g_value_init(out, G_TYPE_STRING);
    g_value_set_string(out, text.c_str());
}

gboolean get_property(QuonProp* self, const char* name, GValue* value, GValue* min, GValue* max,
                      GValue* def, GValue* step, GValue* type, GValue* flags, GValue* category,
                      GValue* group)
{
    auto cam = camera_of(self);
    const camsim::property_desc* d = cam ? cam->find(name) : nullptr;
    // A known property of a lost camera still fails.
    if (d == nullptr || cam->lost())
        return FALSE;
    // The camera is read only when an output it fills is asked for. Type, category and group come
    // from the descriptor alone.
    const bool wants_values = value || min || max || def || step || flags;
    if (wants_values && !cam->read(name, value, min, max, def, step, flags))
        return FALSE;
    set_string(type, camsim::prop_type_name(d->type));
    set_string(category, d->category);
    set_string(group, d->group);
    return TRUE;
}

gboolean set_property(QuonProp* self, const char* name, const GValue* value)
{
    auto cam = camera_of(self);
    return cam && cam->write(name, value);
}

GSList* get_menu_entries(QuonProp* self, const char* name)
{
    auto cam = camera_of(self);
    const camsim::property_desc* d = cam ? cam->find(name) : nullptr;
    // Only enumeration properties have menu entries; any other type returns nullptr.
    if (d == nullptr || d->type != camsim::prop_type::enumeration)
        return nullptr;
    GSList* list = nullptr;
    for (const auto& e : d->entries)
        list = g_slist_prepend(list, g_strdup(e.c_str()));
    return g_slist_reverse(list);
}

void prop_iface_init(QuonPropInterface* iface)
{
    // Every slot is filled, so none of the null-slot paths in the wrappers is taken for this
    // element.
    iface->get_device_serials = get_device_serials;
    iface->get_device_info = get_device_info;
    iface->get_property_names = get_property_names;
    iface->get_property = get_property;
    iface->set_property = set_property;
    iface->get_menu_entries = get_menu_entries;
}

// Opening the camera: it must be plugged in now (the camera file is read again).
bool select_camera(QuonBin* self)
{
    bin_state& st = state(self);
    std::unique_lock lock(st.mutex);
    // The lookup is forced to refresh, so a camera unplugged since the last look is not opened.
    auto cam = camsim::registry::instance().find(st.serial, true);
    if (!cam) {
        const std::string serial = st.serial;
        // The lock is dropped before posting the error, so that code reached from the posting can
        // call camera_of without blocking on st.mutex.
        lock.unlock();
        GST_ELEMENT_ERROR(self, RESOURCE, NOT_FOUND,
                          ("No camera with serial '%s' is connected.", serial.c_str()), (nullptr));
        return false;
    }
    st.camera = cam;
    // The child receives the camera while the mutex is still held.
    quon_bin_source_set_camera(st.source, std::move(cam));
    return true;
}

GstStateChangeReturn bin_change_state(GstElement* element, GstStateChange transition)
{
    // The camera is chosen only on NULL_TO_READY. A failure returns before the parent class
    // changes the state of the children.
    if (transition == GST_STATE_CHANGE_NULL_TO_READY && !select_camera(QUON_BIN(element)))
        return GST_STATE_CHANGE_FAILURE;
    return GST_ELEMENT_CLASS(quon_bin_parent_class)->change_state(element, transition);
}

void bin_set_property(GObject* obj, guint id, const GValue* value, GParamSpec* pspec)
{
    if (id != PROP_SERIAL) {
        G_OBJECT_WARN_INVALID_PROPERTY_ID(obj, id, pspec);
        return;
    }
    GstState current = GST_STATE_NULL;
    GST_OBJECT_LOCK(obj);
    // The state is read under the object lock. The serial changes only in NULL, and dropping the
    // cached camera forces a fresh lookup.
    current = GST_STATE(obj);
    GST_OBJECT_UNLOCK(obj);
    if (current != GST_STATE_NULL) {
        GST_WARNING_OBJECT(obj, "the camera is chosen only in the NULL state; serial unchanged");
        return;
    }
    bin_state& st = state(obj);
    std::lock_guard lock(st.mutex);
    const char* serial = g_value_get_string(value);
    // A null string is stored as empty.
    st.serial = serial != nullptr ? serial : "";
    st.camera.reset();
}

void bin_get_property(GObject* obj, guint id, GValue* value, GParamSpec* pspec)
{
    if (id != PROP_SERIAL) {
        G_OBJECT_WARN_INVALID_PROPERTY_ID(obj, id, pspec);
        return;
    }
    bin_state& st = state(obj);
    std::lock_guard lock(st.mutex);
    g_value_set_string(value, st.serial.c_str());
}

void bin_finalize(GObject* obj)
{
    // The C++ state is deleted before chaining up; the parent's finalize runs last.
    delete QUON_BIN(obj)->st;
    G_OBJECT_CLASS(quon_bin_parent_class)->finalize(obj);
}

} // namespace

static void quon_bin_class_init(QuonBinClass* klass)
{
    auto* gobject = G_OBJECT_CLASS(klass);
    gobject->set_property = bin_set_property;
    gobject->get_property = bin_get_property;
    gobject->finalize = bin_finalize;
    // G_PARAM_STATIC_STRINGS is used because all three strings are literals.
    g_object_class_install_property(
        gobject, PROP_SERIAL,
        g_param_spec_string("serial", "Serial",
                            "Serial number of the camera to open (set in NULL; empty: the "
                            "first connected camera)",
                            "", static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS)));

    auto* element = GST_ELEMENT_CLASS(klass);
    element->change_state = bin_change_state;
    gst_element_class_add_static_pad_template(element, &bin_src_template);
    gst_element_class_set_static_metadata(
        element, "Simulated camera", "Source/Video",
        "A simulated USB camera with the camera property interface", "kvr-lyvant");
}

static void quon_bin_init(QuonBin* self)
{
    // The state exists before anything else in init uses it. gst_bin_add takes over the child's
    // reference, so source is only a borrowed pointer.
    self->st = new bin_state();
    auto* source = static_cast<QuonBinSource*>(
        g_object_new(QUON_TYPE_BIN_SOURCE, "name", "quonbin-source", nullptr));
    self->st->source = source;
    gst_bin_add(GST_BIN(self), GST_ELEMENT(source));
    GstPad* target = gst_element_get_static_pad(GST_ELEMENT(source), "src");
    GstPadTemplate* tmpl = gst_static_pad_template_get(&bin_src_template);
    // The ghost pad targets the child's src pad. The template and target references are dropped
    // once the ghost pad exists.
    GstPad* ghost = gst_ghost_pad_new_from_template("src", target, tmpl);
    gst_object_unref(tmpl);
    gst_object_unref(target);
    gst_element_add_pad(GST_ELEMENT(self), ghost);
}

static gboolean plugin_init(GstPlugin* plugin)
{
    // The debug category is initialised before either element is registered.
    GST_DEBUG_CATEGORY_INIT(quonbin_debug, "quonbin", 0, "simulated camera");
    // The child is registered too, only so that its properties can be inspected.
    return gst_element_register(plugin, "quonbin", GST_RANK_NONE, QUON_TYPE_BIN) &&
           gst_element_register(plugin, "quonbin-source", GST_RANK_NONE, QUON_TYPE_BIN_SOURCE);
}

GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, quonbin,
                  "Simulated camera for development machines", plugin_init, "1.0", "Proprietary",
                  "kvr-lyvant", "https://localhost/kvr-lyvant")
