// ListBox and VerticalScrollBar: the bar's range and value rules, hit zones and thumb, rows, selection, drawing.
#include "widget_fixture.h"

#include "font.h"

#include <set>

using namespace orvgx;
using kvr_test::mouse_at;
using kvr_test::widget_test;

namespace {

class list_probe : public ListBox {
public:
    list_probe(int x, int y, int w, int h, std::shared_ptr<Control> parent) : ListBox(x, y, w, h, std::move(parent)) {}
    int hovered() const { return hover_index_; }
};

class bar_probe : public VerticalScrollBar {
public:
    using VerticalScrollBar::VerticalScrollBar;
    Rect thumb() const { return thumb_rect; }
    int lowest() const { return minimum; }
    std::array<std::string, 3> looks() const { return {up_state, down_state, thumb_state}; }
};

}  // namespace

class listbox_test : public widget_test {
protected:
    void SetUp() override { init_sheet(); }

    // A list whose client area is `ch` high (the "listBox" style has a 1-pixel border), rows `h` high.
    std::shared_ptr<list_probe> list(int rows, int h = 20, int ch = 80, int x = 100, int y = 100)
    {
        auto l = Control::create_new<list_probe>(x, y, 200, ch + 2, nullptr);
        l->set_item_height(h);
        for (int i = 0; i < rows; ++i)
            l->add_item(L"Row " + std::to_wstring(i));
        return l;
    }
};

TEST_F(listbox_test, TheBarCoversTheRowsThatDoNotFit)
{
    const struct {
        int rows, h, ch;
        int maximum;
        bool visible;
    } cases[] = {
        {10, 20, 80, 6, true},   // 10 rows, 4 fit
        {4, 20, 80, 0, false},   // n * h == ch
        {3, 20, 80, 0, false},   // all fit
        {5, 20, 80, 1, true},
        {10, 20, 85, 6, true},   // the partial fifth row counts as not fitting
        {0, 20, 80, 0, false},
        {10, 0, 80, 0, false},   // rows without height all fit
    };
    for (const auto& c : cases) {
        auto l = list(c.rows, c.h, c.ch);
        const auto bar = l->scrollbar();
        EXPECT_EQ(bar->maximum(), c.maximum) << c.rows << " x " << c.h << " in " << c.ch;
        EXPECT_EQ(bar->visible(), c.visible) << c.rows << " x " << c.h << " in " << c.ch;
        EXPECT_EQ(bar->value(), 0);
        // The bar sits at the client area's right edge, as high as it.
        EXPECT_EQ((std::array{bar->position().x, bar->position().y, bar->size().x, bar->size().y}),
                  (std::array{178, 0, 20, c.ch}));
        l->dispose();
    }

    // Shrinking the rows back hides the bar and resets its value; clear keeps the range.
    auto l = list(10);
    l->scrollbar()->set_value(4);
    l->clear();
    EXPECT_EQ(l->scrollbar()->maximum(), 6);
    EXPECT_TRUE(l->scrollbar()->visible());
    l->add_item(L"only");
    EXPECT_EQ(l->scrollbar()->maximum(), 0);
    EXPECT_EQ(l->scrollbar()->value(), 0);
    EXPECT_FALSE(l->scrollbar()->visible());
}

TEST_F(listbox_test, WheelAndScrollToCaret)
{
    auto l = list(10);
    auto wheel_msg = [&](int type) {
        auto m = msg(type, l);
        l->send_message(m);
        return m.handled;
    };
    std::vector<int> values;
    for (int i = 0; i < 8; ++i) {
        EXPECT_TRUE(wheel_msg(MessageType::wheel_down));
        values.push_back(l->scrollbar()->value());
    }
    EXPECT_EQ(values, (std::vector<int>{1, 2, 3, 4, 5, 6, 6, 6}));
    EXPECT_TRUE(wheel_msg(MessageType::wheel_up));
    EXPECT_EQ(l->scrollbar()->value(), 5);

    // To the end: the last row shows (value 6 of 6, not 5).
    l->scrollbar()->set_value(0);
    l->scroll_to_caret();
    EXPECT_EQ(l->scrollbar()->value(), 6);
    auto fits = list(3);
    fits->scroll_to_caret();
    EXPECT_EQ(fits->scrollbar()->value(), 0);
}

