// The control base class: the tree, routing through the ancestors, dispatch, focus, timeouts, picking and drawing.
#include "gui_fixture.h"

using namespace orvgx;
using kvr_test::gui_test;
using kvr_test::routing_control;
using strings = std::vector<std::string>;

namespace {

// A control whose initialize_component counts its calls and makes one child.
class composite : public Control {
public:
    // Forwards to Control unchanged; the test's interest is only in initialize_component.
    composite(int x, int y, int w, int h, const std::wstring& text, std::shared_ptr<Control> parent)
        : Control(x, y, w, h, text, std::move(parent))
    {
    }
    // The test expects create_new to call this exactly once, after the control exists. self.lock()
    // must yield this control's shared pointer so that the part is linked beneath it.
    void initialize_component() override
    {
        ++calls;
        part = create_new<Control>(1, 1, 5, 5, std::wstring(L"part"), self.lock());
    }
    int calls = 0;
    std::shared_ptr<Control> part;
};

// Builds a message with only a type and a target; every other field keeps Message's default.
Message message(int type, std::shared_ptr<Control> target)
{
    Message m;
    m.type = type;
    m.control = std::move(target);
    return m;
}

}  // namespace

TEST_F(gui_test, CreateNewLinksIntoTheTreeAndNames)
{
    init();
    const int before = Control::_ControlCount;
    auto c = make<composite>(0, 0, 10, 10);
    // The name takes the count as it stood before creation, and the count then rises by two,
    // because the part made in initialize_component is counted as well.
    EXPECT_EQ(c->name(), L"Control" + std::to_wstring(before));
    EXPECT_EQ(Control::_ControlCount, before + 2);  // the control and its part
    EXPECT_EQ(c->calls, 1);
    EXPECT_EQ(c->parent(), gui::get_root());
    EXPECT_EQ(gui::get_root()->controls().back(), c);
    ASSERT_EQ(c->controls().size(), 1u);
    EXPECT_EQ(c->part->parent(), c);

    // Linking to the present parent again puts the control on top.
    auto d = make(0, 0, 10, 10);
    EXPECT_EQ(gui::get_root()->controls().back(), d);
    // Linking to the same parent moves the control to the end of the list, which is the top,
    // without adding it a second time; the size stays 2.
    c->set_parent(gui::get_root());
    EXPECT_EQ(gui::get_root()->controls().back(), c);
    EXPECT_EQ(gui::get_root()->controls().size(), 2u);
}

