// The evdev reader over socket pairs: keyboard scan, key tables, NumLock light, batches and the mouse.
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "log_capture.h"
#include "input_seam_fixture.h"

using orvgx::linux_input;
using orvgx::linux_input_test_access;

namespace {

// Matches only info-level lines whose text is exactly equal, not prefixes.
bool logged(const kvr_test::log_capture& log, const std::string& text)
{
    for (const auto& [level, t] : log.lines())
        if (level == spdlog::level::info && t == text)
            return true;
    return false;
}

// Members are built in declaration order: the log capture exists before input, so connection
// messages are caught. The constructor scans once, so kbd is already open when each test starts.
struct Input : ::testing::Test {
    kvr_test::socket_seam seam;
    kvr_test::log_capture log;
    std::string kbd = seam.plug("usb-Maker_Keyboard-event-kbd");
    std::string mouse = seam.plug_mouse();
    // A 100 by 50 area, which bounds the mouse to x 0..99 and y 0..49 in
    // MouseIsClampedSummedAndButtonsInverted.
    linux_input input{100, 50, seam};

    void scan() { linux_input_test_access::scan(input); }
    Input() { scan(); }
};

}  // namespace

TEST_F(Input, ScanOpensEveryKeyboardEntryAndNothingElse)
{
    const std::string second = seam.plug("usb-Maker_Keyboard-if01-event-kbd");
    // The mouse-named entry is in the same directory but does not count as a keyboard, so the
    // count is 2, not 3.
    seam.plug("usb-Maker_Mouse-event-mouse");
    scan();
    EXPECT_EQ(linux_input_test_access::keyboards(input), 2u);
    EXPECT_TRUE(logged(log, "Keyboard connected: " + kbd));
    EXPECT_TRUE(logged(log, "Keyboard connected: " + second));
    const int opens = seam.opens();
    scan();
    EXPECT_EQ(seam.opens(), opens) << "open keyboards are kept, not reopened";
}

TEST_F(Input, UnopenableKeyboardIsLoggedAndRetried)
{
    // A refused open is logged but not remembered as opened, so the next scan tries again.
    const std::string stubborn = seam.plug("usb-Other-event-kbd");
    seam.refuse(stubborn, true);
    scan();
    EXPECT_TRUE(logged(log, "Failed to open keyboard: " + stubborn));
    EXPECT_EQ(linux_input_test_access::keyboards(input), 1u);
    seam.refuse(stubborn, false);
    scan();
    EXPECT_EQ(linux_input_test_access::keyboards(input), 2u);
    EXPECT_TRUE(logged(log, "Keyboard connected: " + stubborn));
}

TEST_F(Input, LostKeyboardIsClosedButHeldKeysStayHeld)
{
    const std::string other = seam.plug("usb-Other-event-kbd");
    scan();
    seam.key(kbd, 30, 1);
    input.update();
    EXPECT_TRUE(input.keyDown(30));
    seam.unplug(kbd);
    scan();
    EXPECT_TRUE(logged(log, "Keyboard lost: " + kbd));
    EXPECT_EQ(linux_input_test_access::keyboards(input), 1u);
    seam.key(kbd, 31, 1);  // no longer read
    input.update();
    EXPECT_TRUE(input.keyDown(30)) << "held until a release of that code arrives";
    EXPECT_FALSE(input.keyDown(31));
    // Key state is shared by all keyboards: a release of code 30 from the other keyboard clears
    // the press that came from the lost one and counts one hit.
    seam.key(other, 30, 0);
    input.update();
    EXPECT_FALSE(input.keyDown(30));
    EXPECT_EQ(input.keyHit(30), 1);
}

TEST_F(Input, HitsCountReleasesOfTheLastUpdateOnly)
{
    // Two press/release pairs read in one update give two hits; the next update with no events
    // resets the count to 0.
    for (int i = 0; i < 2; ++i) {
        seam.key(kbd, KEY_ENTER, 1);
        seam.key(kbd, KEY_ENTER, 0);
    }
    input.update();
    EXPECT_EQ(input.keyHit(KEY_ENTER), 2);
    EXPECT_FALSE(input.keyDown(KEY_ENTER));
    input.update();
    EXPECT_EQ(input.keyHit(KEY_ENTER), 0);
}

