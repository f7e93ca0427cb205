// Shared small utilities: split, UTF-8 conversion, log-safe names, frame counter, exit exception, locked queue.
#include "helper.h"
#include "log_text.h"
#include "test_hooks.h"
#include "testutil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace {

struct split_case {
    std::string text;
    char sep;
    std::vector<std::string> pieces;
};

// Empty text yields one empty piece and each separator adds one more, so leading, doubled and
// trailing separators produce empty strings.
TEST(Split, Table) {
    const std::vector<split_case> cases = {
        {"", ',', {""}},
        {",", ',', {"", ""}},
        {"abc", ',', {"abc"}},
        {"1,2,3", ',', {"1", "2", "3"}},
        {"a,,b", ',', {"a", "", "b"}},
        {"a,b,", ',', {"a", "b", ""}},
        {",a", ',', {"", "a"}},
        {"x y", ' ', {"x", "y"}},
    };
    for (const auto& c : cases) EXPECT_EQ(helper::split(c.text, c.sep), c.pieces) << '"' << c.text << '"';
}

TEST(LogEscaped, ControlBytesBecomeEscapesAndTheRestStays) {
    struct escape_case {
        std::string name;
        std::string logged;
    };
    // Bytes below 0x20 and 0x7f are escaped: \n, \r and \t by name, the rest as \xNN. A newline
    // inside a name therefore cannot start a new log line. Bytes from 0x80 up, backslashes and
    // quotes pass through unchanged.
    const std::vector<escape_case> cases = {
        {"", ""},
        {"usb-Stick_1234-0:0-part1", "usb-Stick_1234-0:0-part1"},
        {"fw_1.0\n[updater,warning] Rebooting_abc.updfw", "fw_1.0\\n[updater,warning] Rebooting_abc.updfw"},
        {"a\r\tb", "a\\r\\tb"},
        {"red \x1b[31mtext\x1b[0m", "red \\x1b[31mtext\\x1b[0m"},
        {std::string("cam\0era", 7), "cam\\x00era"},
        {"\x01\x1f\x7f", "\\x01\\x1f\\x7f"},
        {"back\\slash 'quoted' \xC3\xA4 \xFF", "back\\slash 'quoted' \xC3\xA4 \xFF"},  // kept as they are
    };
    for (const auto& c : cases) EXPECT_EQ(helper::log_escaped(c.name), c.logged) << c.logged;
}

TEST(Utf8, DecodesTable) {
    struct decode_case {
        std::string bytes;
        std::wstring text;
    };
    // 0x1F600 and 0x10FFFF need a wchar_t wider than 16 bits.
    const std::vector<decode_case> cases = {
        {"", L""},
        {"plain", L"plain"},
        {"\xC3\xA4", std::wstring(1, wchar_t(0xE4))},
        {"\xE2\x82\xAC", std::wstring(1, wchar_t(0x20AC))},
        {"\xF0\x9F\x98\x80", std::wstring(1, wchar_t(0x1F600))},  // above the 16-bit range
        {"\xF4\x8F\xBF\xBF", std::wstring(1, wchar_t(0x10FFFF))},
        {"ab\xC3", L"ab"},  // truncated final sequence is dropped
        {"a\xE2\x82", L"a"},
    };
    for (const auto& c : cases) EXPECT_EQ(helper::utf8_to_wstring(c.bytes), c.text) << c.bytes;
}

TEST(Utf8, InvalidInputThrowsRangeError) {
    // 0xFF, a stray continuation byte, a code point above U+10FFFF and a lead byte followed by "("
    // all throw, with what() naming from_bytes.
    for (const std::string bad : {"\xFF", "a\xFF" "b", "\x80", "\xF4\x90\x80\x80" /* above U+10FFFF */, "\xC3(" }) {
        EXPECT_EQ(kvr_test::thrown_text<std::range_error>([&] { helper::utf8_to_wstring(bad); }),
                  "wstring_convert::from_bytes") << bad;
    }
}

TEST(Utf8, EncodesAndRoundTrips) {
    EXPECT_EQ(helper::wstring_to_utf8(std::wstring(1, wchar_t(0x20AC))), "\xE2\x82\xAC");
    // These code points sit on either side of each UTF-8 length change: 0x7FF and 0x800 move from
    // two bytes to three, 0xFFFF and 0x10000 from three to four, and 0x10FFFF is the last code
    // point.
    const std::wstring all = {L'A', wchar_t(0xE4), wchar_t(0x7FF), wchar_t(0x800), wchar_t(0xFFFF), wchar_t(0x10000), wchar_t(0x10FFFF)};
    EXPECT_EQ(helper::utf8_to_wstring(helper::wstring_to_utf8(all)), all);
    // 0x110000 has no UTF-8 form, so encoding it throws.
    EXPECT_EQ(kvr_test::thrown_text<std::range_error>([] { helper::wstring_to_utf8(std::wstring(1, wchar_t(0x110000))); }),
              "wstring_convert::to_bytes");
}

