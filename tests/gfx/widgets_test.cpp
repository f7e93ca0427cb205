// Panel, Label, Button and Canvas: text placement, cutting and auto-size, the button's states and looks, names.
#include "widget_fixture.h"

#include "font.h"

using namespace orvgx;
using kvr_test::mouse_at;
using kvr_test::widget_test;
using strings = std::vector<std::string>;

namespace {

// Reaches the button's visual state.
class button_probe : public Button {
public:
    using Button::Button;
    // Exposes the protected `state` string that picks the button's look; the tables below use the
    // values "active", "hover" and "down".
    std::string look() const { return state; }
    // Exposes `key_pressed`, the flag that an Enter key_down sets and a later Enter key_press
    // needs before it clicks.
    bool key_armed() const { return key_pressed; }
    // Forces both the look and the armed flag, so each table case starts from its own state and
    // not from whatever the previous case left.
    void set(const std::string& s, bool armed)
    {
        state = s;
        key_pressed = armed;
    }
};

}  // namespace

TEST(TextPlacement, NineAlignmentsForLabelAndButton)
{
    // A control at (100, 50), 40 high, client (4, 2)-(116, 38): cw 112, ch 36; text 31.5 x 21.
    const Vec2<int> at(100, 50);
    // Insets of (4, 2) give cw = 116 - 4 = 112 and ch = 38 - 2 = 36. Worked middle_center for the
    // label: x = 100 + 112/2 - 31.5/2 = 140.25, truncated to 140; y = 50 + 40/2 - 21/2 = 59.5,
    // truncated to 59.
    const Rect client{4, 2, 116, 38};
    const struct {
        int align;
        int lx, ly;  // label
        int bx, by;  // button
    } cases[] = {
        {0, 140, 69, 144, 67},  // bottom_center: the button counts from its client rectangle
        {1, 102, 65, 102, 65},  // bottom_left: the client height
        {2, 180, 69, 180, 69},
        {3, 140, 59, 140, 59},
        {4, 102, 59, 102, 59},  // middle_left: X + 2, no client inset
        {5, 180, 59, 180, 59},
        {6, 140, 50, 140, 50},
        {7, 102, 50, 102, 50},
        {8, 180, 50, 180, 50},
        {9, 100, 50, 100, 50},  // no alignment: the position itself
    };
    // Each alignment is placed twice, once as a label (false) and once as a button (true). Only
    // bottom_center differs: the button adds the client origin, x = 100 + 4 + 56 - 15.75 = 144.25
    // -> 144 and y = 50 + 2 + 36 - 21 = 67.
    for (const auto& c : cases) {
        const auto a = static_cast<ContentAlignment>(c.align);
        const Vec2<int> l = text_position(a, at, 40, client, 31.5f, 21.0f, false);
        const Vec2<int> b = text_position(a, at, 40, client, 31.5f, 21.0f, true);
        EXPECT_EQ((std::array{l.x, l.y, b.x, b.y}), (std::array{c.lx, c.ly, c.bx, c.by})) << "alignment " << c.align;
    }
    // Without insets a button's bottom_center is the label's.
    const Rect bare{0, 0, 120, 40};
    // With a zero client origin the button's extra offset vanishes: x = 100 + 60 - 15.75 = 144.25
    // -> 144 and y = 50 + 40 - 21 = 69 for both kinds.
    const Vec2<int> l = text_position(ContentAlignment::bottom_center, at, 40, bare, 31.5f, 21.0f, false);
    const Vec2<int> b = text_position(ContentAlignment::bottom_center, at, 40, bare, 31.5f, 21.0f, true);
    EXPECT_EQ((std::array{l.x, l.y}), (std::array{144, 69}));
    EXPECT_EQ((std::array{b.x, b.y}), (std::array{144, 69}));
    // Truncation toward zero left of the origin: -50 + 56 - 15.75 = -9.75 -> -9.
    EXPECT_EQ(text_position(ContentAlignment::top_center, Vec2<int>(-50, 0), 40, client, 31.5f, 21.0f, false).x, -9);
}

