// TableLayoutPanel: column widths, row heights, placement of the cell controls, the highlight, the grid's edges.
#include "widget_fixture.h"

using namespace orvgx;
using kvr_test::widget_test;

namespace {

// Keeps its own height whatever it is given.
class fixed_height : public Control {
public:
    fixed_height(int x, int y, int w, int h, const std::wstring& text, std::shared_ptr<Control> parent)
        : Control(x, y, w, h, text, std::move(parent))
    {
    }
    void set_size(Vec2<int> s) override { Control::set_size(Vec2<int>(s.x, 20)); }
};

std::array<int, 4> geometry(const Control& c) { return {c.position().x, c.position().y, c.size().x, c.size().y}; }

}  // namespace

class table_test : public widget_test {
protected:
    void SetUp() override { init_sheet(); }

    std::shared_ptr<TableLayoutPanel> table(int w = 436)
    {
        return Control::create_new<TableLayoutPanel>(10, 10, w, 300, nullptr);
    }
};

TEST_F(table_test, ColumnWidthsAndTheOnePixelShortPercent)
{
    // The remaining width times 0.01f times the percentage, in single precision.
    const struct {
        int width;
        std::vector<ColumnStyle> columns;
        std::vector<std::array<int, 2>> cells;  // left, width of each cell control (after update_layout)
    } cases[] = {
        {436, {{0, 196}, {1, 100}}, {{0, 196}, {196, 239}}},  // 240 remaining -> 239
        {420, {{0, 300}, {1, 100}}, {{0, 300}, {300, 119}}},  // 120 -> 119
        {500, {{0, 300}, {1, 100}}, {{0, 300}, {300, 200}}},  // 200 exact
        {2220, {{0, 300}, {1, 100}}, {{0, 300}, {300, 1919}}},
        {700, {{0, 300}, {1, 100}}, {{0, 300}, {300, 400}}},
        // A column after a percent column starts where that one ends.
        {436, {{0, 100}, {1, 50}, {0, 40}}, {{0, 100}, {100, 168}, {268, 40}}},
        {436, {{7, 50}, {1, 100}}, {{0, 50}, {50, 386}}},  // an unknown size type counts as absolute
    };
    for (const auto& c : cases) {
        auto t = table(c.width);
        for (const ColumnStyle& s : c.columns)
            t->add_column_style(s);
        t->add_row(RowStyle{0, 48});
        std::vector<std::shared_ptr<Control>> cells;
        for (size_t i = 0; i < c.columns.size(); ++i) {
            cells.push_back(widget<Label>(0, 0, 1, 1, L"x"));
            t->add_control(cells.back(), static_cast<int>(i), 0);
        }
        t->update_layout();
        for (size_t i = 0; i < cells.size(); ++i)
            EXPECT_EQ(cells[i]->size().x, c.cells[i][1]) << c.width << " column " << i;
        // Drawn: each control in its cell, inset by the "tableElement" padding (2 left and right, 1 top and bottom).
        draw_tree();
        for (size_t i = 0; i < cells.size(); ++i)
            EXPECT_EQ(geometry(*cells[i]), (std::array{c.cells[i][0] + 2, 1, c.cells[i][1] - 4, 46}))
                << c.width << " column " << i;
        t->dispose();
    }
}

TEST_F(table_test, HeightIsTheSumOfTheRows)
{
    auto t = table();
    draw_tree();
    EXPECT_EQ(t->size().y, 0);  // no rows
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(t->add_row(RowStyle{1, 48}), i);  // rows without columns: no cells, still height
    t->update_layout();
    EXPECT_EQ(t->size().y, 144);
    t->set_size(Vec2<int>(436, 10));
    draw_tree();
    EXPECT_EQ(t->size().y, 144);
    EXPECT_EQ(t->size().x, 436);
    EXPECT_EQ(t->column_count(), 0);
    EXPECT_EQ(t->row_count(), 3);
}

TEST_F(table_test, AControlKeepingItsHeightIsCentredInTheCell)
{
    auto t = table();
    t->add_column_style(ColumnStyle{0, 200});
    t->add_row(RowStyle{0, 48});
    t->add_row(RowStyle{0, 50});
    auto a = widget<fixed_height>(0, 0, 1, 1, L"");
    auto b = widget<fixed_height>(0, 0, 1, 1, L"");
    t->add_control(a, 0, 0);
    t->add_control(b, 0, 1);
    draw_tree();
    // Row 0: inner 1..47 (46 high) -> 1 + 23 - 10; row 1: inner 49..97 (48 high) -> y1 + 14.
    EXPECT_EQ(geometry(*a), (std::array{2, 14, 196, 20}));
    EXPECT_EQ(geometry(*b), (std::array{2, 49 + 14, 196, 20}));
}