TEST_F(listbox_test, KeysMoveTheSelectionWithinTheRows)
{
    auto l = list(3);
    int raised = 0;
    l->selection_changed += [&](std::shared_ptr<Control> s, const event_args&) {
        EXPECT_EQ(s, l);
        ++raised;
    };
    auto press = [&](int key) { l->send_message(msg(MessageType::key_press, l, key)); };
    const struct {
        int key;
        int index;
        int raised;
    } steps[] = {
        {KEY_DOWN, 0, 1},  // from -1
        {KEY_DOWN, 1, 1}, {KEY_DOWN, 2, 1},
        {KEY_DOWN, 2, 1},  // at the end: raised, not moved
        {KEY_UP, 1, 1},   {KEY_UP, 0, 1},
        {KEY_UP, 0, 1},    // at the start
        {KEY_ENTER, 0, 0}, {KEY_LEFT, 0, 0},
    };
    for (const auto& s : steps) {
        raised = 0;
        press(s.key);
        EXPECT_EQ(l->selected_index(), s.index) << "key " << s.key;
        EXPECT_EQ(raised, s.raised) << "key " << s.key;
    }
    EXPECT_EQ(l->selected_item(), L"Row 0");

    // An empty list: either key gives 0 and "".
    for (const int key : {KEY_UP, KEY_DOWN}) {
        auto e = list(0);
        int n = 0;
        e->selection_changed += [&](std::shared_ptr<Control>, const event_args&) { ++n; };
        e->send_message(msg(MessageType::key_press, e, key));
        EXPECT_EQ(e->selected_index(), 0);
        EXPECT_EQ(e->selected_item(), L"");
        EXPECT_EQ(n, 1);
    }
    // Setting the index it has raises nothing; a request beyond the end is clamped and raised.
    raised = 0;
    l->set_selected_index(0);
    EXPECT_EQ(raised, 0);
    l->set_selected_index(99);
    EXPECT_EQ(l->selected_index(), 2);
    EXPECT_EQ(raised, 1);
}

TEST_F(listbox_test, MousePressesAndMovesPickRows)
{
    auto l = list(10);  // client origin on screen (101, 101)
    int raised = 0;
    l->selection_changed += [&](std::shared_ptr<Control>, const event_args&) { ++raised; };
    auto press = [&](int y, bool held = true) { l->send_message(msg(MessageType::mouse_down, l, KEY_UNKNOWN, mouse_at(150, y, held))); };
    const struct {
        int y;
        int scroll;
        int row;
    } cases[] = {
        {101, 0, 0}, {120, 0, 0}, {121, 0, 1}, {150, 0, 2}, {90, 0, 0},  // above the client area: row 0
        {101, 3, 3}, {170, 3, 6}, {180, 6, 9}, {179, 6, 9},
    };
    for (const auto& c : cases) {
        l->scrollbar()->set_value(c.scroll);
        press(c.y);
        EXPECT_EQ(l->selected_index(), c.row) << c.y << " at " << c.scroll;
        l->send_message(msg(MessageType::mouse_move, l, KEY_UNKNOWN, mouse_at(150, c.y)));
        EXPECT_EQ(l->hovered(), c.row) << c.y << " at " << c.scroll;
    }
    // Below the last row of a short list: the last row; on the selected row, nothing.
    auto s = list(3, 20, 80, 100, 300);
    int n = 0;
    s->selection_changed += [&](std::shared_ptr<Control>, const event_args&) { ++n; };
    s->send_message(msg(MessageType::mouse_down, s, KEY_UNKNOWN, mouse_at(150, 375, true)));
    EXPECT_EQ(s->selected_index(), 2);
    EXPECT_EQ(n, 1);
    s->send_message(msg(MessageType::mouse_down, s, KEY_UNKNOWN, mouse_at(150, 345, true)));
    EXPECT_EQ(n, 1);
    // Released left button: no selection; leaving clears the hover.
    raised = 0;
    press(101, false);
    EXPECT_EQ(raised, 0);
    l->send_message(msg(MessageType::mouse_leave, l));
    EXPECT_EQ(l->hovered(), -1);
}

