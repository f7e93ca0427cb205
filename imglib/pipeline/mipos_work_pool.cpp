// The worker pool: a semaphore-fed queue of band jobs and the reference-counted default pool.
#include "pipeline/mipos_work_pool.h"

#include <spdlog/spdlog.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <memory>
#include <system_error>

#include "pipeline/parallel_mipo.h"

namespace parallel_mipo {
namespace {

// The default pool exists while g_default_refs is above 0; all three are read and changed only
// under g_default_mutex.
std::mutex g_default_mutex;
mipos_work_pool* g_default_pool = nullptr;
int g_default_refs = 0;

// A value of -1 means no override; set_test_overrides writes both.
std::atomic<int> g_concurrency_override{-1};
std::atomic<int> g_fail_at_worker{-1};

constexpr std::size_t reserved_queue_entries = 64;

int worker_target()
{
    // A forced 0 still ends up as one worker through the clamp below.
    const int forced = g_concurrency_override.load();
    const int n = forced >= 0 ? forced : int(std::thread::hardware_concurrency());
    // A platform that reports 0 still needs a worker, or split jobs would never run.
    return n < 1 ? 1 : n;
}

}  // namespace

mipos_work_pool::mipos_work_pool()
{
    // The count starts at 0 and the semaphore is private to the process, so workers block until
    // queue_items posts.
    if (sem_init(&semaphore, 0, 0) != 0) {
        throw std::system_error(errno, std::generic_category(), "sem_init of the worker pool");
    }
}

mipos_work_pool::~mipos_work_pool()
{
    stop();
    sem_destroy(&semaphore);
}

void mipos_work_pool::set_test_overrides(int concurrency, int fail_at_worker)
{
    g_concurrency_override.store(concurrency);
    g_fail_at_worker.store(fail_at_worker);
}

bool mipos_work_pool::start()
{
    // The flag is cleared first so workers of a restarted pool do not leave at once.
    stop_flag.store(false);
    if (queue.capacity() < reserved_queue_entries) {
        queue.reserve(reserved_queue_entries);
    }
    const int n = worker_target();
    try {
        for (int i = 0; i < n; ++i) {
            // The test hook fails in the same way a refused thread creation would, which exercises
            // the cleanup path.
            if (i == g_fail_at_worker.load()) {
                throw std::system_error(EAGAIN, std::generic_category(), "worker thread creation");
            }
            workers.emplace_back(&mipos_work_pool::worker_thread_function, this, i);
        }
    } catch (...) {
        // Leave no half-started pool behind: the workers started so far end and are joined.
        stop();
        throw;
    }
    return true;
}

void mipos_work_pool::stop()
{
    // The flag is set before posting, so each worker woken by one of these posts sees it and
    // returns; one post per worker wakes them all.
    stop_flag.store(true);
    for (std::size_t i = 0; i < workers.size(); ++i) {
        sem_post(&semaphore);
    }
    for (auto& t : workers) {
        t.join();
    }
    workers.clear();
    // Drop stale counts so a restarted pool begins from zero.
    for (;;) {
        if (sem_trywait(&semaphore) == 0) {
            continue;
        }
        if (errno == EINTR) {
            continue;
        }
        break;
    }
}

void mipos_work_pool::queue_items(pipe_parallel_state* job, int count)
{
    {
        std::lock_guard lock(mutex);
        // New jobs go to the front and workers take from the back, so jobs are served first in,
        // first out.
        queue.insert(queue.begin(), work_entry{job, count, 0});
    }
    // Each post stands for one band and is sent after the lock is released.
    for (int i = 0; i < count; ++i) {
        sem_post(&semaphore);
    }
}

void mipos_work_pool::worker_thread_function(int index)
{
    try {
        // Catching here lets a failing worker end with a log line instead of terminating the
        // process.
        run_worker();
    } catch (const std::exception& e) {
        spdlog::error("Image worker {} ended: {}", index, e.what());
    }
}

void mipos_work_pool::run_worker()
{
    for (;;) {
        // The flag is checked both before and after the wait, because the posts from stop wake
        // workers that must leave rather than take work.
        if (stop_flag.load()) {
            return;
        }
        while (sem_wait(&semaphore) != 0) {
            if (errno != EINTR) {
                spdlog::error("Image worker stopped: sem_wait failed: {}", std::strerror(errno));
                return;
            }
        }
        if (stop_flag.load()) {
            return;
        }
        pipe_parallel_state* job = nullptr;
        int band = 0;
        {
            std::lock_guard lock(mutex);
            // A wake-up can find the queue empty, for example a count left over, so the worker
            // just waits again.
            if (queue.empty()) {
                continue;
            }
            work_entry& e = queue.back();
            job = e.job;
            // Bands of one job go out in increasing index; the entry is removed when its last band
            // is taken, and the job pointer stays in a local.
            band = e.next_index++;
            if (e.next_index >= e.count) {
                queue.pop_back();
            }
        }
        if (job != nullptr) {
            // The band runs outside the lock so other workers take bands at the same time.
            job->call_for_index(band);
        }
    }
}

mipos_work_pool* acquire_default_mipos_work_pool()
{
    std::lock_guard lock(g_default_mutex);
    if (g_default_pool != nullptr) {
        ++g_default_refs;
        return g_default_pool;
    }
    // If start throws, the unique_ptr destroys the pool and nothing is registered.
    auto pool = std::make_unique<mipos_work_pool>();
    pool->start();  // throws after stopping what it started; nothing is registered then
    g_default_pool = pool.release();
    g_default_refs = 1;
    return g_default_pool;
}

void release_default_mipos_work_pool(mipos_work_pool* pool)
{
    (void)pool;
    std::lock_guard lock(g_default_mutex);
    // Releases beyond the acquisitions are ignored.
    if (g_default_refs == 0) {
        return;
    }
    if (--g_default_refs == 0) {
        // Deleting runs the destructor, which stops and joins the workers and destroys the
        // semaphore.
        delete g_default_pool;
        g_default_pool = nullptr;
    }
}

mipos_work_pool* peek_default_mipos_work_pool()
{
    std::lock_guard lock(g_default_mutex);
    return g_default_pool;
}

}  // namespace parallel_mipo
