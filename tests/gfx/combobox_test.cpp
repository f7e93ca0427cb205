// Combobox: its height limit, the drop-down's size, choosing rows, opening and closing by click and focus
// through the real input, the quirk of keys on a closed drop-down, drawing, and a drop-down that is gone.
#include "widget_fixture.h"

#include "font.h"
#include "gui/combobox.h"

#include <set>

using namespace orvgx;
using kvr_test::mouse_at;
using kvr_test::widget_test;

class combobox_test : public widget_test {
protected:
    void SetUp() override { init_sheet(); }

    std::shared_ptr<Combobox> combo(int rows, int x = 100, int y = 100, int w = 150, int h = 30)
    {
        auto c = Control::create_new<Combobox>(x, y, w, h, nullptr);
        for (int i = 0; i < rows; ++i)
            c->add_item(L"Entry " + std::to_wstring(i + 1));
        return c;
    }
    // A press and a release at (x, y) through the devices, one pass each.
    void click(int x, int y)
    {
        move_to(x, y);
        pass();
        button(0, true);
        pass();
        button(0, false);
        pass();
    }
    void press_key(int code)
    {
        key(code, true);
        pass();
        key(code, false);
        pass();
    }
    bool under_root(const std::shared_ptr<Control>& c)
    {
        for (const auto& k : gui::get_root()->controls())
            if (k == c)
                return true;
        return false;
    }
};

TEST_F(combobox_test, MadeWithAHiddenDropDownAndHeldTo32High)
{
    const int first = Combobox::_ComboboxCount;
    auto c = combo(0);
    EXPECT_EQ(c->name(), L"Combobox" + std::to_wstring(first));
    EXPECT_EQ(Combobox::_ComboboxCount, first + 1);
    EXPECT_FALSE(c->auto_size());
    EXPECT_EQ(c->style(), gui::get_style("button"));
    const auto l = c->listbox();
    ASSERT_TRUE(l);
    EXPECT_FALSE(l->visible());
    EXPECT_EQ(l->parent(), c);
    EXPECT_EQ((std::array{l->position().x, l->position().y, l->size().x, l->size().y}), (std::array{100, 100, 150, 200}));

    const struct {
        int h, kept;
    } sizes[] = {{40, 32}, {20, 20}, {32, 32}, {33, 32}, {0, 0}};
    for (const auto& s : sizes) {
        c->set_size(Vec2<int>(180, s.h));
        EXPECT_EQ((std::array{c->size().x, c->size().y}), (std::array{180, s.kept})) << s.h;
        EXPECT_EQ(c->clientrect().y2, s.kept - 4);  // the button style's bottom inset
    }
    EXPECT_EQ((std::array{l->size().x, l->size().y}), (std::array{150, 200}));  // the drop-down keeps its size
}

TEST_F(combobox_test, DropDownGrowsWithItsRowsUpTo199Pixels)
{
    auto c = combo(0);
    const auto l = c->listbox();
    l->set_item_height(18);
    std::vector<int> heights;
    for (int n = 1; n <= 12; ++n) {
        c->add_item(L"Row " + std::to_wstring(n));
        heights.push_back(l->size().y);
    }
    EXPECT_EQ(heights, (std::vector<int>{20, 40, 60, 80, 100, 120, 140, 160, 180, 180, 180, 180}));
    // 12 rows of 18 in the 178-pixel client area: the bar takes over.
    EXPECT_TRUE(l->scrollbar()->visible());
    EXPECT_EQ(l->scrollbar()->maximum(), 12 - 178 / 18);
}

TEST_F(combobox_test, WideRowsWidenTheDropDownNarrowOnesNeverShrinkIt)
{
    auto c = combo(0, 100, 100, 100, 30);
    const auto l = c->listbox();
    const auto font = l->style()->font;
    auto width = [&](const std::wstring& t) { return static_cast<int>(font->measureText(gfx.get(), t).x); };
    const std::wstring wide = L"A row of text much wider than the combobox itself";
    ASSERT_GT(width(wide), 100);
    const struct {
        std::wstring text;
        int width;
    } steps[] = {
        {L"short", 100},
        {wide, width(wide) + 64},
        {L"short again", width(wide) + 64},
        {wide + L"!", width(wide) + 64},  // wider than before but not than the drop-down
    };
    for (const auto& s : steps) {
        c->add_item(s.text);
        EXPECT_EQ(l->size().x, s.width);
    }
    EXPECT_EQ(c->size().x, 100);
}

