// Band split rule and the per-state band runner on top of the shared worker pool.
#include "pipeline/parallel_mipo.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <exception>
#include <thread>

#include "pipeline/mipos_work_pool.h"

namespace parallel_mipo {
namespace {

// A value of 0 means not computed yet; a platform reporting 0 threads makes it compute again on
// each call.
std::atomic<int> g_default_concurrency{0};

// Bands have at least 64 lines and start on a multiple of 4 lines, so mosaic and 2x2 cell
// patterns keep their phase in every band.
constexpr int min_band_lines = 64;
// Images shorter than 128 lines are never split.
constexpr int min_split_height = 128;

}  // namespace

int get_logical_cpu_count()
{
    return int(std::thread::hardware_concurrency());
}

int get_default_concurrency()
{
    int n = g_default_concurrency.load(std::memory_order_relaxed);
    if (n == 0) {
        n = get_logical_cpu_count();
        g_default_concurrency.store(n, std::memory_order_relaxed);
    }
    return n;
}

int calc_split_height(int height, int& parts)
{
    int n = parts;
    if (n < 2 || height < min_split_height) {
        parts = 1;
        return 0;
    }
    // Parts are capped by what the height allows. For example, height 200 with 8 parts caps at 4;
    // the loop then gets 48 lines for 4 bands and 64 for 3, giving 3 bands with the last holding
    // 72.
    if (height / n < min_band_lines) {
        n = std::min(n, height / min_band_lines + 1);
    }
    for (; n > 1; --n) {
        const int lines = (height / n) & ~3;
        if (lines >= min_band_lines) {
            parts = n;
            return lines;
        }
    }
    parts = 1;
    return 0;
}

img::img_descriptor split_img_descr(img::img_descriptor img, int index, int lines, bool last)
{
    const int full_height = img.height;
    // The last band takes the remainder; a lone band at index 0 keeps `lines`.
    img.height = (last && index != 0) ? full_height - index * lines : lines;
    img.buffer_size = img.height * std::abs(img.pitch);
    // Stepping by pitch follows the image's line order, backwards in memory for a negative pitch.
    img.data += std::ptrdiff_t(index) * lines * img.pitch;
    // The flags tell kernels that lines past the band's edge belong to the same image and may be
    // read: below for the first band, above for the last, both in between.
    if (index == 0) {
        img.flags |= img::lines_below_valid;
    } else if (last) {
        img.flags |= img::lines_above_valid;
    } else {
        img.flags |= img::lines_above_valid | img::lines_below_valid;
    }
    return img;
}

pipe_parallel_state::pipe_parallel_state() : pool(acquire_default_mipos_work_pool()) {}

pipe_parallel_state::~pipe_parallel_state()
{
    if (pool != nullptr) {
        release_default_mipos_work_pool(pool);
    }
}

void pipe_parallel_state::queue_and_wait(func_caller& job_ref, img::img_descriptor dst_img,
                                         img::img_descriptor src_img, int requested)
{
    int n = requested > 0 ? requested : get_default_concurrency();
    // Without a pool, or with heights that differ, the whole job runs on the caller's thread.
    if (pool == nullptr || dst_img.height != src_img.height) {
        job_ref.call(dst_img, src_img);
        return;
    }
    const int lines = calc_split_height(src_img.height, n);
    if (lines == 0) {
        job_ref.call(dst_img, src_img);
        return;
    }
    // Workers read these fields through call_for_index, so they are set before queue_items posts;
    // a second call on the same state would overwrite them.
    job = &job_ref;
    dst = dst_img;
    src = src_img;
    parts = n;
    dst_lines = lines;
    src_lines = lines;
    remaining.store(n);
    pool->queue_items(this, n);
    {
        std::unique_lock lock(mutex);
        // The caller sleeps until every band has counted down.
        done.wait(lock, [this] { return remaining.load() == 0; });
    }
    job = nullptr;
}

void pipe_parallel_state::call_for_index(int index)
{
    const bool last = index == parts - 1;
    try {
        job->call(split_img_descr(dst, index, dst_lines, last), split_img_descr(src, index, src_lines, last));
    } catch (const std::exception& e) {
        spdlog::error("Image band {} failed: {}", index, e.what());
    } catch (...) {
        spdlog::error("Image band {} failed", index);
    }
    // The band counts as done either way, or its caller would wait for ever.
    std::lock_guard lock(mutex);
    if (remaining.fetch_sub(1) == 1) {
        done.notify_all();
    }
}

}  // namespace parallel_mipo
