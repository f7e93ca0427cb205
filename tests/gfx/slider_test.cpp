// Slider and Spinner: the setters' clamp-and-raise rule, the slider's drag, hover, wheel and knob, the spinner's
// height, arrow buttons, display text, and both without a usable width or font.
#include "widget_fixture.h"

#include "font.h"
#include "gui/slider.h"

#include <set>

using namespace orvgx;
using kvr_test::mouse_at;
using kvr_test::widget_test;

namespace {

// Makes the protected state string readable, so a test can check which look the slider has chosen:
// "down" while dragging, "hover" over the knob, "active" otherwise.
class slider_probe : public Slider {
public:
    using Slider::Slider;
    std::string look() const { return state; }
};

// Returns the spinner's two arrow buttons by locking its weak pointers, so a result is null once a
// button has expired; the tests assert both exist before using them.
class spinner_probe : public Spinner {
public:
    using Spinner::Spinner;
    std::shared_ptr<Button> up() const { return up_button.lock(); }
    std::shared_ptr<Button> down() const { return down_button.lock(); }
};

enum class op { value, maximum, minimum };

// A setter request and what it must leave.
struct setter_step {
    op what;
    int arg;
    int value, minimum, maximum;
    int raised;
};

}  // namespace

class slider_test : public widget_test {
protected:
    void SetUp() override { init_sheet(); }

    // Subscribes one counter to value_changed, and the counter also checks that the sender is the
    // widget itself. The counter is zeroed before each step, so each row's raised counts only its
    // own call. The four numbers are compared as one array, so a failure prints all of them with
    // the step index. Last, range is checked against maximum minus minimum for whatever ends the
    // steps left.
    template <typename T>
    void run_setters(const std::shared_ptr<T>& w, const std::vector<setter_step>& steps, const char* what)
    {
        int raised = 0;
        w->value_changed += [&](std::shared_ptr<Control> s, const event_args&) {
            EXPECT_EQ(s, w);
            ++raised;
        };
        for (size_t i = 0; i < steps.size(); ++i) {
            const setter_step& s = steps[i];
            raised = 0;
            switch (s.what) {
            case op::value: w->set_value(s.arg); break;
            case op::maximum: w->set_maximum(s.arg); break;
            case op::minimum: w->set_minimum(s.arg); break;
            }
            EXPECT_EQ((std::array{w->value(), w->minimum(), w->maximum(), raised}),
                      (std::array{s.value, s.minimum, s.maximum, s.raised}))
                << what << " step " << i;
        }
        EXPECT_EQ(w->range(), w->maximum() - w->minimum());
    }

    std::shared_ptr<slider_probe> slider(int x, int y, int w, int h)
    {
        return Control::create_new<slider_probe>(x, y, w, h, nullptr);
    }
    // Sends a mouse message addressed to c at height 120, inside the rows of the sliders these
    // tests build at y 100 with height 40; held tells whether the button counts as pressed.
    void send(const std::shared_ptr<Control>& c, int type, int x, bool held = false)
    {
        c->send_message(msg(type, c, KEY_UNKNOWN, mouse_at(x, 120, held)));
    }
};

