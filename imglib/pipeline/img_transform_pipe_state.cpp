// Transform state lifetime, scratch memory and the gamma-table cache.
#include "pipeline/img_transform_pipe_state.h"

#include <exception>
#include <memory>
#include <new>

#include "pipeline/cpu_features.h"
#include "pipeline/function_loader.h"
#include "pipeline/img_pipe_impl.h"
#include "pipeline/parallel_mipo.h"
#include "pipeline/scope_profiler.h"

namespace img_pipe {

transform_state::transform_state()
{
    // The large tables stay unfilled: the flags below say nothing in them is valid yet.
    sample_points.count = 0;
    for (bool& valid : tonemapping_context.pow_lut.precalc_valid) {
        valid = false;
    }
}

transform_state::~transform_state()
{
    // The worker pool is owned here and set by allocate_transform_state; for a state made any
    // other way it stays null, and deleting null does nothing.
    delete parallel_state;
}

void transform_state::transform_enter(const img::img_descriptor& dst, const img::img_descriptor& src,
                                      const img::img_transform_params& params)
{
    (void)dst;
    (void)src;
    // Each call carves its scratch pieces from the first byte again, so memory handed out in an
    // earlier call is reused for new data.
    scratch_used = 0;
    // A zero feature word in the params means the features detected on this CPU are used.
    cpu_features = params.cpu_features != 0 ? params.cpu_features : uint32_t(img_lib::cpu::get_features());
    thread_count = params.thread_count;
}

bool transform_state::allocate_scratch_space_for_transform(const img::img_type& dst, const img::img_type& src)
{
    scratch_used = 0;
    const uint64_t n = get_needed_scratchspace_size(dst, src);
    if (n > max_scratch_bytes) {
        scratch.clear();
        return false;
    }
    // A repeated pair needing the same size keeps the buffer and its old bytes. Only a new size
    // reallocates, and clearing first means nothing is copied and every byte starts at zero.
    if (n != scratch.size()) {
        try {
            scratch.clear();
            scratch.resize(std::size_t(n), 0);
        } catch (const std::bad_alloc&) {
            scratch.clear();
            return false;
        }
    }
    // The types are recorded only on success, so after a false return they still name the last
    // pair that fit.
    dst_type = dst;
    src_type = src;
    return true;
}

void transform_state::reset_state()
{
    img_filter::tonemapping::mark_reset_context(tonemapping_context);
}

void* transform_state::fetch_scratch_space_ptr(uint32_t bytes)
{
    // Checked: a request that does not fit gets null, and the step that asked is skipped.
    if (uint64_t(scratch_used) + bytes > scratch.size()) {
        return nullptr;
    }
    // Pieces are handed out back to back with no alignment padding. From a 100-byte buffer,
    // requests of 60 and then 50 give offset 0 and then null, and the position stays at 60. The
    // 64-bit sum above keeps a huge request from wrapping past the check.
    void* p = scratch.data() + scratch_used;
    scratch_used += bytes;
    return p;
}

void transform_state::flush_scratch_space()
{
    // Swapping with an empty vector releases the capacity, which clear() would keep.
    std::vector<uint8_t>().swap(scratch);
    scratch_used = 0;
}

const img::single_channel_lut& transform_state::get_lut_context(float gamma)
{
    // One gamma is cached and compared exactly. The initial -1 forces the first fill, and
    // alternating between two gammas refills the table on every switch.
    if (gamma == lut_gamma) {
        return gamma_lut;
    }
    scope_profiler::profiler_threaded p("get_lut_context", __LINE__);
    fill_gamma_lut_table(gamma_lut, gamma);
    lut_gamma = gamma;
    return gamma_lut;
}

bool transform_state::can_parallize() const
{
    // A thread count of 0 or above 1 allows bands. A count of 1 or a negative count runs on the
    // calling thread, as does a state without a pool.
    return parallel_state != nullptr && (thread_count > 1 || thread_count == 0);
}

void transform_state::queue_and_wait(parallel_mipo::func_caller& job, const img::img_descriptor& dst,
                                     const img::img_descriptor& src)
{
    // parallel_state is used without a check, so this needs can_parallize() to hold.
    parallel_state->queue_and_wait(job, dst, src, thread_count);
}

img::cpu::cpu_features get_available_cpu_features()
{
    // Detects the features anew on each call; the override in a call's params plays no part here.
    return img_lib::cpu::get_features();
}

}  // namespace img_pipe

namespace img {

img_pipe::transform_state* allocate_transform_state()
{
    try {
        // The kernel modules are loaded for the detected features before any state exists. Any
        // std::exception here, from loading or from either allocation, yields null, and the
        // unique_ptr frees a half-built state.
        img_pipe::modules::load(img_lib::cpu::get_features(), nullptr);
        auto state = std::make_unique<img_pipe::transform_state>();
        state->parallel_state = new parallel_mipo::pipe_parallel_state();
        img_filter::tonemapping::mark_reset_context(state->tonemapping_context);
        // Ownership passes to the caller, who ends it with deallocate_transform_state.
        return state.release();
    } catch (const std::exception&) {
        return nullptr;
    }
}

void deallocate_transform_state(img_pipe::transform_state* state)
{
    delete state;
}

void reset_transform_state_params(img_pipe::transform_state& state)
{
    state.reset_state();
}

}  // namespace img