TEST_F(table_test, TheSelectedRowHighlightsItsFirstCell)
{
    auto t = table();
    t->add_column_style(ColumnStyle{0, 196});
    t->add_column_style(ColumnStyle{1, 100});
    std::vector<std::shared_ptr<Label>> labels;
    for (int r = 0; r < 3; ++r) {
        t->add_row(RowStyle{0, 48});
        for (int c = 0; c < 2; ++c) {
            labels.push_back(widget<Label>(0, 0, 1, 1, L"Gain"));
            t->add_control(labels.back(), c, r);
        }
    }
    const auto own = labels[2]->style();
    // The client of the panel starts at (10, 10); row 1 spans y 58..106.
    const uint32_t selected = rgb(0x007ACC), panel = rgb(0x1E1E1E);
    const struct {
        int row;
        uint32_t row1_cell0, row1_cell1, row0_cell0;
    } cases[] = {{-1, panel, panel, panel}, {1, selected, panel, panel}, {3, panel, panel, panel}};
    for (const auto& c : cases) {
        t->selected_row = c.row;
        draw_tree();
        // The cell's own corner (in the element padding) and a label's inner area.
        EXPECT_EQ((std::array{pixel(10, 58), pixel(100, 60), pixel(250, 60), pixel(10, 10)}),
                  (std::array{c.row1_cell0, c.row1_cell0, c.row1_cell1, c.row0_cell0}))
            << "selected " << c.row;
        EXPECT_EQ(labels[2]->style(), own);  // the label's style is back
    }
    // While drawn in the highlight the label's text takes the "header" colour (white), brighter
    // than any pixel its own F0F0F0 can give.
    auto whiter = [&] {
        int n = 0;
        for (uint32_t p : pixels(Rect{12, 59, 204, 105}))
            n += ((p >> 16) & 0xFF) > 0xF2;
        return n;
    };
    t->selected_row = 1;
    draw_tree();
    EXPECT_GT(whiter(), 10);
    t->selected_row = -1;
    draw_tree();
    EXPECT_EQ(whiter(), 0);
}

TEST_F(table_test, EdgesOfTheGrid)
{
    auto t = table();
    t->add_column_style(ColumnStyle{0, 100});
    t->add_row(RowStyle{0, 48});
    t->add_row(RowStyle{0, 48});
    t->add_column_style(ColumnStyle{0, 100});  // rows 0 and 1 have no cell for it
    t->add_row(RowStyle{0, 48});
    auto loose = widget<Label>(0, 0, 1, 1, L"");
    const struct {
        int column, row;
    } refused[] = {{0, 3}, {-1, 0}, {0, -1}, {1, 0}, {1, 1}, {2, 2}};
    for (const auto& r : refused) {
        t->add_control(loose, r.column, r.row);
        EXPECT_EQ(loose->parent(), gui::get_root()) << r.column << "," << r.row;
    }
    auto b = widget<Button>(0, 0, 1, 1, L"");
    b->set_auto_size(true);
    t->add_control(b, 1, 2);
    EXPECT_EQ(b->parent(), t);
    EXPECT_FALSE(b->auto_size());
    t->update_layout();
    EXPECT_NO_THROW(draw_tree());
    EXPECT_EQ(geometry(*b), (std::array{102, 97, 96, 46}));

    // A cell taken again: the first control stays a child but is no longer laid out.
    auto c = widget<Button>(0, 0, 1, 1, L"");
    t->add_control(c, 1, 2);
    b->set_position(0, 0);
    draw_tree();
    EXPECT_EQ(b->parent(), t);
    EXPECT_EQ(b->position().x, 0);
    EXPECT_EQ(c->position().x, 102);

    // An expired cell is skipped.
    c->dispose();
    c.reset();
    EXPECT_NO_THROW(draw_tree());

    // clear: no rows or columns; the former cell controls leave the panel, the selection stays.
    t->selected_row = 2;
    auto d = widget<Label>(0, 0, 1, 1, L"");
    t->add_control(d, 0, 0);
    t->clear();
    EXPECT_EQ((std::array{t->row_count(), t->column_count(), t->selected_row}), (std::array{0, 0, 2}));
    EXPECT_EQ(d->parent(), nullptr);
    EXPECT_EQ(b->parent(), t);  // not in a cell any more when cleared
    draw_tree();
    EXPECT_EQ(t->size().y, 0);
}
