// PropertyGrid: rows and their wrap-around walk, the pop-up list's keys and geometry, re-adding, orphaned pop-ups.
#include "widget_fixture.h"

#include "gui/property_grid.h"

using namespace orvgx;
using kvr_test::widget_test;
using wstrings = std::vector<std::wstring>;

// The fixture drives the grid only through key events read by the real input reader. It keeps the
// last window built, so tests can dispose of it.
class property_grid_test : public widget_test {
protected:
    void SetUp() override
    {
        init_sheet();
        // The mouse is off for every test here, so only the scripted keys move the selection and
        // the focus.
        gui::set_mouse_enabled(false);
    }

    // A grid at (40, 60) in a window, three rows: the second of three options in each.
    std::shared_ptr<PropertyGrid> grid(int rows = 3)
    {
        // Stored in win because some tests dispose of the window: once per case to start fresh, or
        // on purpose to orphan an open pop-up.
        win = widget<Window>(20, 20, 600, 400, L"Settings");
        auto g = Control::create_new<PropertyGrid>(40, 60, 436, 300, win);
        for (int r = 0; r < rows; ++r) {
            const std::wstring n = L"Param " + std::to_wstring(r);
            // Each row's callback logs "row=value" into calls. For example, picking the third
            // option of row 1 logs "1=Param 1 c".
            g->add_list_paramater(n, n + L" b", {n + L" a", n + L" b", n + L" c"},
                                  [this, r](const std::wstring& v) { calls.push_back(std::to_wstring(r) + L"=" + v); });
        }
        return g;
    }

    // A key through the real reader: down in one pass, up (and so the key press) in the next.
    void press(int code)
    {
        key(code, true);
        pass();
        key(code, false);
        pass();
    }

    static std::shared_ptr<Control> cell(const PropertyGrid& g, int row, int column)
    {
        // Holds only while every row has added exactly two labels, name then value. Row 1, column
        // 1 is index 3.
        return g.controls()[static_cast<size_t>(2 * row + column)];  // the labels, in the order added
    }
    // Null when no pop-up is open or when the panel is not a ListBox.
    std::shared_ptr<ListBox> popup(const PropertyGrid& g) { return std::dynamic_pointer_cast<ListBox>(g.interface_panel); }

    std::shared_ptr<Window> win;
    wstrings calls;
};

TEST_F(property_grid_test, RowsOfNameAndValueThatUpAndDownWalkAround)
{
    auto g = grid();
    // The height follows the rows at 48 each: three rows give 144. Later in this file, two rows
    // give 96 and an empty grid gives 0.
    EXPECT_EQ(g->size().y, 144);
    EXPECT_EQ(g->row_count(), 3);
    // rfind with position 0 checks that the name starts with this prefix.
    EXPECT_EQ(g->name().rfind(L"TableLayoutPanel", 0), 0u);
    // A newly built grid holds the focus already, so the presses below reach it without a
    // set_focus.
    EXPECT_EQ(gui::get_focus_ctrl(), g);
    EXPECT_EQ(g->selected_row, 0);
    ASSERT_EQ(g->controls().size(), 6u);
    EXPECT_EQ(cell(*g, 1, 0)->text(), L"Param 1");
    EXPECT_EQ(cell(*g, 1, 0)->text_align(), ContentAlignment::middle_right);
    EXPECT_EQ(cell(*g, 1, 1)->text(), L"Param 1 b");
    EXPECT_EQ(cell(*g, 1, 1)->text_align(), ContentAlignment::middle_left);
    draw_tree();
    // Name cells 196 wide, the value column the rest (239 of 240, single precision), inset by the cell padding.
    EXPECT_EQ((std::array{cell(*g, 2, 0)->size().x, cell(*g, 2, 1)->position().x, cell(*g, 2, 1)->size().x}),
              (std::array{192, 198, 235}));

    const struct {
        int key;
        int row;
    } walk[] = {{KEY_UP, 2}, {KEY_DOWN, 0}, {KEY_DOWN, 1}, {KEY_DOWN, 2}, {KEY_DOWN, 0}, {KEY_UP, 2}, {KEY_UP, 1}};
    for (const auto& w : walk) {
        press(w.key);
        EXPECT_EQ((std::array{g->current_row, g->selected_row}), (std::array{w.row, w.row})) << w.key;
    }
    // An owner writing selected_row does not move where Up and Down start.
    g->selected_row = 0;
    press(KEY_DOWN);
    // The walk ended on row 1, so Down goes to 2. It moves from current_row, not from the 0 just
    // written.
    EXPECT_EQ(g->selected_row, 2);

    // Without rows the walk stays harmless.
    auto empty = Control::create_new<PropertyGrid>(0, 0, 300, 10, nullptr);
    EXPECT_EQ(empty->size().y, 0);
    press(KEY_UP);
    // With no rows, Up leaves -1 and Down leaves 0, neither of them a real row, and Enter on row 0
    // opens no pop-up.
    EXPECT_EQ(empty->selected_row, -1);
    press(KEY_DOWN);
    EXPECT_EQ(empty->selected_row, 0);
    press(KEY_ENTER);
    EXPECT_EQ(empty->interface_panel, nullptr);
}

