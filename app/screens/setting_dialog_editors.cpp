// The device properties window's editors: sliders, the On/Off and value lists and the push button
// over the value column; the refresh of an item's other rows after a change; Reset.
#include "screens/setting_dialog.h"

#include "screens/abs_slider.h"
#include "screens/setting_rows.h"

#include "gui/gui.h"
#include "helper.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace is = orv_imagesource;
using settings_rows::table_of;
using settings_rows::tag_of;

namespace {

// 30 frame periods in milliseconds. A rate that is not positive and finite has no period (and
// infinity has no integer): one second then.
long long refresh_delay_ms(float fps)
{
    const float delay = 30000.0f / fps;
    if (!(fps > 0.0f) || !std::isfinite(fps) || !(delay < 9.0e18f)) {
        return 1000;
    }
    return static_cast<long long>(delay);
}

// The item type of the interface's owner, when it has one.
bool item_type_of(const is::property_interface& itf, is::property_item_type& type)
{
    if (!itf.element || !itf.element->item) {
        return false;
    }
    type = itf.element->item->type;
    return true;
}

bool in_model(const std::vector<std::shared_ptr<is::property_item>>& model, const is::property_interface* itf)
{
    for (const auto& item : model) {
        if (!item) {
            continue;
        }
        for (const auto& element : item->elements) {
            if (element && std::any_of(element->interfaces.begin(), element->interfaces.end(),
                                       [itf](const auto& candidate) { return candidate.get() == itf; })) {
                return true;
            }
        }
    }
    return false;
}

bool back_key(int key) { return key == orvgx::KEY_ESC || key == orvgx::KEY_BACKSPACE; }

// A list editor's frame in the highlight colour, on its own copy of the style.
void highlight_frame(orvgx::Control& editor)
{
    auto style = editor.style()->copy();
    style->borderColor = orvgx::gui::get_color("selected");
    editor.set_style(style);
}

}  // namespace

orvgx::Rect settings_dialog::editor_area() const
{
    // Over the value column of the visible panel.
    const orvgx::Vec2<int> at = absolute_position();
    return orvgx::Rect{at.x + 503, at.y + 1, at.x + 503 + 294, at.y + 1 + 546};
}

void settings_dialog::show_editor(const std::shared_ptr<orvgx::Control>& editor, is::property_interface* itf)
{
    editor->set_tag(settings_rows::as_tag(itf));
    editor->set_focus(true);
    interface_panel = editor;
}

void settings_dialog::open_editor()
{
    const auto control = get_interface_control();
    is::property_interface* itf = control ? tag_of(*control) : nullptr;
    if (!itf) {
        return;
    }
    if (interface_panel) {
        interface_panel->dispose();  // one editor at a time
        interface_panel.reset();
    }
    // Whatever the row's availability.
    switch (itf->type) {
    case is::PT_RANGE: create_range_panel(static_cast<is::property_range*>(itf)); break;
    case is::PT_ABS: create_abs_panel(static_cast<is::property_abs*>(itf)); break;
    case is::PT_SWITCH: create_switch_panel(static_cast<is::property_switch*>(itf)); break;
    case is::PT_LIST: create_list_panel(static_cast<is::property_list*>(itf)); break;
    case is::PT_PUSH: create_push_panel(control, static_cast<is::property_push*>(itf)); break;
    default: return;
    }
    level = 2;
    redraw();
}

// The editors' handlers reach the dialog through a weak pointer: an editor lives on the GUI root.
// Their interfaces stay valid while the dialog holds the model its rows were built from.

template <class Slider, class Interface>
void settings_dialog::connect_slider(Slider& slider, Interface* itf)
{
    // Every change goes to the camera at once; leaving shows the camera's read-back in the row, as
    // "%d" for an integer and "%f" for a float.
    slider.value_changed += [itf](std::shared_ptr<orvgx::Control> sender, const orvgx::event_args&) {
        if (const auto s = std::dynamic_pointer_cast<Slider>(sender)) {
            itf->set_value(s->value);
        }
    };
    const std::weak_ptr<orvgx::Control> me = self;
    slider.close_requested += [me, itf](std::shared_ptr<orvgx::Control> sender, const orvgx::event_args&) {
        const auto d = std::static_pointer_cast<settings_dialog>(me.lock());
        if (!d) {
            return;
        }
        if (std::dynamic_pointer_cast<Slider>(sender)) {
            if (const auto label = d->row_label()) {
                label->set_text(std::to_wstring(itf->get_value()));
            }
        }
        d->close_interface_panel();
    };
}