// For each of the nine alignments the tree is drawn and read back, then the overlay is cleared and
// the frame and string are drawn by hand at text_position's point. Pixel equality means the label
// draws exactly its frame and then its text there.
TEST_F(widget_test, LabelsDrawTheirTextWhereThePlacementSays)
{
    init_sheet();
    auto label = widget<Label>(100, 50, 120, 40, L"Ag");
    const Style& s = *label->style();
    const Vec2<float> t = label->font->measureText(gfx.get(), L"Ag");
    // The compared area reaches past the label's box (100..220, 50..90), so stray pixels just
    // outside it would also fail.
    const Rect area{90, 40, 240, 100};
    for (int a = 0; a <= 8; ++a) {
        label->set_text_align(static_cast<ContentAlignment>(a));
        draw_tree();
        const auto drawn = pixels(area);
        // Clears the overlay again so that the reference starts from the same blank state as the
        // tree's drawing.
        begin();
        s.draw_frame(*gfx, Rect{100, 50, 220, 90}, 1.0f);
        gfx->setColor(s.textcolor);
        gfx->setFont(label->font);
        const Vec2<int> p = text_position(static_cast<ContentAlignment>(a), label->position(), 40,
                                          label->clientrect(), t.x, t.y, false);
        gfx->drawString(L"Ag", p.x, p.y);
        EXPECT_EQ(drawn, pixels(area)) << "alignment " << a;
    }
}

// One label, 90 wide, over a text that cannot fit: first the cut drawing, then width zero, then
// auto-size.
TEST_F(widget_test, LabelsCutToTheLongestFittingPrefixOrSizeThemselves)
{
    init_sheet();
    const std::wstring text = L"Exposure time (ms)";
    auto label = widget<Label>(10, 10, 90, 30, text);
    label->set_text_align(ContentAlignment::top_left);
    // Records the messages the label raises under the prefix "L", so the test can check that a cut
    // sends nothing and auto-size sends exactly one resize.
    seen.watch(label, "L");
    const auto& font = label->font;

    // The longest prefix whose width fits, found independently of the label.
    std::wstring fit;
    // A brute-force search that does not rely on the label: every prefix is measured and the last
    // one that fits is kept.
    for (size_t n = 1; n <= text.size(); ++n)
        if (font->getTextWidth(gfx.get(), text.substr(0, n)) <= 90)
            fit = text.substr(0, n);
    // Guards the precondition that the whole text is wider than 90, so a cut is really exercised.
    ASSERT_LT(fit.size(), text.size());
    draw_tree();
    const Rect area{0, 0, 120, 50};
    const auto drawn = pixels(area);
    begin();
    label->style()->draw_frame(*gfx, Rect{10, 10, 100, 40}, 1.0f);
    gfx->setColor(label->style()->textcolor);
    gfx->setFont(font);
    // Drawn at (12, 10): top_left puts text at X + 2 and at Y itself, as in the placement table.
    gfx->drawString(fit, 12, 10);
    EXPECT_EQ(drawn, pixels(area));
    EXPECT_EQ(label->text(), text);  // the text itself stays whole
    EXPECT_TRUE(seen.take().empty());

    // Width 0: nothing at all.
    label->set_size(Vec2<int>(0, 30));
    draw_tree();
    EXPECT_EQ(painted(area), 0);
    EXPECT_EQ(label->text(), text);

    // Auto-size: trunc(width) + 2 by the line height, on every frame, with a resized message.
    seen.take();
    label->set_auto_size(true);
    draw_tree();
    const int w = font->getTextWidth(gfx.get(), text);
    EXPECT_EQ((std::array{label->size().x, label->size().y}), (std::array{w + 2, font->line_height}));
    EXPECT_EQ(seen.take(), (strings{"L.resized"}));
    // A 20-pixel strip ending at the text's measured end must hold ink, which shows that the grown
    // label no longer cuts.
    EXPECT_GT(painted(Rect{10 + w - 20, 10, 10 + w, 40}), 0);  // the end of the text shows
}

