// The self test on the test clock: recording items in place of the real ones, driven by the About
// dialog's timeouts through the toolkit's updates.
#include "about_fixture.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using namespace app_test;
using texts = std::vector<std::wstring>;

namespace {

// A step's item name and the test clock in milliseconds when it ran.
struct step_call {
    std::string item;
    std::int64_t at;
};

// Notes each step with the clock; fails (1) or throws at the step numbers given (1-based).
class recording_item : public test_item_base {
public:
    // `calls` is held by reference, so it must outlive the item; the fixture owns both.
    recording_item(std::string name, std::uint32_t steps, std::uint32_t interval, std::vector<step_call>& calls)
        : test_item_base(std::move(name), steps, interval), calls_(calls)
    {
    }
    // `count` is raised before the checks, so the 1-based settings compare against it, and their
    // default 0 never matches. A throw is checked before an exit, and both before a failure.
    int step(main_model* model, void* display) override
    {
        calls_.push_back({name, orvgx::millisecs()});
        models.push_back(model);
        displays.push_back(display);
        ++count;
        if (count == throw_at) throw std::runtime_error("step failed");
        if (count == exit_at) throw helper::exit_process_exception("Killing process", 15);
        return count == fail_at ? 1 : 0;
    }

    int count = 0;
    int fail_at = 0;
    int throw_at = 0;
    int exit_at = 0;
    std::vector<main_model*> models;
    std::vector<void*> displays;

private:
    std::vector<step_call>& calls_;
};

class SelfTest : public about_fixture {
protected:
    void SetUp() override
    {
        about_fixture::SetUp();
        start(false);
        d = about();
        main_view_probe::make_active(*view, d);
        d->set_visible(true);
        key_press(d->list, KEY_D);
    }

    // Items run in the order they are added here.
    std::shared_ptr<recording_item> item(const std::string& name, std::uint32_t steps, std::uint32_t interval)
    {
        auto i = std::make_shared<recording_item>(name, steps, interval, calls);
        d->tests.items.push_back(i);
        return i;
    }
    // Clears the dialog's own items; each test calls it before `item`, so only recording items
    // run.
    void use_items() { d->tests.items.clear(); }

    // The log is held weakly by the dialog; `tick` dereferences the result without a check.
    std::shared_ptr<orvgx::ListBox> log() { return d->test_log.lock(); }

    // One millisecond, then one toolkit pass; the log's lines whenever they change.
    void tick()
    {
        // One millisecond per pass, so pass counts and clock gaps in milliseconds are the same
        // numbers.
        ++fake_now;
        orvgx::gui::update();
        const texts now = items(*log());
        // Only a non-empty log that differs from the last entry is kept, so repeated passes and
        // the emptied log at the end add nothing.
        if (!now.empty() && (seen.empty() || seen.back() != now)) {
            seen.push_back(now);
        }
    }
    // Passes until the run ends (or `limit` ms went by); true when it ended.
    bool run(std::int64_t limit = 60'000)
    {
        // The default limit of 60000 passes is 60 s on the test clock.
        for (std::int64_t t = 0; t < limit; ++t) {
            tick();
            if (!d->tests.running) return true;
        }
        return false;
    }
    void start_test()
    {
        // Taken before choosing the entry, so the first step's delay is measured from the start.
        started_at = fake_now.load();
        choose(d, L"Start Unit Test");
    }

    std::shared_ptr<about_menu_dialog> d;
    std::vector<step_call> calls;
    std::vector<texts> seen;
    std::int64_t started_at = 0;
};

TEST_F(SelfTest, steps_wait_their_interval_and_the_log_shows_progress)
{
    use_items();
    const auto a = item("first", 2, 30);
    const auto b = item("second", 3, 50);
    start_test();
    EXPECT_FALSE(d->list->visible());
    ASSERT_TRUE(log()->visible());
    EXPECT_EQ(orvgx::gui::get_focus_ctrl(), log());
    // The log fills the client area apart from 16 pixels of height.
    EXPECT_EQ(xy(log()->size()), std::make_pair(d->clientrect().width(), d->clientrect().height() - 16));
    ASSERT_TRUE(run());

    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls[0].at - started_at, 500) << "the first step comes with the first timeout";
    // Each step in the first pass more than its item's interval after the one before, across items too.
    const std::vector<std::int64_t> gaps{31, 51, 51, 51};
    for (size_t i = 1; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].at - calls[i - 1].at, gaps[i - 1]) << i;
    }
    EXPECT_EQ(a->models, std::vector<main_model*>(2, &model));
    EXPECT_EQ(b->displays, std::vector<void*>(3, &display()));

    // Each entry is the log after one step; the fifth step's lines never appear because the run
    // ends and the log is emptied in the same pass. Progress is rounded up: 1 of 3 shows 34%, 2 of
    // 3 shows 67%.
    const std::vector<texts> expected{
        {L"Started: first", L"Running: ...50%"},
        {L"Started: first", L"Running: ...100%", L"Succeeded", L"Started: second"},
        {L"Started: first", L"Running: ...100%", L"Succeeded", L"Started: second", L"Running: ...34%"},
        {L"Started: first", L"Running: ...100%", L"Succeeded", L"Started: second", L"Running: ...67%"},
    };
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(d->text(), L"About - Test OK");
    EXPECT_FALSE(log()->visible());
    EXPECT_EQ(log()->item_count(), 0);
    EXPECT_TRUE(d->list->visible());
    EXPECT_EQ(orvgx::gui::get_focus_ctrl(), d->list);
    // A successful run leaves the position at the first item.
    EXPECT_EQ(d->tests.position, 0u);
}

