/* Camera property library: the calls the camera source makes on the camera element. */
#pragma once

#include <glib-object.h>

G_BEGIN_DECLS

/* The interface the camera element implements. Every call below takes the
 * element converted to it, for example
 *   QuonProp *prop = (QuonProp *) g_type_check_instance_cast (
 *       (GTypeInstance *) element, quon_prop_get_type ());
 * The element needs no state of its own (NULL, not started) for the
 * enumeration calls; the property calls act on the camera selected through
 * the element's "serial" property. */
typedef struct _QuonProp QuonProp; /* opaque instance */

GType quon_prop_get_type (void);

/* Serial numbers of the connected cameras, in the order found.
 * Caller owns the list and every string: strings are malloc'ed, so
 *   g_slist_free_full (list, free);
 * NULL means no camera is connected. */
GSList *quon_prop_get_device_serials (QuonProp *self);

/* Describes one connected camera. The three out-pointers must point at NULL;
 * on TRUE each receives a newly allocated string (release with g_free):
 * the model name, an identifier unique to the camera and the connection type
 * (e.g. "USB3"). FALSE when no connected camera has that serial; nothing is
 * stored then. */
gboolean quon_prop_get_device_info (QuonProp *self, const char *serial, char **name,
                                    char **identifier, char **connection_type);

/* Names of every property of the selected camera, in the camera's order.
 * Caller owns the list and its strings: g_slist_free_full (list, g_free).
 * NULL when no camera is selected or it has no properties. */
GSList *quon_prop_get_quon_property_names (QuonProp *self);

/* Reads one property. Every argument after name may be NULL; each non-NULL one
 * must point at a zero-filled GValue (G_VALUE_INIT) or at one the caller may
 * have reset: it is (re)initialised and filled, and the caller releases it
 * with g_value_unset.
 *
 * value, min, max, def, step, flags hold the property's own type:
 *   "integer" G_TYPE_INT, "double" G_TYPE_DOUBLE, "boolean" and "button"
 *   G_TYPE_BOOLEAN, "enum" and "string" G_TYPE_STRING.
 * For "boolean" and "button" min is FALSE, max TRUE and step FALSE; for "enum"
 * min and max are the first and the last menu entry and step is "";
 * for "string" min, max and step are "". flags is the bit set below in the
 * same type: the number itself for "integer" and "double", TRUE when any bit
 * is set for "boolean" and "button", the decimal text for "enum" and "string".
 * type, category and group are G_TYPE_STRING; type is one of "integer",
 * "double", "enum", "boolean", "button", "string".
 *
 * FALSE (and nothing filled) when the property is unknown, or when one of
 * value, min, max, def, step, flags is asked and the camera cannot give its
 * value now. */
gboolean quon_prop_get_quon_property (QuonProp *self, const char *name, GValue *value,
                                      GValue *min, GValue *max, GValue *def, GValue *step,
                                      GValue *type, GValue *flags, GValue *category,
                                      GValue *group);

/* Property flag bits reported through the flags value above. */
#define QUON_PROP_FLAG_READ_ONLY 0x1
#define QUON_PROP_FLAG_INACTIVE 0x2

/* Writes one property; value must hold the property's own type (above).
 * A button is pushed by writing TRUE. FALSE means refused: unknown property,
 * wrong type, a value outside [min, max], a text that is not a menu entry,
 * a read-only property, or no camera selected. */
gboolean quon_prop_set_quon_property (QuonProp *self, const char *name, const GValue *value);

/* Menu entries of an "enum" property, in the camera's order.
 * Caller owns the list and its strings: g_slist_free_full (list, g_free).
 * NULL for an unknown property or one of another type. */
GSList *quon_prop_get_quon_menu_entries (QuonProp *self, const char *name);

G_END_DECLS
