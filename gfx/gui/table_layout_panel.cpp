// TableLayoutPanel: column widths, layout of the cell controls on every frame and the selected row's highlight.
#include "gui/table_layout_panel.h"

#include "graphics.h"
#include "gui/gui.h"

namespace orvgx {

TableLayoutPanel::TableLayoutPanel(int x, int y, int w, int h, std::shared_ptr<Control> parent)
    : Control(x, y, w, h, std::wstring(), std::move(parent))
{
    // The cell style is fetched once here, so a style sheet read later does not change it for this
    // panel.
    load_style("tableLayoutPanel");
    name_ = L"TableLayoutPanel" + std::to_wstring(_TableLayoutPanelCount++);
    element_style = gui::get_style("tableElement");
    update_size();
}

// The new row gets one empty cell per column that exists now. For example, with three columns the
// first row returns index 0 and has three cells.
int TableLayoutPanel::add_row(RowStyle style)
{
    row_styles.push_back(style);
    cells.emplace_back(column_styles.size());
    return row_count() - 1;
}

void TableLayoutPanel::add_control(std::shared_ptr<Control> control, int column, int row)
{
    // The column is checked against the row's own cell count, not column_count, because rows added
    // before a column have no cell for it.
    if (!control || row < 0 || row >= row_count() || column < 0 ||
        column >= static_cast<int>(cells[static_cast<size_t>(row)].size()))
        return;
    cells[static_cast<size_t>(row)][static_cast<size_t>(column)] = control;
    control->set_auto_size(false);  // text widgets keep the size the grid gives them
    control->set_parent(self.lock());
}

// Former cell controls are only detached here; the panel never owned them, because the cells hold
// weak pointers.
void TableLayoutPanel::clear()
{
    row_styles.clear();
    column_styles.clear();
    for (const auto& row : cells)
        for (const auto& cell : row)
            if (const std::shared_ptr<Control> c = cell.lock())
                c->set_parent(nullptr);
    cells.clear();
}

std::vector<TableLayoutPanel::column> TableLayoutPanel::column_geometry() const
{
    const int W = client_.width();
    std::vector<column> out;
    out.reserve(column_styles.size());
    int S = 0;
    // Absolute widths are not clipped to W. If earlier columns are wider than the client area, W -
    // S is negative and a percent column gets a negative width.
    for (const ColumnStyle& c : column_styles) {
        int w = c.width;
        if (c.size_type == SizeType::percent)
            // In this order in single precision: 240 remaining pixels at 100 % give 239.
            w = static_cast<int>(static_cast<float>(W - S) * 0.01f * static_cast<float>(c.width));
        out.push_back(column{S, w});
        // By the width, not the value: a column after a percent column starts where that one ends.
        S += w;
    }
    return out;
}

// A row with fewer cells than columns is sized only as far as its cells go. The panel keeps its
// width, and its height becomes the sum of all row heights. update_size then recomputes the client
// area from that height.
void TableLayoutPanel::update_layout()
{
    const std::vector<column> columns = column_geometry();
    int sum = 0;
    for (size_t r = 0; r < cells.size(); ++r) {
        const int h = row_styles[r].height;
        for (size_t c = 0; c < columns.size() && c < cells[r].size(); ++c)
            if (const std::shared_ptr<Control> ctl = cells[r][c].lock())
                ctl->set_size(Vec2<int>(columns[c].width, h));
        sum += h;
    }
    set_size(Vec2<int>(size_.x, sum));
    update_size();
}

std::shared_ptr<Control> TableLayoutPanel::cell(int row, int column) const
{
    if (row < 0 || row >= row_count() || column < 0 ||
        column >= static_cast<int>(cells[static_cast<size_t>(row)].size()))
        return nullptr;
    return cells[static_cast<size_t>(row)][static_cast<size_t>(column)].lock();
}

// Colour and alpha are reset to opaque white before the frame, so the previous widget's settings
// do not tint it.
void TableLayoutPanel::render_control(Graphics& g)
{
    g.setAlpha(1.0f);
    g.setColor(255.0f, 255.0f, 255.0f);
    render_bounds_ = outer_bounds(*this);
    style_->draw_frame(g, render_bounds_, 1.0f);
    Control::render_control(g);
}

// Columns and cell positions are recomputed on every frame, so a resize of the panel reaches the
// cells at the next render.
void TableLayoutPanel::render_children(Graphics& g, int x, int y)
{
    const std::vector<column> columns = column_geometry();
    const Insets& p = element_style->padding;
    const Insets& b = element_style->border;
    const Insets& m = element_style->margin;
    int top = 0;
    for (size_t r = 0; r < cells.size(); ++r) {
        const int bottom = top + row_styles[r].height;
        for (size_t c = 0; c < columns.size(); ++c) {
            const Rect cell{columns[c].left, top, columns[c].left + columns[c].width, bottom};
            std::shared_ptr<Style> highlight;
            // Only the first cell of the selected row is highlighted. The copy has zero insets, so
            // its frame fills the whole cell in the "selected" colour, and it is drawn even when
            // the cell is empty. Both colours are looked up on every frame, so a missing name logs
            // on every frame.
            if (c == 0 && static_cast<int>(r) == selected_row) {
                highlight = style_->copy();
                highlight->padding = highlight->border = highlight->margin = Insets{};
                const Color selected = gui::get_color("selected");
                highlight->borderColor = highlight->backgroundColor = highlight->skinColor = selected;
                highlight->textcolor = gui::get_color("header");
                highlight->draw_frame(g, cell, 1.0f);
            }
            // The cell's inner area, reduced as update_size reduces a control to its client area.
            const Rect inner{cell.x1 - (p[0] + b[0] + m[0]), cell.y1 - (p[1] + b[1] + m[1]),
                             cell.x2 - (p[2] + b[2] + m[2]), cell.y2 - (p[3] + b[3] + m[3])};
            // A paint handler may have changed the grid meanwhile.
            if (r >= cells.size() || c >= cells[r].size())
                continue;
            const std::shared_ptr<Control> ctl = cells[r][c].lock();
            if (!ctl)
                continue;
            // The highlight style is lent only for this render; the control's own style is
            // restored afterwards.
            std::shared_ptr<Style> saved;
            if (highlight) {
                saved = ctl->style();
                ctl->set_style(highlight);
            }
            ctl->set_position(inner.x1, inner.y1);
            ctl->set_size(Vec2<int>(inner.width(), inner.height()));
            // When the control does not take the given height, it is centred vertically. For
            // example, an inner height of 30 and a control height of 20 put it 15 - 10 = 5 pixels
            // below the top.
            if (ctl->size().y != inner.height())
                ctl->set_position(inner.x1, inner.y1 + inner.height() / 2 - ctl->size().y / 2);
            ctl->render(g, x + ctl->position().x + client_.x1, y + ctl->position().y + client_.y1);
            if (saved)
                ctl->set_style(saved);
        }
        top = bottom;
    }
    // The panel's height follows the total row height on every frame, as update_layout sets it,
    // but without update_size.
    set_size(Vec2<int>(size_.x, top));
}

}  // namespace orvgx
