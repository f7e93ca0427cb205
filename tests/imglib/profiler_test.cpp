// The scoped profiler: dump format, tree limits, switching, and use from two threads.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "pipeline/scope_profiler.h"

namespace {

using scope_profiler::profiler_threaded;

// Runs profiler_threaded sections in nested scopes, then reads the collected figures back as text
// lines through dump_and_reset_profile_info and checks their exact format, the tree's limits,
// switching profiling on and off, and nesting from two threads. dump collects the lines, parse
// splits each one into its 54-character name column, count, average in microseconds and percentage
// text, and pad54 builds the expected name column. The fixture switches profiling off and on again
// before each test, so every test starts with no figures, and switches it off afterwards.
std::vector<std::string> dump()
{
    std::vector<std::string> lines;
    // The lambda captures nothing, so the vector reaches it through ctx; each line the profiler
    // hands over is appended in the order it arrives.
    img_pipe::dump_and_reset_profile_info(
        [](void* ctx, const char* line) { static_cast<std::vector<std::string>*>(ctx)->push_back(line); }, &lines);
    return lines;
}

struct parsed_line {
    std::string head;  // the first 54 characters
    // Number after '#': how many measurements the section completed, e.g. 2 after two loop passes.
    int count;
    // Average in microseconds, read after "avg=".
    long long avg;
    // The six characters after " us, ", the width %6.2f prints, e.g. "100.00" or "  0.00"; empty
    // when the line lacks that text.
    std::string pct;
};

parsed_line parse(const std::string& line)
{
    // Column 54 is a space followed by text such as "#2 avg=   4123 us,"; the leading space in the
    // format skips it, and the check prints the whole line when either number is missing.
    parsed_line p{line.substr(0, 54), 0, 0, ""};
    EXPECT_EQ(std::sscanf(line.c_str() + 54, " #%d avg=%lld us,", &p.count, &p.avg), 2) << line;
    const auto at = line.find(" us, ");
    p.pct = at == std::string::npos ? "" : line.substr(at + 5, 6);
    return p;
}

std::string pad54(const std::string& s)
{
    // Right-pads to the 54-character name column, so "{a}" gets 51 spaces.
    return s + std::string(54 - s.size(), ' ');
}

class ProfilerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Going off and then on is a real switch whatever state the previous test left, and a real
        // switch clears the figures.
        img_pipe::enable_profile_info(false);
        img_pipe::enable_profile_info(true);
    }
    void TearDown() override { img_pipe::enable_profile_info(false); }
};

constexpr char kPipe[] = "transform_pipe";
constexpr char kImage[] = "transform_image";

TEST_F(ProfilerTest, OffLeavesNoTrace)
{
    // A section opened and closed while profiling is off must leave no record.
    img_pipe::enable_profile_info(false);
    { profiler_threaded p(kPipe, __LINE__); }
    img_pipe::enable_profile_info(true);
    EXPECT_TRUE(dump().empty());
}

TEST_F(ProfilerTest, DumpLinesAreExact)
{
    // inner is declared after outer and so is destroyed first, which nests it inside outer; two
    // passes give each a count of 2, and the sleeps keep the root's average near 4000 us, well
    // above 0.
    for (int i = 0; i < 2; ++i) {
        profiler_threaded outer(kPipe, __LINE__);
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
        profiler_threaded inner(kImage, __LINE__);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const auto lines = dump();
    ASSERT_EQ(lines.size(), 2u);
    const auto root = parse(lines[0]);
    const auto child = parse(lines[1]);
    EXPECT_EQ(root.head, pad54("{transform_pipe}"));
    EXPECT_EQ(child.head, pad54("  {transform_image}"));
    EXPECT_EQ(root.count, 2);
    EXPECT_EQ(child.count, 2);
    ASSERT_GT(root.avg, 0);
    char want[256];
    // The root is the base for percentages, so its own line reads 100.00%.
    std::snprintf(want, sizeof want, "%s #2 avg=%7lld us, %6.2f%%", pad54("{transform_pipe}").c_str(), root.avg,
                  100.0);
    EXPECT_EQ(lines[0], want);
    // The expected percentage uses the same float arithmetic as the dump, e.g. averages 1050 and
    // 4100 give 25.61.
    const float pct = float(child.avg) / float(root.avg) * 100.0f;
    std::snprintf(want, sizeof want, "%s #2 avg=%7lld us, %6.2f%%", pad54("  {transform_image}").c_str(), child.avg,
                  double(pct));
    EXPECT_EQ(lines[1], want);
    // Index 54 holds the separating space, so '#' sits at 55.
    EXPECT_EQ(lines[0].find('#'), 55u);
    EXPECT_TRUE(dump().empty()) << "a dump clears the figures";
}

TEST_F(ProfilerTest, SameNameUnderTwoParentsIsListedTwice)
{
    static constexpr char a[] = "a", b[] = "b", shared[] = "shared";
    {
        // Records follow the place in the tree and not the name alone: "shared" under a and
        // "shared" under b make two records, listed in the order their parents were first opened.
        profiler_threaded pa(a, 0);
        profiler_threaded ps(shared, 0);
    }
    {
        profiler_threaded pb(b, 0);
        profiler_threaded ps(shared, 0);
    }
    const auto lines = dump();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].substr(0, 3), "{a}");
    EXPECT_EQ(lines[1].substr(0, 10), "  {shared}");
    EXPECT_EQ(lines[2].substr(0, 3), "{b}");
    EXPECT_EQ(lines[3].substr(0, 10), "  {shared}");
}