void settings_dialog::create_range_panel(is::property_range* itf)
{
    const orvgx::Rect a = editor_area();
    const auto slider = orvgx::Control::create_new<range_itf_slider>(a.x1, a.y1, a.width(), a.height(), nullptr);
    show_editor(slider, itf);
    const int low = itf->get_minimum();
    const int high = itf->get_maximum();
    // Microseconds step by 10 ms; anything else by a 25th of its range, and by at least one, since a
    // narrow range could not be edited at all with a step of 0.
    const bool microseconds = itf->element && itf->element->name.find("(us)") != std::string::npos;
    slider->stepsize = microseconds
                           ? 10000
                           : static_cast<int>(std::max<long long>(1, (static_cast<long long>(high) - low) / 25));
    slider->set_minimum(low);
    slider->set_maximum(high);
    slider->set_value(itf->get_value());
    // Only now: the set-up above raised nothing that anybody heard.
    connect_slider(*slider, itf);
}

void settings_dialog::create_abs_panel(is::property_abs* itf)
{
    const orvgx::Rect a = editor_area();
    const auto slider = orvgx::Control::create_new<abs_itf_slider>(a.x1, a.y1, a.width(), a.height(), nullptr);
    show_editor(slider, itf);
    slider->linear = itf->linear_scale;
    slider->set_minimum(itf->get_minimum());
    slider->set_maximum(itf->get_maximum());
    slider->set_value(itf->get_value());
    slider->position = slider->slider_from_value(slider->value);
    connect_slider(*slider, itf);
}

void settings_dialog::connect_list(orvgx::ListBox& list, is::property_interface* itf,
                                   std::function<void(const orvgx::ListBox&)> write, bool refresh_later)
{
    // Esc or Backspace leaves without a write. Enter writes the chosen entry, refreshes the item's
    // other rows and shows the entry's own text in the row.
    const std::weak_ptr<orvgx::Control> me = self;
    list.key_press += [me, itf, write = std::move(write), refresh_later](std::shared_ptr<orvgx::Control> sender,
                                                                         const orvgx::key_event_args& e) {
        const auto d = std::static_pointer_cast<settings_dialog>(me.lock());
        if (!d) {
            return;
        }
        if (back_key(e.key)) {
            d->close_interface_panel();
            return;
        }
        if (e.key != orvgx::KEY_ENTER) {
            return;
        }
        const auto& choice = static_cast<const orvgx::ListBox&>(*sender);
        write(choice);
        if (is::property_item_type type; item_type_of(*itf, type)) {
            d->update_property_item_group(type, itf);
        }
        if (refresh_later) {
            d->arm_refresh(itf);
        }
        if (const auto label = d->row_label()) {
            label->set_text(choice.selected_item());
        }
        d->close_interface_panel();
    };
}

void settings_dialog::create_switch_panel(is::property_switch* itf)
{
    const orvgx::Rect a = editor_area();
    const auto list = orvgx::Control::create_new<orvgx::ListBox>(a.x1, a.y1, a.width(), a.height(), nullptr);
    list->add_item(L"On");
    list->add_item(L"Off");
    list->set_selected_index(itf->get_value() ? 0 : 1);
    highlight_frame(*list);
    show_editor(list, itf);

    // Also after 30 frame periods: an automatic mode takes a while to settle.
    connect_list(
        *list, itf, [itf](const orvgx::ListBox& choice) { itf->set_value(choice.selected_index() == 0); }, true);
}

void settings_dialog::create_list_panel(is::property_list* itf)
{
    const orvgx::Rect a = editor_area();
    const auto list = orvgx::Control::create_new<orvgx::ListBox>(a.x1, a.y1, a.width(), a.height(), nullptr);
    const std::vector<std::string> values = itf->get_values();
    const std::string current = itf->get_value();
    int selected = -1;
    for (size_t i = 0; i < values.size(); ++i) {
        list->add_item(helper::utf8_to_wstring(values[i]));
        if (values[i] == current) {
            selected = static_cast<int>(i);  // the last equal one
        }
    }
    if (selected >= 0) {
        list->set_selected_index(selected);
    }
    highlight_frame(*list);
    show_editor(list, itf);

    // Nothing selected writes "", which the camera refuses with a log line.
    connect_list(
        *list, itf,
        [itf](const orvgx::ListBox& choice) { itf->set_value(helper::wstring_to_utf8(choice.selected_item())); },
        false);
}

