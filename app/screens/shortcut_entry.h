// One keyboard shortcut as the main loop scans it and the help window lists it. Written over the
// view type, so the loop can be driven by the real view's table and by a test view's.
#pragma once

#include "input_manager.h"

#include <functional>
#include <string>
#include <vector>

class main_model;

namespace app {

template <class View>
struct shortcut_entry {
    std::wstring key_text;                               // as the help window shows it; empty keeps the entry out of it
    std::wstring key_description;                        // shown beside it
    orvgx::Keys modifier = orvgx::KEY_UNKNOWN;           // held while a key is hit; KEY_UNKNOWN: none
    std::vector<orvgx::Keys> keys;                       // any one of them, tried in order
    std::function<bool(main_model*, View*)> constraint;  // set and true: the entry is skipped
    std::function<void(main_model*, View*)> action;
};

template <class View>
using shortcut_table = std::vector<shortcut_entry<View>>;

}  // namespace app
