// The scripted input source driving the real evdev reader, pass by pass.
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "../gfx/input_seam_fixture.h"
#include "log_capture.h"
#include "script_input.h"

using kvr_sim::parse_script;
using kvr_sim::script_input;
using orvgx::linux_input;
using orvgx::linux_input_test_access;

namespace {

// Wraps a string in a stream so tests can hand inline text to parse_script.
std::vector<kvr_sim::script_event> parse(const std::string& text)
{
    std::istringstream in(text);
    return parse_script(in);
}

}  // namespace

TEST(ScriptParse, ReadsTheThreeKindsAndReportsBadLines)
{
    kvr_test::log_capture log;
    // Only the wheel, button and first key lines are accepted; the blank line and the comment
    // lines produce nothing. "at 0", a key given by name, axis z, the value "sideways" and the
    // trailing word "extra" each log one error.
    auto events = parse("# demo\n"
                        "at 3 key 28 down\n"
                        "at 1 rel wheel -2   # scroll up\n"
                        "at 2 btn right up\n"
                        "at 0 key 28 down\n"
                        "at 4 key enter down\n"
                        "at 4 rel z 1\n"
                        "at 4 key 28 sideways\n"
                        "at 5 key 28 up extra\n"
                        "\n");
    ASSERT_EQ(events.size(), 3u);
    // The lines are written for passes 3, 1 and 2, but the events come back ordered by pass.
    EXPECT_EQ(events[0].pass, 1u) << "sorted by pass";
    EXPECT_TRUE(events[0].mouse);
    EXPECT_EQ(events[0].type, EV_REL);
    EXPECT_EQ(events[0].code, REL_WHEEL);
    EXPECT_EQ(events[0].value, -2);
    EXPECT_EQ(events[1].code, BTN_RIGHT);
    // "up" is value 0 and "down" is value 1, as events[2] shows.
    EXPECT_EQ(events[1].value, 0);
    EXPECT_FALSE(events[2].mouse);
    EXPECT_EQ(events[2].code, KEY_ENTER);
    EXPECT_EQ(events[2].value, 1);
    std::vector<std::string> errors;
    for (const auto& [level, text] : log.lines())
        if (level == spdlog::level::err)
            errors.push_back(text);
    ASSERT_EQ(errors.size(), 5u);
    EXPECT_EQ(errors[0], "input script line 5: cannot read 'at 0 key 28 down'");
}

TEST(ScriptInput, PressesKeysAndMovesTheMouseAtTheirPasses)
{
    script_input script(parse("at 2 key 56 down\n"      // Alt held
                              "at 2 key 31 down\n"      // Alt+S
                              "at 3 key 31 up\n"
                              "at 3 key 56 up\n"
                              "at 3 rel x 5\n"
                              "at 4 key 69 down\n"
                              "at 4 key 69 up\n"
                              "at 4 btn left down\n"));
    linux_input input(640, 480, script);
    input.update();  // before the scan: the pass clock has not started
    EXPECT_EQ(script.pass(), 0u);
    // Scanning finds the scripted keyboard, and from then on each update advances the script by
    // one pass.
    linux_input_test_access::scan(input);
    ASSERT_EQ(linux_input_test_access::keyboards(input), 1u);

    // No event is scheduled for pass 1.
    input.update();  // pass 1
    EXPECT_FALSE(input.keyDown(KEY_LEFTALT));
    input.update();  // pass 2
    EXPECT_TRUE(input.keyDown(KEY_LEFTALT));
    EXPECT_TRUE(input.keyDown(KEY_S));
    input.update();  // pass 3
    EXPECT_FALSE(input.keyDown(KEY_LEFTALT));
    // Keys released in pass 3 each report one hit, and rel x 5 moves the mouse to x = 5.
    EXPECT_EQ(input.keyHit(KEY_S), 1);
    EXPECT_EQ(input.keyHit(KEY_LEFTALT), 1);
    EXPECT_EQ(input.get_mouse_state().x, 5);
    input.update();  // pass 4
    // A press and release within the same pass still counts as one hit.
    EXPECT_EQ(input.keyHit(KEY_NUMLOCK), 1);
    EXPECT_EQ(input.get_mouse_state().left, 0);
    // The script counts as finished once its last scheduled pass has been delivered.
    EXPECT_TRUE(script.finished());
    input.update();
    EXPECT_TRUE(script.numlock_light()) << "the reader's LED event came back through the socket";
    // Hits from pass 3 are no longer reported on later passes.
    EXPECT_EQ(input.keyHit(KEY_S), 0);
}

// A test presses keys as it sees the screen change: whole lines appended to the file are read at the
// next update, "in <n>" counting from the pass that reads them.
TEST(ScriptInput, FollowsLinesAppendedToItsFile)
{
    kvr_test::log_capture log;
    kvr_test::temp_dir dir;
    const auto path = dir.path() / "keys.txt";
    kvr_test::write_file(path, "at 1 key 30 down\nat 2 key 30 up\n");
    auto append = [&](const std::string& text) { std::ofstream(path, std::ios::app) << text; };
    auto script = script_input::from_file(path);
    linux_input input(640, 480, *script);
    linux_input_test_access::scan(input);
    input.update();  // pass 1
    EXPECT_TRUE(input.keyDown(KEY_A));
    input.update();  // pass 2
    EXPECT_EQ(input.keyHit(KEY_A), 1);

    // Read at pass 3: "in 1" falls on that pass and "in 2" on the next, as B going down at pass 3
    // and up at pass 4 shows. "at 1" is already past, so N is delivered at once. The last line has
    // no newline yet, so it waits.
    append("in 1 key 48 down\nin 2 key 48 up\nat 1 key 49 down\nin 1 key 50 do");
    input.update();  // pass 3 reads them: B and the overdue N now
    EXPECT_TRUE(input.keyDown(KEY_B));
    EXPECT_TRUE(input.keyDown(KEY_N));
    EXPECT_FALSE(input.keyDown(KEY_M)) << "a line not yet ended waits";
    input.update();  // pass 4
    EXPECT_EQ(input.keyHit(KEY_B), 1);
    append("wn\nin 1 key 50 sideways\n");
    input.update();  // pass 5
    EXPECT_TRUE(input.keyDown(KEY_M));
    EXPECT_TRUE(script->finished());
    ASSERT_FALSE(log.lines().empty());
    EXPECT_EQ(log.lines().back().second, "input script line 7: cannot read 'in 1 key 50 sideways'");
}

TEST(ScriptInput, UnreadableScriptGivesNoEvents)
{
    kvr_test::log_capture log;
    // A file that cannot be opened gives an empty, already finished script plus one logged error.
    auto script = script_input::from_file("/nonexistent/script.txt");
    EXPECT_TRUE(script->finished());
    ASSERT_FALSE(log.lines().empty());
    EXPECT_EQ(log.lines().back().second, "input script '/nonexistent/script.txt' cannot be read");
}
