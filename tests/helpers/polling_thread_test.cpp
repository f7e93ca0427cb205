// helper::polling_thread: the timing contract (counted, with generous bounds), stopping and restarting.
#include "thread_tools.h"
#include "log_capture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using clock_type = std::chrono::steady_clock;
using helper::polling_thread;

namespace {

// Counts calls and remembers when each started and ended; lets the test wait for
// a number of calls without sleeping a guessed time.
class call_log {
public:
    // Records when a call began. count() counts these, so it includes a call still in progress.
    void begin() {
        std::lock_guard lock(m_);
        starts_.push_back(clock_type::now());
    }
    // The end time is recorded before waiters are woken, so a waiter that sees n ends knows n
    // calls have finished.
    void end() {
        std::lock_guard lock(m_);
        ends_.push_back(clock_type::now());
        cv_.notify_all();
    }
    // Returns false if the limit passes first. Tests ASSERT on it, so a thread that never calls
    // fails the test instead of hanging it.
    bool wait_for_calls(std::size_t n, std::chrono::seconds limit = 20s) {
        std::unique_lock lock(m_);
        return cv_.wait_for(lock, limit, [&] { return ends_.size() >= n; });
    }
    std::size_t count() {
        std::lock_guard lock(m_);
        return starts_.size();
    }
    std::vector<clock_type::time_point> starts() {
        std::lock_guard lock(m_);
        return starts_;
    }
    std::vector<clock_type::time_point> ends() {
        std::lock_guard lock(m_);
        return ends_;
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    std::vector<clock_type::time_point> starts_, ends_;
};

// A call that takes no time: it records its start and end and returns the given answer, which
// defaults to continuing.
polling_thread::result counting(call_log& log, polling_thread::result answer = polling_thread::continue_polling) {
    log.begin();
    log.end();
    return answer;
}

}  // namespace

// The first call is not made at start: it comes at least one full interval (300 ms) later.
TEST(PollingThread, FirstCallComesOneIntervalAfterStart) {
    call_log log;
    polling_thread pt;
    const auto started = clock_type::now();
    pt.start([&] { return counting(log); }, 300ms);
    ASSERT_TRUE(log.wait_for_calls(1));
    pt.stop();
    EXPECT_GE(log.starts()[0] - started, 300ms);
}

// The interval is a pause from the end of one call to the start of the next. After a 60 ms call
// ending at t = 160 ms, the next may start no sooner than t = 260 ms, where a fixed rate would
// start it at 200 ms.
TEST(PollingThread, PauseRunsFromEndOfOneCallToStartOfNext) {
    call_log log;
    polling_thread pt;
    pt.start(
        [&] {
            log.begin();
            std::this_thread::sleep_for(60ms);
            log.end();
            return polling_thread::continue_polling;
        },
        100ms);
    ASSERT_TRUE(log.wait_for_calls(4));
    pt.stop();
    const auto starts = log.starts();
    const auto ends = log.ends();
    // A fixed rate would start every 100 ms; a fixed gap leaves 100 ms after each 60 ms call.
    for (std::size_t i = 0; i + 1 < ends.size() && i + 1 < starts.size(); ++i)
        EXPECT_GE(starts[i + 1] - ends[i], 100ms) << "gap after call " << i;
}

// Returning stop_polling from the third call must end polling without stop() being called.
TEST(PollingThread, StopPollingAnswerEndsTheThreadAfterThatCall) {
    call_log log;
    std::atomic<int> calls{0};
    polling_thread pt;
    pt.start(
        [&] {
            const int n = ++calls;
            return counting(log, n == 3 ? polling_thread::stop_polling : polling_thread::continue_polling);
        },
        5ms);
    ASSERT_TRUE(log.wait_for_calls(3));
    // At a 5 ms interval, 100 ms would leave room for about twenty more calls if the thread were
    // still polling.
    std::this_thread::sleep_for(100ms);  // twenty more intervals: no further call may come
    EXPECT_EQ(calls.load(), 3);
    pt.stop();  // joins the ended thread
    EXPECT_EQ(calls.load(), 3);
}

// With a 60 s interval no call is due yet, so stop() must cut the wait short and no call may have
// happened.
TEST(PollingThread, StopWakesAWaitingThreadAtOnce) {
    call_log log;
    polling_thread pt;
    pt.start([&] { return counting(log); }, 60s);
    std::this_thread::sleep_for(50ms);
    const auto before = clock_type::now();
    pt.stop();
    EXPECT_LT(clock_type::now() - before, 30s);  // it would otherwise sleep out the minute
    EXPECT_EQ(log.count(), 0u);
}

// The function blocks until a second thread releases it 100 ms later. stop() may return only after
// that call has returned, and with a 1 ms interval no second call may start.
TEST(PollingThread, StopWaitsForARunningCallAndNoCallFollows) {
    std::mutex m;
    std::condition_variable cv;
    bool inside = false, release = false;
    std::atomic<bool> returned{false};
    std::atomic<int> calls{0};
    polling_thread pt;
    pt.start(
        [&] {
            ++calls;
            std::unique_lock lock(m);
            inside = true;
            cv.notify_all();
            cv.wait(lock, [&] { return release; });
            returned = true;
            return polling_thread::continue_polling;
        },
        1ms);
    {
        // Waits until the call is really inside the function before stopping, so stop() meets a
        // running call and not a wait.
        std::unique_lock lock(m);
        ASSERT_TRUE(cv.wait_for(lock, 20s, [&] { return inside; }));
    }
    std::thread releaser([&] {
        std::this_thread::sleep_for(100ms);
        std::lock_guard lock(m);
        release = true;
        cv.notify_all();
    });
    pt.stop();
    EXPECT_TRUE(returned.load());
    releaser.join();
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(calls.load(), 1);
}

// Calling stop() from the second call must return, and no third call may follow even though the
// function answers continue_polling.
TEST(PollingThread, StopFromInsideEndsAfterThatCallEvenWhenItAsksToContinue) {
    std::atomic<int> calls{0};
    std::atomic<bool> stop_returned{false};
    call_log log;
    polling_thread pt;
    pt.start(
        [&] {
            log.begin();
            if (++calls == 2) {
                pt.stop();  // must not deadlock or join itself
                stop_returned = true;
            }
            log.end();
            return polling_thread::continue_polling;
        },
        2ms);
    ASSERT_TRUE(log.wait_for_calls(2));
    std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(stop_returned.load());
    EXPECT_EQ(calls.load(), 2);
    pt.stop();  // joins the thread that ended by itself
    EXPECT_EQ(calls.load(), 2);
}

// first is read only after the second start() has returned. Any later increment of first would
// mean the old function was still being called.
TEST(PollingThread, SecondStartReplacesTheFirstFunction) {
    std::atomic<int> first{0}, second{0};
    polling_thread pt;
    pt.start([&] { ++first; return polling_thread::continue_polling; }, 1ms);
    std::this_thread::sleep_for(30ms);
    pt.start([&] { ++second; return polling_thread::continue_polling; }, 1ms);
    const int first_after_restart = first.load();
    while (second.load() == 0) std::this_thread::sleep_for(1ms);  // however slow the machine
    pt.stop();
    EXPECT_EQ(first.load(), first_after_restart);
}

// A zero interval still gives a thread that stop() can end: 1000 calls come, then none after
// stop().
TEST(PollingThread, ZeroIntervalCallsBackToBack) {
    std::atomic<int> calls{0};
    call_log log;
    polling_thread pt;
    pt.start([&] { ++calls; return counting(log); }, 0ms);
    ASSERT_TRUE(log.wait_for_calls(1000));
    pt.stop();
    const int after_stop = calls.load();
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(calls.load(), after_stop);
}

// stop() before any start() must neither log nor break the object for a later start().
TEST(PollingThread, StopWithoutStartDoesNothing) {
    kvr_test::log_capture logs;
    call_log log;
    polling_thread pt;
    pt.stop();
    pt.stop();
    EXPECT_TRUE(logs.lines().empty());
    // Still as new: it starts, polls and stops as usual.
    pt.start([&] { return counting(log); }, 1ms);
    ASSERT_TRUE(log.wait_for_calls(2));
    pt.stop();
    const std::size_t calls = log.count();
    // Every started call also ended, so stop() did not return while a call was unfinished.
    EXPECT_EQ(log.ends().size(), calls) << "stop waited for the call in progress";
    EXPECT_TRUE(logs.lines().empty());
}

// Leaving the scope without stop() must end the polling: the count stays the same afterward.
TEST(PollingThread, DestructorStopsAndJoins) {
    std::atomic<int> calls{0};
    {
        polling_thread pt;
        pt.start([&] { ++calls; return polling_thread::continue_polling; }, 1ms);
        std::this_thread::sleep_for(20ms);
    }
    const int after = calls.load();
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(calls.load(), after);
}

// The first call throws a std::exception and the second throws an int. Both must be logged at
// error level, and only the first has a message that can be named. Reaching four calls shows
// polling went on after both.
TEST(PollingThread, ExceptionInTheFunctionIsLoggedAndPollingGoesOn) {
    kvr_test::log_capture logs;
    call_log log;
    std::atomic<int> calls{0};
    polling_thread pt;
    pt.start(
        [&] {
            const int n = ++calls;
            log.begin();
            log.end();
            if (n == 1) throw std::runtime_error("device vanished");
            if (n == 2) throw 42;
            return polling_thread::continue_polling;
        },
        1ms);
    ASSERT_TRUE(log.wait_for_calls(4));
    pt.stop();
    int errors = 0;
    bool named = false;
    for (const auto& [level, text] : logs.lines()) {
        if (level != spdlog::level::err) continue;
        ++errors;
        named = named || text.find("device vanished") != std::string::npos;
    }
    EXPECT_EQ(errors, 2);
    EXPECT_TRUE(named);
}

// The function destroys the polling_thread that runs it. The token is copied into the function, so
// after token.reset() only that copy keeps it alive, and watch expiring shows the function itself
// was released.
TEST(PollingThread, DestroyedFromItsOwnFunctionDoesNotTerminate) {
    auto pt = std::make_unique<polling_thread>();
    auto token = std::make_shared<int>(0);
    std::weak_ptr<int> watch = token;
    std::atomic<int> calls{0};
    polling_thread* raw = pt.get();
    std::mutex m;
    raw->start(
        [&, token] {
            ++calls;
            std::lock_guard lock(m);
            pt.reset();
            return polling_thread::continue_polling;
        },
        1ms);
    token.reset();
    // The function (and what it captured) is released when the thread has ended.
    for (int i = 0; i < 2000 && !watch.expired(); ++i) std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(calls.load(), 1);
    // Taking m waits for a pt.reset() still in progress inside the function before pt is read.
    std::lock_guard lock(m);
    EXPECT_EQ(pt, nullptr);
}

// A start() made from inside the running function replaces it: the old function runs once, and the
// new one is then called at least five times.
TEST(PollingThread, RestartedFromItsOwnFunctionPollsOnlyTheNewOne) {
    std::atomic<int> first{0}, second{0};
    call_log log;
    polling_thread pt;
    pt.start(
        [&] {
            ++first;
            pt.start([&] { ++second; return counting(log); }, 1ms);
            return polling_thread::continue_polling;
        },
        1ms);
    ASSERT_TRUE(log.wait_for_calls(5));
    pt.stop();
    EXPECT_EQ(first.load(), 1);
}
