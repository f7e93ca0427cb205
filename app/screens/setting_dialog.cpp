// The device properties window: building the category panels, pages and rows from the camera's
// property model, the simple-mode filter, and the keyboard walk over list, buttons, pages and rows.
#include "screens/setting_dialog.h"

#include "screens/setting_rows.h"

#include "helper.h"

#include <algorithm>

namespace is = orv_imagesource;
using settings_rows::row_height;
using settings_rows::table_of;
using settings_rows::tag_of;

namespace {

// Each byte one character: names shown as the camera spells them.
std::wstring widened(const std::string& text)
{
    // Casting through unsigned char first keeps bytes above 0x7F positive, so byte 0xE9 becomes
    // character U+00E9 rather than a negative value; multi-byte UTF-8 sequences are not combined.
    std::wstring out;
    out.reserve(text.size());
    for (const char c : text) {
        out.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
    }
    return out;
}

template <size_t N>
bool listed(const int (&table)[N], int value)
{
    // Linear search over the fixed table; N comes from the array type, so it follows the table's
    // declared length.
    return std::find(std::begin(table), std::end(table), value) != std::end(table);
}

// A label of the row's size, as the table will lay it out.
std::shared_ptr<orvgx::Label> row_text(orvgx::ContentAlignment align)
{
    // No parent and an empty text: the caller fills in text, tag and enabled state, and the table
    // places it.
    auto label = orvgx::Control::create_new<orvgx::Label>(0, 0, 320, 32, std::wstring(), nullptr);
    label->set_text_align(align);
    return label;
}

}  // namespace

// Simple mode keeps only items and elements whose type appears here; advanced mode ignores both
// tables.
const int settings_dialog::property_item_whitelist[12] = {23, 25, 27, 26, 29, 30, 31, 22, 20, 21, 40, 28};
const int settings_dialog::property_element_whitelist[8] = {2, 0, 104, 103, 102, 9, 47, 1};

settings_dialog::settings_dialog(std::shared_ptr<is::imagesource_base> source, std::shared_ptr<orvgx::Image> icon)
    : orvgx::Window(0, 0, 800, 600, L"Device Properties", nullptr), source(std::move(source)), icon(std::move(icon))
{
    // Only stores the source; no rows exist until update or initialize_component builds them.
    set_icon(this->icon);
}

void settings_dialog::update(std::shared_ptr<is::imagesource_base> new_source)
{
    source = std::move(new_source);
    // The rows of the last showing are about to go: no level, table or editor may outlive them.
    if (interface_panel) {
        interface_panel->dispose();
        interface_panel.reset();
    }
    current_table.reset();
    level = 0;
    page_index = 0;
    // A null source keeps the old title; initialize_component then returns before creating the
    // list, which is why the focus call checks it.
    if (source) {
        set_text(L"Settings - " + source->name());
    }
    initialize_component();
    if (category_list) {
        category_list->set_focus(true);
    }
}

void settings_dialog::set_visible(bool on)
{
    if (category_list) {
        category_list->set_focus(true);
    }
    orvgx::Control::set_visible(on);
}

void settings_dialog::release()
{
    // Drops only the dialog's references; the panels themselves are children disposed in
    // initialize_component.
    visible_panel.reset();
    category_panels.clear();
}