TEST_F(listbox_test, RowChangesRefuseIndicesOutsideTheRows)
{
    auto l = list(3);
    l->insert_item(3, L"appended?");
    l->insert_item(-1, L"before?");
    l->remove_item(-1);
    l->remove_item(3);
    EXPECT_EQ(l->find_item(L"appended?"), -1);
    EXPECT_EQ((std::array{l->get_item(0), l->get_item(2), l->get_item(3), l->get_item(-1)}),
              (std::array<std::wstring, 4>{L"Row 0", L"Row 2", L"", L""}));
    l->insert_item(0, L"first");
    l->remove_item(2);
    EXPECT_EQ((std::array{l->get_item(0), l->get_item(1), l->get_item(2)}),
              (std::array<std::wstring, 3>{L"first", L"Row 0", L"Row 2"}));
    EXPECT_EQ(l->find_item(L"Row 2"), 2);
    EXPECT_EQ(l->find_item(L"Row"), -1);

    // The selection stays where it was, beyond the rows after a clear.
    l->set_selected_index(2);
    l->clear();
    EXPECT_EQ(l->selected_index(), 2);
    EXPECT_EQ(l->selected_item(), L"");

    // Inserting and removing re-lay the bar.
    for (int i = 0; i < 5; ++i)
        l->add_item(L"x");
    EXPECT_EQ(l->scrollbar()->maximum(), 1);
    l->insert_item(0, L"y");
    EXPECT_EQ(l->scrollbar()->maximum(), 2);
    l->remove_item(0);
    l->remove_item(0);
    EXPECT_FALSE(l->scrollbar()->visible());
}

TEST_F(listbox_test, SetValueAndSetMaximumRules)
{
    auto bar = widget<bar_probe>(0, 0, 20, 100, L"");
    int raised = 0;
    bar->value_changed += [&](std::shared_ptr<Control> s, const event_args&) {
        EXPECT_EQ(s, bar);
        ++raised;
    };
    const struct {
        int request;
        int value;
        int raised;
    } steps[] = {
        {5, 5, 0},    // the initial value
        {7, 7, 1},   {10, 10, 1},
        {11, 10, 1},  // beyond the end: raised, unchanged
        {-3, 0, 1},  {0, 0, 0},
    };
    for (const auto& s : steps) {
        raised = 0;
        bar->set_value(s.request);
        EXPECT_EQ(bar->value(), s.value) << s.request;
        EXPECT_EQ(raised, s.raised) << s.request;
    }
    bar->set_value(8);
    raised = 0;
    bar->set_maximum(4);  // clamps the value down, raising
    EXPECT_EQ(bar->value(), 4);
    EXPECT_EQ(raised, 1);
    bar->set_maximum(-2);  // below the minimum: the minimum follows
    EXPECT_EQ(bar->lowest(), -2);
    EXPECT_EQ(bar->value(), -2);
}