void settings_dialog::create_push_panel(const std::shared_ptr<orvgx::Control>& value_control, is::property_push* itf)
{
    // Exactly over the row's own button: its outer corner on the screen, its size and its look.
    const std::shared_ptr<orvgx::Control> cell = value_control->parent();
    const orvgx::Vec2<int> origin = cell ? cell->absolute_position() : orvgx::Vec2<int>(0, 0);
    const orvgx::Vec2<int> at(origin.x + value_control->position().x, origin.y + value_control->position().y);
    const orvgx::Vec2<int> size = value_control->size();
    const auto button = orvgx::Control::create_new<orvgx::Button>(at.x, at.y, size.x, size.y, L"Push", nullptr);
    auto style = value_control->style()->copy();
    style->get_state("active")->borderColor = orvgx::gui::get_color("selected");
    button->set_style(style);
    button->update_size();
    show_editor(button, itf);

    const std::weak_ptr<orvgx::Control> me = self;
    button->click += [me, itf](std::shared_ptr<orvgx::Control>, const orvgx::event_args&) {
        const auto d = std::static_pointer_cast<settings_dialog>(me.lock());
        if (!d) {
            return;
        }
        itf->push();
        d->close_interface_panel();
        d->arm_refresh(itf);
    };
    button->key_press += [me](std::shared_ptr<orvgx::Control>, const orvgx::key_event_args& e) {
        const auto d = std::static_pointer_cast<settings_dialog>(me.lock());
        if (d && back_key(e.key)) {
            d->close_interface_panel();
        }
    };
}

void settings_dialog::close_interface_panel()
{
    if (interface_panel) {
        interface_panel->dispose();
        interface_panel.reset();
    }
    if (current_table) {
        current_table->set_focus(true);
    }
    if (level > 0) {
        --level;
    }
    redraw();
}

std::shared_ptr<orvgx::Label> settings_dialog::row_label()
{
    return std::dynamic_pointer_cast<orvgx::Label>(get_interface_control());
}

// ---- refresh ----

void settings_dialog::arm_refresh(is::property_interface* itf)
{
    pending_refresh = itf;
    set_timeout(refresh_delay_ms(source ? source->framerate() : 0.0f));
}

void settings_dialog::run_pending_refresh()
{
    is::property_interface* const itf = std::exchange(pending_refresh, nullptr);
    if (!itf || !source) {
        return;
    }
    // A format change or a lost camera rebuilds the source's model: the rows then show an old one,
    // which the next showing replaces; nothing is refreshed from it meanwhile.
    if (is::property_item_type type; in_model(source->properties, itf) && item_type_of(*itf, type)) {
        update_property_item_group(type, itf);
    }
}

void settings_dialog::update_property_item_group(is::property_item_type item_type, is::property_interface* changed)
{
    // The changed row itself is left alone: its editor sets it.
    for (const auto& [category, panel] : category_panels) {
        for (const auto& page : panel->pages()) {
            const auto table = table_of(*page);
            if (!table) {
                continue;
            }
            for (int r = 0; r < table->row_count(); ++r) {
                const auto value = table->cell(r, 1);
                is::property_interface* tag = value ? tag_of(*value) : nullptr;
                is::property_item_type type;
                if (!tag || tag == changed || !item_type_of(*tag, type) || type != item_type) {
                    continue;
                }
                const bool available = tag->available();
                if (const auto caption = table->cell(r, 0)) {
                    caption->set_enabled(available);
                }
                value->set_enabled(available);
                if (tag->type == is::PT_RANGE) {
                    value->set_text(std::to_wstring(static_cast<is::property_range*>(tag)->get_value()));
                } else if (tag->type == is::PT_ABS) {
                    value->set_text(std::to_wstring(static_cast<is::property_abs*>(tag)->get_value()));
                }
                redraw();
            }
        }
        panel->update_internal();
    }
}

// ---- Reset ----

void settings_dialog::reset_properties()
{
    if (!source) {
        return;
    }
    if (source->properties.empty()) {
        source->init_properties();
    }
    // Every property, whatever the mode shows; buttons have no default.
    for (const item_ptr& item : source->properties) {
        if (!item) {
            continue;
        }
        for (const element_ptr& element : item->elements) {
            if (!element) {
                continue;
            }
            for (const auto& itf : element->interfaces) {
                if (!itf) {
                    continue;
                }
                switch (itf->type) {
                case is::PT_RANGE: {
                    auto& r = static_cast<is::property_range&>(*itf);
                    r.set_value(r.get_default());
                    break;
                }
                case is::PT_ABS: {
                    auto& v = static_cast<is::property_abs&>(*itf);
                    v.set_value(v.get_default());
                    break;
                }
                case is::PT_SWITCH: {
                    auto& s = static_cast<is::property_switch&>(*itf);
                    s.set_value(s.get_default());
                    break;
                }
                case is::PT_LIST: {
                    auto& l = static_cast<is::property_list&>(*itf);
                    l.set_value(l.get_default());
                    break;
                }
                default: break;
                }
            }
        }
    }
    initialize_component();
    category_list->show_selection = true;
    category_list->set_focus(true);
}
