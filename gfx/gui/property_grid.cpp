// PropertyGrid: rows of list parameters, Up/Down/Enter on the grid and the pop-up list that edits a value.
#include "gui/property_grid.h"

#include "gui/gui.h"
#include "gui/listbox.h"

#include <algorithm>

namespace orvgx {

PropertyGrid::PropertyGrid(int x, int y, int w, int h, std::shared_ptr<Control> parent)
    : TableLayoutPanel(x, y, w, h, std::move(parent))
{
}

void PropertyGrid::initialize_component()
{
    // Two columns: a fixed 196-pixel name column, and a value column taking the rest.
    add_column_style(ColumnStyle{SizeType::absolute, 196});
    add_column_style(ColumnStyle{SizeType::percent, 100});
    set_focus(true);
    selected_row = 0;
    update_layout();
}

PropertyGrid::param_tuple PropertyGrid::add_parameter(const std::wstring& name, std::wstring value)
{
    // With no parent, the labels start under the GUI root until add_control places them.
    auto name_label = create_new<Label>(0, 0, 128, 32, std::wstring(), nullptr);
    name_label->set_text(name);
    name_label->set_text_align(ContentAlignment::middle_right);
    auto value_label = create_new<Label>(0, 0, 128, 32, std::wstring(), nullptr);
    value_label->set_text(value);
    value_label->set_text_align(ContentAlignment::middle_left);
    return param_tuple{name_label, value_label};
}

void PropertyGrid::add_list_paramater(const std::wstring& name, std::wstring value, std::vector<std::wstring> options,
                                      std::function<void(const std::wstring&)> on_change)
{
    if (const auto it = parameters.find(name); it != parameters.end()) {
        // The cast relies on every entry being a list_param_container, as this method is the only
        // shown code that adds them.
        auto* p = static_cast<list_param_container*>(it->second.get());
        p->options = std::move(options);
        p->value = value;
        // Every row whose name cell shows this name gets the new value. on_change is left as it
        // was.
        for (int r = 0; r < row_count(); ++r) {
            const std::shared_ptr<Control> n = cell(r, 0);
            const std::shared_ptr<Control> v = cell(r, 1);
            if (n && v && n->text() == name)
                v->set_text(value);
        }
    } else {
        auto p = std::make_shared<list_param_container>();
        p->options = std::move(options);
        p->value = value;
        p->on_change = std::move(on_change);
        parameters[name] = p;
        const param_tuple t = add_parameter(name, std::move(value));
        // The tag is a raw pointer; `parameters` holds the owning reference.
        t.value_label->set_tag(p.get());  // the map keeps p alive as long as the grid
        // Each parameter row is 48 high.
        const int r = add_row(RowStyle{SizeType::absolute, 48});
        add_control(t.name_label, 0, r);
        add_control(t.value_label, 1, r);
    }
    update_layout();
}

void PropertyGrid::send_message(Message& m)
{
    if (m.control.get() == this && m.type == MessageType::key_press) {
        switch (m.key) {
        case KEY_UP:
            // Up from the first row wraps to the last: with three rows, 0 becomes 2.
            if (--current_row < 0)
                current_row = row_count() - 1;
            selected_row = current_row;
            break;
        case KEY_DOWN:
            // Down from the last row wraps to the first.
            if (++current_row >= row_count())
                current_row = 0;
            selected_row = current_row;
            break;
        case KEY_ENTER:
            // Owners write selected_row directly; a row that is not there opens nothing.
            if (const std::shared_ptr<Control> v = cell(selected_row, 1); v && v->tag())
                create_list_panel(static_cast<list_param_container*>(v->tag()));
            break;
        default: break;
        }
    }
    Control::send_message(m);
}

void PropertyGrid::create_list_panel(list_param_container* p)
{
    // A second pop-up would leave the first on the root with nothing to close it.
    if (interface_panel)
        interface_panel->dispose();
    // The pop-up covers the value column, the same rectangle itf_ctrl_location returns.
    const Vec2<int> o = absolute_position();
    const int c = first_column_width();
    const int ch = client_.height();
    auto list = create_new<ListBox>(o.x + c, o.y, size_.x - c, ch, nullptr);
    for (size_t i = 0; i < p->options.size(); ++i) {
        list->add_item(p->options[i]);
        if (p->options[i] == p->value)
            list->set_selected_index(static_cast<int>(i));
    }
    const long long rows_height = static_cast<long long>(list->item_height()) * static_cast<long long>(p->options.size());
    // The height is all rows or the grid's client height, whichever is more. For example, 5
    // options of 19 against 200 give 200.
    list->set_size(Vec2<int>(list->size().x, static_cast<int>(std::max<long long>(rows_height, ch))));
    auto style = list->style()->copy();
    style->borderColor = gui::get_color("selected");
    // The border colour is set on a copy of the list's style, and the copy is given to this list.
    list->set_style(style);
    // The bar is hidden after add_item's updates may have shown it.
    list->scrollbar()->set_visible(false);
    // Weak: the pop-up lives on the root and may outlast the grid.
    list->key_press += [grid = std::weak_ptr<Control>(self)](std::shared_ptr<Control> sender, const key_event_args& e) {
        if (const auto g = std::static_pointer_cast<PropertyGrid>(grid.lock()))
            g->list_key(sender, e.key);
        else if (e.key == KEY_ESC || e.key == KEY_BACKSPACE || e.key == KEY_ENTER)
            sender->dispose();
    };
    // The tag lets list_key find the parameter being edited.
    list->set_tag(p);
    // Focus moves to the pop-up so the keys reach its handler.
    list->set_focus(true);
    interface_panel = list;
}

void PropertyGrid::list_key(const std::shared_ptr<Control>& sender, int key)
{
    const std::shared_ptr<Control> keep = self.lock();  // a callback may drop the owner's last reference
    if (key == KEY_ESC || key == KEY_BACKSPACE) {
        close_interface_panel();
        return;
    }
    if (key != KEY_ENTER)
        return;
    const auto list = std::dynamic_pointer_cast<ListBox>(sender);
    if (!list)
        return;
    const std::wstring chosen = list->selected_item();  // "" without a selection
    if (auto* q = static_cast<list_param_container*>(list->tag())) {
        // The value is stored before on_change runs, so the callback sees it already set.
        q->value = chosen;
        if (q->on_change) {
            const auto on_change = q->on_change;  // the callback may re-add its own parameter
            on_change(chosen);
        }
        // The choice is shown in the value cell of selected_row.
        if (const auto value_label = std::dynamic_pointer_cast<Label>(cell(selected_row, 1)))
            value_label->set_text(chosen);
    }
    close_interface_panel();
}

void PropertyGrid::close_interface_panel()
{
    if (interface_panel)
        interface_panel->dispose();
    interface_panel.reset();
    // Focus returns to the grid so Up, Down and Enter work again.
    set_focus(true);
}

Rect PropertyGrid::itf_ctrl_location() const
{
    const Vec2<int> o = absolute_position();
    const int c = first_column_width();
    const int ch = client_.height();
    // Starts at the first column's width and is as high as the grid's client area.
    return Rect{o.x + c, o.y, o.x + size_.x, o.y + ch};
}

}  // namespace orvgx
