// Accordion: the lazy bar and panel, stacking and the scroll range, the wheel, toggling, the arrow, names.
#include "widget_fixture.h"

#include "gui/accordion.h"

#include <set>

using namespace orvgx;
using kvr_test::widget_test;

namespace {

std::array<int, 4> geometry(const Control& c) { return {c.position().x, c.position().y, c.size().x, c.size().y}; }

}  // namespace

class accordion_test : public widget_test {
protected:
    void SetUp() override
    {
        init_sheet();
        gui::set_mouse_enabled(false);
    }

    // An accordion at (50, 40), 300 x h; each page holds one control reaching `reach` pixels down its content
    // area (0: an empty page), so that it is reach + 5 + 32 high.
    std::shared_ptr<Accordion> accordion(const std::vector<int>& reach, int h = 400)
    {
        auto a = Control::create_new<Accordion>(50, 40, 300, h, nullptr);
        for (size_t i = 0; i < reach.size(); ++i) {
            auto p = a->add_page(L"Page " + std::to_wstring(i));
            if (reach[i] > 0)
                widget<Label>(4, 0, 200, reach[i], L"content", p->Content());
        }
        a->update_internal();
        return a;
    }

    void wheel_to(const std::shared_ptr<Control>& target, int type, int times = 1)
    {
        for (int i = 0; i < times; ++i) {
            Message m = msg(type, target);
            target->send_message(m);
        }
    }
};

TEST_F(accordion_test, TheScrollRangeFollowsThePagesInStepsOf24)
{
    const struct {
        std::vector<int> reach;  // per page
        int total;               // of the stack
        int maximum;
        bool enabled;
        int after_six_downs;
    } cases[] = {
        {{213, 213}, 500, 5, true, 5},  // (500 - 400 + 24) / 24
        {{263}, 300, 0, false, 0},
        {{363}, 400, 0, false, 0},      // exactly the accordion's height still fits
        {{364}, 401, 1, true, 1},
        {{}, 0, 0, false, 0},
    };
    for (const auto& c : cases) {
        auto a = accordion(c.reach);
        const auto bar = a->scrollbar();
        const auto panel = a->content();
        a->update_internal();  // again: without pages the first one made nothing
        EXPECT_EQ(panel->size().y, c.total) << c.total;
        EXPECT_EQ((std::array{bar->maximum(), bar->value()}), (std::array{c.maximum, 0})) << c.total;
        EXPECT_EQ(bar->enabled(), c.enabled) << c.total;
        EXPECT_TRUE(bar->visible()) << c.total;  // disabled, never hidden
        EXPECT_EQ(geometry(*bar), (std::array{280, 0, 20, 400})) << c.total;
        EXPECT_EQ(geometry(*panel), (std::array{0, 0, 278, c.total})) << c.total;
        for (const auto& p : a->pages())
            EXPECT_EQ(p->size().x, 279) << c.total;

        // The wheel on a control inside, or on the accordion itself, moves by one step and clamps.
        const std::shared_ptr<Control> inside = a->pages().empty() ? a : a->pages()[0]->Content()->controls()[0];
        wheel_to(inside, MessageType::wheel_down, 6);
        EXPECT_EQ(bar->value(), c.after_six_downs) << c.total;
        EXPECT_EQ(panel->position().y, -24 * c.after_six_downs) << c.total;
        wheel_to(a, MessageType::wheel_up, 1);
        EXPECT_EQ(bar->value(), std::max(c.after_six_downs - 1, 0)) << c.total;
        wheel_to(a, MessageType::wheel_up, 9);
        EXPECT_EQ(panel->position().y, 0) << c.total;
        a->dispose();
    }
}

TEST_F(accordion_test, PagesTakeTheHeightOfTheirContentAndCollapseToTheHeader)
{
    auto a = accordion({154, 0, 100});  // a control at y 10, 144 high; an empty page; a third page
    auto pages = a->pages();
    auto extra = pages[0]->Content()->controls()[0];
    extra->set_position(4, 10);
    extra->set_size(Vec2<int>(200, 144));
    a->update_internal();
    EXPECT_EQ(pages[0]->Content()->size().y, 159);
    EXPECT_EQ((std::array{pages[0]->size().y, pages[1]->size().y, pages[2]->size().y}), (std::array{191, 37, 137}));
    EXPECT_EQ((std::array{pages[0]->position().y, pages[1]->position().y, pages[2]->position().y}),
              (std::array{0, 191, 228}));
    EXPECT_EQ(geometry(*pages[0]->Content()), (std::array{0, 32, 279, 159}));

    // A click on the header, the title or the arrow toggles; the pages below move by the content's height.
    const auto header = pages[0]->controls()[0];
    const auto parts = header->controls();  // title label, arrow
    const struct {
        std::shared_ptr<Control> target;
        bool expanded;
        int second_y, total;
    } clicks[] = {
        {header, false, 32, 206},
        {parts[0], true, 191, 365},
        {parts[1], false, 32, 206},
        {header, true, 191, 365},
    };
    for (const auto& c : clicks) {
        Message m = msg(MessageType::mouse_click, c.target);
        c.target->send_message(m);
        EXPECT_EQ(pages[0]->is_expanded(), c.expanded) << c.total;
        EXPECT_EQ(pages[0]->Content()->visible(), c.expanded) << c.total;
        EXPECT_EQ(pages[1]->position().y, c.second_y) << c.total;
        EXPECT_EQ(a->content()->size().y, c.total) << c.total;
        EXPECT_EQ(pages[0]->size().y, 191) << c.total;  // its own height stays that of an expanded page
    }

    // expand and collapse touch the content area only.
    pages[2]->collapse();
    EXPECT_EQ((std::array<bool, 2>{pages[2]->Content()->visible(), pages[2]->is_expanded()}),
              (std::array<bool, 2>{false, true}));
    EXPECT_EQ(pages[2]->Content()->size().y, 0);
    EXPECT_EQ(a->content()->size().y, 365);
    pages[2]->expand();
    EXPECT_TRUE(pages[2]->Content()->visible());
    EXPECT_EQ(pages[2]->Content()->size().y, pages[2]->size().y - 32);

    // A page outside any accordion toggles without re-stacking anything.
    auto loose = Control::create_new<AccordionPage>(0, 0, 200, 100, L"Loose", nullptr);
    loose->toggle();
    EXPECT_FALSE(loose->is_expanded());
}