TEST(Millisecs, FollowsTheSystemClock) {
    const auto sys = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::system_clock::now().time_since_epoch()).count();
    // It is read after sys, so it cannot be smaller; the 60 s slack only catches a different clock
    // or unit.
    const auto ours = helper::millisecs();
    EXPECT_GE(ours, sys);
    EXPECT_LT(ours - sys, 60000);
}

// A clock the test moves by hand.
std::atomic<std::int64_t> fake_now{0};
// Installed as the millisecs source so that frame timing depends only on fake_now.
std::int64_t fake_clock() { return fake_now.load(); }

class FrameCounter : public ::testing::Test {
protected:
    void SetUp() override {
        // A large start value means the first frame sees a long window since 0 and closes it.
        fake_now = 1'700'000'000'000;
        helper::test_hooks::set_millisecs_source(&fake_clock);
    }
    // Restores the real clock so other tests are unaffected.
    void TearDown() override { helper::test_hooks::set_millisecs_source(nullptr); }
};

TEST_F(FrameCounter, ThirtyFramesOverASimulatedSecond) {
    helper::frame_counter fc;
    ASSERT_TRUE(fc.add_frame());  // closes the window since the epoch
    // That window holds one frame over a huge span, so fps is close to 0.
    EXPECT_LT(fc.fps, 0.001f);
    const std::int64_t t0 = fake_now;
    for (int i = 1; i <= 30; ++i) {
        fake_now = t0 + i * 1000 / 30;  // the 30th frame lands at exactly 1000 ms
        const bool closed = fc.add_frame();
        // Only the frame 1000 ms after t0 closes the window; frame 29 lands at 29 * 1000 / 30 =
        // 966 ms.
        EXPECT_EQ(closed, i == 30) << "frame " << i;
    }
    EXPECT_NEAR(fc.fps, 30.0f, 0.01f);
    // Closing a window resets the count and moves last_ms to the closing frame's time.
    EXPECT_EQ(fc.frames, 0);
    EXPECT_EQ(fc.last_ms, static_cast<std::uint64_t>(t0 + 1000));
}

TEST_F(FrameCounter, WindowEndsOnlyWithAFrameAndBackwardsClockClosesAtOnce) {
    helper::frame_counter fc;
    fc.add_frame();
    fake_now += 5000;  // a pause without frames: one frame over 5 s
    EXPECT_TRUE(fc.add_frame());
    // One frame in 5000 ms gives 0.2 fps.
    EXPECT_NEAR(fc.fps, 0.2f, 1e-4f);
    fake_now -= 10;  // the wall clock stepped back
    EXPECT_TRUE(fc.add_frame());
    // A negative elapsed time closes the window at once with near-zero fps instead of waiting.
    EXPECT_LT(fc.fps, 0.001f);
}

TEST(ExitProcessException, CarriesMessageAndStatus) {
    try {
        throw helper::exit_process_exception("Killing process", 15);
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Killing process");
        // The exception is caught through its runtime_error base; the cast shows the exit code
        // survives that.
        const auto* exit = dynamic_cast<const helper::exit_process_exception*>(&e);
        ASSERT_NE(exit, nullptr);
        EXPECT_EQ(exit->exit_code, 15);
    }
}

TEST(ConcurrentQueue, FifoAndEmptyPopLeavesArgument) {
    helper::concurrent_queue<std::shared_ptr<int>> q;
    auto out = std::make_shared<int>(7);
    // A pop on an empty queue returns false and leaves out still pointing at 7.
    EXPECT_FALSE(q.try_pop(out));
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(*out, 7);
    q.push(std::make_shared<int>(1));
    q.push(std::make_shared<int>(2));
    EXPECT_EQ(q.size(), 2u);
    // Items come out in the order they were pushed.
    ASSERT_TRUE(q.try_pop(out));
    EXPECT_EQ(*out, 1);
    ASSERT_TRUE(q.try_pop(out));
    EXPECT_EQ(*out, 2);
    EXPECT_EQ(q.size(), 0u);
}

TEST(ConcurrentQueue, ManyProducersAndConsumersLoseNothing) {
    helper::concurrent_queue<int> q;
    constexpr int per_thread = 5000, producers = 4;
    std::atomic<long long> sum{0};
    std::atomic<int> popped{0};
    std::vector<std::thread> threads;
    for (int p = 0; p < producers; ++p)
        threads.emplace_back([&, p] {
            // Producer p pushes p * 5000 + 1 through p * 5000 + 5000, so together the producers
            // push each value from 1 to 20000 once.
            for (int i = 1; i <= per_thread; ++i) q.push(p * per_thread + i);
        });
    for (int c = 0; c < 2; ++c)
        threads.emplace_back([&] {
            int v;
            // Consumers poll try_pop until all 20000 values have been counted.
            while (popped.load() < producers * per_thread)
                if (q.try_pop(v)) {
                    sum += v;
                    ++popped;
                }
        });
    for (auto& t : threads) t.join();
    const long long n = producers * per_thread;
    // 20000 * 20001 / 2 = 200010000; a lost or doubled value changes the sum.
    EXPECT_EQ(sum.load(), n * (n + 1) / 2);
    EXPECT_EQ(q.size(), 0u);
}

}  // namespace
