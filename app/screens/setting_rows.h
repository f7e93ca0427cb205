// What the device properties window's building, navigation and editors share about its rows: a
// row's controls carry the row's property interface as their tag.
#pragma once

#include "gui/accordion.h"
#include "gui/table_layout_panel.h"
#include "property_model.h"

#include <memory>

namespace settings_rows {

constexpr int row_height = 48;

// Always through the base class, so that every reader can take it back the same way.
inline void* as_tag(orv_imagesource::property_interface* itf) { return itf; }
inline orv_imagesource::property_interface* tag_of(const orvgx::Control& c)
{
    return static_cast<orv_imagesource::property_interface*>(c.tag());
}

// A page's table: the first control of its content; null when that is no table.
inline std::shared_ptr<orvgx::TableLayoutPanel> table_of(const orvgx::AccordionPage& page)
{
    const std::shared_ptr<orvgx::Control> content = page.Content();
    if (!content || content->controls().empty()) {
        return nullptr;
    }
    return std::dynamic_pointer_cast<orvgx::TableLayoutPanel>(content->controls().front());
}

}  // namespace settings_rows