TEST_F(gui_test, PickEdgesOrderAndHiddenSubtrees)
{
    init(R"({"styles": {"framed": {"padding": [-3, -4, 3, 4]}}})");
    auto root = gui::get_root();
    // Picking excludes the left and top edges and includes the right and bottom ones; the table
    // probes one pixel on each side of all four.
    auto a = make(10, 20, 30, 40);  // covers x in (10, 40], y in (20, 60]
    const struct {
        int x, y;
        bool hit;
    } edges[] = {{10, 30, false}, {11, 30, true}, {40, 30, true}, {41, 30, false},
                 {20, 20, false}, {20, 21, true}, {20, 60, true}, {20, 61, false}};
    for (const auto& e : edges)
        EXPECT_EQ(root->pick(e.x, e.y, 0, 0) == a, e.hit) << e.x << "," << e.y;
    // The point (0, 0) sits on the root's excluded corner, so nothing is picked there.
    EXPECT_EQ(root->pick(0, 0, 0, 0), nullptr);  // the root's own corner is outside it
    EXPECT_EQ(root->pick(5, 5, 0, 0), root);

    // Of two overlapping siblings the later wins, until the earlier takes the focus.
    auto b = make(20, 30, 30, 40);
    EXPECT_EQ(root->pick(30, 40, 0, 0), b);
    // A focused control is picked ahead of a later sibling that overlaps it.
    a->set_focus(true);
    EXPECT_EQ(root->pick(30, 40, 0, 0), a);

    // Children sit in the parent's client area and only inside its rectangle.
    auto frame = make(100, 100, 50, 50);
    // The style's padding moves the client origin in by 3 and 4, to (103, 104). A child at (0, 0)
    // therefore starts there, and its own left edge at x = 103 is excluded.
    frame->load_style("framed");
    auto child = make(0, 0, 80, 10, frame);
    EXPECT_EQ(root->pick(103, 105, 0, 0), frame);  // the child's left column
    EXPECT_EQ(root->pick(104, 105, 0, 0), child);
    // The child reaches x = 183, but the frame ends at 150, and outside its parent's rectangle a
    // child is not picked.
    EXPECT_EQ(root->pick(160, 110, 0, 0), root);  // the child reaches there, but beyond the frame

    child->set_enabled(true);
    frame->set_enabled(false);
    // enabled() takes the ancestors into account: disabling the frame makes its child report
    // disabled, even though the child's own flag was set.
    EXPECT_FALSE(child->enabled());
    EXPECT_EQ(root->pick(104, 105, 0, 0), root);
    frame->set_enabled(true);
    frame->set_visible(false);
    EXPECT_EQ(root->pick(104, 105, 0, 0), root);
    // Visibility does not affect enabled(): the hidden frame is enabled again, so the child
    // reports enabled even though picking still passes it over.
    EXPECT_TRUE(child->enabled());

    // The client origin on the screen.
    frame->set_visible(true);
    EXPECT_EQ((std::array{frame->absolute_position().x, frame->absolute_position().y}), (std::array{103, 104}));
    EXPECT_EQ((std::array{child->absolute_position().x, child->absolute_position().y}), (std::array{103, 104}));
}

TEST_F(gui_test, MessagesPassEveryAncestorNearestFirstThenTheTarget)
{
    init();
    auto a = route(0, 0, 100, 100, nullptr, "A");
    auto b = route(0, 0, 50, 50, a, "B");
    auto c = route(0, 0, 20, 20, b, "C");
    seen.watch(c, "C");
    seen.watch(b, "B");
    seen.take();

    state().redraw_needed = false;
    auto m = message(MessageType::key_press, c);
    m.key = 28;
    c->send_message(m);
    // A message goes through each routing ancestor's send_message nearest first, and only then is
    // it dispatched to the target's key_press list. Any message sent sets redraw_needed.
    EXPECT_EQ(seen.take(), (strings{"C<15", "B<15", "A<15", "C.key_press:28"}));
    EXPECT_TRUE(state().redraw_needed);

    // An ancestor that marks the message handled keeps it from the target's lists.
    b->handle_type = MessageType::key_press;
    c->send_message(message(MessageType::key_press, c));
    // B marks the message handled on the way, so A still logs it but C's lists are not raised.
    EXPECT_EQ(seen.take(), (strings{"C<15", "B<15", "A<15"}));

    // Handled before it is sent: every ancestor still sees it, and it still asks for a redraw.
    state().redraw_needed = false;
    auto done = message(MessageType::mouse_click, c);
    done.handled = true;
    c->send_message(done);
    // A message already marked handled is still routed through every ancestor and still asks for a
    // redraw; only the dispatch is skipped.
    EXPECT_EQ(seen.take(), (strings{"C<5", "B<5", "A<5"}));
    EXPECT_TRUE(state().redraw_needed);

    // A message for an ancestor passes only the ancestors above it.
    b->handle_type = 0;
    // Routing starts at the target's own send_message and goes up from there, so C, below B, never
    // sees the message.
    b->send_message(message(MessageType::got_focus, b));
    EXPECT_EQ(seen.take(), (strings{"B<7", "A<7", "B.got_focus"}));
}