TEST_F(Input, AutorepeatChangesNothing)
{
    // Value 2 is autorepeat. It neither sets nor clears the held state and adds no hits.
    seam.key(kbd, KEY_DOWN, 1);
    for (int i = 0; i < 5; ++i)
        seam.key(kbd, KEY_DOWN, 2);
    input.update();
    EXPECT_TRUE(input.keyDown(KEY_DOWN));
    EXPECT_EQ(input.keyHit(KEY_DOWN), 0);
    seam.key(kbd, KEY_DOWN, 2);
    input.update();
    EXPECT_TRUE(input.keyDown(KEY_DOWN));
    EXPECT_EQ(input.keyHit(KEY_DOWN), 0);
}

TEST_F(Input, CodesOutsideTheTableAreClampedOrIgnored)
{
    // Presses of 0 and 511 are inside the table. The releases of 512 and 767 are outside it and
    // are dropped, so 511 stays down. Queries are clamped: -5 reads code 0 and 600 reads code 511.
    seam.key(kbd, 0, 1);
    seam.key(kbd, 511, 1);
    seam.key(kbd, 512, 0);
    seam.key(kbd, 767, 0);
    seam.send(kbd, EV_MSC, 4, 30);  // scan code events are not keys
    input.update();
    EXPECT_TRUE(input.keyDown(-5));
    EXPECT_TRUE(input.keyDown(600));
    EXPECT_TRUE(input.keyDown(511));
    EXPECT_EQ(input.keyHit(600), 0);
    EXPECT_EQ(input.keyHit(-1), 0);
}

TEST_F(Input, NumLockReleaseTogglesTheLightOfThatKeyboardOnly)
{
    const std::string other = seam.plug("usb-Other-event-kbd");
    scan();
    // Only a release toggles the shared NumLock state, and the LED event goes only to the keyboard
    // that sent it: first 0 to 1 on kbd, then 1 to 0 on other.
    seam.key(kbd, KEY_NUMLOCK, 1);
    input.update();
    EXPECT_TRUE(seam.written_back(kbd).empty()) << "the press does not toggle";
    seam.key(kbd, KEY_NUMLOCK, 0);
    input.update();
    auto back = seam.written_back(kbd);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].type, EV_LED);
    EXPECT_EQ(back[0].code, LED_NUML);
    EXPECT_EQ(back[0].value, 1);
    EXPECT_TRUE(seam.written_back(other).empty());

    seam.key(other, KEY_NUMLOCK, 1);
    seam.key(other, KEY_NUMLOCK, 0);
    input.update();
    back = seam.written_back(other);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].value, 0) << "one NumLock state for all keyboards";
    EXPECT_TRUE(seam.written_back(kbd).empty());
}

TEST_F(Input, ReadsAtMost64EventsPerKeyboardAndUpdate)
{
    // That is 100 events. At 64 per update, the first update reads 32 pairs (32 hits) and the
    // second reads the remaining 36 events (18 hits).
    for (int i = 0; i < 50; ++i) {
        seam.key(kbd, KEY_A, 1);
        seam.key(kbd, KEY_A, 0);
    }
    input.update();
    EXPECT_EQ(input.keyHit(KEY_A), 32);
    input.update();
    EXPECT_EQ(input.keyHit(KEY_A), 18);
    input.update();
    EXPECT_EQ(input.keyHit(KEY_A), 0);
}