// The cut against a plain search: the longest prefix whose measured width is at most the label's width.
// Right-aligned, so the prefix's own width places it too.
TEST_F(widget_test, LabelCutsAreTheLongestPrefixThatFits)
{
    init_sheet();
    auto label = widget<Label>(10, 10, 90, 30, L"");
    label->set_text_align(ContentAlignment::middle_right);
    const auto& font = label->font;
    const auto width = [&](const std::wstring& t) { return font->getTextWidth(gfx.get(), t); };
    // Searches down from the whole text and returns the first prefix that fits, or an empty string
    // when not even one character fits.
    const auto longest_fitting = [&](const std::wstring& t, int w) {
        for (size_t n = t.size(); n > 0; --n)
            if (width(t.substr(0, n)) <= w)
                return t.substr(0, n);
        return std::wstring();
    };
    // A character with no glyph measures zero wide. Several cases below use it so that prefixes of
    // equal width sit at the cut.
    const std::wstring none(1, L'\u4e2d');  // no glyph in the face: no advance
    std::wstring long_text;
    // 2000 characters cycling through a to z: far wider than 90, so the cut runs over a long text.
    for (int i = 0; i < 2000; ++i)
        long_text += static_cast<wchar_t>(L'a' + i % 26);
    const struct {
        const char* name;
        std::wstring text;
        int width;
    } cases[] = {
        {"empty", L"", 90},
        {"fits exactly", L"Exposure", width(L"Exposure")},
        {"one pixel too wide", L"Exposure", width(L"Exposure") - 1},
        {"no glyph at the cut", L"Gain" + none + none + L"dB", width(L"Gain")},
        {"no glyph after the cut", L"Gain" + none + L"dB" + none, width(L"Gain") + 1},
        {"nothing fits", L"Gain", 1},
        {"only characters without a glyph fit", none + none + L"Gain", 1},
        {"long text", long_text, 90},
    };
    const Rect area{0, 0, 200, 60};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case sets both the text and the width; the height stays 30, and so does the box's
        // origin (10, 10).
        label->set_text(c.text);
        label->set_size(Vec2<int>(c.width, 30));
        draw_tree();
        const auto drawn = pixels(area);
        begin();
        const std::wstring shown = longest_fitting(c.text, c.width);
        // The real label clips to its own box, so the reference clips to the same box; otherwise
        // the hand-drawn text could spill past it.
        gfx->setScissor(10, 10, c.width, 30);  // a control draws inside its own box
        label->style()->draw_frame(*gfx, Rect{10, 10, 10 + c.width, 40}, 1.0f);
        // Right alignment depends on the shown prefix's width, so that width, not the whole
        // text's, is fed in as the text width.
        const Vec2<int> p = text_position(ContentAlignment::middle_right, label->position(), 30, label->clientrect(),
                                          static_cast<float>(width(shown)), static_cast<float>(font->line_height),
                                          false);
        gfx->setColor(label->style()->textcolor);
        gfx->setFont(font);
        gfx->drawString(shown, p.x, p.y);
        EXPECT_EQ(drawn, pixels(area));
        EXPECT_EQ(label->text(), c.text);
    }
}

