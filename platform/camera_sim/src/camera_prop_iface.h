/* The interface vtable behind the camera property calls; the camera element fills it. */
#pragma once

#include "camera_prop.h"

/* C linkage for the declarations when compiled as C++. */
G_BEGIN_DECLS

typedef struct _QuonPropInterface QuonPropInterface;

/* GTypeInterface must come first. A slot may be null; each wrapper then returns FALSE or nullptr. */
struct _QuonPropInterface {
    GTypeInterface parent;

    /* Slots that return a GSList hand it to the caller; the implementation decides how its strings
       are allocated. */
    GSList *(*get_device_serials) (QuonProp *self);
    gboolean (*get_device_info) (QuonProp *self, const char *serial, char **name,
                                 char **identifier, char **connection_type);
    GSList *(*get_property_names) (QuonProp *self);
    gboolean (*get_property) (QuonProp *self, const char *name, GValue *value, GValue *min,
                              GValue *max, GValue *def, GValue *step, GValue *type,
                              GValue *flags, GValue *category, GValue *group);
    gboolean (*set_property) (QuonProp *self, const char *name, const GValue *value);
    GSList *(*get_menu_entries) (QuonProp *self, const char *name);
};

#define QUON_TYPE_PROP (quon_prop_get_type ())
/* Instance type check used by the wrappers before fetching the vtable. */
#define QUON_IS_PROP(obj) (G_TYPE_CHECK_INSTANCE_TYPE ((obj), QUON_TYPE_PROP))
#define QUON_PROP_GET_IFACE(obj) \
    (G_TYPE_INSTANCE_GET_INTERFACE ((obj), QUON_TYPE_PROP, QuonPropInterface))

G_END_DECLS
