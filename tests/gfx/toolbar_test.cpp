// Toolbar and its items: the layout and indexes, the items' sizes, the separator's grey, the button list's label,
// and items measured without a font.
#include "widget_fixture.h"

#include "font.h"
#include "gui/toolbar.h"

using namespace orvgx;
using kvr_test::widget_test;

// Gives the bar 4 pixels of padding on every side; all the positions below are worked from it.
class toolbar_test : public widget_test {
protected:
    // Tool bar padding 4 each side, as in the worked example of the layout.
    void SetUp() override { init_sheet({{"styles", {{"toolBar", {{"padding", {-4, -4, 4, 4}}}}}}}); }

    std::shared_ptr<Toolbar> bar(int x = 10, int y = 300, int w = 500, int h = 100)
    {
        return Control::create_new<Toolbar>(x, y, w, h, nullptr);
    }
    static std::array<int, 4> geometry(const Control& c)
    {
        return {c.position().x, c.position().y, c.size().x, c.size().y};
    }
};

// Items are placed left to right from the padding, each advancing its width plus 8, and each is
// centred vertically in the 92-pixel client height. The button is 40 + 32 = 72 wide and sits at y
// 4 + (92 - 128) / 2 = -14. The separator sits at x 4 + 72 + 8 = 84 and y 4 + (92 - 64) / 2 = 18.
// The bar's width becomes the last item's end plus 8 and the right padding, while its height stays
// 100.
TEST_F(toolbar_test, ItemsLineUpEightPixelsApartAndTheBarTakesTheirWidth)
{
    const auto font = gui::get_style("toolButton")->font;
    ASSERT_EQ(font->measureText(gfx.get(), L"Pause").x, 40.0f);  // the example's text width
    auto tb = bar();
    int painted_handlers = 0;
    tb->paint += [&](std::shared_ptr<Control>, const paint_event_args&) { ++painted_handlers; };

    auto button = Control::create_new<ToolButton>(std::wstring(L"Pause"));
    auto sep = Control::create_new<ToolSeperator>();
    EXPECT_EQ(geometry(*button), (std::array{0, 0, 72, 128}));
    EXPECT_EQ(button->text_align(), ContentAlignment::bottom_center);
    EXPECT_EQ(button->style(), gui::get_style("toolButton"));
    EXPECT_EQ(geometry(*sep), (std::array{0, 0, 1, 64}));
    EXPECT_EQ(sep->style(), gui::get_style("button"));

    tb->add_tool_item(button);
    tb->add_tool_item(sep);
    EXPECT_EQ(geometry(*button), (std::array{4, -14, 72, 128}));
    EXPECT_EQ(geometry(*sep), (std::array{84, 18, 1, 64}));
    EXPECT_EQ((std::array{tb->size().x, tb->size().y}), (std::array{4 + 80 + 9 + 4, 100}));
    EXPECT_EQ(button->parent(), tb);

    auto list = Control::create_new<ToolButtonList>(std::wstring(L"Pause"));
    // The item is hidden before it is added; the visibility check after adding shows the layout
    // turns it back on.
    list->set_visible(false);  // the layout shows every item
    tb->add_tool_item(list);
    // It follows the separator at 84 + 1 + 8 = 93, which widens the bar to 93 + 80 + 4 = 177.
    EXPECT_EQ(geometry(*list), (std::array{93, -14, 72, 128}));
    EXPECT_TRUE(list->visible());
    EXPECT_EQ(tb->size().x, 93 + 80 + 4);
    EXPECT_EQ((std::array{button->index(), sep->index(), list->index()}), (std::array{0, 1, 2}));
    // Through either base the item is the same object.
    const std::shared_ptr<ToolItem> as_item = list;
    // Casting through the ToolItem base must reach the same object as the direct Control pointer.
    EXPECT_EQ(std::dynamic_pointer_cast<Control>(as_item), std::static_pointer_cast<Control>(list));

    // The bar draws its frame over its bounds and runs no paint handlers.
    draw_tree();
    const Rect rb = tb->renderbounds();
    EXPECT_EQ((std::array{rb.x1, rb.y1, rb.x2, rb.y2}), (std::array{10, 300, 10 + 177, 400}));
    EXPECT_EQ(pixel(12, 302), rgb(0x2D2D30));
    EXPECT_EQ(pixel(12, 399), rgb(0x3F3F46));  // the bottom border
    // The frame has been drawn, yet the counter stayed at zero, so the bar's own drawing does not
    // run the paint handlers.
    EXPECT_EQ(painted_handlers, 0);
}

TEST_F(toolbar_test, SeparatorIsGreyExactlyOverItsBounds)
{
    auto tb = bar(10, 300, 500, 100);
    auto sep = Control::create_new<ToolSeperator>();
    tb->add_tool_item(Control::create_new<ToolButton>(std::wstring(L"Pause")));
    tb->add_tool_item(sep);
    int painted_handlers = 0;
    sep->paint += [&](std::shared_ptr<Control>, const paint_event_args&) { ++painted_handlers; };
    for (const char* style : {"button", "slider", "toolButton"}) {
        sep->set_style(gui::get_style(style));  // whatever its style
        draw_tree();
        // On screen: bar client origin (14, 304), the separator at (84, 18): x 98, y 322..385.
        const Rect r{98, 322, 99, 386};
        EXPECT_EQ(pixels(r), std::vector<uint32_t>(64, rgb(0x848484))) << style;
        for (const auto& [x, y] : {std::pair{97, 340}, std::pair{99, 340}, std::pair{98, 321}, std::pair{98, 386}})
            EXPECT_NE(pixel(x, y), rgb(0x848484)) << style << " " << x << "," << y;
    }
    EXPECT_EQ(painted_handlers, 0);
}

