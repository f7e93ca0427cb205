// The camera property library: one registration of the interface type, and calls
// that dispatch to whichever element implements it.
#include "camera_prop_iface.h"

// Registers QuonProp as an interface with GObject as its prerequisite and defines
// quon_prop_get_type.
G_DEFINE_INTERFACE (QuonProp, quon_prop, G_TYPE_OBJECT)

static void quon_prop_default_init (QuonPropInterface *)
{
}

namespace {

// Resolves the implementation, or nullptr for an object that does not implement it.
QuonPropInterface *iface_of (QuonProp *self)
{
    // The type check runs before GET_IFACE so that a null or foreign instance is never asked for
    // the vtable.
    if (self == nullptr || !QUON_IS_PROP (self))
        return nullptr;
    return QUON_PROP_GET_IFACE (self);
}

} // namespace

GSList *quon_prop_get_device_serials (QuonProp *self)
{
    QuonPropInterface *iface = iface_of (self);
    // A non-implementing object logs a critical warning and returns nullptr; an empty slot returns
    // nullptr silently.
    g_return_val_if_fail (iface != nullptr, nullptr);
    return iface->get_device_serials != nullptr ? iface->get_device_serials (self) : nullptr;
}

gboolean quon_prop_get_device_info (QuonProp *self, const char *serial, char **name,
                                    char **identifier, char **connection_type)
{
    QuonPropInterface *iface = iface_of (self);
    g_return_val_if_fail (iface != nullptr, FALSE);
    // A null serial is reported as a critical warning, while a null name in the calls below
    // returns silently.
    g_return_val_if_fail (serial != nullptr, FALSE);
    if (iface->get_device_info == nullptr)
        return FALSE;
    return iface->get_device_info (self, serial, name, identifier, connection_type);
}

GSList *quon_prop_get_quon_property_names (QuonProp *self)
{
    QuonPropInterface *iface = iface_of (self);
    g_return_val_if_fail (iface != nullptr, nullptr);
    return iface->get_property_names != nullptr ? iface->get_property_names (self) : nullptr;
}

gboolean quon_prop_get_quon_property (QuonProp *self, const char *name, GValue *value,
                                      GValue *min, GValue *max, GValue *def, GValue *step,
                                      GValue *type, GValue *flags, GValue *category,
                                      GValue *group)
{
    QuonPropInterface *iface = iface_of (self);
    g_return_val_if_fail (iface != nullptr, FALSE);
    if (name == nullptr || iface->get_property == nullptr)
        return FALSE;
    return iface->get_property (self, name, value, min, max, def, step, type, flags, category,
                                group);
}

gboolean quon_prop_set_quon_property (QuonProp *self, const char *name, const GValue *value)
{
    QuonPropInterface *iface = iface_of (self);
    g_return_val_if_fail (iface != nullptr, FALSE);
    // The value must be an initialised GValue, because the implementation receives it unchanged.
    if (name == nullptr || value == nullptr || !G_IS_VALUE (value) ||
        iface->set_property == nullptr)
        return FALSE;
    return iface->set_property (self, name, value);
}

GSList *quon_prop_get_quon_menu_entries (QuonProp *self, const char *name)
{
    QuonPropInterface *iface = iface_of (self);
    g_return_val_if_fail (iface != nullptr, nullptr);
    if (name == nullptr || iface->get_menu_entries == nullptr)
        return nullptr;
    return iface->get_menu_entries (self, name);
}