TEST_F(listbox_test, ThumbHitZonesAndTheValueUnderTheMouse)
{
    auto bar = widget<bar_probe>(300, 100, 20, 200, L"");  // the sheet's bar has no insets: ch 200
    bar->set_maximum(9);
    bar->set_value(0);
    const struct {
        int value;
        int y1;
    } thumbs[] = {{0, 118}, {9, 118 + 134}, {3, 118 + 44}, {5, 118 + 74}};  // t = v / 9 * (200 - 66)
    for (const auto& t : thumbs) {
        bar->set_value(t.value);
        draw_tree();
        EXPECT_EQ((std::array{bar->thumb().y1, bar->thumb().y2, bar->thumb().x1, bar->thumb().x2}),
                  (std::array{t.y1, t.y1 + 30, 300, 320}))
            << t.value;
    }

    // value_from_mouse: 0 from 17 pixels below the top, then one more every (ch - 38) / (max + 1) = 16.2 pixels.
    const Vec2<int> o = bar->absolute_position();
    const struct {
        int dy;
        int value;
    } points[] = {{17, 0}, {33, 0}, {34, 1}, {50, 2}, {178, 9}, {183, 10}, {16, -1}, {0, -2}};
    for (const auto& p : points) {
        move_to(310, o.y + p.dy);
        input->update();
        EXPECT_EQ(bar->value_from_mouse(o), p.value) << p.dy;
    }

    // Presses: the up arrow's zone ends at 16, the down arrow's starts at ch - 17.
    auto down_at = [&](int dy) { bar->send_message(msg(MessageType::mouse_down, bar, KEY_UNKNOWN, mouse_at(310, o.y + dy, true))); };
    auto up_at = [&](int dy) { bar->send_message(msg(MessageType::mouse_up, bar, KEY_UNKNOWN, mouse_at(310, o.y + dy))); };
    bar->set_value(5);
    down_at(16);
    EXPECT_EQ(bar->value(), 4);
    EXPECT_EQ(bar->looks(), (std::array<std::string, 3>{"down", "active", "active"}));
    down_at(16);  // held: a second press is ignored until the release
    EXPECT_EQ(bar->value(), 4);
    up_at(16);
    EXPECT_EQ(bar->looks(), (std::array<std::string, 3>{"hover", "active", "active"}));
    down_at(183);
    EXPECT_EQ(bar->value(), 5);
    up_at(183);
    bar->set_value(0);
    down_at(0);  // the up arrow at 0 stays at 0
    EXPECT_EQ(bar->value(), 0);
    up_at(0);
    // A press on the track jumps to where the input has the mouse.
    move_to(310, o.y + 100);
    input->update();
    down_at(100);
    EXPECT_EQ(bar->value(), 5);  // floor(83 / 162 * 10)
    EXPECT_EQ(bar->looks(), (std::array<std::string, 3>{"active", "active", "down"}));
    // Dragging with the button held follows the mouse.
    move_to(310, o.y + 170);
    input->update();
    bar->send_message(msg(MessageType::mouse_move, bar, KEY_UNKNOWN, mouse_at(310, o.y + 170, true)));
    EXPECT_EQ(bar->value(), 9);
    up_at(170);
    // Leaving with the button released resets every part.
    bar->send_message(msg(MessageType::mouse_leave, bar, KEY_UNKNOWN, mouse_at(500, 500)));
    EXPECT_EQ(bar->looks(), (std::array<std::string, 3>{"active", "active", "active"}));
}

TEST_F(listbox_test, ArrowShapes)
{
    // Independent of the code: the V of DrawArrowDown has its point row y + 3 at x and its arms up to
    // row y - 3 at x +- 4, three pixels high in every column; DrawArrowUp is the mirror from y - 6 to y.
    const struct {
        bool up;
        int x, y;
    } cases[] = {{false, 50, 50}, {true, 80, 50}};
    for (const auto& c : cases) {
        begin();
        gfx->setColor(255.0f, 255.0f, 255.0f);
        if (c.up)
            VerticalScrollBar::DrawArrowUp(*gfx, c.x, c.y);
        else
            VerticalScrollBar::DrawArrowDown(*gfx, c.x, c.y);
        std::set<std::pair<int, int>> want;
        for (int dx = -4; dx <= 4; ++dx) {
            const int top = c.up ? c.y - 6 + std::abs(dx) : c.y + 1 - std::abs(dx);
            for (int k = 0; k < 3; ++k)
                want.insert({c.x + dx, top + k});
        }
        std::set<std::pair<int, int>> got;
        for (int y = c.y - 10; y <= c.y + 10; ++y)
            for (int x = c.x - 10; x <= c.x + 10; ++x)
                if (pixel(x, y) != 0)
                    got.insert({x, y});
        EXPECT_EQ(got, want) << (c.up ? "up" : "down");
        EXPECT_EQ(got.begin()->first, c.x - 4);
        int lowest = -1000, highest = 1000;
        for (auto [x, y] : got) {
            lowest = std::max(lowest, y);
            highest = std::min(highest, y);
        }
        EXPECT_EQ((std::array{highest, lowest}), c.up ? (std::array{c.y - 6, c.y}) : (std::array{c.y - 3, c.y + 3}));
    }
}