TEST_F(gui_test, DispatchRaisesTheListOfEachType)
{
    init();
    auto a = route(0, 0, 100, 100, nullptr, "A");
    auto c = make(0, 0, 10, 10, a);
    seen.watch(c, "C");
    int painted = 0;
    c->paint += [&](std::shared_ptr<Control>, const paint_event_args&) { ++painted; };
    seen.take();

    const struct {
        int type;
        strings raised;
    } cases[] = {
        {1, {"C.mouse_enter"}}, {2, {"C.mouse_leave"}},   {3, {"C.mouse_down"}},  {4, {"C.mouse_up"}},
        {5, {"C.mouse_click"}}, {6, {"C.mouse_move"}},    {7, {"C.got_focus"}},   {8, {"C.lost_focus"}},
        {9, {"C.resized"}},     {10, {"C.mouse_wheel"}},  {11, {"C.mouse_wheel"}}, {12, {"C.timer"}},
        {13, {"C.key_down:240"}}, {14, {"C.key_up:240"}}, {15, {"C.key_press:240"}}, {16, {"C.timer"}},
        {17, {"C.timer"}},      {18, {}},                 {19, {}},               {0, {}},
        {20, {}},               {-1, {}},
    };
    for (const auto& k : cases) {
        c->send_message(message(k.type, c));
        // The ancestor logs every type, including those that raise nothing.
        strings want{"A<" + std::to_string(k.type)};  // the ancestor's override sees every type
        want.insert(want.end(), k.raised.begin(), k.raised.end());
        EXPECT_EQ(seen.take(), want) << "type " << k.type;
    }
    // None of these types raise paint through dispatch.
    EXPECT_EQ(painted, 0);

    // The mouse and key fields reach the handlers.
    mouse_event_args got_mouse;
    key_event_args got_key;
    c->mouse_move += [&](std::shared_ptr<Control>, const mouse_event_args& e) { got_mouse = e; };
    c->key_up += [&](std::shared_ptr<Control>, const key_event_args& e) { got_key = e; };
    auto move = message(MessageType::mouse_move, c);
    // Only x, y, wheel, left and right are checked below; the last field is not.
    move.mouse = mouse_state{7, 8, 2.0f, 0, 1, 1};
    c->send_message(move);
    auto up = message(MessageType::key_up, c);
    up.key = 103;
    c->send_message(up);
    EXPECT_EQ((std::array{got_mouse.x, got_mouse.y, got_mouse.left, got_mouse.right}), (std::array{7, 8, 0, 1}));
    EXPECT_EQ(got_mouse.wheel, 2.0f);
    EXPECT_EQ(got_key.key, 103);

    // Type 19 runs its action (once, at the target), without one nothing.
    int ran = 0;
    auto invoke = message(MessageType::invoke, c);
    invoke.action = [&] { ++ran; };
    c->send_message(invoke);
    EXPECT_EQ(ran, 1);
    // An invoke message with no action raises nothing and throws nothing.
    c->send_message(message(MessageType::invoke, c));
    EXPECT_EQ(ran, 1);

    // A control not made by create_new is not owned: nothing is raised.
    seen.take();
    // Made with make_shared instead of create_new, the control is not owned by the toolkit, so
    // dispatch raises none of its lists.
    auto loose = std::make_shared<Control>(0, 0, 1, 1, L"", nullptr);
    seen.watch(loose, "L");
    loose->dispatch(message(MessageType::mouse_down, loose));
    EXPECT_TRUE(seen.take().empty());
}

