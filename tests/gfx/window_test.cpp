// Window: the title bar's geometry, the close button, dragging by the messages addressed to the window.
#include "widget_fixture.h"

#include "font.h"

using namespace orvgx;
using kvr_test::mouse_at;
using kvr_test::widget_test;
using strings = std::vector<std::string>;

namespace {

class window_probe : public Window {
public:
    using Window::Window;
    std::shared_ptr<Button> closer() const { return close_button; }
    bool drags() const { return dragging; }
    Rect laid_out() const { return bounds; }
};

}  // namespace

TEST_F(widget_test, WindowTitleBarIconAndCloseButton)
{
    // A 30-pixel title bar: padding top -30, bottom 0.
    init_sheet({{"styles", {{"window", {{"padding", {0, -30, 0, 0}}}}}}});
    auto w = widget<window_probe>(100, 100, 300, 200, L"Camera settings");
    EXPECT_EQ(w->clientrect().y1, 31);  // below the bar and the 1-pixel border
    const auto close = w->closer();
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->parent(), w);
    EXPECT_EQ((std::array{close->position().x, close->position().y, close->size().x, close->size().y}),
              (std::array{0, 0, 30, 30}));
    EXPECT_EQ(close->style(), gui::get_style("button"));
    close->set_visible(false);  // out of the way of the title bar's pixels

    w->set_icon(red_image(10, 10));
    draw_tree();
    // The icon centred at (x + 15, y + 15).
    EXPECT_TRUE(red(pixel(110, 110)));
    EXPECT_TRUE(red(pixel(119, 119)));
    EXPECT_FALSE(red(pixel(109, 110)));
    EXPECT_FALSE(red(pixel(120, 119)));

    // The title at x + 35, centred in the bar: the same pixels as the text drawn there.
    const Style& s = *w->style();
    const Rect bar{101, 101, 399, 130};
    const auto drawn = pixels(bar);
    begin();
    s.draw_frame(*gfx, Rect{100, 100, 400, 300}, 1.0f);
    gfx->setColor(s.textcolor);
    gfx->setFont(s.font);
    const float th = s.font->measureText(gfx.get(), L"Camera settings").y;
    gfx->drawString(L"Camera settings", 135.0f, 100.0f - th * 0.5f + 15.0f);
    gfx->drawImage(red_image(10, 10), 110.0f, 110.0f);
    EXPECT_EQ(drawn, pixels(bar));

    // Without an icon nothing is drawn left of the title.
    w->set_icon(nullptr);
    draw_tree();
    EXPECT_EQ(pixel(115, 115), rgb(0x2D2D30));  // the title bar's colour
}

TEST_F(widget_test, WindowDragsByItsOwnMouseMessages)
{
    init_sheet();
    auto w = widget<window_probe>(100, 100, 300, 200, L"");
    auto child = widget<Button>(10, 10, 50, 20, L"", w);
    seen.watch(w, "W");
    seen.take();
    const Rect before = w->laid_out();
    auto send = [&](int type, std::shared_ptr<Control> to, int x, int y, bool held) {
        w->send_message(msg(type, std::move(to), KEY_UNKNOWN, mouse_at(x, y, held)));
    };
    auto at = [&] { return std::array{w->position().x, w->position().y}; };

    // A press on a child starts nothing; the message passes through.
    child->send_message(msg(MessageType::mouse_down, child, KEY_UNKNOWN, mouse_at(120, 150, true)));
    send(MessageType::mouse_move, w, 200, 200, true);
    EXPECT_FALSE(w->drags());
    EXPECT_EQ(at(), (std::array{100, 100}));

    // Press on the window, move by (dx, dy): moved by the same, bounds and size untouched, no resized.
    send(MessageType::mouse_down, w, 150, 110, true);
    EXPECT_TRUE(w->drags());
    send(MessageType::mouse_move, w, 175, 102, true);
    send(MessageType::mouse_move, w, 180, 130, true);
    EXPECT_EQ(at(), (std::array{130, 120}));
    const Rect after = w->laid_out();
    EXPECT_EQ((std::array{after.x1, after.y1, after.x2, after.y2}), (std::array{before.x1, before.y1, before.x2, before.y2}));
    for (const auto& e : seen.take())
        EXPECT_EQ(e.find("resized"), std::string::npos) << e;

    // Other messages keep the drag; without a mouse_up it goes on.
    send(MessageType::mouse_leave, w, 180, 130, true);
    send(MessageType::mouse_move, w, 190, 130, true);
    EXPECT_EQ(at(), (std::array{140, 120}));
    send(MessageType::mouse_up, w, 190, 130, false);
    EXPECT_FALSE(w->drags());
    send(MessageType::mouse_move, w, 250, 250, false);
    EXPECT_EQ(at(), (std::array{140, 120}));

    // Through the runtime: a press on the title bar drags, the pick follows the new place.
    move_to(160, 130);
    pass();
    button(0, true);
    pass();
    move_to(200, 170);
    pass();
    button(0, false);
    pass();
    EXPECT_EQ(at(), (std::array{180, 160}));
    EXPECT_FALSE(w->drags());
}

TEST_F(widget_test, FontlessWindowsAndLabelsDrawNoText)
{
    init_fontless();
    auto w = widget<Window>(100, 100, 300, 200, L"Title");
    auto l = widget<Label>(10, 40, 100, 30, L"Text", w);
    auto b = widget<Button>(10, 80, 100, 30, L"OK", w);
    l->set_auto_size(true);
    b->set_auto_size(true);
    EXPECT_EQ(l->font, nullptr);
    EXPECT_NO_THROW(draw_tree());
    EXPECT_EQ((std::array{l->size().x, l->size().y}), (std::array{2, 0}));  // measured as (0, 0)
    EXPECT_EQ((std::array{b->size().x, b->size().y}), (std::array{2, 2}));
    EXPECT_EQ(pixel(200, 115), rgb(0x2D2D30));  // the bar, without a title
}