TEST_F(listbox_test, RowLooksHoverSelectionAndShowSelection)
{
    auto l = list(3, 30, 90, 100, 100);  // rows at y 101, 131, 161
    l->set_selected_index(1);
    l->send_message(msg(MessageType::mouse_move, l, KEY_UNKNOWN, mouse_at(150, 140)));  // hover row 1
    const struct {
        bool show;
        int hover_row;
        uint32_t row0, row1;
    } cases[] = {
        {true, 1, 0x1E1E1E, 0x007ACC},   // hovered and selected: selected
        {false, 1, 0x1E1E1E, 0x2D2D30},  // selection hidden: hovered
        {false, 0, 0x2D2D30, 0x1E1E1E},  // an ordinary row
    };
    for (const auto& c : cases) {
        l->show_selection = c.show;
        l->send_message(msg(MessageType::mouse_move, l, KEY_UNKNOWN, mouse_at(150, 101 + 30 * c.hover_row + 5)));
        draw_tree();
        // The padding ring's left edge of each row (inside the list's clip, left of the text).
        EXPECT_EQ((std::array{pixel(103, 103), pixel(103, 133)}), (std::array{rgb(c.row0), rgb(c.row1)}))
            << c.show << " hover " << c.hover_row;
    }
}

TEST_F(listbox_test, RowHeightFromTheFontAndGuardedDivisors)
{
    const auto font = gui::get_style("listItem")->font;
    auto l = Control::create_new<ListBox>(0, 0, 200, 100, nullptr);
    // The "listItem" padding is 6 at top and bottom.
    EXPECT_EQ(l->item_height(), static_cast<int>(font->measureText(gfx.get(), L"WjqI").y + 3.0f) + 12);
    EXPECT_FALSE(l->auto_size());

    // Row height 0: every press is row 0, the bar stays hidden, drawing survives.
    auto z = list(5, 0);
    z->send_message(msg(MessageType::mouse_down, z, KEY_UNKNOWN, mouse_at(150, 170, true)));
    EXPECT_EQ(z->selected_index(), 0);
    z->send_message(msg(MessageType::mouse_move, z, KEY_UNKNOWN, mouse_at(150, 170)));
    EXPECT_NO_THROW(draw_tree());
    // A bar whose client area is 38 high: the track has no length, the value is 0.
    auto bar = widget<VerticalScrollBar>(0, 0, 20, 38, L"");
    EXPECT_EQ(bar->value_from_mouse(bar->absolute_position()), 0);
}

TEST_F(widget_test, FontlessListsMeasureZeroAndDrawNoText)
{
    init_fontless();
    auto l = Control::create_new<ListBox>(100, 100, 200, 82, nullptr);
    EXPECT_EQ(l->item_height(), 3 + 12);  // "WjqI" measures (0, 0)
    for (int i = 0; i < 8; ++i)
        l->add_item(L"row");
    l->set_selected_index(2);
    EXPECT_NO_THROW(draw_tree());
    EXPECT_EQ(pixel(150, 101 + 15 * 2 + 7), rgb(0x007ACC));  // the selected row is drawn, without text
}

TEST_F(widget_test, DisposeReleasesTheBar)
{
    init_sheet();
    auto l = Control::create_new<ListBox>(0, 0, 100, 100, nullptr);
    std::weak_ptr<VerticalScrollBar> bar = l->scrollbar();
    ASSERT_FALSE(bar.expired());
    l->dispose();
    EXPECT_EQ(l->scrollbar(), nullptr);
    EXPECT_TRUE(l->controls().empty());
    EXPECT_TRUE(bar.expired());
}