void settings_dialog::initialize_component()
{
    // No title-bar close button: the window's own set-up is not run.
    release();
    // The pending refresh points into the old shown_model, so it is cleared before that model is
    // replaced.
    pending_refresh = nullptr;
    for (const auto& child : controls()) {
        child->dispose();
    }
    category_list.reset();
    reset_button.reset();
    mode_button.reset();
    shown_model.clear();
    if (!source) {
        return;
    }

    // Handlers hold a weak pointer, so they do not keep the dialog alive and do nothing once it is
    // gone; the generic wrapper serves both event_args and key_event_args handlers.
    const std::weak_ptr<orvgx::Control> me = self;
    const auto with_dialog = [me](auto action) {
        return [me, action](std::shared_ptr<orvgx::Control>, const auto& args) {
            if (const auto d = std::static_pointer_cast<settings_dialog>(me.lock())) {
                action(*d, args);
            }
        };
    };

    category_list = orvgx::Control::create_new<orvgx::ListBox>(0, 0, 200, 454, self.lock());
    category_list->selection_changed += with_dialog(
        [](settings_dialog& d, const orvgx::event_args&) { d.category_selected(); });
    // The buttons sit under the list: Reset at y = h, Mode at h + 47, both 200 wide like the list.
    const int h = category_list->size().y;

    reset_button = orvgx::Control::create_new<orvgx::Button>(0, h, 200, 47, L"Reset", self.lock());
    reset_button->click += with_dialog([](settings_dialog& d, const orvgx::event_args&) { d.reset_properties(); });
    // Up from Reset goes to the list's last entry and Down goes to Mode; together with Mode's
    // handler and the list's own edge handling, list, Reset and Mode form a keyboard cycle.
    reset_button->key_press += with_dialog([](settings_dialog& d, const orvgx::key_event_args& e) {
        if (e.key == orvgx::KEY_UP) {
            d.category_list->set_focus(true);
            d.category_list->show_selection = true;
            d.category_list->set_selected_index(d.category_list->item_count() - 1);
        } else if (e.key == orvgx::KEY_DOWN) {
            d.mode_button->set_focus(true);
        }
    });

    mode_button = orvgx::Control::create_new<orvgx::Button>(0, h + 47, 200, 47,
                                                            advanced ? L"Simple Mode" : L"Advanced Mode", self.lock());
    mode_button->click += with_dialog([](settings_dialog& d, const orvgx::event_args&) {
        // The rebuild replaces every member control, so the lines after it act on the new list,
        // not on the one beside the clicked button.
        d.advanced = !d.advanced;
        d.initialize_component();
        d.category_list->show_selection = true;
        d.category_list->set_selected_index(0);
        d.category_list->set_focus(true);
    });
    mode_button->key_press += with_dialog([](settings_dialog& d, const orvgx::key_event_args& e) {
        if (e.key == orvgx::KEY_UP) {
            d.reset_button->set_focus(true);
        } else if (e.key == orvgx::KEY_DOWN) {
            d.category_list->set_focus(true);
            d.category_list->show_selection = true;
            d.category_list->set_selected_index(0);
        }
    });

    // The property model is built on first use only; later rebuilds reuse the source's list.
    if (source->properties.empty()) {
        source->init_properties();
    }
    shown_model = source->properties;
    for (const item_ptr& item : shown_model) {
        // Null items are skipped, and in simple mode so are items whose type is not whitelisted.
        // The item's category and name become the panel key and the default caption.
        if (!item || (!advanced && !listed(property_item_whitelist, static_cast<int>(item->type)))) {
            continue;
        }
        update_elements(item, {}, helper::utf8_to_wstring(item->category), helper::utf8_to_wstring(item->name));
    }
    // Layout runs once after all rows are added, page by page, and then each accordion arranges
    // its pages.
    for (const auto& [category, panel] : category_panels) {
        for (const auto& page : panel->pages()) {
            if (const auto table = table_of(*page)) {
                table->update_layout();
            }
        }
        panel->update_internal();
    }
    category_list->set_selected_index(0);
}

// ---- the structure ----

std::shared_ptr<orvgx::Accordion> settings_dialog::get_category_panel(const std::wstring& category)
{
    // Panels are created on first use and hidden, and the category is appended to the list at that
    // moment, so list order is the order in which categories first appear in the model.
    if (const auto it = category_panels.find(category); it != category_panels.end()) {
        return it->second;
    }
    auto panel = orvgx::Control::create_new<orvgx::Accordion>(200, 0, 598, 548, self.lock());
    panel->set_visible(false);
    category_panels[category] = panel;
    category_list->add_item(category);
    return panel;
}

// Pages are matched by name within the category; a new page gets a table of two columns, 300
// pixels for captions and the remainder for values.
std::shared_ptr<orvgx::TableLayoutPanel> settings_dialog::get_page(const std::wstring& category,
                                                                   const std::wstring& page_name)
{
    const auto panel = get_category_panel(category);
    for (const auto& page : panel->pages()) {
        if (page->name() == page_name) {
            return table_of(*page);
        }
    }
    const auto page = panel->add_page(page_name);
    auto table = orvgx::Control::create_new<orvgx::TableLayoutPanel>(0, 0, 570, 430, page->Content());
    table->set_name(page_name);
    table->add_column_style(orvgx::ColumnStyle{orvgx::SizeType::absolute, 300});
    table->add_column_style(orvgx::ColumnStyle{orvgx::SizeType::percent, 100});
    return table;
}

// An item with zero or one element goes to the shared Miscellaneous page; any larger item gets a
// page of its own name.
std::wstring settings_dialog::get_page_name(const is::property_item* item)
{
    // Counting every element, shown or not.
    if (!item || item->elements.size() <= 1) {
        return L"Miscellaneous";
    }
    return widened(item->name);
}

