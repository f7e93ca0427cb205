// The value sliders: the integer slider's keys and bounds, the float slider's position mapping
// (linear, logarithmic, and linear where a logarithm has no value), what they draw, and that their
// keys go nowhere else.
#include "screens/abs_slider.h"

#include "settings_fixture.h"

#include "font.h"

#include <cmath>

using namespace orvgx;
using settings_test::dialog_test;

// Creates each slider at x 40, y 20 with width 294 and height 546; the drawing test derives its
// pixel positions from these numbers.
class value_sliders_test : public dialog_test {
protected:
    template <class S>
    std::shared_ptr<S> slider(std::shared_ptr<Control> parent = nullptr)
    {
        auto s = Control::create_new<S>(40, 20, 294, 546, std::move(parent));
        // Both handlers check that the sender is the newest slider and count its value changes and
        // close requests.
        s->value_changed += [this](std::shared_ptr<Control> sender, const event_args&) {
            EXPECT_EQ(sender.get(), current);
            ++changed;
        };
        s->close_requested += [this](std::shared_ptr<Control> sender, const event_args&) {
            EXPECT_EQ(sender.get(), current);
            ++closes;
        };
        current = s.get();
        return s;
    }
    // A message as the toolkit addresses it: to the slider, through the slider.
    void send(const std::shared_ptr<Control>& target, int key, int type = MessageType::key_press)
    {
        // The message is addressed to the target and delivered through it, the way the toolkit
        // addresses a message.
        Message m = msg(type, target, key);
        target->send_message(m);
    }

    Control* current = nullptr;
    int changed = 0;
    int closes = 0;
};

// Worked cases: 50+7 is 57, and 50-7-7 is 36. -1-5 is -6, which is clamped to the minimum -3 and
// still raised. INT_MAX-5+10000 would overflow int, so the result must stop at INT_MAX.
TEST_F(value_sliders_test, RangeKeysStepAndRaiseEveryChangeAlsoWhereTheClampHoldsTheValue)
{
    const struct {
        const char* what;
        int minimum, maximum, stepsize, value;
        std::vector<int> keys;
        int after;
        int events;
    } cases[] = {
        {"Up steps", 0, 100, 7, 50, {KEY_UP}, 57, 1},
        {"Down steps", 0, 100, 7, 50, {KEY_DOWN, KEY_DOWN}, 36, 2},
        {"Up at the maximum stays but raises again", 0, 100, 1, 100, {KEY_UP, KEY_UP}, 100, 2},
        {"Down past the minimum is clamped and raised", -3, 10, 5, -1, {KEY_DOWN}, -3, 1},
        {"a step of 0 changes nothing and raises nothing", 0, 10, 0, 5, {KEY_UP, KEY_DOWN}, 5, 0},
        {"other keys are ignored", 0, 100, 1, 50, {KEY_ENTER, KEY_LEFT, KEY_RIGHT, KEY_A}, 50, 0},
        {"no overflow at the top of int", 0, INT_MAX, 10000, INT_MAX - 5, {KEY_UP}, INT_MAX, 1},
    };
    for (const auto& c : cases) {
        auto s = slider<range_itf_slider>();
        s->minimum = c.minimum;
        s->maximum = c.maximum;
        s->stepsize = c.stepsize;
        s->value = c.value;
        // changed is reset for each case. closes is never reset, so no case may ask to close.
        changed = 0;
        for (int k : c.keys) {
            send(s, k);
        }
        EXPECT_EQ(s->value, c.after) << c.what;
        EXPECT_EQ(changed, c.events) << c.what;
        EXPECT_EQ(closes, 0) << c.what;
        // Each slider is disposed so it does not outlive its case.
        s->dispose();
    }
}

TEST_F(value_sliders_test, RangeBoundsAndValueFollowTheSettersRules)
{
    auto s = slider<range_itf_slider>();
    // The defaults are minimum 0, maximum 100, step 1 and value 100. A setter given its current
    // value raises nothing.
    EXPECT_EQ((std::array{s->minimum, s->maximum, s->stepsize, s->value}), (std::array{0, 100, 1, 100}));
    s->set_minimum(0);
    s->set_maximum(100);
    s->set_value(100);
    EXPECT_EQ(changed, 0);  // equal: nothing
    s->set_maximum(40);     // the value follows down
    EXPECT_EQ((std::array{s->maximum, s->value, changed}), (std::array{40, 40, 1}));
    // Raising the minimum to 60 first lifts the value to 60, then the maximum of 40 pulls it back
    // down. The value ends at 40 as before, but one event is still raised.
    s->set_minimum(60);  // above the value: raised to it, then lowered to the maximum
    EXPECT_EQ((std::array{s->minimum, s->value, changed}), (std::array{60, 40, 2}));
    s->set_maximum(80);
    s->set_value(200);  // differs before the clamp
    EXPECT_EQ((std::array{s->value, changed}), (std::array{80, 3}));
}

