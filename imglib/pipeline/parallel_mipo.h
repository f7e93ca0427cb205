// Band splitting: band jobs, the split rule and the per-state band runner.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <utility>

#include "pipeline/img_types.h"

namespace parallel_mipo {

class mipos_work_pool;

// A band job. Jobs are stack objects of the step that queues them; never deleted through
// this base.
class func_caller {
public:
    virtual void call(const img::img_descriptor& dst, const img::img_descriptor& src) = 0;

protected:
    ~func_caller() = default;
};

// A job holding one callable: a plain kernel or a closure over a kernel and its arguments.
template <typename F> class func_instance final : public func_caller {
public:
    explicit func_instance(F f) : func_(std::move(f)) {}
    void call(const img::img_descriptor& dst, const img::img_descriptor& src) override { func_(dst, src); }

private:
    F func_;
};

int get_logical_cpu_count();
int get_default_concurrency();

// Band height for `height` lines and the requested `parts`, 0 for no split; `parts` becomes
// the number of bands.
int calc_split_height(int height, int& parts);

// Band `index` of bands of `lines` lines; the last band takes the remaining lines.
img::img_descriptor split_img_descr(img::img_descriptor img, int index, int lines, bool last);

// One per transform state: runs a job in bands on the default pool while the caller waits.
class pipe_parallel_state {
public:
    pipe_parallel_state();  // acquires the default pool; throws when its threads cannot start
    ~pipe_parallel_state();
    pipe_parallel_state(const pipe_parallel_state&) = delete;
    pipe_parallel_state& operator=(const pipe_parallel_state&) = delete;

    void queue_and_wait(func_caller& job, img::img_descriptor dst, img::img_descriptor src, int parts);
    // Runs band `index` on the calling worker.
    void call_for_index(int index);

private:
    mipos_work_pool* pool = nullptr;
    std::atomic<int32_t> remaining{0};
    std::mutex mutex;
    std::condition_variable done;
    func_caller* job = nullptr;
    img::img_descriptor dst{};
    img::img_descriptor src{};
    int32_t parts = 0;
    int32_t dst_lines = 0;
    int32_t src_lines = 0;
};

}  // namespace parallel_mipo