TEST_F(combobox_test, SettingTheIndexShowsTheRowAndRaisesOnce)
{
    auto c = combo(3);
    int raised = 0;
    c->selection_changed += [&](std::shared_ptr<Control> s, const event_args&) {
        EXPECT_EQ(s, c);
        ++raised;
    };
    c->set_selected_index(2);
    EXPECT_EQ(raised, 1);
    EXPECT_EQ(c->text(), L"Entry 3");
    EXPECT_EQ(c->selected_index(), 2);
    EXPECT_EQ(c->selected_item(), L"Entry 3");
    EXPECT_FALSE(c->listbox()->visible());
    c->set_selected_index(2);  // the list's rule: the same index raises nothing
    EXPECT_EQ(raised, 1);
    c->set_selected_index(7);  // beyond the rows: clamped, raised
    EXPECT_EQ(raised, 2);
    EXPECT_EQ(c->text(), L"Entry 3");
}

TEST_F(combobox_test, ClicksOpenAndCloseTheDropDown)
{
    // The sheet's button: border 1, padding 6 and 3; a combobox at (100, 100) 150 x 30
    // has its client area from (107, 104) to 26 down: the drop-down opens at (100, 130).
    auto c = combo(12);
    const auto l = c->listbox();
    int raised = 0;
    c->selection_changed += [&](std::shared_ptr<Control>, const event_args&) { ++raised; };

    click(150, 115);
    ASSERT_TRUE(l->visible());
    EXPECT_TRUE(under_root(l));
    EXPECT_EQ(l->parent(), gui::get_root());
    EXPECT_EQ((std::array{l->position().x, l->position().y}), (std::array{100, 130}));
    EXPECT_TRUE(l->focus());
    EXPECT_EQ(gui::get_root()->controls().back(), l);  // on top

    click(150, 115);
    EXPECT_FALSE(l->visible());  // the press took the focus and closed it; the click did not reopen
    click(150, 115);
    EXPECT_TRUE(l->visible());

    // The drop-down's own scroll bar keeps it open; the next press anywhere else closes it.
    const auto bar = l->scrollbar();
    ASSERT_TRUE(bar->visible());
    const Vec2<int> b = bar->absolute_position();
    click(b.x + 10, b.y + 60);
    EXPECT_TRUE(bar->focus());
    EXPECT_TRUE(l->visible());
    click(600, 600);
    EXPECT_FALSE(l->visible());
    EXPECT_EQ(raised, 0);

    // Choosing a row: the text, closed, one event; pressing the chosen row again leaves it open.
    click(150, 115);
    ASSERT_TRUE(l->visible());
    bar->set_value(0);  // the press on the track scrolled
    const int row_h = l->item_height();
    const Vec2<int> o = l->absolute_position();
    click(o.x + 20, o.y + row_h + row_h / 2);
    EXPECT_EQ(raised, 1);
    EXPECT_EQ(c->text(), L"Entry 2");
    EXPECT_FALSE(l->visible());
    click(150, 115);
    ASSERT_TRUE(l->visible());
    click(o.x + 20, o.y + row_h + row_h / 2);
    EXPECT_EQ(raised, 1);
    EXPECT_TRUE(l->visible());
}

TEST_F(combobox_test, KeysGoOnChoosingRowsOfTheClosedDropDown)
{
    auto c = combo(4);
    const auto l = c->listbox();
    std::vector<std::wstring> chosen;
    c->selection_changed += [&](std::shared_ptr<Control>, const event_args&) { chosen.push_back(c->text()); };
    // Keys on the combobox itself never open it.
    c->set_focus(true);
    press_key(KEY_ENTER);
    press_key(KEY_DOWN);
    EXPECT_FALSE(l->visible());
    EXPECT_TRUE(chosen.empty());

    click(150, 115);
    ASSERT_TRUE(l->focus());
    press_key(KEY_DOWN);
    EXPECT_FALSE(l->visible());
    EXPECT_TRUE(l->focus());  // closing leaves the focus where it was
    // The runtime scans no keys while its focus holder is hidden; key messages that
    // still reach the closed drop-down go on choosing rows.
    for (const int k : {KEY_DOWN, KEY_DOWN, KEY_UP})
        l->send_message(msg(MessageType::key_press, l, k));
    EXPECT_FALSE(l->visible());
    EXPECT_EQ(chosen, (std::vector<std::wstring>{L"Entry 1", L"Entry 2", L"Entry 3", L"Entry 2"}));
}