TEST_F(gui_test, HandlersRunInOrderAndOnlyThoseThereWhenRaised)
{
    init();
    auto c = make(0, 0, 10, 10);
    strings order;
    c->timer += [&](std::shared_ptr<Control>, const event_args&) {
        order.push_back("1");
        // A handler added during a raise joins the list but does not run in that raise, so "late"
        // is absent from the order below.
        c->timer += [&](std::shared_ptr<Control>, const event_args&) { order.push_back("late"); };
    };
    c->timer += [&](std::shared_ptr<Control> sender, const event_args&) {
        order.push_back(sender == c ? "2" : "?");
    };
    c->timer += [&](std::shared_ptr<Control>, const event_args&) { order.push_back("3"); };
    c->dispatch(message(MessageType::timer, c));
    EXPECT_EQ(order, (strings{"1", "2", "3"}));

    // An exception ends the call and travels on.
    order.clear();
    eventhandler<event_args> list;
    list += [&](std::shared_ptr<Control>, const event_args&) { throw std::runtime_error("boom"); };
    list += [&](std::shared_ptr<Control>, const event_args&) { order.push_back("after"); };
    // The first handler's exception ends the raise before the second handler runs, and reaches the
    // caller.
    EXPECT_THROW(list(c, event_args::empty()), std::runtime_error);
    EXPECT_TRUE(order.empty());
    list.handlers.insert(list.handlers.begin(), eventhandler<event_args>::handler{});
    // An empty handler at the front of the list throws bad_function_call when the list is raised.
    EXPECT_THROW(list(c, event_args::empty()), std::bad_function_call);
}

TEST_F(gui_test, FocusMovesWithLostBeforeGotAndRaisesTheControl)
{
    init();
    auto a = make(0, 0, 10, 10);
    auto b = make(0, 0, 10, 10);
    auto other = make(0, 0, 10, 10);
    seen.watch(a, "A");
    seen.watch(b, "B");
    bool b_flag_during = false;
    std::shared_ptr<Control> focus_during;
    a->lost_focus += [&](std::shared_ptr<Control>, const event_args&) {
        // These values are read inside A's lost_focus, while focus is moving.
        b_flag_during = b->focus();
        focus_during = gui::get_focus_ctrl();
    };

    a->set_focus(true);
    EXPECT_EQ(seen.take(), (strings{"A.got_focus"}));
    EXPECT_EQ(gui::get_root()->controls().back(), a);
    other->set_parent(gui::get_root());  // someone else on top
    // Asking for focus that the control already holds raises nothing and leaves the order among
    // siblings unchanged.
    a->set_focus(true);                   // already the focus: nothing, order kept
    EXPECT_TRUE(seen.take().empty());
    EXPECT_EQ(gui::get_root()->controls().back(), other);

    b->set_focus(true);
    EXPECT_EQ(seen.take(), (strings{"A.lost_focus", "B.got_focus"}));
    // When A's lost_focus runs, B's focus flag is already set, but get_focus_ctrl still returns A.
    EXPECT_TRUE(b_flag_during);
    EXPECT_EQ(focus_during, a);
    EXPECT_EQ(gui::get_focus_ctrl(), b);
    EXPECT_FALSE(a->focus());
    EXPECT_EQ(gui::get_root()->controls().back(), b);

    // Losing it clears only the flag; the next set_focus(true) replaces the name.
    b->set_focus(false);
    // Losing focus raises lost_focus and clears the flag, but the focus control stays B until
    // another control takes focus.
    EXPECT_EQ(seen.take(), (strings{"B.lost_focus"}));
    EXPECT_EQ(gui::get_focus_ctrl(), b);
}