// Logarithmic positions follow ln(v/min)/ln(max/min)*100, so 100 in 10..1000 gives 50. Linear
// gives (100-10)/990*100, about 9.09, which becomes 9. 0.01 in 2e-5..4 gives ln 500/ln 200000,
// about 0.509, which becomes 51. The range 5..5 divides 0 by 0, and that case must give 0.
TEST_F(value_sliders_test, AbsPositionsAreLinearOrLogarithmicAndAlwaysANumber)
{
    const struct {
        const char* what;
        int linear;
        float minimum, maximum, value;
        int position;
    } cases[] = {
        {"logarithmic: the geometric middle in the middle", 0, 10.0f, 1000.0f, 100.0f, 50},
        {"linear", 1, 10.0f, 1000.0f, 100.0f, 9},
        {"rounded half up", 1, 0.0f, 100.0f, 0.5f, 1},
        {"an empty range (not a number) gives 0", 1, 5.0f, 5.0f, 5.0f, 0},
        {"beyond the maximum is the last position", 1, 0.0f, 100.0f, 1000.0f, 100},
        {"seconds from 20 us to 4 s", 0, 0.00002f, 4.0f, 0.01f, 51},
        // A logarithm of 0 has no value: an exposure starting at 0 us maps linearly.
        {"logarithmic from 0 maps linearly", 0, 0.0f, 4.0f, 1.0f, 25},
        {"logarithmic below 0 maps linearly", 0, -2.0f, 2.0f, 1.0f, 75},
    };
    for (const auto& c : cases) {
        auto s = slider<abs_itf_slider>();
        s->linear = c.linear;
        s->minimum = c.minimum;
        s->maximum = c.maximum;
        EXPECT_EQ(s->slider_from_value(c.value), c.position) << c.what;
        // Every position maps back to a number inside the range.
        for (int p = -1; p <= 101; ++p) {
            const float v = s->value_from_slider(p);
            EXPECT_TRUE(std::isfinite(v) && v >= c.minimum && v <= c.maximum) << c.what << " at " << p << ": " << v;
        }
        s->dispose();
    }
    auto s = slider<abs_itf_slider>();
    s->linear = 0;
    s->minimum = 10.0f;
    s->maximum = 1000.0f;
    // Position 50 of the logarithmic range 10..1000 is the geometric middle, sqrt(10*1000) = 100.
    EXPECT_NEAR(s->value_from_slider(50), 100.0f, 0.001f);
    EXPECT_FLOAT_EQ(s->value_from_slider(100), 1000.0f);
}

// A key moves one position and takes that position's value. 0.5 sits at position 1, so Up goes to
// 2 (value 2.0) and Down goes to 0. 100^0.51*10 is about 104.71, and on 0..4 position 26 is 1.04.
// 99.9 rounds to position 100, so Up sets the value to exactly 100.
TEST_F(value_sliders_test, AbsKeysMoveToTheNeighbouringPosition)
{
    const struct {
        const char* what;
        int linear;
        float minimum, maximum, value;
        int key;
        float after;
        int events;
    } cases[] = {
        {"a value between positions moves to the neighbour's value", 1, 0.0f, 100.0f, 0.5f, KEY_UP, 2.0f, 1},
        {"and down from there", 1, 0.0f, 100.0f, 0.5f, KEY_DOWN, 0.0f, 1},
        {"Up at the maximum computes it again: nothing", 1, 0.0f, 100.0f, 100.0f, KEY_UP, 100.0f, 0},
        {"Up at position 100 below the maximum sets it", 1, 0.0f, 100.0f, 99.9f, KEY_UP, 100.0f, 1},
        {"logarithmic steps are even in ln", 0, 10.0f, 1000.0f, 100.0f, KEY_UP, 104.71285f, 1},
        {"from 0 us, linear steps", 0, 0.0f, 4.0f, 1.0f, KEY_UP, 1.04f, 1},
    };
    for (const auto& c : cases) {
        auto s = slider<abs_itf_slider>();
        s->linear = c.linear;
        s->minimum = c.minimum;
        s->maximum = c.maximum;
        s->value = c.value;
        // The position is synchronised with the value first, as the slider keeps it.
        s->position = s->slider_from_value(c.value);
        changed = 0;
        // The redraw flag is cleared so the check below shows that the key sets it even when the
        // value stays the same.
        gui::gui_state::get_state().redraw_needed = false;
        send(s, c.key);
        EXPECT_NEAR(s->value, c.after, 1e-4f) << c.what;
        EXPECT_EQ(s->position, s->slider_from_value(s->value)) << c.what;
        EXPECT_EQ(changed, c.events) << c.what;
        EXPECT_TRUE(gui::gui_state::get_state().redraw_needed) << c.what;  // also when nothing changed
        s->dispose();
    }
}

