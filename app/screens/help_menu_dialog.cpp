// The help window's table, built once from the shortcut table.
#include "screens/help_menu_dialog.h"

#include "gui/widgets.h"
#include "screens/shortcut_keys.h"

namespace {

// The key column's fixed width; the description column gets whatever remains of the table's client
// width.
constexpr int key_column_width = 160;
constexpr int row_height = 48;

}  // namespace

help_menu_dialog::help_menu_dialog(std::shared_ptr<orvgx::Image> icon) : orvgx::Window(0, 0, 600, 320, L"Help", nullptr)
{
    set_icon(std::move(icon));
}

void help_menu_dialog::initialize_component()
{
    orvgx::Window::initialize_component();

    const auto grid = orvgx::Control::create_new<orvgx::TableLayoutPanel>(0, 0, size().x, size().y, self.lock());
    const auto grid_style = grid->style()->copy();
    grid_style->border = {0, 0, 0, 0};
    grid_style->margin = {0, 0, 0, 0};
    grid->set_style(grid_style);
    // This runs before clientrect below, so the description width is measured without the border
    // and margin just set to zero.
    grid->update_size();
    grid->add_column_style(orvgx::ColumnStyle{orvgx::SizeType::absolute, key_column_width});
    grid->add_column_style(orvgx::ColumnStyle{orvgx::SizeType::percent, 100});
    const orvgx::Rect client = grid->clientrect();
    // For example, a 600-pixel client width leaves 440 for descriptions.
    const int description_width = client.width() - key_column_width;

    // One style object is shared by every label of the rows that use it. It is built from the
    // first key label, so the header and body look alike apart from text colour.
    std::shared_ptr<orvgx::Style> row_style;
    auto add_row = [&](const std::wstring& key, const std::wstring& description) {
        const int row = grid->add_row(orvgx::RowStyle{orvgx::SizeType::absolute, row_height});
        const auto key_label = orvgx::Control::create_new<orvgx::Label>(0, 0, key_column_width, row_height, key,
                                                                        nullptr);
        const auto text_label = orvgx::Control::create_new<orvgx::Label>(0, 0, description_width, row_height,
                                                                         description, nullptr);
        if (!row_style) {
            // The header's look: the label's own with a thin frame around each cell.
            row_style = key_label->style()->copy();
            row_style->border = {-1, -1, 1, 1};
            row_style->borderColor = orvgx::Color{63, 63, 70, 255};
        }
        for (const auto& label : {key_label, text_label}) {
            label->set_text_align(orvgx::ContentAlignment::middle_left);
            label->set_style(row_style);
        }
        grid->add_control(key_label, 0, row);
        grid->add_control(text_label, 1, row);
    };
    // The header goes first because it creates row_style.
    add_row(L" Shortcut-Key", L" Description");
    // This copies rather than edits the style, because the header's labels still point at the old
    // object; changing it would recolour the header too.
    row_style = row_style->copy();
    row_style->textcolor = orvgx::Color{191, 191, 191, 255};
    for (const shortcut_key_manager::shortcut_key& entry : get_key_manager().entries) {
        // Entries without a key text get no row.
        if (!entry.key_text.empty()) {
            add_row(entry.key_text, entry.key_description);
        }
    }
    grid->update_layout();
    table = grid;
    // The window's height follows the laid-out table, plus 60, and its width stays as it was.
    set_size(orvgx::Vec2<int>(size().x, grid->size().y + 60));
}

void help_menu_dialog::set_visible(bool on)
{
    // Before initialize_component, or once the table is gone, there is nothing to focus.
    if (const auto grid = table.lock()) {
        grid->set_focus(true);
    }
    orvgx::Control::set_visible(on);
}

void help_menu_dialog::send_message(orvgx::Message& m)
{
    if (m.type == orvgx::MessageType::key_press && (m.key == orvgx::KEY_ESC || m.key == orvgx::KEY_BACKSPACE)) {
        const auto grid = table.lock();
        if (grid && m.control == grid) {
            on_close();
            m.handled = true;
        }
    }
    // The key still reaches the window after on_close, marked handled.
    orvgx::Window::send_message(m);
}