// A null or single-element item shows the default caption, the item name. Otherwise a value
// element of item Gain is captioned Gain Value, or Gain Value (s) when its element name contains
// (us); other elements show their own name.
std::wstring settings_dialog::get_element_name(const element_ptr& element, const std::wstring& default_name)
{
    const is::property_item* item = element->item;
    if (!item || item->elements.size() == 1) {
        return default_name;
    }
    if (element->type == is::property_element_type::value) {
        // A microsecond range is shown through its wrapper in seconds.
        const bool seconds = element->name.find("(us)") != std::string::npos;
        return widened(item->name) + L" Value" + (seconds ? L" (s)" : L"");
    }
    return widened(element->name);
}

void settings_dialog::update_elements(const item_ptr& item, element_types skip, const std::wstring& category,
                                      const std::wstring& default_name)
{
    // The automatic switch, type 1 and the main value first, each once.
    for (const auto type :
         {is::property_element_type::auto_mode, is::property_element_type{1}, is::property_element_type::value}) {
        const auto it = std::find_if(item->elements.begin(), item->elements.end(),
                                     [type](const element_ptr& e) { return e && e->type == type; });
        if (it != item->elements.end()) {
            skip.push_back(type);
            add_element(*it, category, default_name);
        }
    }
    add_elements(item, std::move(skip), category, default_name);
}

void settings_dialog::add_elements(const item_ptr& item, element_types skip, const std::wstring& category,
                                   const std::wstring& default_name)
{
    const auto first_of = [&item](is::property_element_type type) -> element_ptr {
        for (const element_ptr& e : item->elements) {
            if (e && e->type == type) {
                return e;
            }
        }
        return nullptr;
    };
    const element_ptr type_44 = first_of(is::property_element_type{44});
    const element_ptr type_45 = first_of(is::property_element_type{45});
    // Only when both exist are they paired, 45 before 44; if just one exists, the loop below adds
    // it in list order.
    if (type_44 && type_45) {
        add_element(type_45, category, default_name);
        add_element(type_44, category, default_name);
        skip.push_back(type_44->type);
        skip.push_back(type_45->type);
    }
    // The remaining elements in model order; skip was taken by value, so the caller's list is
    // unchanged.
    for (const element_ptr& e : item->elements) {
        if (e && std::find(skip.begin(), skip.end(), e->type) == skip.end()) {
            add_element(e, category, default_name);
        }
    }
}

void settings_dialog::add_element(const element_ptr& element, const std::wstring& category,
                                  const std::wstring& default_name)
{
    // In simple mode, elements of types outside the whitelist get no row and no page.
    if (!advanced && !listed(property_element_whitelist, static_cast<int>(element->type))) {
        return;
    }
    const std::wstring page_name = get_page_name(element->item);
    const std::wstring caption = get_element_name(element, default_name);
    const auto table = get_page(category, page_name);  // also for an element that gets no row
    if (!table) {
        return;
    }
    std::shared_ptr<orvgx::Control> value;
    // The first matching interface wins, in the order push, switch, list, abs, range; an element
    // with none of them gets no row.
    if (auto push = element->find_interface(is::PT_PUSH)) {
        value = create_push_control(std::static_pointer_cast<is::property_push>(push));
    } else if (auto on_off = element->find_interface(is::PT_SWITCH)) {
        value = create_switch_control(std::static_pointer_cast<is::property_switch>(on_off));
    } else if (auto list = element->find_interface(is::PT_LIST)) {
        value = create_list_control(std::static_pointer_cast<is::property_list>(list));
    } else if (auto abs = element->find_interface(is::PT_ABS)) {
        value = create_abs_control(std::static_pointer_cast<is::property_abs>(abs));
    } else if (auto range = element->find_interface(is::PT_RANGE)) {
        value = create_range_control(std::static_pointer_cast<is::property_range>(range));
    } else {
        return;
    }
    add_itf_control(value, caption, table);
}

void settings_dialog::add_itf_control(const std::shared_ptr<orvgx::Control>& value_control, const std::wstring& caption,
                                      const std::shared_ptr<orvgx::TableLayoutPanel>& table)
{
    // The caption copies the value control's enabled state and tag, so both cells of a row refer
    // to the same interface.
    const auto label = row_text(orvgx::ContentAlignment::middle_right);
    label->set_enabled(value_control->enabled());
    label->set_tag(value_control->tag());
    label->set_text(caption);
    // Every row has the fixed height row_height, which update_scroll_position relies on; the value
    // goes in column 1, where get_interface_control reads it.
    const int row = table->add_row(orvgx::RowStyle{orvgx::SizeType::absolute, row_height});
    table->add_control(label, 0, row);
    table->add_control(value_control, 1, row);
}