TEST_F(SelfTest, the_progress_line_of_ten_steps_starts_at_ten_per_cent)
{
    use_items();
    item("ten", 10, 1);
    start_test();
    while (calls.empty()) tick();
    // One step of ten shows 10%.
    EXPECT_EQ(items(*log()), (texts{L"Started: ten", L"Running: ...10%"}));
    EXPECT_EQ(log()->selected_index(), 1) << "the last line is selected";
}

TEST_F(SelfTest, a_failing_last_item_fails_the_run_and_the_next_run_starts_with_the_first)
{
    use_items();
    const auto a = item("first", 1, 10);
    const auto b = item("second", 3, 10);
    // The last item fails at once, so the next run starts over at "first".
    b->fail_at = 1;
    start_test();
    ASSERT_TRUE(run());
    EXPECT_EQ(d->text(), L"About - Test Failed");
    EXPECT_EQ(b->count, 1) << "a failing item ends its repetitions at once";
    ASSERT_FALSE(seen.empty());

    calls.clear();
    start_test();
    ASSERT_TRUE(run());
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front().item, "first");
}

TEST_F(SelfTest, after_an_earlier_failure_the_next_run_goes_on_after_it)
{
    use_items();
    const auto a = item("first", 2, 10);
    const auto b = item("second", 2, 10);
    // A thrown `runtime_error` counts as a failure; "second" never runs, and the next run resumes
    // with it.
    a->throw_at = 1;
    start_test();
    ASSERT_TRUE(run());
    EXPECT_EQ(d->text(), L"About - Test Failed");
    EXPECT_EQ(calls.size(), 1u);

    calls.clear();
    seen.clear();
    start_test();
    ASSERT_TRUE(run());
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].item, "second");
    EXPECT_EQ(seen.front().front(), L"Started: second");
    EXPECT_EQ(d->text(), L"About - Test OK");
}

TEST_F(SelfTest, esc_or_enter_on_the_log_stops_the_run_at_once_and_the_next_goes_on_from_there)
{
    use_items();
    item("first", 1, 10);
    item("second", 100, 10);
    // Both keys are tried in turn; the title is reset each time so "Test Failed" is read from that
    // run.
    for (const int key : {KEY_ESC, KEY_ENTER}) {
        calls.clear();
        seen.clear();
        d->set_text(L"About");
        start_test();
        while (calls.size() < 3) tick();
        key_press(log(), key);
        EXPECT_FALSE(d->tests.running) << key;
        EXPECT_EQ(d->text(), L"About - Test Failed") << key;
        EXPECT_FALSE(log()->visible());
        EXPECT_EQ(log()->item_count(), 0);
        EXPECT_TRUE(d->list->visible());
        EXPECT_EQ(orvgx::gui::get_focus_ctrl(), d->list);
        for (int i = 0; i < 100; ++i) tick();
        EXPECT_EQ(calls.size(), 3u) << "no step after the stop";
        EXPECT_EQ(d->tests.position, 1u) << "the current item is kept";
    }
    // `seen` holds only the Enter run, which began at "second" where the Esc run stopped.
    EXPECT_EQ(seen.front().front(), L"Started: second") << "the second run began where the first stopped";
}

TEST_F(SelfTest, the_exit_exception_passes_the_steps_guard)
{
    use_items();
    // The exit exception is not turned into a failure; it leaves `run` and reaches the test with
    // its code 15.
    item("exits", 2, 10)->exit_at = 1;
    start_test();
    int code = -1;
    try {
        run();
    } catch (const helper::exit_process_exception& e) {
        code = e.exit_code;
    }
    EXPECT_EQ(code, 15);
}

}  // namespace