TEST_F(property_grid_test, EnterOpensThePopUpOverTheValueColumn)
{
    auto g = grid();
    press(KEY_DOWN);
    // Down selects row 1, then Enter opens row 1's option list.
    press(KEY_ENTER);
    const auto list = popup(*g);
    ASSERT_NE(list, nullptr);
    // The list is a child of the root, not of the grid, and it takes the focus away from the grid.
    EXPECT_EQ(list->parent(), gui::get_root());
    EXPECT_EQ(gui::get_focus_ctrl(), list);
    const Vec2<int> o = g->absolute_position();
    const Rect loc = g->itf_ctrl_location();
    // The pop-up area is the value column, x 196 to 436, across the grid's full 144-pixel height
    // from its top.
    EXPECT_EQ((std::array{loc.x1, loc.y1, loc.x2, loc.y2}), (std::array{o.x + 196, o.y, o.x + 436, o.y + 144}));
    EXPECT_EQ((std::array{list->position().x, list->position().y, list->size().x, list->size().y}),
              (std::array{o.x + 196, o.y, 240, 144}));
    // Reading past the three options gives an empty string.
    EXPECT_EQ((std::array{list->get_item(0), list->get_item(1), list->get_item(2), list->get_item(3)}),
              (std::array<std::wstring, 4>{L"Param 1 a", L"Param 1 b", L"Param 1 c", L""}));
    // The initial selection is the position of the current value: "Param 1 b" is option 1.
    EXPECT_EQ(list->selected_index(), 1);
    // Three items fit in 144 pixels, so no scrollbar is shown.
    EXPECT_FALSE(list->scrollbar()->visible());
    EXPECT_EQ(argb(list->style()->borderColor), argb(gui::get_color("selected")));
    EXPECT_NE(list->style(), gui::get_style("listBox"));  // a copy: other lists keep their border
    // Drawn last, above the window: its selected row in the "selected" colour under the grid's third row's value.
    draw_tree();
    // One item height plus 3 down lands inside item 1, the selected option, 5 pixels into the
    // value column.
    EXPECT_EQ(pixel(o.x + 196 + 5, o.y + list->item_height() + 3), rgb(0x007ACC));
}

TEST_F(property_grid_test, KeysInThePopUp)
{
    // Each case starts from a new grid with row 1's pop-up open at option 1. Esc and Backspace
    // close the pop-up without a callback and leave the value as it was.
    const struct {
        const char* what;
        std::vector<int> keys;
        std::wstring value;  // of row 1, stored and shown
        wstrings calls;
    } cases[] = {
        {"Down, Enter takes the third", {KEY_DOWN, KEY_ENTER}, L"Param 1 c", {L"1=Param 1 c"}},
        {"Enter on the value it had still reports", {KEY_ENTER}, L"Param 1 b", {L"1=Param 1 b"}},
        {"Up twice stops at the first", {KEY_UP, KEY_UP, KEY_ENTER}, L"Param 1 a", {L"1=Param 1 a"}},
        {"Down at the last stays there", {KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_ENTER}, L"Param 1 c", {L"1=Param 1 c"}},
        {"Esc", {KEY_DOWN, KEY_ESC}, L"Param 1 b", {}},
        {"Backspace", {KEY_DOWN, KEY_BACKSPACE}, L"Param 1 b", {}},
    };
    for (const auto& c : cases) {
        calls.clear();
        auto g = grid();
        press(KEY_DOWN);
        press(KEY_ENTER);
        // A weak pointer, so the test can check that the list is destroyed and not merely
        // detached.
        const std::weak_ptr<Control> list = g->interface_panel;
        for (int k : c.keys)
            press(k);
        EXPECT_EQ(calls, c.calls) << c.what;
        // The stored value and the value cell's text must agree after every way of closing.
        const auto p = std::static_pointer_cast<PropertyGrid::list_param_container>(g->parameters.at(L"Param 1"));
        EXPECT_EQ(p->value, c.value) << c.what;
        EXPECT_EQ(cell(*g, 1, 1)->text(), c.value) << c.what;
        EXPECT_EQ(g->interface_panel, nullptr) << c.what;
        EXPECT_TRUE(list.expired()) << c.what;  // disposed and gone from the root
        EXPECT_EQ(gui::get_focus_ctrl(), g) << c.what;
        press(KEY_DOWN);  // the grid has the keys again
        EXPECT_EQ(g->selected_row, 2) << c.what;
        // Disposed so that the next case's grid, built in a new window, is the only one taking
        // keys.
        win->dispose();
    }
}