TEST_F(widget_test, DisabledLabelsDimTheirTextButtonsDoNot)
{
    init_sheet();
    auto label = widget<Label>(10, 10, 200, 30, L"Gain");
    auto button = widget<Button>(10, 60, 200, 30, L"Gain");
    // Redraws one control's text as the control would, at middle_center. The last argument chooses
    // button placement when `c` is a Button.
    auto text_of = [&](Control& c, std::shared_ptr<ImageFont> font, Color color, float alpha) {
        const Vec2<float> t = font->measureText(gfx.get(), L"Gain");
        const Vec2<int> p = text_position(ContentAlignment::middle_center, c.position(), c.size().y, c.clientrect(),
                                          t.x, t.y, dynamic_cast<Button*>(&c) != nullptr);
        gfx->setColor(color);
        gfx->setAlpha(alpha);
        gfx->setFont(font);
        gfx->drawString(L"Gain", p.x, p.y);
    };
    const Style& ls = *label->style();
    // The button is drawn with its "active" sub-style in both passes, at alpha 1, so disabling a
    // button leaves its pixels unchanged.
    const std::shared_ptr<Style> bs = button->style()->get_state("active");
    const Rect area{0, 0, 220, 100};
    for (const bool enabled : {true, false}) {
        label->set_enabled(enabled);
        button->set_enabled(enabled);
        draw_tree();
        const auto drawn = pixels(area);
        begin();
        ls.draw_frame(*gfx, Rect{10, 10, 210, 40}, 1.0f);
        // Only the label's text changes when it is disabled: it is drawn at half alpha.
        text_of(*label, label->font, ls.textcolor, enabled ? 1.0f : 0.5f);
        bs->draw_frame(*gfx, Rect{10, 60, 210, 90}, 1.0f);
        text_of(*button, bs->font, bs->textcolor, 1.0f);
        EXPECT_EQ(drawn, pixels(area)) << (enabled ? "enabled" : "disabled");
    }
}

TEST_F(widget_test, ButtonStateTable)
{
    init_sheet();
    auto b = widget<button_probe>(10, 10, 100, 30, L"OK");
    // A second control, used as the target of a message that is not addressed to b.
    auto other = widget<Control>(200, 10, 10, 10, L"");
    int clicks = 0;
    std::shared_ptr<Control> sender;
    b->click += [&](std::shared_ptr<Control> s, const event_args&) {
        ++clicks;
        sender = s;
    };
    seen.watch(b, "B");
    // Both mouse states lie at (20, 20), inside the button's box (10..110, 10..40).
    const auto released = mouse_at(20, 20);
    const auto held = mouse_at(20, 20, true);
    const struct {
        const char* name;
        std::string from;
        bool armed;
        int type;
        int key;
        mouse_state mouse;
        std::string to;
        bool armed_after;
        int clicks;
        bool handled;
    } cases[] = {
        {"enter", "active", false, MessageType::mouse_enter, KEY_UNKNOWN, released, "hover", false, 0, false},
        {"press", "hover", false, MessageType::mouse_down, KEY_UNKNOWN, held, "down", false, 0, false},
        {"release", "down", false, MessageType::mouse_up, KEY_UNKNOWN, released, "hover", false, 1, false},
        {"leave released", "hover", false, MessageType::mouse_leave, KEY_UNKNOWN, released, "active", false, 0, false},
        {"leave held", "down", false, MessageType::mouse_leave, KEY_UNKNOWN, held, "hover", false, 0, false},
        {"Enter down", "active", false, MessageType::key_down, KEY_ENTER, released, "down", true, 0, true},
        {"Enter press", "down", true, MessageType::key_press, KEY_ENTER, released, "active", false, 1, true},
        {"Enter press unarmed", "hover", false, MessageType::key_press, KEY_ENTER, released, "hover", false, 0, false},
        {"Enter down again", "down", true, MessageType::key_down, KEY_ENTER, released, "down", true, 0, false},
        {"other key down", "active", false, MessageType::key_down, KEY_SPACE, released, "active", false, 0, false},
        {"other key press", "down", true, MessageType::key_press, KEY_SPACE, released, "down", true, 0, false},
        {"click message", "hover", false, MessageType::mouse_click, KEY_UNKNOWN, released, "hover", false, 0, false},
    };
    // Each case sets the starting look and armed flag, zeroes the click count, sends one message
    // and checks four things. A click comes only from a mouse_up in "down" or an armed Enter
    // key_press. Only the arming key_down and the clicking key_press are marked handled.
    for (const auto& c : cases) {
        b->set(c.from, c.armed);
        clicks = 0;
        auto m = msg(c.type, b, c.key, c.mouse);
        b->send_message(m);
        EXPECT_EQ(b->look(), c.to) << c.name;
        EXPECT_EQ(b->key_armed(), c.armed_after) << c.name;
        EXPECT_EQ(clicks, c.clicks) << c.name;
        EXPECT_EQ(m.handled, c.handled) << c.name;
    }
    // Both clicking cases pass b itself as the sender, so the last sender seen must be b.
    EXPECT_EQ(sender, b);
    // Handled Enter messages stay out of the button's own key lists; the unhandled reach them.
    seen.take();
    // The first key_down arms the button and is handled. The second finds it already armed, goes
    // unhandled and is the only one recorded. The key_press clicks and is handled.
    b->set("active", false);
    b->send_message(msg(MessageType::key_down, b, KEY_ENTER));
    b->send_message(msg(MessageType::key_down, b, KEY_ENTER));
    b->send_message(msg(MessageType::key_press, b, KEY_ENTER));
    EXPECT_EQ(seen.take(), (strings{"B.key_down:28"}));

    // Messages already handled, or for another control, change nothing.
    clicks = 0;
    b->set("active", false);
    // A message already marked handled is ignored, and a mouse_up addressed to another control
    // does not reach b's state.
    auto done = msg(MessageType::mouse_down, b);
    done.handled = true;
    b->send_message(done);
    b->send_message(msg(MessageType::mouse_up, other));
    EXPECT_EQ(b->look(), "active");
    EXPECT_EQ(clicks, 0);
}

