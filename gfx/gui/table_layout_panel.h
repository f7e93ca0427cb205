// A grid container: fixed-height rows, columns of fixed or percentage width, one control per cell.
#pragma once

#include "gui/control.h"

#include <memory>
#include <vector>

namespace orvgx {

struct SizeType {
    enum value : int { absolute = 0, percent = 1 };
};

struct ColumnStyle {
    int size_type = SizeType::absolute;  // anything but percent counts as absolute
    int width = 0;                       // pixels, or a percentage of what the columns before leave
};

struct RowStyle {
    int size_type = SizeType::absolute;  // rows are always in pixels
    int height = 0;
};

class TableLayoutPanel : public Control {
public:
    TableLayoutPanel(int x, int y, int w, int h, std::shared_ptr<Control> parent);

    int column_count() const { return static_cast<int>(column_styles.size()); }
    int row_count() const { return static_cast<int>(cells.size()); }
    // Columns first: a row has cells only for the columns there are when it is added.
    void add_column_style(ColumnStyle style) { column_styles.push_back(style); }
    int add_row(RowStyle style);
    // Outside the grid nothing happens; the control becomes the panel's last child.
    void add_control(std::shared_ptr<Control> control, int column, int row);
    // Rows, columns and cells go; former cell controls leave the panel; selected_row stays.
    void clear();
    // Sizes every cell control to its cell and the panel to its rows' height.
    void update_layout();
    // The control in column `column` of row `row`; null outside the grid and for an empty or gone cell.
    std::shared_ptr<Control> cell(int row, int column) const;

    void render_control(Graphics& g) override;
    void render_children(Graphics& g, int x, int y) override;

    static inline int _TableLayoutPanelCount = 0;

    int selected_row = -1;  // its first cell is highlighted; -1 for none

protected:
    struct column {
        int left;
        int width;
    };
    // Left edges and widths in the client area, left to right.
    std::vector<column> column_geometry() const;

    std::vector<std::vector<std::weak_ptr<Control>>> cells;
    std::shared_ptr<Style> element_style;
    std::vector<ColumnStyle> column_styles;
    std::vector<RowStyle> row_styles;
};

}  // namespace orvgx
