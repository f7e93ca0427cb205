// quon_imagesource::init_properties: classifies the camera's properties through the name tables and builds the model.
#include "linux_imagesource.h"
#include "quon_property_interface.h"

#include <spdlog/spdlog.h>

#include <algorithm>

namespace orv_imagesource {

namespace {

using et = property_element_type;

// A property's place while it is classified. Remap and the category table rewrite it, and type
// stays unknown unless a remap target sets it.
struct property_path {
    std::string category;
    std::string group;
    std::string element;
    et type = et::unknown;
};

// Applies the remap table; false when the property is dropped.
bool remap(property_path& path)
{
    // The lookup key views path's own strings, and the order ignores type, so only category, group
    // and element must match.
    const auto it = full_item_remap.find(full_entry_path{path.category, path.group, path.element, et::unknown});
    if (it == full_item_remap.end()) {
        return true;
    }
    const full_entry_path& target = it->second;
    if (target.element.empty()) {
        return false;
    }
    // Copies the target's views into owned strings, taking its type as well. For example, 'X
    // Offset' under 'INVALID_PORPERTY' becomes 'Offset X' in group 'PartialScanOffset'.
    path = {std::string(target.category), std::string(target.group), std::string(target.element), target.type};
    return true;
}

property_item& item_for(std::vector<std::shared_ptr<property_item>>& items, const property_path& path)
{
    property_item_type type = property_item_type::unknown;
    if (auto it = property_item_type_dict.find(path.group); it != property_item_type_dict.end()) {
        type = it->second;
    } else {
        spdlog::info("Unknown property item type: '{}'::'{}'::'{}'", path.category, path.group, path.element);
    }
    // Items are matched by type alone, so every property whose group is absent from the table
    // lands in the one unknown item, named after the first such group.
    for (auto& item : items) {
        if (item->type == type) {
            return *item;
        }
    }
    auto item = std::make_shared<property_item>();
    item->name = path.group;
    item->category = path.category;
    item->type = type;
    items.push_back(item);
    return *item;
}

property_element* find_element(property_item& item, et type)
{
    for (auto& e : item.elements) {
        if (e->type == type) {
            return e.get();
        }
    }
    return nullptr;
}

property_element& element_for(property_item& item, const property_path& path)
{
    // A separate element always gets a new entry. Any other type reuses the item's first element
    // of that type, and the new interfaces collect there.
    if (path.type != et::separate) {
        if (property_element* found = find_element(item, path.type)) {
            return *found;
        }
    }
    auto element = std::make_shared<property_element>();
    element->item = &item;
    element->name = path.element;
    element->type = path.type;
    item.elements.push_back(element);
    return *element;
}

void add_interfaces(GstElement* camera, property_element& element, const property_path& path,
                    const std::string& type_name, const std::string& camera_name)
{
    auto& out = element.interfaces;
    // Integers whose name holds '(us)' also get an absolute-value wrapper. Every interface
    // receives the name the camera reported, not the remapped element name.
    if (type_name == "integer") {
        out.push_back(std::make_shared<quon_range_interface>(camera, &element, camera_name));
        if (path.element.find("(us)") != std::string::npos) {
            out.push_back(std::make_shared<quon_range_abs_wrapper_interface>(camera, &element, camera_name));
        }
    } else if (type_name == "double") {
        out.push_back(std::make_shared<quon_abs_interface>(camera, &element, camera_name));
    } else if (type_name == "enum") {
        out.push_back(std::make_shared<quon_list_interface>(camera, &element, camera_name));
    } else if (type_name == "boolean") {
        out.push_back(std::make_shared<quon_switch_interface>(camera, &element, camera_name));
    } else if (type_name == "button") {
        out.push_back(std::make_shared<quon_push_interface>(camera, &element, camera_name));
    } else {
        spdlog::warn("Property: '{}'::'{}'::'{}', failed to create interface for type?{}", path.category, path.group,
                     path.element, type_name);
    }
}

bool blacklisted(et type)
{
    return std::find(element_blacklist.begin(), element_blacklist.end(), type) != element_blacklist.end();
}

void add_property(GstElement* camera, std::vector<std::shared_ptr<property_item>>& items, const std::string& name)
{
    const auto type_info = quon_helper::get_property_type_info(camera, name);
    if (!type_info) {
        spdlog::warn("Failed to retrieve property info for '{}'", name);
        return;
    }
    property_path path{type_info->category, type_info->group, name, et::unknown};
    // Remapping runs before the invalid-group check, so listed entries under the 'Unknown'
    // category get past it and unlisted ones are skipped.
    if (!remap(path)) {
        return;
    }
    if (path.group == "INVALID_PORPERTY" || path.category == "Unknown") {
        spdlog::info("Failed to find valid group/category name for quon-property: '{}'", path.element);
        return;
    }
    // The category table is keyed by group: group 'Trigger Mode' takes category 'Trigger'.
    if (auto it = category_names_map.find(path.group); it != category_names_map.end()) {
        path.category = std::string(it->second);
    }
    property_item& item = item_for(items, path);
    if (path.type == et::unknown) {
        if (auto it = property_element_type_dict.find(path.element); it != property_element_type_dict.end()) {
            path.type = it->second;
        }
    }
    // The blacklist is checked after the name table has set the type. No blacklist entry is
    // unknown, so a property still unknown here always passes.
    if (blacklisted(path.type)) {
        return;
    }
    if (path.type == et::unknown) {
        // An element with no role becomes the item's value when its name equals its group and the
        // item has no value element yet, for example group 'Gamma' with element 'Gamma'.
        if (!find_element(item, et::value) && path.element == path.group) {
            path.type = et::value;
        } else {
            spdlog::info("Unknown property element type: '{}'::'{}'::'{}'", path.category, path.group, path.element);
        }
    }
    add_interfaces(camera, element_for(item, path), path, type_info->type, name);
}

}  // namespace

void quon_imagesource::init_properties()
{
    // The list is emptied first, so a closed source ends with no properties. A property whose
    // setup throws is logged and skipped while the rest continue.
    properties.clear();
    GstElement* camera = camera_element.get();
    if (!opened || !camera) {
        return;
    }
    for (const auto& name : quon_helper::get_property_names(camera)) {
        try {
            add_property(camera, properties, name);
        } catch (const std::exception& e) {
            spdlog::error("Failed to instance property '{}'. what() = {}", name, e.what());
        }
    }
}

}  // namespace orv_imagesource