// Input goes through the fixture's simulated mouse and keyboard, and each pass() runs it through
// the runtime's dispatch instead of send_message.
TEST_F(widget_test, ButtonClicksThroughTheRuntime)
{
    init_sheet();
    auto b = widget<button_probe>(100, 100, 100, 40, L"OK");
    int clicks = 0;
    b->click += [&](std::shared_ptr<Control>, const event_args&) { ++clicks; };

    // Press and release on the button: one click.
    move_to(150, 120);
    pass();
    button(0, true);
    pass();
    EXPECT_EQ(b->look(), "down");
    button(0, false);
    pass();
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(b->look(), "hover");

    // Press, leave with the button held, release elsewhere: no click.
    button(0, true);
    pass();
    move_to(400, 400);
    pass();
    // Leaving with the button held drops the look only to "hover", as in the table's "leave held"
    // case.
    EXPECT_EQ(b->look(), "hover");
    button(0, false);
    pass();
    // The release happens outside the button, so the count stays 1.
    EXPECT_EQ(clicks, 1);

    // Enter: the look goes down with the key, the click comes with the release.
    b->set_focus(true);
    key(KEY_ENTER, true);
    pass();
    EXPECT_EQ(b->look(), "down");
    EXPECT_EQ(clicks, 1);
    key(KEY_ENTER, false);
    pass();
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(b->look(), "active");

    // The focus arrives between key_down and key_press: nothing.
    auto other = widget<Control>(300, 300, 10, 10, L"");
    // While the key goes down the focus is on `other`, so b is never armed; its key_press then
    // counts as the table's unarmed Enter press.
    other->set_focus(true);
    key(KEY_ENTER, true);
    pass();
    b->set_focus(true);
    key(KEY_ENTER, false);
    pass();
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(b->look(), "active");

    // A toggle flips on every click, by mouse and by Enter.
    b->toggle = true;
    move_to(150, 120);
    pass();
    button(0, true);
    pass();
    button(0, false);
    pass();
    EXPECT_TRUE(b->checked);
    key(KEY_ENTER, true);
    pass();
    key(KEY_ENTER, false);
    pass();
    EXPECT_FALSE(b->checked);
    EXPECT_EQ(clicks, 4);
}