TEST_F(gui_test, TimeoutsFireOnceWhenDueAtTheUpdate)
{
    init();
    auto zero = make(0, 0, 10, 10);
    auto later = make(0, 0, 10, 10);
    auto never = make(0, 0, 10, 10);
    auto hidden = make(0, 0, 10, 10);
    auto nested = make(0, 0, 10, 10, hidden);
    for (auto& [c, name] : {std::pair{zero, "zero"}, {later, "later"}, {never, "never"}, {hidden, "hidden"},
                            {nested, "nested"}})
        seen.watch(c, name);
    hidden->set_visible(false);
    zero->set_timeout(0);
    later->set_timeout(100);
    never->set_timeout(-1);
    hidden->set_timeout(0);
    nested->set_timeout(50);
    seen.take();

    gui::get_root()->update();
    // A timeout of 0 fires at the next update, and a hidden control's timeout fires too. A timeout
    // of -1 never fires.
    EXPECT_EQ(seen.take(), (strings{"zero.timer", "hidden.timer"}));
    kvr_test::gui_clock += 99;
    gui::get_root()->update();
    // The nested child under the hidden control fires once 50 or more ticks have passed, here
    // after 99.
    EXPECT_EQ(seen.take(), (strings{"nested.timer"}));
    kvr_test::gui_clock += 1;
    gui::get_root()->update();
    // A timeout is due once the elapsed time reaches the delay: 99 + 1 = 100.
    EXPECT_EQ(seen.take(), (strings{"later.timer"}));
    kvr_test::gui_clock += 1'000'000'000;
    gui::get_root()->update();
    // Each timeout fires only once, however much more time passes.
    EXPECT_TRUE(seen.take().empty());

    // Arming again restarts the delay; a timer handler may rearm itself for a period.
    later->set_timeout(10);
    kvr_test::gui_clock += 5;
    later->set_timeout(10);
    // Arming again at +5 restarts the count, so 9 ticks later only 9 of the 10 have passed and
    // nothing fires.
    kvr_test::gui_clock += 9;
    gui::get_root()->update();
    EXPECT_TRUE(seen.take().empty());
    // A handler that rearms itself gives a periodic timer: one firing per 10-tick step.
    later->timer += [](std::shared_ptr<Control> self, const event_args&) { self->set_timeout(10); };
    for (int i = 0; i < 3; ++i) {
        kvr_test::gui_clock += 10;
        gui::get_root()->update();
    }
    EXPECT_EQ(seen.take(), (strings{"later.timer", "later.timer", "later.timer"}));
}

TEST_F(gui_test, DisposeDetachesTheSubtreeAndForgetsIt)
{
    init();
    auto window = make(0, 0, 100, 100);
    auto panel = make(0, 0, 50, 50, window);
    auto deep = make(0, 0, 10, 10, panel);
    auto keep = make(200, 0, 10, 10);
    deep->set_focus(true);
    state().last_hovered = panel;
    state().captured[0] = deep;
    state().captured[2] = window;
    state().captured[1] = keep;

    // Disposing detaches every level of the subtree and clears the focus, hover and capture slots
    // that point into it. Capture slot 1, which holds a control outside the subtree, is kept.
    window->dispose();
    EXPECT_EQ(window->parent(), nullptr);
    EXPECT_TRUE(window->controls().empty());
    EXPECT_EQ(panel->parent(), nullptr);
    EXPECT_TRUE(panel->controls().empty());
    EXPECT_EQ(deep->parent(), nullptr);
    EXPECT_EQ(gui::get_focus_ctrl(), nullptr);
    // Dispose raises no lost_focus, so deep's own flag stays set.
    EXPECT_TRUE(deep->focus());  // no lost_focus, the flag stays
    EXPECT_EQ(state().last_hovered, nullptr);
    EXPECT_EQ(state().captured[0], nullptr);
    EXPECT_EQ(state().captured[2], nullptr);
    EXPECT_EQ(state().captured[1], keep);
    EXPECT_EQ(gui::get_root()->controls(), (std::vector<std::shared_ptr<Control>>{keep}));

    // Linked again, a disposed control works as before.
    window->set_parent(gui::get_root());
    // A disposed control linked again is picked as before.
    EXPECT_EQ(gui::get_root()->pick(50, 50, 0, 0), window);
}