TEST_F(property_grid_test, AValueNotAmongTheOptionsLeavesNoSelectionAndEnterReportsEmpty)
{
    auto g = grid(1);
    // Re-adding Param 0 with a value outside its options keeps the first callback, so Enter still
    // logs through it as "0=" with an empty value.
    g->add_list_paramater(L"Param 0", L"other", {L"x", L"y"}, nullptr);
    press(KEY_ENTER);
    ASSERT_NE(popup(*g), nullptr);
    // "other" is not among "x" and "y", so nothing is selected.
    EXPECT_EQ(popup(*g)->selected_index(), -1);
    press(KEY_ENTER);
    EXPECT_EQ(calls, wstrings{L"0="});
    EXPECT_EQ(cell(*g, 0, 1)->text(), L"");
}

TEST_F(property_grid_test, ReAddingReplacesOptionsAndValueButKeepsTheFirstCallback)
{
    auto g = grid();
    wstrings second;
    g->add_list_paramater(L"Param 2", L"New 2", {L"New 1", L"New 2"},
                          [&](const std::wstring& v) { second.push_back(v); });
    // Two re-adds with null and different callbacks: the rows, the parameters and the height stay
    // at three rows, while options and values are replaced.
    g->add_list_paramater(L"Param 0", L"Fresh", {L"Fresh"}, nullptr);
    EXPECT_EQ(g->row_count(), 3);
    EXPECT_EQ(g->size().y, 144);
    EXPECT_EQ(g->parameters.size(), 3u);
    EXPECT_EQ(cell(*g, 2, 1)->text(), L"New 2");
    EXPECT_EQ(cell(*g, 0, 1)->text(), L"Fresh");
    EXPECT_EQ(cell(*g, 1, 1)->text(), L"Param 1 b");

    // Up from row 0 wraps to row 2, the re-added row.
    press(KEY_UP);
    press(KEY_ENTER);
    ASSERT_NE(popup(*g), nullptr);
    EXPECT_EQ((std::array{popup(*g)->get_item(0), popup(*g)->get_item(1), popup(*g)->get_item(2)}),
              (std::array<std::wstring, 3>{L"New 1", L"New 2", L""}));
    EXPECT_EQ(popup(*g)->selected_index(), 1);
    // From "New 2" at index 1, Up takes "New 1". The report goes through row 2's first callback,
    // and second stays empty.
    press(KEY_UP);
    press(KEY_ENTER);
    EXPECT_EQ(calls, wstrings{L"2=New 1"});
    EXPECT_TRUE(second.empty());
}