TEST_F(widget_test, ButtonLooksFollowStateFocusAndChecked)
{
    init_sheet();
    auto b = widget<button_probe>(100, 100, 100, 40, L"");
    // The border's corner and a pixel of the padding ring tell the looks apart.
    const struct {
        const char* name;
        std::string state;
        bool focus;
        bool checked;
        uint32_t corner, ring;
    } cases[] = {
        {"active", "active", false, false, 0x3F3F46, 0x333337},
        {"hover", "hover", false, false, 0x007ACC, 0x3E3E42},
        {"down", "down", false, false, 0x007ACC, 0x007ACC},
        {"focused", "active", true, false, 0x007ACC, 0x333337},
        {"focused and down", "down", true, false, 0x007ACC, 0x007ACC},
        {"checked", "hover", false, true, 0x007ACC, 0x007ACC},
        {"checked and focused", "active", true, true, 0x007ACC, 0x007ACC},
    };
    // In unfocused cases `other` takes the focus, which clears any focus b kept from the previous
    // case.
    auto other = widget<Control>(0, 0, 1, 1, L"");
    for (const auto& c : cases) {
        if (c.focus)
            b->set_focus(true);
        else
            other->set_focus(true);
        b->set(c.state, false);
        b->checked = c.checked;
        draw_tree();
        // rgb() adds the opaque alpha byte that the overlay's pixels carry.
        EXPECT_EQ((std::array{pixel(100, 100), pixel(103, 103)}), (std::array{rgb(c.corner), rgb(c.ring)})) << c.name;
    }
}

TEST_F(widget_test, OverLongButtonTextKeepsItsEndInView)
{
    init_sheet();
    const std::wstring text = L"Restore factory defaults";
    auto b = widget<Button>(100, 100, 80, 30, text);
    const std::shared_ptr<Style> st = b->style()->get_state("active");
    const Vec2<float> t = st->font->measureText(gfx.get(), text);
    const Rect c = b->clientrect();
    const float cw = static_cast<float>(c.x2 - c.x1);
    // Guards the precondition that the text is wider than the client area, so the overflow path
    // runs.
    ASSERT_GT(t.x, cw);
    draw_tree();
    const Rect area{90, 90, 200, 140};
    const auto drawn = pixels(area);
    begin();
    gfx->setScissor(100, 100, 80, 30);
    st->draw_frame(*gfx, Rect{100, 100, 180, 130}, 1.0f);
    Vec2<int> p = text_position(ContentAlignment::middle_center, b->position(), 30, c, t.x, t.y, true);
    gfx->setColor(st->textcolor);
    gfx->setAlpha(1.0f);
    gfx->setFont(st->font);
    // Shifts the centred string left by the overflow t.x - cw, truncated. For example, text 100
    // wide in a 72-wide client starts 28 pixels left of the centred point, which keeps its end
    // inside the box.
    gfx->drawString(text, p.x - static_cast<int>(t.x - cw), p.y);
    EXPECT_EQ(drawn, pixels(area));
}

TEST_F(widget_test, ButtonImageSitsAboveTheMiddle)
{
    init_sheet();
    auto b = widget<Button>(100, 100, 120, 80, L"Save");
    b->show_text = false;
    b->image = red_image(10, 10);
    const std::shared_ptr<Style> st = b->style()->get_state("active");
    const int th = st->font->line_height;
    draw_tree();
    // Centred horizontally on the button; its middle at Y + y1 + trunc(y1 + ch / 2 - th).
    const Rect c = b->clientrect();
    // The integer form of the placement: with a client from y1 to y2, the image's middle lies at
    // 100 + y1 + (y1 + (y2 - y1)/2 - th).
    const int mid = 100 + c.y1 + (c.y1 + (c.y2 - c.y1) / 2 - th);
    // The 10 x 10 image is centred on the button's x range 100..220, so it spans x 155..164 and y
    // mid-5..mid+4. The checks hit its opposite corners and the pixels just left of, right of and
    // above it.
    EXPECT_TRUE(red(pixel(155, mid - 5)));
    EXPECT_TRUE(red(pixel(164, mid + 4)));
    EXPECT_FALSE(red(pixel(154, mid - 5)));
    EXPECT_FALSE(red(pixel(165, mid - 5)));
    EXPECT_FALSE(red(pixel(155, mid - 6)));
    // The frame fills the whole 120 x 80 box, so every pixel is painted whether or not any text
    // shows.
    EXPECT_EQ(painted(Rect{100, 100, 220, 180}), 120 * 80);  // frame, no text pixels needed
}

