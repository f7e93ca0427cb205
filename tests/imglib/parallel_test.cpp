// Band splitting, the band runner and the reference-counted worker pool.
#include <gtest/gtest.h>

#include <dirent.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <vector>

#include "pipeline/mipos_work_pool.h"
#include "pipeline/parallel_mipo.h"

namespace {

using parallel_mipo::calc_split_height;

// Ids of the process's threads. Tests compare sets, not counts: an emulator (qemu-user)
// runs threads of its own that may come or go at any moment.
std::set<int> thread_ids()
{
    // Each entry of /proc/self/task is named by a thread id. If the directory cannot be opened,
    // the set comes back empty.
    std::set<int> ids;
    if (DIR* d = opendir("/proc/self/task")) {
        while (dirent* e = readdir(d)) {
            // Skips the "." and ".." entries.
            if (e->d_name[0] != '.') {
                ids.insert(std::atoi(e->d_name));
            }
        }
        closedir(d);
    }
    return ids;
}

std::set<int> started_since(const std::set<int>& before)
{
    std::set<int> added;
    for (int id : thread_ids()) {
        if (before.count(id) == 0) {
            added.insert(id);
        }
    }
    return added;
}

// Threads started since `before` that still exist once joined threads had a moment to leave
// the kernel's bookkeeping.
std::set<int> settled_started_since(const std::set<int>& before)
{
    std::set<int> added = started_since(before);
    // Polls up to 200 times at 5 ms, about one second in all, stopping as soon as no added thread
    // remains.
    for (int i = 0; i < 200 && !added.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        added = started_since(before);
    }
    return added;
}

// Threads with no pool running. Starting one thread first lets sanitizer runtimes start
// their own helper threads, which would otherwise appear mid-test.
std::set<int> baseline_threads()
{
    std::thread([] {}).join();
    std::set<int> before = thread_ids();
    settled_started_since(before);
    return thread_ids();
}

struct split_case {
    int height;
    int parts;
    std::vector<int> bands;  // empty: no split
};

TEST(SplitTest, RuleExamples)
{
    // Bands here are at least 64 lines, multiples of 4, and the last one takes the remainder. 1080
    // in 4 gives 268, with 1080 − 804 = 276 left for the last. 200 fits only three 64-line bands,
    // so parts drops to 3 and the last gets 200 − 128 = 72.
    const split_case cases[] = {
        {1080, 4, {268, 268, 268, 276}}, {480, 4, {120, 120, 120, 120}}, {200, 4, {64, 64, 72}},
        {128, 4, {64, 64}},              {127, 4, {}},                   {1080, 1, {}},
        {1080, -1, {}},                  {1080, 0, {}},                  {256, 64, {64, 64, 64, 64}},
    };
    for (const auto& c : cases) {
        int parts = c.parts;
        // parts is passed by reference and comes back as the band count actually used.
        const int lines = calc_split_height(c.height, parts);
        SCOPED_TRACE(testing::Message() << c.height << " lines, " << c.parts << " parts");
        // When there is no split, the result is 0 lines with parts reset to 1.
        if (c.bands.empty()) {
            EXPECT_EQ(lines, 0);
            EXPECT_EQ(parts, 1);
            continue;
        }
        ASSERT_EQ(parts, int(c.bands.size()));
        img::img_descriptor img{};
        img.height = c.height;
        img.pitch = 10;
        for (int i = 0; i < parts; ++i) {
            EXPECT_EQ(parallel_mipo::split_img_descr(img, i, lines, i == parts - 1).height, c.bands[i]) << i;
        }
    }
}

TEST(SplitTest, BandDescriptorsAndFlags)
{
    static uint8_t buffer[1080 * 100];
    // Bottom-up: band 1 lies lower in memory.
    img::img_descriptor img = img::upside_down(img::make_view(img::fourcc("Y800"), 100, 1080, buffer, 100, img::line_order_fixed));
    img.plane_stride = 7;
    // Each band keeps the image's own flag bits (here 4) and adds 2 for the first band, 1 for the
    // last and both for middle bands.
    const uint32_t want_flags[] = {4 | 2, 4 | 3, 4 | 3, 4 | 1};
    for (int i = 0; i < 4; ++i) {
        const auto band = parallel_mipo::split_img_descr(img, i, 268, i == 3);
        // With pitch −100, band i starts i × 268 × 100 bytes below the image's data.
        EXPECT_EQ(band.data, img.data - i * 268 * 100) << i;
        EXPECT_EQ(band.flags, want_flags[i]) << i;
        // buffer_size is the band height times the absolute pitch.
        EXPECT_EQ(band.buffer_size, band.height * 100) << i;
        EXPECT_EQ(band.pitch, -100);
        EXPECT_EQ(band.width, 100);
        EXPECT_EQ(band.plane_stride, 7);
    }
}

struct band_record {
    uint8_t* dst_data;
    uint8_t* src_data;
    int height;
    uint32_t flags;
    std::thread::id thread;
};

class recording_job final : public parallel_mipo::func_caller {
public:
    void call(const img::img_descriptor& dst, const img::img_descriptor& src) override
    {
        // The short sleep keeps each band running long enough for several to be in flight at once.
        // The lock is needed because bands record from different threads.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        std::lock_guard lock(mutex);
        records.push_back({dst.data, src.data, dst.height, dst.flags, std::this_thread::get_id()});
    }
    std::mutex mutex;
    std::vector<band_record> records;
};

img::img_descriptor image(uint8_t* data, int height, int pitch)
{
    return img::make_view(img::fourcc("Y800"), pitch, height, data, pitch);
}

TEST(BandRunnerTest, RunsEachBandOnceAndReturnsAfterAll)
{
    static uint8_t src[1080 * 8], dst[1080 * 16];
    parallel_mipo::pipe_parallel_state runner;
    recording_job job;
    // Destination and source pitches differ (16 and 8), so each band's two offsets are checked
    // separately.
    runner.queue_and_wait(job, image(dst, 1080, 16), image(src, 1080, 8), 4);
    ASSERT_EQ(job.records.size(), 4u) << "all bands done before queue_and_wait returned";
    std::set<uint8_t*> seen;
    for (const auto& r : job.records) {
        // The band index follows from the source offset, since band i starts at i × 268 × 8.
        const int i = int((r.src_data - src) / (268 * 8));
        ASSERT_GE(i, 0);
        ASSERT_LT(i, 4);
        EXPECT_TRUE(seen.insert(r.src_data).second) << "band " << i << " ran twice";
        EXPECT_EQ(r.src_data, src + i * 268 * 8);
        EXPECT_EQ(r.dst_data, dst + i * 268 * 16);
        EXPECT_EQ(r.height, i == 3 ? 276 : 268);
        EXPECT_EQ(r.flags, i == 0 ? 2u : i == 3 ? 1u : 3u);
        EXPECT_NE(r.thread, std::this_thread::get_id()) << "the caller runs no band itself";
    }
}

TEST(BandRunnerTest, SmallOrMismatchedImagesRunWholeOnTheCaller)
{
    static uint8_t src[480 * 8], dst[480 * 8];
    parallel_mipo::pipe_parallel_state runner;
    struct run {
        int dst_h, src_h, parts;
    };
    // The cases are too few lines, destination and source heights that differ, and a single part.
    // Each one runs once, whole, on the caller.
    for (const run r : {run{127, 127, 4}, run{480, 240, 4}, run{480, 480, 1}}) {
        recording_job job;
        auto d = image(dst, r.dst_h, 8);
        // A non-default flag lets the test see that the descriptor reaches the job unchanged.
        d.flags = img::line_order_fixed;
        runner.queue_and_wait(job, d, image(src, r.src_h, 8), r.parts);
        ASSERT_EQ(job.records.size(), 1u);
        EXPECT_EQ(job.records[0].height, r.dst_h);
        EXPECT_EQ(job.records[0].flags, uint32_t(img::line_order_fixed)) << "caller's flags unchanged";
        EXPECT_EQ(job.records[0].thread, std::this_thread::get_id());
    }
}

TEST(BandRunnerTest, TwoStatesOnTwoThreadsAtOnce)
{
    // Each thread has its own state and buffer, using the buffer as both source and destination,
    // so a band recorded with a foreign pointer shows a mix-up.
    static uint8_t a_buf[960 * 4], b_buf[960 * 4];
    std::atomic<int> bad{0};
    auto worker = [&](uint8_t* buf) {
        parallel_mipo::pipe_parallel_state runner;
        for (int round = 0; round < 20; ++round) {
            recording_job job;
            runner.queue_and_wait(job, image(buf, 960, 4), image(buf, 960, 4), 4);
            // Each caller wakes for its own job only, after all four of its bands.
            if (job.records.size() != 4) {
                ++bad;
            }
            for (const auto& r : job.records) {
                if (r.src_data < buf || r.src_data >= buf + 960 * 4) {
                    ++bad;
                }
            }
        }
    };
    std::thread a(worker, a_buf);
    std::thread b(worker, b_buf);
    a.join();
    b.join();
    EXPECT_EQ(bad.load(), 0);
}

TEST(WorkerPoolTest, LastReleaseJoinsEveryWorkerAndANewStateStartsANewPool)
{
    // No state may be alive here, because the test counts the threads this pool starts.
    ASSERT_EQ(parallel_mipo::peek_default_mipos_work_pool(), nullptr);
    const std::set<int> baseline = baseline_threads();
    auto first = std::make_unique<parallel_mipo::pipe_parallel_state>();
    auto* pool = parallel_mipo::peek_default_mipos_work_pool();
    ASSERT_NE(pool, nullptr);
    const std::size_t workers = pool->worker_count();
    EXPECT_GE(workers, 1u);
    // Exactly the pool's workers are the new threads.
    EXPECT_EQ(started_since(baseline).size(), workers);
    auto second = std::make_unique<parallel_mipo::pipe_parallel_state>();
    EXPECT_EQ(parallel_mipo::peek_default_mipos_work_pool(), pool) << "states share one pool";
    // The second state still holds the pool, so it survives the first release.
    first.reset();
    EXPECT_EQ(parallel_mipo::peek_default_mipos_work_pool(), pool);
    second.reset();
    // The last release unregisters the pool.
    EXPECT_EQ(parallel_mipo::peek_default_mipos_work_pool(), nullptr);
    EXPECT_TRUE(settled_started_since(baseline).empty()) << "every worker was joined";
    parallel_mipo::pipe_parallel_state third;
    EXPECT_NE(parallel_mipo::peek_default_mipos_work_pool(), nullptr);
}

class PoolOverrideTest : public ::testing::Test {
protected:
    // Restores the default overrides so later tests start normal pools.
    void TearDown() override { parallel_mipo::mipos_work_pool::set_test_overrides(-1, -1); }
};

TEST_F(PoolOverrideTest, ZeroHardwareConcurrencyStillStartsOneWorker)
{
    // With the first override at 0, the pool must still report one worker.
    parallel_mipo::mipos_work_pool::set_test_overrides(0, -1);
    parallel_mipo::pipe_parallel_state runner;
    ASSERT_NE(parallel_mipo::peek_default_mipos_work_pool(), nullptr);
    EXPECT_EQ(parallel_mipo::peek_default_mipos_work_pool()->worker_count(), 1u);
    static uint8_t buf[480 * 4];
    recording_job job;
    runner.queue_and_wait(job, image(buf, 480, 4), image(buf, 480, 4), 4);
    EXPECT_EQ(job.records.size(), 4u) << "split jobs still complete";
}

TEST_F(PoolOverrideTest, FailedStartJoinsStartedWorkersAndRegistersNothing)
{
    ASSERT_EQ(parallel_mipo::peek_default_mipos_work_pool(), nullptr);
    const std::set<int> baseline = baseline_threads();
    parallel_mipo::mipos_work_pool::set_test_overrides(4, 2);  // the third worker fails
    // Building the state throws the worker start failure as std::system_error.
    EXPECT_THROW(parallel_mipo::pipe_parallel_state runner, std::system_error);
    EXPECT_EQ(parallel_mipo::peek_default_mipos_work_pool(), nullptr);
    EXPECT_TRUE(settled_started_since(baseline).empty()) << "the two started workers were joined";
    // Two workers with no forced failure.
    parallel_mipo::mipos_work_pool::set_test_overrides(2, -1);
    parallel_mipo::pipe_parallel_state runner;  // a later acquire starts a whole new pool
    ASSERT_NE(parallel_mipo::peek_default_mipos_work_pool(), nullptr);
    EXPECT_EQ(parallel_mipo::peek_default_mipos_work_pool()->worker_count(), 2u);
}

}  // namespace