TEST_F(property_grid_test, PopUpHeight)
{
    // Rows of 30 pixels: the "listItem" padding around the normal font's line.
    init_sheet({{"styles", {{"listItem", {{"padding", {0, 0, 0, 0}}, {"border", {0, 0, 0, 0}}, {"margin", {0, 0, 0, 0}}}}}}});
    // Measures the bare item height with all "listItem" spacing at zero, then pads the fourth side
    // so each item is exactly 30 pixels.
    const int item = Control::create_new<ListBox>(0, 0, 10, 10, nullptr)->item_height();
    const int pad = 30 - item;
    ASSERT_GT(pad, 0);
    init_sheet({{"styles", {{"listItem", {{"padding", {0, 0, 0, pad}}, {"border", {0, 0, 0, 0}}, {"margin", {0, 0, 0, 0}}}}}}});
    gui::set_mouse_enabled(false);
    const struct {
        int options;
        int height;
    } cases[] = {{10, 300}, {4, 120}, {3, 96}, {2, 96}, {0, 96}};
    for (const auto& c : cases) {
        auto g = Control::create_new<PropertyGrid>(40, 60, 436, 300, nullptr);
        wstrings options;
        for (int i = 0; i < c.options; ++i)
            options.push_back(L"Option " + std::to_wstring(i));
        std::wstring reported = L"none";
        // Row A carries the options under test. Row B is empty and only makes the grid two rows, 2
        // × 48 = 96, high.
        g->add_list_paramater(L"A", c.options ? options[0] : L"", options, [&](const std::wstring& v) { reported = v; });
        g->add_list_paramater(L"B", L"", {}, nullptr);
        EXPECT_EQ(g->clientrect().y2 - g->clientrect().y1, 96);
        press(KEY_ENTER);
        ASSERT_NE(popup(*g), nullptr) << c.options;
        EXPECT_EQ(popup(*g)->item_height(), 30);
        EXPECT_EQ(popup(*g)->size().y, c.height) << c.options;
        press(KEY_ENTER);
        // With no options the value is empty, and Enter reports the empty string.
        EXPECT_EQ(reported, c.options ? L"Option 0" : L"") << c.options;
        // Removed before the next case builds its own grid.
        g->dispose();
    }
}

TEST_F(property_grid_test, EnterWithoutAParameterOpensNothing)
{
    auto g = grid();
    // A row whose value label has no parameter, and rows that are not there.
    const PropertyGrid::param_tuple t = g->add_parameter(L"Loose", L"value");
    EXPECT_EQ(t.name_label->parent(), gui::get_root());
    EXPECT_EQ((std::array{t.name_label->size().x, t.name_label->size().y}), (std::array{128, 32}));
    // An absolute row of 48 becomes row index 3. Its labels belong to no parameter, so Enter there
    // opens nothing, as it does for rows 4, -1 and 99 that do not exist.
    const int r = g->add_row(RowStyle{SizeType::absolute, 48});
    g->add_control(t.name_label, 0, r);
    g->add_control(t.value_label, 1, r);
    for (int row : {3, 4, -1, 99}) {
        g->selected_row = row;
        press(KEY_ENTER);
        EXPECT_EQ(g->interface_panel, nullptr) << row;
        EXPECT_EQ(gui::get_focus_ctrl(), g) << row;
    }
    // Closing without a pop-up only gives the grid the focus.
    auto other = widget<Button>(0, 0, 10, 10, L"");
    other->set_focus(true);
    // Called while another control holds the focus and no pop-up is open.
    g->close_interface_panel();
    EXPECT_EQ(gui::get_focus_ctrl(), g);
}

TEST_F(property_grid_test, APopUpNeverOutlivesItsUse)
{
    auto g = grid();
    const size_t root_children = gui::get_root()->controls().size();
    // Opened twice: the first one goes, only one stays on the root.
    auto* p = static_cast<PropertyGrid::list_param_container*>(g->parameters.at(L"Param 0").get());
    // The second create_list_panel for the same parameter destroys the first pop-up, leaving just
    // one extra child on the root.
    g->create_list_panel(p);
    const std::weak_ptr<Control> first = g->interface_panel;
    g->create_list_panel(p);
    EXPECT_TRUE(first.expired());
    EXPECT_EQ(gui::get_root()->controls().size(), root_children + 1);

    // The grid gone while its pop-up is open: Enter takes the orphan away without a callback.
    const std::weak_ptr<Control> orphan = g->interface_panel;
    // Disposing the window and dropping both pointers removes the grid, while the root still keeps
    // the open pop-up alive.
    win->dispose();
    win.reset();
    g.reset();
    ASSERT_FALSE(orphan.expired());
    press(KEY_DOWN);
    press(KEY_ENTER);
    // Enter in the orphaned list removes it from the root without calling row 0's callback.
    EXPECT_TRUE(orphan.expired());
    EXPECT_TRUE(calls.empty());
}