TEST_F(accordion_test, TheArrowPointsDownWhenOpenAndRightWhenClosed)
{
    auto a = accordion({20});
    const auto page = a->pages()[0];
    const auto header = page->controls()[0];
    const Vec2<int> o = header->absolute_position();  // the arrow paints in its parent's client coordinates
    auto grey = [&](int x, int y) {
        const uint32_t p = pixel(o.x + x, o.y + y);
        const int r = p >> 16 & 0xFF, g = p >> 8 & 0xFF, b = p & 0xFF;
        return r == g && g == b && r >= 126 && r <= 128;
    };
    for (bool open : {true, false}) {
        if (!open)
            page->toggle();
        draw_tree();
        std::set<std::pair<int, int>> want;
        for (int i = 0; i < 5; ++i)
            for (int k = 0; k < 9 - 2 * i; ++k)
                want.insert(open ? std::pair{10 + i + k, 14 + i} : std::pair{13 + i, 11 + i + k});
        // From (10, 14) 9 wide to (14, 18) 1 wide when open; (13, 11) 9 high to (17, 15) 1 high when closed.
        EXPECT_EQ(want.size(), 25u);
        EXPECT_TRUE(want.count(open ? std::pair{10, 14} : std::pair{13, 11}) &&
                    want.count(open ? std::pair{18, 14} : std::pair{13, 19}) &&
                    want.count(open ? std::pair{14, 18} : std::pair{17, 15}));
        std::set<std::pair<int, int>> got;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                if (grey(x, y))
                    got.insert({x, y});
        EXPECT_EQ(got, want) << (open ? "open" : "closed");
    }
}

TEST_F(accordion_test, PartsAreMadeOnceAndNamedAfterTheTitle)
{
    const int accordions = Accordion::_AccordionCount;
    auto a = Control::create_new<Accordion>(0, 0, 300, 200, nullptr);
    EXPECT_EQ(a->name(), L"Accordion" + std::to_wstring(accordions));
    EXPECT_TRUE(a->controls().empty());
    a->update_internal();  // nothing to stack yet
    const auto bar = a->scrollbar();
    EXPECT_EQ(a->scrollbar(), bar);
    const auto panel = a->content();
    EXPECT_EQ(a->content(), panel);
    EXPECT_EQ(a->controls(), (std::vector<std::shared_ptr<Control>>{bar, panel}));

    const int pages = AccordionPage::_AccordionPageCount;
    auto p = a->add_page(L"White balance");
    EXPECT_EQ(AccordionPage::_AccordionPageCount, pages + 1);
    const auto title = p->controls()[0]->controls()[0];
    EXPECT_EQ((std::array{p->name(), p->text(), title->text()}),
              (std::array<std::wstring, 3>{L"White balance", L"White balance", L"White balance"}));
    EXPECT_EQ(p->parent(), panel);
    EXPECT_EQ(a->pages(), (std::vector<std::shared_ptr<AccordionPage>>{p}));

    // A new size moves the bar to the new right edge; pages keep theirs.
    a->set_size(Vec2<int>(400, 250));
    EXPECT_EQ(geometry(*bar), (std::array{380, 0, 20, 250}));
    EXPECT_EQ(p->size().x, 279);

    // clear lets the pages go; dispose takes the whole tree apart.
    a->clear();
    EXPECT_TRUE(a->pages().empty());
    EXPECT_EQ(p->parent(), nullptr);
    EXPECT_TRUE(panel->controls().empty());
    a->dispose();
    EXPECT_EQ(a->parent(), nullptr);
    EXPECT_EQ(bar->parent(), nullptr);
    p->dispose();  // its other owner's part
}

TEST_F(accordion_test, AControlThatTakesTheWheelItselfKeepsIt)
{
    auto a = accordion({213, 213});
    auto page = a->pages()[0];
    auto plain = page->Content()->controls()[0];
    int plain_wheels = 0;
    plain->mouse_wheel += [&](std::shared_ptr<Control>, const mouse_event_args&) { ++plain_wheels; };
    wheel_to(plain, MessageType::wheel_down);
    EXPECT_EQ(plain_wheels, 0);  // consumed by the accordion on the way
    EXPECT_EQ(a->scrollbar()->value(), 1);

    // A list scrolls itself and marks the wheel handled before its ancestors see it.
    auto list = Control::create_new<ListBox>(0, 0, 200, 60, page->Content());
    list->set_item_height(20);
    for (int i = 0; i < 10; ++i)
        list->add_item(L"Row");
    wheel_to(list, MessageType::wheel_down);
    EXPECT_EQ(list->scrollbar()->value(), 1);
    EXPECT_EQ(a->scrollbar()->value(), 1);

    // Through the runtime: the wheel over the accordion with the mouse on.
    gui::set_mouse_enabled(true);
    move_to(60, 300);
    pass();
    wheel(-1);
    pass();
    EXPECT_EQ(a->scrollbar()->value(), 2);
}