namespace {

std::shared_ptr<orvgx::Control> value_text(is::property_interface& itf, const std::wstring& text)
{
    const auto label = row_text(orvgx::ContentAlignment::middle_left);
    // The tag carries the interface pointer into shown_model; navigation and editors read it back
    // with tag_of.
    label->set_tag(settings_rows::as_tag(&itf));
    // search_row also skips rows whose interface is unavailable.
    label->set_enabled(itf.available());
    label->set_text(text);
    return label;
}

}  // namespace

std::shared_ptr<orvgx::Control> settings_dialog::create_range_control(const std::shared_ptr<is::property_range>& itf)
{
    return value_text(*itf, std::to_wstring(itf->get_value()));
}

std::shared_ptr<orvgx::Control> settings_dialog::create_abs_control(const std::shared_ptr<is::property_abs>& itf)
{
    return value_text(*itf, std::to_wstring(itf->get_value()));
}

std::shared_ptr<orvgx::Control> settings_dialog::create_list_control(const std::shared_ptr<is::property_list>& itf)
{
    return value_text(*itf, helper::utf8_to_wstring(itf->get_value()));
}

std::shared_ptr<orvgx::Control> settings_dialog::create_switch_control(const std::shared_ptr<is::property_switch>& itf)
{
    return value_text(*itf, itf->get_value() ? L"ON" : L"OFF");
}

std::shared_ptr<orvgx::Control> settings_dialog::create_push_control(const std::shared_ptr<is::property_push>& itf)
{
    // On the GUI root until the row takes it.
    auto button = orvgx::Control::create_new<orvgx::Button>(220, 56, 256, 32, L"Push", nullptr);
    button->set_tag(settings_rows::as_tag(itf.get()));
    button->set_enabled(itf->available());
    // The handler reads the interface from the sender's tag instead of capturing it, so a button
    // whose tag is cleared does nothing.
    button->click += [](std::shared_ptr<orvgx::Control> sender, const orvgx::event_args&) {
        if (is::property_interface* tag = tag_of(*sender)) {
            static_cast<is::property_push*>(tag)->push();
        }
    };
    return button;
}

// ---- navigation ----

void settings_dialog::category_selected()
{
    const std::wstring text = category_list->selected_item();
    const std::shared_ptr<orvgx::Accordion> old = visible_panel;
    if (old) {
        old->set_visible(false);
    }
    // An unknown or empty text leaves visible_panel null, which the restore below undoes when
    // there was an old panel.
    const auto it = category_panels.find(text);
    visible_panel = it != category_panels.end() ? it->second : nullptr;
    if (visible_panel) {
        visible_panel->set_visible(true);
    }
    if (text.empty() || visible_panel == old) {
        // The list raises the event also when Up on its first or Down on its last entry leaves the
        // index where it was: the focus goes on to the buttons. With one category both lead to Reset.
        const int index = category_list->selected_index();
        if (index == category_list->item_count() - 1) {
            reset_button->set_focus(true);
        } else if (index == 0) {
            mode_button->set_focus(true);
        }
        // Hiding the selection marks that the focus has left the list; the previous panel stays
        // shown.
        category_list->show_selection = false;
        if (old) {
            old->set_visible(true);
            visible_panel = old;
        }
    }
    redraw();
}

std::shared_ptr<orvgx::TableLayoutPanel> settings_dialog::get_selected_property_table()
{
    if (!visible_panel) {
        return nullptr;
    }
    const auto pages = visible_panel->pages();
    // A page_index outside the visible panel's pages gives null, as does a page without a table.
    if (page_index < 0 || page_index >= static_cast<int>(pages.size())) {
        return nullptr;
    }
    return table_of(*pages[static_cast<size_t>(page_index)]);
}

std::shared_ptr<orvgx::Control> settings_dialog::get_interface_control()
{
    if (!current_table) {
        return nullptr;
    }
    return current_table->cell(current_table->selected_row, 1);
}

void settings_dialog::update_scroll_position(bool moving_down)
{
    if (!visible_panel || !current_table) {
        return;
    }
    const auto pages = visible_panel->pages();
    // y is the row's top within the panel's content: the heights of the pages before page_index
    // plus the row times row_height. p is that position relative to the scrolled view.
    int y = 0;
    for (int i = 0; i < page_index && i < static_cast<int>(pages.size()); ++i) {
        y += pages[static_cast<size_t>(i)]->size().y;
    }
    y += current_table->selected_row * row_height;
    const auto bar = visible_panel->scrollbar();
    // A row above band_top or below band_bottom makes the scrollbar move so the row lands on that
    // edge. For example, y = 480 with the bar at 0 gives p = 480 > 360, so the bar becomes (480 -
    // 360) / 24 = 5 and p becomes 360. Integer division rounds toward zero.
    const int p = y - bar->value() * scroll_step;
    const auto above_band = [&] {
        if (p >= band_top) {
            return false;
        }
        bar->set_value((y - band_top) / scroll_step);
        return true;
    };
    const auto below_band = [&] {
        if (p <= band_bottom) {
            return false;
        }
        bar->set_value((y - band_bottom) / scroll_step);
        return true;
    };
    // The direction only chooses which edge is checked first; at most one adjustment is made.
    if (moving_down) {
        below_band() || above_band();
    } else {
        above_band() || below_band();
    }
}