TEST_F(toolbar_test, ButtonListKeepsItsLabelAndHeight)
{
    auto list = Control::create_new<ToolButtonList>(std::wstring(L"Mode"));
    const auto font = gui::get_style("toolButton")->font;
    const int tw = static_cast<int>(font->measureText(gfx.get(), L"Mode").x);
    // The list's width is its label width plus 32. The set_size below shows it takes any width it
    // is given.
    EXPECT_EQ(geometry(*list), (std::array{0, 0, tw + 32, 128}));
    EXPECT_EQ(list->style(), gui::get_style("toolButton"));
    EXPECT_EQ(list->text_align(), ContentAlignment::bottom_center);
    EXPECT_FALSE(list->auto_size());
    list->set_size(Vec2<int>(90, 128));
    EXPECT_EQ((std::array{list->size().x, list->size().y}), (std::array{90, 128}));  // no 32-pixel limit

    list->add_item(L"Fast");
    list->add_item(L"Slow");
    list->set_selected_index(1);
    // Selecting an item leaves the label text as it was, whether read through the list or through
    // the Control base.
    EXPECT_EQ(list->selected_item(), L"Slow");
    EXPECT_EQ(list->text(), L"Mode");
    const std::shared_ptr<Control> as_control = list;
    EXPECT_EQ(as_control->text(), L"Mode");
}

TEST_F(toolbar_test, AnOverlongLabelMovesLeftByItsOverhang)
{
    // Against the same frame and text drawn where the rule puts the label: x + 4 + cw / 2 - tw / 2
    // (the toolButton padding is 4), less the overhang beyond cw; compared above the drop-down mark.
    const std::wstring label = L"Resolution";
    const auto style = gui::get_style("toolButton");
    const Vec2<float> t = style->font->measureText(gfx.get(), label);
    const int x = 200, y = 200;
    // The shift is how far the label overruns the client width: 30 pixels to spare gives 0, and a
    // client 20 narrower than the text gives 20.
    const struct {
        int cw;
        int shift;
    } cases[] = {
        {static_cast<int>(t.x) + 30, 0},
        {static_cast<int>(t.x) - 20, 20},
        {static_cast<int>(t.x) - 5, 5},
    };
    for (const auto& c : cases) {
        auto list = Control::create_new<ToolButtonList>(label);
        list->set_position(x, y);
        list->set_size(Vec2<int>(c.cw + 8, 128));
        draw_tree();
        // Only the area above the bottom 10 rows is compared, which leaves out the drop-down mark.
        const Rect above_mark{x, y, x + c.cw + 8, y + 128 - 10};
        const auto drawn = pixels(above_mark);
        begin();
        gfx->setScissor(x, y, c.cw + 8, 128);
        style->get_state("active")->draw_frame(*gfx, Rect{x, y, x + c.cw + 8, y + 128}, 1.0f);
        gfx->setColor(style->textcolor);
        gfx->setAlpha(1.0f);
        gfx->setFont(style->font);
        // Centres in floating point, then truncates, as the layout rule does: x + 4 is the
        // client's left edge inside the toolButton padding.
        const int centred = static_cast<int>(static_cast<float>(x + 4 + c.cw / 2) - t.x * 0.5f);
        gfx->drawString(label, centred - c.shift, static_cast<int>(static_cast<float>(y + 124) - t.y) - 4);
        EXPECT_EQ(drawn, pixels(above_mark)) << "client width " << c.cw;
        list->dispose();
    }
}

TEST_F(toolbar_test, FontlessItemsMeasureNothingAndDrawNoText)
{
    init_fontless();
    auto tb = bar();
    auto button = Control::create_new<ToolButton>(std::wstring(L"Pause"));
    auto list = Control::create_new<ToolButtonList>(std::wstring(L"Mode"));
    // Without a font the text measures 0 wide, so both items are only their 32 pixels of extra
    // width.
    EXPECT_EQ(geometry(*button), (std::array{0, 0, 32, 128}));
    EXPECT_EQ(geometry(*list), (std::array{0, 0, 32, 128}));
    tb->add_tool_item(button);
    tb->add_tool_item(list);
    const Rect area{10, 300, 10 + tb->size().x, 400};
    draw_tree();
    const auto first = pixels(area);
    EXPECT_GT(painted(area), 0);
    button->set_text(L"Other");
    list->add_item(L"Row");
    list->set_selected_index(0);
    draw_tree();
    // Changing the button's text and the list's selected item leaves the pixels unchanged, so no
    // text is drawn at all.
    EXPECT_EQ(pixels(area), first);
}