TEST_F(ProfilerTest, SwitchingToTheSameValueKeepsFigures)
{
    { profiler_threaded p(kPipe, 0); }
    // Enabling while profiling is already on is no switch, so the record just made survives.
    img_pipe::enable_profile_info(true);
    EXPECT_EQ(dump().size(), 1u);
    { profiler_threaded p(kPipe, 0); }
    // Off and then on is a real switch, and it drops the section recorded above.
    img_pipe::enable_profile_info(false);
    img_pipe::enable_profile_info(true);
    EXPECT_TRUE(dump().empty()) << "a real switch clears";
}

TEST_F(ProfilerTest, NullCallbackOnlyClears)
{
    { profiler_threaded p(kPipe, 0); }
    // With no callback the figures are discarded and nothing is printed.
    img_pipe::dump_and_reset_profile_info(nullptr, nullptr);
    EXPECT_TRUE(dump().empty());
}

// Static, so the names outlive every section; each entry holds four characters and the terminator.
static char names[130][8];

TEST_F(ProfilerTest, SectionsBeyond128FoldIntoTheLastRecord)
{
    for (int i = 0; i < 130; ++i) {
        std::snprintf(names[i], sizeof names[i], "s%03d", i);
    }
    // Root, four children of 31, 31, 31 and 31 grandchildren: 1 + 4 + 124 = 129 sections,
    // so the last grandchild is the 129th and lands in record 128 (the 128th section).
    profiler_threaded root(names[0], 0);
    // next numbers the sections in opening order; the root took index 0.
    int next = 1;
    std::string last_kept, folded;
    for (int c = 0; c < 4; ++c) {
        profiler_threaded child(names[next++], 0);
        for (int g = 0; g < 31; ++g) {
            const int i = next++;
            // Index 127 is the 128th section, the last one that gets a record of its own.
            if (i == 127) {
                last_kept = names[i];
            }
            if (i == 128) {
                folded = names[i];
            }
            profiler_threaded grandchild(names[i], 0);
        }
    }
    // Ends the root's measurement while it is still in scope, so the root counts in the dump; an
    // open root has count 0, as a later test shows.
    root.stop();
    const auto lines = dump();
    // Stays -1 if no line names the 128th section.
    int kept_count = -1;
    for (const auto& l : lines) {
        EXPECT_EQ(l.find(folded), std::string::npos) << "the 129th section has no line of its own";
        if (l.find("{" + last_kept + "}") != std::string::npos) {
            kept_count = parse(l).count;
        }
    }
    EXPECT_EQ(kept_count, 2) << "the 129th section's time went into the 128th record";
}

TEST_F(ProfilerTest, The33rdChildIsMeasuredButNotListed)
{
    {
        profiler_threaded root(names[0], 0);
        for (int i = 1; i <= 33; ++i) {
            std::snprintf(names[i], sizeof names[i], "c%03d", i);
            profiler_threaded child(names[i], 0);
        }
    }
    const auto lines = dump();
    // One root plus 32 children; the 33rd child is timed but gets no line.
    ASSERT_EQ(lines.size(), 33u);
    EXPECT_NE(lines[32].find("{c032}"), std::string::npos);
    for (const auto& l : lines) {
        EXPECT_EQ(l.find("c033"), std::string::npos);
    }
}

TEST_F(ProfilerTest, ZeroRootAveragePrintsZeroPercent)
{
    // Sections too short to measure: every average is 0 us.
    {
        profiler_threaded root(kPipe, 0);
        profiler_threaded child(kImage, 0);
    }
    for (const auto& l : dump()) {
        const auto p = parse(l);
        // Only lines that actually read 0 us are checked, since a slow run can measure a few
        // microseconds.
        if (p.avg == 0) {
            EXPECT_EQ(p.pct, "  0.00");
        }
    }
}

TEST_F(ProfilerTest, OpenRootWithoutMeasurementGivesZeroPercentNotACrash)
{
    // The root is still open during the dump, so it has no completed measurement and prints no
    // line, and the child's percentage, having no base, reads 0.00.
    profiler_threaded root(kPipe, 0);
    {
        profiler_threaded child(kImage, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const auto lines = dump();  // the root is still open: count 0, no base for percentages
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].substr(0, 19), "  {transform_image}");
    EXPECT_EQ(parse(lines[0]).pct, "  0.00");
}

TEST_F(ProfilerTest, TwoThreadsEachNestTheirOwnSections)
{
    // Thread B opens its root while thread A's root is open: with one shared "current"
    // section B's root would nest under A's and appear as a third line.
    std::atomic<int> step{0};
    // Spins until step is reached: A opens its root (1), B opens its root (2), A runs its child
    // (3), B runs its child and stops its root (4); A's root closes when A returns.
    auto wait_for = [&](int s) {
        while (step.load() < s) {
            std::this_thread::yield();
        }
    };
    std::thread a([&] {
        profiler_threaded root(kPipe, 0);
        step = 1;
        wait_for(2);
        { profiler_threaded child(kImage, 0); }
        step = 3;
        wait_for(4);
    });
    std::thread b([&] {
        wait_for(1);
        profiler_threaded root(kPipe, 0);
        step = 2;
        wait_for(3);
        { profiler_threaded child(kImage, 0); }
        // Stopping B's root here lets both roots complete, so the shared root record reaches a
        // count of 2.
        root.stop();
        step = 4;
    });
    a.join();
    b.join();
    const auto lines = dump();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(parse(lines[0]).head, pad54("{transform_pipe}"));
    EXPECT_EQ(parse(lines[0]).count, 2);
    EXPECT_EQ(parse(lines[1]).head, pad54("  {transform_image}"));
    EXPECT_EQ(parse(lines[1]).count, 2);
}

}  // namespace