// The rule these rows pin down: a setter raises value_changed when the requested value differs
// from the current one, even if clamping brings it back. So set_value(20) at 10 raises and keeps
// 10, set_value(10) at 10 is silent, and set_maximum(3) over 5 moves the value to 3 and raises.
// When set_minimum(12) crosses a maximum of 10, the value lands on 10.
TEST_F(slider_test, SettersClampAndRaiseAlsoWhenTheValueStays)
{
    // A new slider holds 5 in [0, 10].
    const std::vector<setter_step> slider_steps = {
        {op::maximum, 3, 3, 0, 3, 1},    // the value follows the lower end, raised once
        {op::maximum, 3, 3, 0, 3, 0},    // again: nothing
        {op::maximum, 10, 3, 0, 10, 0},  // widening moves no value
        {op::value, 10, 10, 0, 10, 1},
        {op::value, 20, 10, 0, 10, 1},   // beyond the end: raised, kept
        {op::value, 10, 10, 0, 10, 0},
        {op::value, -4, 0, 0, 10, 1},
        {op::minimum, 2, 2, 2, 10, 1},   // the mirror image
        {op::minimum, 2, 2, 2, 10, 0},
        {op::minimum, 12, 10, 12, 10, 1},  // ends crossed: the maximum wins the clamp
        {op::value, 11, 10, 12, 10, 1},
    };
    auto s = slider(10, 10, 100, 40);
    // A new slider starts at 5 in [0, 10], with range 10 and step 1.
    EXPECT_EQ((std::array{s->value(), s->minimum(), s->maximum(), s->range(), s->get_stepsize()}),
              (std::array{5, 0, 10, 10, 1}));
    EXPECT_FALSE(s->auto_size());
    run_setters(s, slider_steps, "slider");

    // The spinner keeps the same rule, from 0 in [0, 100].
    auto sp = Control::create_new<Spinner>(10, 100, 100, 20, nullptr);
    EXPECT_EQ((std::array{sp->value(), sp->minimum(), sp->maximum()}), (std::array{0, 0, 100}));
    const std::vector<setter_step> spinner_steps = {
        {op::value, 100, 100, 0, 100, 1}, {op::value, 101, 100, 0, 100, 1}, {op::maximum, 50, 50, 0, 50, 1},
        {op::maximum, 60, 50, 0, 60, 0},  {op::minimum, 55, 55, 55, 60, 1}, {op::value, 55, 55, 55, 60, 0},
    };
    run_setters(sp, spinner_steps, "spinner");
}

// The rows fit value = minimum + round((x - 100) / 100 * range), clamped, with halves going up. At
// 145 over [0, 10], 45 / 100 * 10 = 4.5 gives 5; at 144 it gives 4.4, so 4. Over [-5, 5], 144
// gives -5 + 4 = -1. Over [0, 3], 117 gives 0.51, so 1.
TEST_F(slider_test, DraggingTakesTheNearestValueUnderTheMouse)
{
    auto s = slider(100, 100, 100, 40);  // the sheet's slider has no insets: client origin (100, 100), width 100
    int raised = 0;
    s->value_changed += [&](std::shared_ptr<Control>, const event_args&) { ++raised; };
    const struct {
        int min, max;
        int x;
        int value;
    } cases[] = {
        {0, 10, 144, 4}, {0, 10, 145, 5},  // 4.4 and 4.5 from the left
        {0, 10, 100, 0}, {0, 10, 40, 0},   // left of the track: the minimum
        {0, 10, 200, 10}, {0, 10, 330, 10},
        {-5, 5, 145, 0},  {-5, 5, 144, -1},
        {0, 3, 117, 1},   {0, 3, 116, 0},  // 0.5 at 116.67
    };
    for (const auto& c : cases) {
        s->set_maximum(c.max);
        s->set_minimum(c.min);
        // Puts the value at the midpoint plus one (6, 1 and 2 for the three ranges), which is
        // never a row's answer, so each move must change the value and raise exactly once.
        s->set_value((c.min + c.max) / 2 + 1);  // away from both answers' neighbours
        raised = 0;
        send(s, MessageType::mouse_move, c.x, true);
        EXPECT_EQ(s->value(), c.value) << c.x << " over [" << c.min << ", " << c.max << "]";
        EXPECT_EQ(raised, 1) << c.x;
        EXPECT_EQ(s->look(), "down");
    }
    // A press alone, and a release, move nothing.
    s->set_maximum(10);
    // Under the drag rule, x 110 would map to 1, so keeping 7 shows that a press and a release
    // alone do not drag.
    s->set_value(7);
    send(s, MessageType::mouse_down, 110, true);
    send(s, MessageType::mouse_up, 110);
    EXPECT_EQ(s->value(), 7);
}