TEST_F(widget_test, PanelsAndCanvasesDrawThenRunTheirPaintHandlers)
{
    init_sheet();
    auto panel = widget<Panel>(10, 10, 50, 50, L"");
    auto canvas = widget<Canvas>(100, 10, 50, 50, L"");
    strings order;
    panel->paint += [&](std::shared_ptr<Control>, const paint_event_args&) { order.push_back("panel paint"); };
    panel->post_paint += [&](std::shared_ptr<Control>, const paint_event_args&) { order.push_back("panel post"); };
    canvas->paint += [&](std::shared_ptr<Control>, const paint_event_args& a) {
        order.push_back("canvas paint");
        a.graphics->setColor(255.0f, 255.0f, 255.0f);
        a.graphics->setAlpha(1.0f);
        // A 4 x 4 rectangle inside the canvas (100..150, 10..60). Its 16 pixels are the only
        // painted ones, because the canvas draws no frame.
        a.graphics->drawRectangle(140, 50, 4, 4);
    };
    draw_tree();
    EXPECT_EQ(order, (strings{"panel paint", "panel post", "canvas paint"}));
    EXPECT_EQ(pixel(30, 30), rgb(0x1E1E1E));  // the panel's style
    EXPECT_EQ(pixel(120, 30), 0u);            // the canvas draws no frame
    EXPECT_EQ(painted(Rect{100, 10, 150, 60}), 16);

    // The callback comes first, with white at full alpha.
    order.clear();
    gfx->setColor(Color{1, 2, 3, 255});
    gfx->setAlpha(0.25f);
    // The callback is called before the canvas's paint handlers. The rectangle it draws has no
    // colour of its own, and it reads back as opaque white.
    canvas->draw_callback = [&](Graphics& g) {
        order.push_back("callback");
        g.drawRectangle(100, 10, 2, 2);
    };
    draw_tree();
    EXPECT_EQ(order, (strings{"panel paint", "panel post", "callback", "canvas paint"}));
    EXPECT_EQ(pixel(100, 10), 0xFFFFFFFFu);
}

TEST_F(widget_test, EachClassNamesItselfByItsOwnCounter)
{
    init_sheet();
    // The counters are static and shared with earlier tests, so the expected names are taken
    // relative to values read before any widget is created here.
    const int controls = Control::_ControlCount;
    const int panels = Panel::_PanelCount, labels = Label::_LabelCount, buttons = Button::_ButtonCount,
              canvases = Canvas::_Counter, windows = Window::_WindowCount;
    auto l = widget<Label>(0, 0, 10, 10, L"");
    auto p = widget<Panel>(0, 0, 10, 10, L"");
    auto b = widget<Button>(0, 0, 10, 10, L"");
    auto c = widget<Canvas>(0, 0, 10, 10, L"");
    auto l2 = widget<Label>(0, 0, 10, 10, L"");
    EXPECT_EQ(l->name(), L"Label" + std::to_wstring(labels));
    EXPECT_EQ(l2->name(), L"Label" + std::to_wstring(labels + 1));
    EXPECT_EQ(p->name(), L"Panel" + std::to_wstring(panels));
    EXPECT_EQ(b->name(), L"Button" + std::to_wstring(buttons));
    EXPECT_EQ(c->name(), L"Canvas" + std::to_wstring(canvases));
    // Five widgets were created and the shared control counter moved by five, one for each.
    EXPECT_EQ(Control::_ControlCount, controls + 5);
    EXPECT_EQ(Window::_WindowCount, windows);
    // A window counts itself and, through its close button, a button.
    auto w = widget<Window>(0, 0, 100, 100, L"");
    EXPECT_EQ(w->name(), L"Window" + std::to_wstring(windows));
    // Buttons moved by two: b and the window's close button. Labels moved by two: l and l2.
    EXPECT_EQ(Button::_ButtonCount, buttons + 2);
    EXPECT_EQ(Label::_LabelCount, labels + 2);
}