TEST_F(combobox_test, DrawsTextAndKnobArrow)
{
    auto c = combo(3, 100, 100, 150, 30);
    c->set_selected_index(1);
    const auto knob = gui::get_style("comboKnob");
    auto arrow_at = [&](uint32_t colour) {
        std::set<std::pair<int, int>> got;
        for (int y = 100; y < 130; ++y)
            for (int x = 220; x < 250; ++x)
                if (pixel(x, y) == colour)
                    got.insert({x, y});
        return got;
    };
    // DrawArrowDown's V at (100 + 150 - 12, 100 + 15): its point row y + 3, arms up to y - 3.
    std::set<std::pair<int, int>> v;
    for (int dx = -4; dx <= 4; ++dx)
        for (int k = 0; k < 3; ++k)
            v.insert({238 + dx, 115 + 1 - std::abs(dx) + k});
    const struct {
        int enter_type;
        const char* look;
    } looks[] = {{MessageType::mouse_leave, "active"}, {MessageType::mouse_enter, "hover"}};
    for (const auto& lk : looks) {
        c->send_message(msg(lk.enter_type, c));
        draw_tree();
        EXPECT_EQ(arrow_at(argb(knob->get_state(lk.look)->skinColor)), v) << lk.look;
    }

    // The text: "Entry 2" at (105, trunc(100 + 15 - th / 2)) in the knob's text colour.
    c->send_message(msg(MessageType::mouse_leave, c));
    draw_tree();
    const auto drawn = pixels(Rect{101, 101, 200, 129});
    begin();
    gui::get_style("button")->get_state("active")->draw_frame(*gfx, Rect{100, 100, 250, 130}, 1.0f);
    const auto font = gui::get_style("button")->font;
    gfx->setColor(knob->get_state("active")->textcolor);
    gfx->setFont(font);
    gfx->drawString(L"Entry 2", 105, static_cast<int>(115.0f - font->measureText(gfx.get(), L"Entry 2").y * 0.5f));
    EXPECT_EQ(drawn, pixels(Rect{101, 101, 200, 129}));
}

TEST_F(combobox_test, WithoutItsDropDownNothingHappens)
{
    auto c = combo(3);
    c->listbox()->dispose();  // nothing else holds it now
    ASSERT_FALSE(c->listbox());
    int raised = 0;
    c->selection_changed += [&](std::shared_ptr<Control>, const event_args&) { ++raised; };
    c->set_selected_index(1);
    c->add_item(L"more");
    EXPECT_EQ((std::array{c->selected_index(), raised}), (std::array{0, 0}));
    EXPECT_EQ(c->selected_item(), L"");
    click(150, 115);  // no drop-down to open
    EXPECT_EQ(gui::get_root()->controls().size(), 1u);
    draw_tree();
    for (int y = 100; y < 130; ++y)
        for (int x = 228; x < 250; ++x)
            ASSERT_NE(pixel(x, y), argb(gui::get_style("comboKnob")->get_state("hover")->skinColor)) << x << "," << y;
}

TEST_F(combobox_test, DisposingTakesTheOpenDropDownFromTheRoot)
{
    auto c = combo(3);
    click(150, 115);
    const std::weak_ptr<ListBox> l = c->listbox();
    ASSERT_TRUE(under_root(l.lock()));
    c->dispose();
    EXPECT_TRUE(l.expired());
    EXPECT_TRUE(gui::get_root()->controls().empty());
}

TEST_F(combobox_test, FontlessComboboxDrawsNoText)
{
    init_fontless();
    auto c = combo(3);
    const Rect area{100, 100, 250, 130};
    draw_tree();
    const auto empty = pixels(area);
    c->set_selected_index(2);
    draw_tree();
    EXPECT_EQ(pixels(area), empty);
    EXPECT_GT(painted(area), 0);
}