TEST_F(slider_test, HoverFollowsTheKnobAndLeavingResets)
{
    auto s = slider(100, 100, 100, 40);  // value 5 of 10: knob edge at 100 + 50 - 8 = 142
    // The knob's left edge is the client x plus the value's share of the width, less 8: 100 + 5 /
    // 10 * 100 - 8 = 142.
    EXPECT_FLOAT_EQ(s->slider_position(), 142.0f);
    // Unheld moves from 142 through 156 count as over the knob. A release over it leaves "hover",
    // and leaving resets the look only while the button is not held. None of these moves change
    // the value.
    const struct {
        int type;
        int x;
        bool held;
        const char* look;
    } steps[] = {
        {MessageType::mouse_move, 141, false, "active"}, {MessageType::mouse_move, 142, false, "hover"},
        {MessageType::mouse_move, 156, false, "hover"},  {MessageType::mouse_move, 157, false, "active"},
        {MessageType::mouse_up, 150, false, "hover"},    {MessageType::mouse_leave, 300, true, "hover"},  // held: kept
        {MessageType::mouse_leave, 300, false, "active"},
    };
    for (const auto& st : steps) {
        send(s, st.type, st.x, st.held);
        EXPECT_EQ(s->look(), st.look) << st.type << " at " << st.x;
    }
    EXPECT_EQ(s->value(), 5);
}

// With step 3 from 5, the wheel goes up to 8, then 11 clamped to 10, then stays at 10; down it
// goes 7, 4, 1, then -2 clamped to 0.
TEST_F(slider_test, TheWheelStepsAndIsHandled)
{
    auto s = slider(100, 100, 100, 40);
    s->set_stepsize(3);
    int wheel_events = 0;
    s->mouse_wheel += [&](std::shared_ptr<Control>, const mouse_event_args&) { ++wheel_events; };
    const struct {
        int type;
        int value;
    } steps[] = {
        {MessageType::wheel_up, 8}, {MessageType::wheel_up, 10}, {MessageType::wheel_up, 10},
        {MessageType::wheel_down, 7}, {MessageType::wheel_down, 4}, {MessageType::wheel_down, 1},
        {MessageType::wheel_down, 0},
    };
    for (const auto& st : steps) {
        auto m = msg(st.type, s);
        s->send_message(m);
        // The slider marks the wheel message handled, and the zero count checked below shows the
        // mouse_wheel handlers do not run for it.
        EXPECT_TRUE(m.handled);
        EXPECT_EQ(s->value(), st.value);
    }
    EXPECT_EQ(wheel_events, 0);  // handled before the event lists
    // Messages for another control leave the slider alone.
    auto other = slider(300, 100, 100, 40);
    // This message is addressed to other, so the slider's value must stay at 0.
    s->send_message(msg(MessageType::wheel_up, other));
    EXPECT_EQ(s->value(), 0);
}

