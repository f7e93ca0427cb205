// The toolkit fixture's set-up, tear-down and message recorder, compiled once for all the toolkit's tests.
#include "gui_fixture.h"

namespace kvr_test {

// Hooks a logger onto fourteen of the control's event lists; paint is not among them. The lambdas
// capture the name by value and the log by `this`, so the log has to outlive the control's
// handlers.
void message_log::watch(const std::shared_ptr<orvgx::Control>& c, const std::string& name)
{
    using namespace orvgx;
    auto mouse = [this, name](const char* ev) {
        return [this, name, ev](std::shared_ptr<Control>, const mouse_event_args&) { add(name + "." + ev); };
    };
    auto key = [this, name](const char* ev) {
        return [this, name, ev](std::shared_ptr<Control>, const key_event_args& a) {
            add(name + "." + ev + ":" + std::to_string(a.key));
        };
    };
    auto plain = [this, name](const char* ev) {
        return [this, name, ev](std::shared_ptr<Control>, const event_args&) { add(name + "." + ev); };
    };
    c->mouse_up += mouse("mouse_up");
    c->mouse_down += mouse("mouse_down");
    c->mouse_move += mouse("mouse_move");
    c->mouse_click += mouse("mouse_click");
    c->mouse_enter += mouse("mouse_enter");
    c->mouse_leave += mouse("mouse_leave");
    c->mouse_wheel += mouse("mouse_wheel");
    c->key_down += key("key_down");
    c->key_up += key("key_up");
    c->key_press += key("key_press");
    c->got_focus += plain("got_focus");
    c->resized += plain("resized");
    c->lost_focus += plain("lost_focus");
    c->timer += plain("timer");
}

gui_test::gui_test()
{
    keyboard = seam.plug("test-event-kbd");
    mouse = seam.plug_mouse();
    input = orvgx::create_input_manager(800, 800);
    // The devices plugged just above are scanned at once, so the reader knows them before the
    // first pass.
    orvgx::linux_input_test_access::scan(static_cast<orvgx::linux_input&>(*input));
    // From here on the toolkit reads its milliseconds from gui_clock, which only the tests move.
    helper::test_hooks::set_millisecs_source(&gui_clock_now);
    gfx->begin_render();
    gfx->clear(0, 0, 0, 0);
}

gui_test::~gui_test()
{
    // The toolkit is reset while the test clock is still its time source, and only then is the
    // source removed.
    reset_gui();
    helper::test_hooks::set_millisecs_source(nullptr);
}

}  // namespace kvr_test