TEST_F(gui_test, HandlersMayDisposeControlsDuringTheTimerAndPaintWalks)
{
    init();
    auto a = make(0, 0, 10, 10);
    auto b = make(20, 0, 10, 10);
    auto c = make(40, 0, 10, 10);
    std::weak_ptr<Control> gone = a;
    seen.watch(b, "B");
    seen.watch(c, "C");
    a->timer += [](std::shared_ptr<Control> self, const event_args&) { self->dispose(); };
    b->timer += [&](std::shared_ptr<Control>, const event_args&) { c->dispose(); };  // a later sibling
    for (auto& x : {a, b, c})
        x->set_timeout(0);
    // Once the test drops its reference, only the tree holds A. After A disposes itself in its
    // timer, the weak pointer expires.
    a.reset();
    gui::get_root()->update();
    // B disposes C during the same walk, so C's due timer never fires.
    EXPECT_EQ(seen.take(), (strings{"B.timer"}));  // c left the tree before its turn
    EXPECT_TRUE(gone.expired());

    strings painted;
    auto p = make(0, 0, 10, 10);
    auto q = make(20, 0, 10, 10);
    // C, linked again, goes to the end, so the paint order is B, P, Q, C.
    c->set_parent(gui::get_root());
    p->paint += [&](std::shared_ptr<Control> self, const paint_event_args&) {
        painted.push_back("P");
        self->dispose();
    };
    for (auto& [x, name] : {std::pair{b, "B"}, {q, "Q"}, {c, "C"}})
        x->paint += [&painted, name = std::string(name)](std::shared_ptr<Control>, const paint_event_args&) {
            painted.push_back(name);
        };
    p.reset();
    gui::render(*gfx);
    // P disposes itself in its paint handler, yet the walk goes on to Q and C. On the next render
    // P is gone.
    EXPECT_EQ(painted, (strings{"B", "P", "Q", "C"}));
    painted.clear();
    gui::render(*gfx);
    EXPECT_EQ(painted, (strings{"B", "Q", "C"}));
}

TEST_F(gui_test, RenderClipsToTheControlAndTranslatesItsChildren)
{
    // "framed" places the client area 10 and 20 in from the left and top and 10 in from the right
    // and bottom. For the 200 by 100 frame at (100, 50), that makes the client area run from (110,
    // 70) to (290, 140).
    init(R"({"styles": {"framed": {"padding": [-10, -20, 10, 10]}, "huge": {"padding": [-60, -60, 60, 60]}}})");
    gfx->setScissor(0, 0, 800, 800);
    auto frame = make(100, 50, 200, 100);
    frame->load_style("framed");
    auto fill = [](Color c) {
        return [c](std::shared_ptr<Control> self, const paint_event_args& e) {
            e.graphics->setColor(c);
            e.graphics->setAlpha(1.0f);
            // Drawn in the parent's client coordinates, a little beyond the control on every side.
            e.graphics->drawRectangle(self->position().x - 5, self->position().y - 5, self->size().x + 10,
                                      self->size().y + 10);
        };
    };
    frame->paint += fill(Color{0, 0, 255, 255});
    // The child's absolute origin is (115, 75). Its fill is clipped to its own 20 rows, 75 to 94,
    // and on the right to the frame's client edge at 290.
    auto child = make(5, 5, 300, 20, frame);  // reaches past the frame's client area
    child->paint += fill(Color{255, 0, 0, 255});
    auto hidden = make(0, 40, 20, 20, frame);
    hidden->set_visible(false);
    hidden->paint += fill(Color{0, 255, 0, 255});

    gui::set_mouse_enabled(false);
    gui::render(*gfx);
    // A render clears redraw_needed.
    EXPECT_FALSE(state().redraw_needed);
    const uint32_t blue = 0xFF0000FFu, red = 0xFFFF0000u;
    const struct {
        int x, y;
        uint32_t want;
    } probes[] = {
        {99, 100, 0},     {100, 100, blue}, {299, 149, blue}, {300, 100, 0},    {100, 49, 0},
        {150, 50, blue},  {114, 80, blue},  {115, 80, red},   {289, 80, red},   {290, 80, blue},  // client ends at 290
        {200, 74, blue},  {200, 75, red},   {200, 94, red},   {200, 95, blue},  {120, 120, blue}, // no hidden child
    };
    for (const auto& p : probes)
        EXPECT_EQ(pixel(p.x, p.y), p.want) << p.x << "," << p.y;
    // After the render, the transform stack is empty and the scissor is back where it started.
    EXPECT_TRUE(gfx->transform_stack.empty());
    const Rect clip = gfx->scissor();
    EXPECT_EQ((std::array{clip.x1, clip.y1, clip.x2, clip.y2}), (std::array{0, 0, 800, 800}));

    // Insets larger than the control leave its children nothing to draw on.
    gfx->clear(0, 0, 0, 0);
    // With these insets the client area is empty, so the child draws nothing, while the frame
    // itself still paints.
    frame->load_style("huge");
    gui::render(*gfx);
    EXPECT_EQ(pixel(200, 100), blue);
    int red_pixels = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 420; ++x)
            red_pixels += pixel(x, y) == red;
    EXPECT_EQ(red_pixels, 0);
}

