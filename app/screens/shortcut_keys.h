// The keyboard shortcuts: one table, built once, that the main loop scans on every pass and the
// help window lists.
#pragma once

#include "screens/shortcut_entry.h"

#include <vector>

class main_model;
class main_view;

class shortcut_key_manager {
public:
    using shortcut_key = app::shortcut_entry<main_view>;

    std::vector<shortcut_key> entries;  // scanned in order
};

// The one table; built on the first call.
shortcut_key_manager& get_key_manager();

namespace constraints {

// True while a menu or dialog is shown.
bool view_visible(main_model* model, main_view* view);

}  // namespace constraints