// Esc and Backspace only raise close_requested: no redraw and no value change. A key_down, a
// timeout and a key press addressed to the parent all do nothing, and the parent's recorder sees
// no message.
TEST_F(value_sliders_test, EscAndBackspaceOnlyAskToCloseAndNoKeyReachesTheParent)
{
    auto parent = route(0, 0, 800, 800, nullptr, "parent");
    auto r = slider<range_itf_slider>(parent);
    auto& st = gui::gui_state::get_state();
    for (int key : {KEY_ESC, KEY_BACKSPACE}) {
        st.redraw_needed = false;
        send(r, key);
        EXPECT_FALSE(st.redraw_needed);
    }
    EXPECT_EQ((std::array{closes, changed}), (std::array{2, 0}));
    EXPECT_EQ(r->value, 100);
    // A key down, a key press for another control and a timeout do nothing either.
    send(r, KEY_UP, MessageType::key_down);
    send(r, KEY_ESC, MessageType::timeout);
    Message other = msg(MessageType::key_press, parent, KEY_ESC);
    r->send_message(other);
    EXPECT_EQ((std::array{closes, changed}), (std::array{2, 0}));
    EXPECT_TRUE(seen.take().empty());  // the slider passes nothing on to its parent

    auto a = slider<abs_itf_slider>(parent);
    closes = 0;
    send(a, KEY_BACKSPACE);
    EXPECT_EQ((std::array{closes, changed}), (std::array{1, 0}));
    EXPECT_TRUE(seen.take().empty());
}

TEST_F(value_sliders_test, TextsShowFourDecimalsOrThePlainInteger)
{
    // Each text has four decimals, so 2.5 becomes 2.5000 and -1234.5 becomes -1234.5000.
    EXPECT_EQ(to_string_with_precision(2.5f, 4), "2.5000");
    auto a = slider<abs_itf_slider>();
    EXPECT_EQ(a->get_display_text(0.01f), L"0.0100");
    EXPECT_EQ(a->get_display_text(-1234.5f), L"-1234.5000");
}

TEST_F(value_sliders_test, DrawsFrameBarFillAndValueBesideTheBar)
{
    auto s = slider<range_itf_slider>();
    s->minimum = -10;
    s->maximum = 10;
    s->value = -3;
    draw_tree();
    // The bar is 32 wide around the middle, 64 in from top and bottom; 7 of 20 filled from below.
    const int left = 40 + 147 - 16, right = 40 + 147 + 16, top = 20 + 64, bottom = 20 + 546 - 64;
    const int fill = static_cast<int>(0.35f * static_cast<float>(bottom - top));
    EXPECT_EQ(pixel(40 + 100, 20), rgb(0x007ACC));  // frame: "selected"
    EXPECT_EQ(pixel(45, 30), rgb(0x3F3F46));        // inside: "border"
    EXPECT_EQ(pixel(left, top), rgb(0x2D2D30));     // bar: "background"
    // The pixel just above the fill is still background, and the first pixel at bottom-fill is the
    // fill colour; this pins the fill height to the pixel.
    EXPECT_EQ(pixel(right - 1, bottom - fill - 1), rgb(0x2D2D30));
    EXPECT_EQ(pixel(left, bottom - fill), rgb(0x007ACC));  // fill: "selected"
    EXPECT_EQ(pixel(right - 1, bottom - 1), rgb(0x007ACC));
    // x = right lies one past the bar, where the border colour shows again.
    EXPECT_EQ(pixel(right, bottom - 1), rgb(0x3F3F46));

    // "-3" in "big_24", white, 48 right of the bar's middle and centred on its height.
    const auto font = gui::get_font("big_24");
    ASSERT_NE(font, nullptr);
    // The value is drawn 48 to the right of the bar's middle (left + 16) and centred vertically on
    // the bar.
    const int tx = left + 16 + 48;
    const int ty = top + (bottom - top) / 2 - font->line_height / 2;
    const Rect text{tx - 4, ty - 4, tx + 60, ty + font->line_height + 4};
    const std::vector<uint32_t> drawn = pixels(text);
    EXPECT_GT(painted(text), 0);
    // The test paints the text area with the border colour and draws "-3" by hand in the same
    // place and colour. Identical pixels show that the slider drew exactly that text.
    begin();
    gfx->setColor(Color{0x3F, 0x3F, 0x46, 255});
    gfx->drawRectangle(text);
    gfx->setFont(font);
    gfx->setColor(gui::get_color("header"));
    gfx->drawString(L"-3", tx, ty);
    EXPECT_EQ(drawn, pixels(text));

    // An empty range draws no fill and no fault.
    s->minimum = s->maximum = s->value = 5;
    draw_tree();
    EXPECT_EQ(pixel(left, bottom - 1), rgb(0x2D2D30));
}