TEST_F(Input, MouseIsClampedSummedAndButtonsInverted)
{
    // Buttons read 1 when released and 0 when pressed, so the sum of three released buttons is 3.
    const auto initial = input.get_mouse_state();
    EXPECT_EQ(initial.x, 0);
    EXPECT_EQ(initial.y, 0);
    EXPECT_EQ(initial.wheel, 0.0f);
    EXPECT_EQ(initial.left + initial.right + initial.middle, 3);

    // The sums traced: x is 0 - 10, clamped to 0; y is 30; the wheel is 1 + 2 - 1 = 2.
    seam.send(mouse, EV_REL, REL_X, -10);
    seam.send(mouse, EV_REL, REL_Y, 30);
    seam.send(mouse, EV_REL, REL_WHEEL, 1);
    seam.send(mouse, EV_REL, REL_WHEEL, 2);
    seam.send(mouse, EV_REL, REL_WHEEL, -1);
    seam.send(mouse, EV_KEY, BTN_LEFT, 1);
    seam.send(mouse, EV_KEY, BTN_MIDDLE, 1);
    input.update();
    auto m = input.get_mouse_state();
    EXPECT_EQ(m.x, 0);
    EXPECT_EQ(m.y, 30);
    EXPECT_EQ(m.wheel, 2.0f);
    EXPECT_EQ(m.left, 0);
    EXPECT_EQ(m.right, 1);
    EXPECT_EQ(m.middle, 0);

    seam.send(mouse, EV_REL, REL_X, 500);
    seam.send(mouse, EV_REL, REL_Y, 2147483647);  // no overflow past the edge
    seam.send(mouse, EV_KEY, BTN_LEFT, 0);
    seam.send(mouse, EV_KEY, BTN_RIGHT, 1);
    input.update();
    m = input.get_mouse_state();
    // x is 0 + 500, clamped to width - 1 = 99, and y is 30 + INT_MAX, clamped to height - 1 = 49.
    EXPECT_EQ(m.x, 99);
    EXPECT_EQ(m.y, 49);
    EXPECT_EQ(m.wheel, 0.0f) << "the wheel sum covers one update";
    EXPECT_EQ(m.left, 1);
    EXPECT_EQ(m.right, 0);
}

TEST(InputWithoutDevices, NoDirectoryAndNoMouseGiveQuietZeros)
{
    // A seam whose paths do not exist: scanning, updating and queries must all still work and
    // report nothing held.
    struct nothing_seam : orvgx::input_seam {
        std::string keyboard_directory() const override { return "/nonexistent/input/by-id"; }
        std::string mouse_path() const override { return "/nonexistent/event-mouse"; }
    } seam;
    linux_input input(640, 480, seam);
    linux_input_test_access::scan(input);
    input.update();
    EXPECT_EQ(linux_input_test_access::keyboards(input), 0u);
    EXPECT_FALSE(input.keyDown(KEY_ENTER));
    EXPECT_EQ(input.keyHit(KEY_ENTER), 0);
    // 1 is the released value, not a pressed button.
    EXPECT_EQ(input.get_mouse_state().left, 1);
}

TEST(InputScanThread, APluggedKeyboardIsFoundWithinAboutASecond)
{
    kvr_test::socket_seam seam;
    kvr_test::log_capture log;
    linux_input input(640, 480, seam);
    const std::string kbd = seam.plug("usb-Late-event-kbd");
    // No manual scan here: the manager's own hotplug thread must find the entry. The loop waits up
    // to 100 times 50 ms.
    for (int i = 0; i < 100 && linux_input_test_access::keyboards(input) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(linux_input_test_access::keyboards(input), 1u);
    EXPECT_TRUE(logged(log, "Keyboard connected: " + kbd));
}

TEST(InputFreeFunctions, ForwardToTheManagerOfTheToolkit)
{
    kvr_test::socket_seam seam;
    const std::string kbd = seam.plug("usb-K-event-kbd");
    // The guard supplies the seam that create_input_manager builds its linux_input on, and the
    // free functions then query that manager.
    orvgx::scoped_input_system guard(seam);
    auto manager = orvgx::create_input_manager(320, 240);
    linux_input_test_access::scan(static_cast<linux_input&>(*manager));
    seam.key(kbd, KEY_ENTER, 1);
    seam.key(kbd, KEY_ENTER, 0);
    seam.key(kbd, KEY_ENTER, 1);
    seam.key(kbd, KEY_ENTER, 0);
    seam.key(kbd, KEY_LEFTALT, 1);
    manager->update();
    EXPECT_EQ(manager->keyHit(KEY_ENTER), 2);
    // The free keyHit reports the same two hits as a bool, and it is false again after an update
    // that reads no events.
    EXPECT_TRUE(orvgx::keyHit(KEY_ENTER));
    EXPECT_TRUE(orvgx::keyDown(KEY_LEFTALT));
    EXPECT_EQ(orvgx::get_mouse_state().right, 1);
    manager->update();
    EXPECT_FALSE(orvgx::keyHit(KEY_ENTER));
    EXPECT_GT(orvgx::millisecs(), 0);
}