TEST_F(gui_test, UpdateSizeRecomputesAndAnnouncesTheClientArea)
{
    init(R"({"styles": {"p": {"padding": [-2, -2, 2, 2]}}})");
    auto parent = route(0, 0, 100, 100, nullptr, "P");
    auto c = make(5, 6, 30, 40, parent);
    seen.watch(c, "C");
    seen.take();
    c->set_size(Vec2<int>(50, 60));
    c->set_position(7, 8);
    c->load_style("p");
    // Each of set_size, set_position and load_style sends a type-9 message through the parent and
    // raises resized.
    EXPECT_EQ(seen.take(), (strings{"P<9", "C.resized", "P<9", "C.resized", "P<9", "C.resized"}));
    const Rect client = c->clientrect();
    // Padding of [-2, -2, 2, 2] on a 50 by 60 control gives a client rect from (2, 2) to (48, 58).
    EXPECT_EQ((std::array{client.x1, client.y1, client.x2, client.y2}), (std::array{2, 2, 48, 58}));
    auto s = c->style();
    s->padding = {0, 0, 0, 0};  // set_style and changes to the style wait for update_size
    c->set_style(s);
    // set_style alone leaves the client rect as it was; update_size recomputes it.
    EXPECT_EQ(c->clientrect().x1, 2);
    c->update_size();
    EXPECT_EQ(c->clientrect().x1, 0);
}

TEST_F(gui_test, TopLevelControlIsTheAncestorBelowTheRoot)
{
    init();
    auto window = make(0, 0, 100, 100);
    auto panel = make(0, 0, 50, 50, window);
    auto deep = make(0, 0, 10, 10, panel);
    // The top-level control is the ancestor directly under the root, or the control itself when
    // its parent is the root. The root has none.
    EXPECT_EQ(deep->top_level_control(), window);
    EXPECT_EQ(panel->top_level_control(), window);
    EXPECT_EQ(window->top_level_control(), window);
    EXPECT_EQ(gui::get_root()->top_level_control(), nullptr);
}

TEST(Rect, IntersectKeepsTouchingEdgesAndEmptiesDisjointOnes)
{
    const struct {
        Rect a, b, want;
    } cases[] = {
        {{0, 0, 10, 10}, {10, 0, 20, 10}, {10, 0, 10, 10}},
        {{0, 0, 10, 10}, {11, 0, 20, 10}, {0, 0, 0, 0}},
        {{0, 0, 10, 10}, {5, 5, 20, 20}, {5, 5, 10, 10}},
        {{5, 5, 20, 20}, {0, 0, 10, 10}, {5, 5, 10, 10}},
        {{0, 0, 10, 10}, {2, 3, 4, 5}, {2, 3, 4, 5}},
        {{0, 0, 10, 10}, {0, 12, 10, 20}, {0, 0, 0, 0}},
        {{-5, -5, 5, 5}, {-10, -2, 0, 2}, {-5, -2, 0, 2}},
    };
    for (const auto& c : cases) {
        const Rect r = Rect::intersect(c.a, c.b);
        EXPECT_EQ((std::array{r.x1, r.y1, r.x2, r.y2}), (std::array{c.want.x1, c.want.y1, c.want.x2, c.want.y2}));
    }
}
