// The toolkit's pass: mouse and key changes read through the real input reader become messages, then the queued
// messages, then the timeouts; and the drawing of the tree with the mouse cursor.
#include "gui_fixture.h"

#include <thread>

using namespace orvgx;
using kvr_test::gui_test;
using strings = std::vector<std::string>;

namespace {

// Input for one pass, then what the controls must have received in it.
struct step {
    std::function<void()> input;
    strings want;
};

}  // namespace

class gui_pass_test : public gui_test {
protected:
    // Two controls side by side on the root, and F, which has the focus.
    void SetUp() override
    {
        init();
        a = make(100, 100, 100, 100);
        b = make(300, 100, 100, 100);
        f = make(600, 600, 10, 10);
        f->set_focus(true);
        seen.watch(gui::get_root(), "R");
        seen.watch(a, "A");
        seen.watch(b, "B");
        seen.watch(f, "F");
    }

    void run(const char* name, const std::vector<step>& steps)
    {
        for (size_t i = 0; i < steps.size(); ++i) {
            if (steps[i].input)
                steps[i].input();
            pass();
            EXPECT_EQ(seen.take(), steps[i].want) << name << ", pass " << i + 1;
        }
    }

    // Input for the step tables.
    std::function<void()> to(int x, int y)
    {
        return [this, x, y] { move_to(x, y); };
    }
    std::function<void()> left(bool down) { return btn(0, down); }
    std::function<void()> btn(int which, bool down)
    {
        return [this, which, down] { button(which, down); };
    }
    std::function<void()> turn(int steps)
    {
        return [this, steps] { wheel(steps); };
    }
    template <typename... F>
    static std::function<void()> all(F... fs)
    {
        return [=] { (fs(), ...); };
    }
    std::function<void()> keys(std::vector<std::pair<int, bool>> events)
    {
        return [this, events] {
            for (auto [code, down] : events)
                key(code, down);
        };
    }

    std::shared_ptr<Control> a, b, f;
};

TEST_F(gui_pass_test, PressAndReleaseOverOneControl)
{
    run("press and release", {
        {to(150, 150), {"A.mouse_move", "A.mouse_enter"}},
        {left(true), {"F.lost_focus", "A.got_focus", "A.mouse_down"}},
        {left(false), {"A.mouse_up", "A.mouse_click"}},
        {left(true), {"A.mouse_down"}},  // already the focus
        {left(false), {"A.mouse_up", "A.mouse_click"}},
        {to(160, 150), {"A.mouse_move"}},
    });
    EXPECT_EQ(gui::get_focus_ctrl(), a);
}

TEST_F(gui_pass_test, DragFromOneControlToAnother)
{
    run("drag", {
        {to(150, 150), {"A.mouse_move", "A.mouse_enter"}},
        {left(true), {"F.lost_focus", "A.got_focus", "A.mouse_down"}},
        {to(160, 150), {"A.mouse_move", "A.mouse_move"}},  // held and hovered: twice
        {to(350, 150), {"A.mouse_move", "A.mouse_leave", "B.mouse_enter", "B.mouse_move", "A.mouse_leave",
                        "B.mouse_enter"}},
        {to(360, 150), {"A.mouse_move", "B.mouse_move"}},
        {left(false), {"A.mouse_leave", "B.mouse_enter"}},
        {to(370, 150), {"B.mouse_move"}},
    });
}

TEST_F(gui_pass_test, ReleaseOverEmptySpaceAndPressesWhereNothingIsHit)
{
    run("release elsewhere", {
        {all(to(150, 150), left(true)), {"F.lost_focus", "A.got_focus", "A.mouse_down", "A.mouse_move",
                                         "A.mouse_enter"}},
        {to(500, 500), {"A.mouse_move", "A.mouse_leave", "R.mouse_enter", "R.mouse_move", "A.mouse_leave",
                        "R.mouse_enter"}},
        {left(false), {"A.mouse_leave", "R.mouse_enter"}},
        // Over the root alone the root takes the focus and the keys.
        {left(true), {"A.lost_focus", "R.got_focus", "R.mouse_down"}},
        {all(left(false), keys({{30, true}})), {"R.mouse_up", "R.mouse_click", "R.key_down:30"}},
        // On the root's left column not even the root is hit: nothing, focus kept.
        {all(keys({{30, false}}), to(0, 300)), {"R.mouse_leave", "R.key_up:30", "R.key_press:30"}},
        {left(true), {}},
        {left(false), {}},
    });
    EXPECT_EQ(gui::get_focus_ctrl(), gui::get_root());
}

TEST_F(gui_pass_test, TheOtherButtonsCaptureAndFocusAlike)
{
    run("right and middle", {
        {to(150, 150), {"A.mouse_move", "A.mouse_enter"}},
        {btn(1, true),
         {"F.lost_focus", "A.got_focus", "A.mouse_down"}},
        {btn(2, true), {"A.mouse_down"}},
        {all(btn(1, false), btn(2, false)),
         {"A.mouse_up", "A.mouse_click", "A.mouse_up", "A.mouse_click"}},
    });
}