TEST_F(slider_test, KnobAndTrackWhereTheValueSays)
{
    // 10 pixels of padding each side: client x 110..210; the knob (1-pixel border, light grey
    // inside) spans x1 .. x1 + 15 with x1 = trunc(102.5 + 100 f), rows 104..135; the track rows 116..121.
    init_sheet({{"styles", {{"slider", {{"padding", {-10, 0, 10, 0}}}}}}});
    auto s = slider(100, 100, 120, 40);
    const uint32_t knob = rgb(0xC8C8C8), track = rgb(0x3F3F46), ground = rgb(0x1E1E1E);
    const struct {
        int min, max, value;
        int x1;
    } cases[] = {{3, 3, 3, 102}, {0, 10, 0, 102}, {0, 10, 5, 152}, {0, 10, 10, 202}, {-10, 10, 0, 152}, {0, 3, 1, 135}};
    for (const auto& c : cases) {
        s->set_maximum(c.max);
        s->set_minimum(c.min);
        s->set_value(c.value);
        draw_tree();
        std::vector<int> inside;
        // Row 108 lies in the knob's rows but above the track's rows (116 to 121), so only knob
        // pixels there have the knob colour.
        for (int x = 100; x < 220; ++x)
            if (pixel(x, 108) == knob)
                inside.push_back(x);
        ASSERT_FALSE(inside.empty());
        EXPECT_EQ((std::array{inside.front(), inside.back(), static_cast<int>(inside.size())}),
                  (std::array{c.x1 + 1, c.x1 + 13, 13}))
            << c.value << " of [" << c.min << ", " << c.max << "]";
        // The knob's border row 104 reads as ground, while rows 105 to 134 are knob colour inside
        // it.
        EXPECT_EQ(pixel(c.x1 + 7, 103), ground);
        EXPECT_EQ(pixel(c.x1 + 7, 104), ground);  // the border row
        EXPECT_EQ(pixel(c.x1 + 7, 105), knob);
        EXPECT_EQ(pixel(c.x1 + 7, 134), knob);
        EXPECT_EQ(pixel(c.x1 + 7, 136), ground);
    }
    // The track across the client width, the knob in the middle.
    s->set_maximum(10);
    s->set_value(5);
    draw_tree();
    // The track covers x 110 to 209 (the 100-pixel client width) in rows 116 to 121. Column 150 is
    // left of the knob, which starts at 152 for value 5.
    EXPECT_EQ((std::array{pixel(109, 118), pixel(110, 115), pixel(110, 116), pixel(150, 121), pixel(150, 122),
                          pixel(199, 118), pixel(210, 118)}),
              (std::array{ground, ground, track, track, ground, track, ground}));
}

TEST_F(slider_test, SliderWithoutClientWidthKeepsItsValue)
{
    // A zero-width track would divide by zero; the drag leaves the value and raises nothing.
    for (const int x : {0, 100, 400}) {
        for (const Vec2<int> size : {Vec2<int>(0, 40), Vec2<int>(100, 40)}) {
            auto s = slider(100, 100, size.x, size.y);
            if (size.x != 0) {
                // The padding is set on the style copy() returns, not on the sheet's "slider"
                // style as got.
                s->set_style(s->style()->copy());
                s->style()->padding = {-50, 0, 50, 0};
                // Makes the client rect reflect the new padding; the ASSERT below then requires it
                // to be zero wide.
                s->update_size();
            }
            ASSERT_EQ(s->clientrect().x2 - s->clientrect().x1, 0);
            int raised = 0;
            s->value_changed += [&](std::shared_ptr<Control>, const event_args&) { ++raised; };
            send(s, MessageType::mouse_move, x, true);
            // This unheld move is at the slider's centre, so it cannot drag; together with the
            // held move it must leave 5 and no raise.
            send(s, MessageType::mouse_move, 100 + size.x / 2, false);
            EXPECT_EQ(s->value(), 5);
            EXPECT_EQ(raised, 0);
            s->set_value(10);
            draw_tree();  // the knob's place needs no division either
            s->dispose();
        }
    }
}