void settings_dialog::enter_rows()
{
    if (!visible_panel) {
        return;
    }
    const auto pages = visible_panel->pages();
    // Always the first page, whatever page was selected before leaving.
    const auto table = pages.empty() ? nullptr : table_of(*pages.front());
    if (!table) {
        return;
    }
    level = 1;
    current_table = table;
    page_index = 0;
    // The first row whatever its availability; an empty page has none to select.
    table->selected_row = table->row_count() > 0 ? 0 : -1;
    table->set_focus(true);
    update_scroll_position(false);
    redraw();
}

void settings_dialog::leave_rows()
{
    if (current_table) {
        // The table's selection is cleared so no row stays highlighted while the list has focus.
        current_table->selected_row = -1;
        current_table.reset();
    }
    level = 0;
    if (category_list) {
        category_list->set_focus(true);
    }
    redraw();
}

void settings_dialog::search_row(bool down)
{
    if (!visible_panel || !current_table) {
        return;
    }
    const auto pages = visible_panel->pages();
    const int page_count = static_cast<int>(pages.size());
    int rows = 0;
    for (const auto& page : pages) {
        if (const auto table = table_of(*page)) {
            rows += table->row_count();
        }
    }
    const int start = current_table->selected_row;
    // One full cycle at most: over rows that are all unavailable the search ends where it began.
    for (int step = 0; step < rows; ++step) {
        int candidate = current_table->selected_row + (down ? 1 : -1);
        // Past either end of the table: the neighbouring page, around the panel, over empty pages.
        while (candidate < 0 || candidate >= current_table->row_count()) {
            // Down adds 1 and Up adds page_count - 1, both modulo page_count: with 3 pages, Up
            // from page 0 goes to page 2. A page with no rows leaves candidate out of range, so
            // the loop moves on.
            page_index = (page_index + (down ? 1 : page_count - 1)) % page_count;
            const auto next = get_selected_property_table();
            if (!next) {
                // page_index has already moved, so a page without a table is simply passed over.
                continue;
            }
            current_table->selected_row = -1;
            current_table = next;
            current_table->set_focus(true);
            candidate = down ? 0 : current_table->row_count() - 1;
        }
        current_table->selected_row = candidate;
        const auto control = get_interface_control();
        is::property_interface* tag = control ? tag_of(*control) : nullptr;
        // Stops on the first row whose interface is available and scrolls it into the band.
        if (tag && tag->available()) {
            update_scroll_position(down);
            return;
        }
        // Row indices only, also on another page.
        if (candidate == start) {
            return;
        }
    }
}

void settings_dialog::send_message(orvgx::Message& m)
{
    const std::shared_ptr<orvgx::Control> keep = self.lock();  // on_close may hide and drop the dialog
    // Only timeouts addressed to this dialog run the armed refresh; keys count only when not yet
    // handled.
    if (m.type == orvgx::MessageType::timeout && m.control.get() == this) {
        run_pending_refresh();
    } else if (m.type == orvgx::MessageType::key_press && !m.handled) {
        const int key = m.key;
        const bool back = key == orvgx::KEY_ESC || key == orvgx::KEY_BACKSPACE;
        // Level 0: back closes the dialog, and Enter or Right enters the first page. Level 1: back
        // leaves the rows, Up and Down search, and Enter opens the editor. Level 2: back closes
        // the editor.
        if (level == 0) {
            if (back) {
                on_close();
                update_scroll_position(false);
                redraw();
            } else if (key == orvgx::KEY_ENTER || key == orvgx::KEY_RIGHT) {
                enter_rows();
            }
        } else if (level == 1) {
            if (back) {
                leave_rows();
            } else if (key == orvgx::KEY_UP || key == orvgx::KEY_DOWN) {
                search_row(key == orvgx::KEY_DOWN);
                redraw();
            } else if (key == orvgx::KEY_ENTER) {
                open_editor();
            }
        } else if (back) {
            close_interface_panel();
        }
    }
    // The base class gets every message afterwards, handled here or not.
    orvgx::Window::send_message(m);
}