TEST_F(gui_pass_test, WithTheMouseDisabledOnlyTheWheelReachesTheFocus)
{
    gui::set_mouse_enabled(false);
    run("mouse disabled", {
        {to(150, 150), {}},
        {left(true), {}},
        {left(false), {}},
        {turn(1), {"F.mouse_wheel"}},
        {turn(-2), {"F.mouse_wheel"}},
    });
    EXPECT_EQ(gui::get_focus_ctrl(), f);
    EXPECT_EQ(state().mouse.x, 0);
}

TEST_F(gui_pass_test, TheWheelGoesToTheHoveredControlThenToTheFocus)
{
    int types[2] = {};
    f->mouse_wheel += [&](std::shared_ptr<Control>, const mouse_event_args& e) { ++types[e.wheel > 0 ? 0 : 1]; };
    auto stop = route(500, 100, 50, 50, nullptr, "S");  // marks wheel_up handled on the way
    stop->handle_type = MessageType::wheel_up;
    seen.watch(stop, "S");
    run("wheel", {
        {to(150, 150), {"A.mouse_move", "A.mouse_enter"}},
        {turn(1), {"A.mouse_wheel", "F.mouse_wheel"}},
        {to(520, 120), {"S<6", "S.mouse_move", "A.mouse_leave", "S<1", "S.mouse_enter"}},
        {turn(3), {"S<10"}},
        {turn(-1), {"S<11", "S.mouse_wheel", "F.mouse_wheel"}},
    });
    EXPECT_EQ(types[0], 1);
    EXPECT_EQ(types[1], 1);
}

TEST_F(gui_pass_test, KeysDownUpAndPressToTheFocus)
{
    run("keys", {
        {keys({{30, true}}), {"F.key_down:30"}},
        {nullptr, {}},  // held: nothing more
        {keys({{30, false}}), {"F.key_up:30", "F.key_press:30"}},
        {keys({{31, true}, {31, false}}), {"F.key_press:31"}},  // between two passes
        {keys({{32, true}, {32, false}, {32, true}, {32, false}}), {"F.key_press:32"}},  // two releases, one press
        {keys({{28, true}, {103, true}}), {"F.key_down:28", "F.key_down:103"}},  // ascending codes
        {keys({{103, false}, {28, false}}), {"F.key_up:28", "F.key_press:28", "F.key_up:103", "F.key_press:103"}},
        {keys({{511, true}, {511, false}}), {"F.key_press:511"}},
    });
}

TEST_F(gui_pass_test, AHandlerThatMovesTheFocusRedirectsTheFollowingKeys)
{
    f->key_down += [&](std::shared_ptr<Control>, const key_event_args& e) {
        if (e.key == 28)
            a->set_focus(true);
    };
    run("redirect", {
        {keys({{28, true}, {103, true}}), {"F.key_down:28", "F.lost_focus", "A.got_focus", "A.key_down:103"}},
    });
}

TEST_F(gui_pass_test, NoKeyScanWhileTheFocusIsInvisible)
{
    run("invisible focus", {
        {keys({{40, true}}), {"F.key_down:40"}},
        {[this] { f->set_visible(false); }, {}},
        {keys({{40, false}, {41, true}, {42, true}, {42, false}}), {}},
        {[this] { f->set_visible(true); }, {"F.key_up:40", "F.key_down:41"}},
        {keys({{41, false}}), {"F.key_up:41", "F.key_press:41"}},
    });
    // With no focus at all nothing is scanned either.
    gui::set_focus_ctrl(nullptr);
    key(50, true);
    pass();
    EXPECT_TRUE(seen.take().empty());
    gui::set_focus_ctrl(f);
    pass();
    EXPECT_EQ(seen.take(), (strings{"F.key_down:50"}));
    key(50, false);
    pass();
}

TEST_F(gui_pass_test, ADisposedCaptureSendsNothingAtTheRelease)
{
    a->mouse_down += [](std::shared_ptr<Control> self, const mouse_event_args&) { self->dispose(); };
    run("disposed on press", {
        {to(150, 150), {"A.mouse_move", "A.mouse_enter"}},
        {left(true), {"F.lost_focus", "A.got_focus", "A.mouse_down"}},
        // Released while moving on: the disposed control was the last hovered, so it hears of the leave.
        {all(left(false), to(350, 150)), {"B.mouse_move", "A.mouse_leave", "B.mouse_enter"}},
    });
    EXPECT_EQ(gui::get_focus_ctrl(), nullptr);
}

TEST_F(gui_pass_test, AControlMovedUnderAStillMouseGetsNoEnter)
{
    run("still mouse", {
        {to(150, 150), {"A.mouse_move", "A.mouse_enter"}},
        {[this] { b->set_position(100, 100); }, {"B.resized"}},
        {to(151, 150), {"B.mouse_move"}},
    });
}