// The rows fit a height of line height plus 8, at least 31, raised to the next odd number, so that
// two buttons with a 1-pixel gap fill height - 6 exactly. For 24: 32 becomes 33, and the buttons
// are (33 - 7) / 2 = 13 high. A line height of 0 or 18 falls below 31. The requested 60 is never
// used.
TEST_F(slider_test, SpinnerHeightComesFromTheDigits)
{
    const struct {
        int line_height;
        int height;
        int button_height;
    } cases[] = {{18, 31, 12}, {24, 33, 13}, {23, 31, 12}, {0, 31, 12}, {25, 33, 13}, {30, 39, 16}};
    for (const auto& c : cases) {
        auto font = gfx->createFont("arial.ttf", 18);
        // Setting line_height on a fresh font makes the height depend on this value alone; the
        // font is assigned to the shared "spinner" style before each spinner is created.
        font->line_height = c.line_height;
        gui::get_style("spinner")->font = font;
        auto sp = Control::create_new<spinner_probe>(100, 100, 100, 60, nullptr);
        EXPECT_EQ((std::array{sp->size().x, sp->size().y}), (std::array{100, c.height})) << c.line_height;
        EXPECT_EQ((std::array{sp->renderbounds().x1, sp->renderbounds().y1, sp->renderbounds().x2, sp->renderbounds().y2}),
                  (std::array{0, 0, 100, c.height}));
        // The sheet's spinner: border 1, padding 4 and 2: client width 90, height - 6.
        const int bh = c.button_height;
        EXPECT_EQ(bh, (c.height - 6 - 1) / 2);
        const auto up = sp->up(), down = sp->down();
        ASSERT_TRUE(up && down);
        // The buttons sit at the right end of the 90-pixel client area: 90 - 18 = 72. The down
        // button starts one pixel below the up one.
        EXPECT_EQ((std::array{up->position().x, up->position().y, up->size().x, up->size().y}),
                  (std::array{72, 0, 18, bh}));
        EXPECT_EQ((std::array{down->position().x, down->position().y, down->size().x, down->size().y}),
                  (std::array{72, bh + 1, 18, bh}));
        EXPECT_EQ(up->style(), gui::get_style("spinnerButton"));
        EXPECT_EQ(sp->controls().size(), 2u);
        sp->dispose();
    }
}

TEST_F(slider_test, SpinnerButtonsStepAndNameTheSpinner)
{
    // The name takes the static counter's value at creation, and each new spinner increments it.
    const int first = Spinner::_SpinnerCount;
    auto sp = Control::create_new<spinner_probe>(100, 100, 100, 20, nullptr);
    EXPECT_EQ(sp->name(), L"Spinner" + std::to_wstring(first));
    EXPECT_EQ(Spinner::_SpinnerCount, first + 1);
    EXPECT_FALSE(sp->auto_size());
    int raised = 0;
    sp->value_changed += [&](std::shared_ptr<Control> s, const event_args&) {
        EXPECT_EQ(s, sp);
        ++raised;
    };
    const struct {
        int start;
        bool up;
        bool by_key;
        int value;
    } cases[] = {
        {50, true, false, 51}, {50, false, false, 49},
        {100, true, false, 100},  // at the maximum: raised, unchanged
        {0, false, false, 0},     {1, false, true, 0},   {99, true, true, 100},
    };
    for (const auto& c : cases) {
        sp->set_value(c.start);
        raised = 0;
        const std::shared_ptr<Button> b = c.up ? sp->up() : sp->down();
        if (c.by_key) {
            b->send_message(msg(MessageType::key_down, b, KEY_ENTER));
            b->send_message(msg(MessageType::key_press, b, KEY_ENTER));
        } else {
            b->send_message(msg(MessageType::mouse_down, b, KEY_UNKNOWN, mouse_at(180, 105, true)));
            b->send_message(msg(MessageType::mouse_up, b, KEY_UNKNOWN, mouse_at(180, 105)));
        }
        EXPECT_EQ(sp->value(), c.value) << c.start << (c.up ? " up" : " down");
        EXPECT_EQ(raised, 1) << c.start << (c.up ? " up" : " down");
    }
}

