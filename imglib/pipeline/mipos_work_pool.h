// The process-wide worker pool that runs the bands of all transform states.
#pragma once

#include <semaphore.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace parallel_mipo {

class pipe_parallel_state;

class mipos_work_pool {
public:
    struct work_entry {
        pipe_parallel_state* job;
        int32_t count;       // bands of the job
        int32_t next_index;  // next band to hand out
    };

    mipos_work_pool();
    ~mipos_work_pool();
    mipos_work_pool(const mipos_work_pool&) = delete;
    mipos_work_pool& operator=(const mipos_work_pool&) = delete;

    // Starts one worker per hardware thread (at least one). A failure stops and joins the
    // workers already started and throws.
    bool start();
    void stop();
    // Queues `count` bands of a job; jobs are served in queue order, bands in index order.
    void queue_items(pipe_parallel_state* job, int count);
    void worker_thread_function(int index);

    std::size_t worker_count() const { return workers.size(); }

    // Test hook: the hardware concurrency `start` reads, and a thread count at which
    // starting a worker fails. Both < 0 mean none.
    static void set_test_overrides(int concurrency, int fail_at_worker);

private:
    void run_worker();

    std::vector<std::thread> workers;
    std::mutex mutex;
    std::vector<work_entry> queue;
    sem_t semaphore;
    std::atomic<bool> stop_flag{false};
};

mipos_work_pool* acquire_default_mipos_work_pool();
// Releases one reference of the default pool (the argument is not consulted); the last
// reference stops and destroys it.
void release_default_mipos_work_pool(mipos_work_pool* pool);
// Test view of the default pool: null when none exists.
mipos_work_pool* peek_default_mipos_work_pool();

}  // namespace parallel_mipo