TEST_F(gui_pass_test, QueuedMessagesComeAfterInputAndBeforeTimeouts)
{
    auto post = [this](const std::string& what, std::shared_ptr<Control> target) {
        Message m;
        m.type = MessageType::invoke;
        m.control = std::move(target);
        m.action = [this, what] { seen.add(what); };
        gui::queue_message(std::move(m));
    };
    post("Q1", a);
    key(30, true);
    f->set_timeout(0);
    post("Q2", b);
    pass();
    EXPECT_EQ(seen.take(), (strings{"F.key_down:30", "Q1", "Q2", "F.timer"}));

    // Posted while the queue is delivered: the next pass.
    Message outer;
    outer.type = MessageType::invoke;
    outer.control = a;
    outer.action = [&] {
        seen.add("outer");
        post("inner", a);
    };
    gui::queue_message(std::move(outer));
    pass();
    EXPECT_EQ(seen.take(), (strings{"outer"}));
    pass();
    EXPECT_EQ(seen.take(), (strings{"inner"}));

    // At the root a queued message is dispatched twice; with no target it only passes the root.
    post("root", gui::get_root());
    post("nobody", nullptr);
    Message user;
    user.type = MessageType::user;
    user.control = a;
    gui::queue_message(std::move(user));
    pass();
    EXPECT_EQ(seen.take(), (strings{"root", "root"}));
    key(30, false);
    pass();
}

TEST_F(gui_pass_test, UpdateReportsWhetherToRedraw)
{
    pass();
    gui::render(*gfx);
    EXPECT_FALSE(pass());  // nothing happened
    a->redraw();
    EXPECT_TRUE(pass());
    gui::render(*gfx);
    move_to(150, 150);
    EXPECT_TRUE(pass());  // messages were sent
    gui::render(*gfx);
    Message user;
    user.type = MessageType::user;
    gui::queue_message(std::move(user));
    EXPECT_TRUE(pass());  // it passed the root
}

TEST_F(gui_test, MessagesPostedFromTwoThreadsKeepEachThreadsOrder)
{
    init();
    auto target = make(0, 0, 10, 10);
    constexpr int per_thread = 2000;
    std::vector<std::pair<int, int>> got;
    auto poster = [&](int thread) {
        for (int i = 0; i < per_thread; ++i) {
            Message m;
            m.type = MessageType::invoke;
            m.control = target;
            m.action = [&got, thread, i] { got.emplace_back(thread, i); };
            gui::queue_message(std::move(m));
        }
    };
    std::thread one(poster, 0), two(poster, 1);
    // Delivering while the threads post; the bound only ends a broken run.
    for (int i = 0; i < 1'000'000 && got.size() < 2u * per_thread; ++i)
        pass();
    one.join();
    two.join();
    pass();
    ASSERT_EQ(got.size(), 2u * per_thread);
    int next[2] = {0, 0};
    for (auto [thread, i] : got)
        ASSERT_EQ(i, next[thread]++) << "thread " << thread;
}

TEST_F(gui_test, RenderDrawsTheCursorOrASquareInItsPlace)
{
    init();
    gfx->setScissor(0, 0, 800, 800);
    move_to(40, 30);
    pass();
    gui::render(*gfx);
    const uint32_t white = 0xFFFFFFFFu;
    EXPECT_EQ(pixel(40, 30), white);
    EXPECT_EQ(pixel(55, 45), white);
    EXPECT_EQ(pixel(56, 45), 0u);
    EXPECT_EQ(pixel(39, 30), 0u);

    // With the generated cursor: its tip at the mouse position, the rest of the
    // image as its PNG has it.
    reset_gui();
    use_data_file("cursor.png");
    init();
    gfx->clear(0, 0, 0, 0);
    gfx->setScissor(0, 0, 800, 800);
    ASSERT_NE(state().cursor_image, nullptr);
    pass();
    gui::render(*gfx);
    const auto size = state().cursor_image->size();
    const uint8_t* img = static_cast<drmImage*>(state().cursor_image.get())->data();
    int wrong = 0;
    for (int y = 0; y < size.y; ++y) {
        for (int x = 0; x < size.x; ++x) {
            uint32_t s;
            std::memcpy(&s, img + (y * size.x + x) * 4, 4);
            const uint32_t a = s >> 24;
            uint32_t want = 0;
            if (a != 0)  // over transparent black: each byte (s * a) >> 8
                for (int k = 0; k < 4; ++k)
                    want |= ((((s >> (8 * k)) & 0xFF) * a) >> 8) << (8 * k);
            wrong += pixel(40 + x, 30 + y) != want;
        }
    }
    EXPECT_EQ(wrong, 0);
    int solid = 0;
    for (int y = 0; y < size.y; ++y)
        for (int x = 0; x < size.x; ++x)
            solid += (pixel(40 + x, 30 + y) >> 24) >= 200;
    EXPECT_GT(solid, 60);  // a pointer, not an empty picture

    // Mouse off: no cursor.
    gfx->clear(0, 0, 0, 0);
    gui::set_mouse_enabled(false);
    gui::render(*gfx);
    EXPECT_EQ(pixel(40, 30), 0u);
}