TEST_F(slider_test, SpinnerArrowsInTheLookOfTheirButton)
{
    // Spinner at (100, 100), width 100: client origin (105, 103); the buttons' centres at
    // (105 + 81, 103 + 6) and (105 + 81, 103 + 13 + 6) for the sheet's 31-pixel height.
    auto sp = Control::create_new<spinner_probe>(100, 100, 100, 20, nullptr);
    ASSERT_EQ(sp->size().y, 31);
    const auto spinner_style = gui::get_style("spinner");
    // Builds the expected arrow: three rows from cy - 1, 1, 3 and 5 pixels wide centred on cx for
    // up, reversed for down.
    auto triangle = [](int cx, int cy, bool up) {
        std::set<std::pair<int, int>> s;
        for (int row = 0; row < 3; ++row) {
            const int half = up ? row : 2 - row;
            for (int x = cx - half; x <= cx + half; ++x)
                s.insert({x, cy - 1 + row});
        }
        return s;
    };
    const struct {
        bool up;
        bool hovered;
        const char* look;
    } cases[] = {{true, false, "active"}, {false, false, "active"}, {true, true, "hover"}, {false, true, "hover"}};
    for (const auto& c : cases) {
        const std::shared_ptr<Button> b = c.up ? sp->up() : sp->down();
        // Enter or leave sets the button's look; the colour looked for is the skin colour of the
        // spinner style's state with the same name.
        b->send_message(msg(c.hovered ? MessageType::mouse_enter : MessageType::mouse_leave, b));
        draw_tree();
        const uint32_t colour = argb(spinner_style->get_state(c.look)->skinColor);
        const Vec2<int> o = sp->absolute_position();
        // The centre column is 9 pixels into the 18-wide button, and cy is the button's middle
        // row.
        const int cx = o.x + b->position().x + 9;
        const int cy = o.y + b->position().y + b->size().y / 2;
        std::set<std::pair<int, int>> got;
        for (int y = o.y + b->position().y; y < o.y + b->position().y + b->size().y; ++y)
            for (int x = o.x + b->position().x; x < o.x + b->position().x + 18; ++x)
                if (pixel(x, y) == colour)
                    got.insert({x, y});
        EXPECT_EQ(got, triangle(cx, cy, c.up)) << (c.up ? "up " : "down ") << c.look;
        // Leaves the button so the next case starts from the unhovered look.
        b->send_message(msg(MessageType::mouse_leave, b));
    }
}

TEST_F(slider_test, SpinnerShowsItsDisplayTextInsteadOfTheNumber)
{
    auto sp = Control::create_new<Spinner>(100, 100, 120, 20, nullptr);
    const Rect area{100, 100, 220, 131};
    auto picture = [&] {
        draw_tree();
        return pixels(area);
    };
    sp->set_value(42);
    const auto forty_two = picture();
    sp->set_value(7);
    const auto seven = picture();
    EXPECT_NE(forty_two, seven);
    sp->set_display_text(L"42");
    EXPECT_EQ(sp->display_text(), L"42");
    // A display text of "42" draws the same pixels as the number 42, so the number is shown as its
    // digits in the place the text takes. Setting an empty text brings the number back.
    EXPECT_EQ(picture(), forty_two);  // the text, not the 7
    sp->set_display_text(L"ab");
    const auto ab = picture();
    EXPECT_NE(ab, seven);
    EXPECT_NE(ab, forty_two);
    sp->set_display_text(L"");
    EXPECT_EQ(picture(), seven);
}

TEST_F(slider_test, FontlessSpinnerMeasuresNothingAndDrawsNoText)
{
    init_fontless();
    auto sp = Control::create_new<spinner_probe>(100, 100, 120, 20, nullptr);
    // With no font the measured line height is 0, and 0 + 8 falls below the least height of 31.
    EXPECT_EQ(sp->size().y, 31);  // 0 + 8 is below the least height
    const Rect area{100, 100, 220, 131};
    sp->set_value(42);
    draw_tree();
    const auto forty_two = pixels(area);
    sp->set_value(7);
    sp->set_display_text(L"text");
    draw_tree();
    // Changing both the value and the display text leaves the picture unchanged, yet painted shows
    // the frame and arrows were still drawn.
    EXPECT_EQ(pixels(area), forty_two);  // frame and arrows only
    EXPECT_GT(painted(area), 0);
}
