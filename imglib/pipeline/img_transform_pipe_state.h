// The per-user transform state: scratch memory, tone-mapping history, gamma cache, band runner.
#pragma once

#include <cstdint>
#include <vector>

#include "pipeline/auto_alg.h"
#include "pipeline/cpu_features.h"
#include "pipeline/img_transform_params.h"
#include "pipeline/img_types.h"
#include "pipeline/tonemapping.h"

namespace parallel_mipo {
class pipe_parallel_state;
class func_caller;
}  // namespace parallel_mipo

namespace img_pipe {

// Scratch sizes above this fail setup: descriptors carved from scratch carry int32 sizes.
constexpr uint64_t max_scratch_bytes = 0x7fffffff;

// Made once per user and never copied: it holds the large tone-mapping and gamma tables.
struct transform_state {
    transform_state();
    ~transform_state();
    transform_state(const transform_state&) = delete;
    transform_state& operator=(const transform_state&) = delete;

    // Start of a call: scratch position 0, the call's features and band count.
    void transform_enter(const img::img_descriptor& dst, const img::img_descriptor& src,
                         const img::img_transform_params& params);
    // Sizes the scratch buffer for a pair; false (and an empty buffer) when it cannot be had.
    bool allocate_scratch_space_for_transform(const img::img_type& dst, const img::img_type& src);
    void reset_state();
    // Bump allocation from the scratch buffer; null when the request does not fit.
    void* fetch_scratch_space_ptr(uint32_t bytes);
    void flush_scratch_space();
    const img::single_channel_lut& get_lut_context(float gamma);

    bool can_parallize() const;
    void queue_and_wait(parallel_mipo::func_caller& job, const img::img_descriptor& dst,
                        const img::img_descriptor& src);

    // The whole scratch buffer from its first byte, as the per-format paths lay it out.
    uint8_t* scratch_data() { return scratch.data(); }
    uint32_t scratch_size() const { return uint32_t(scratch.size()); }

    uint32_t cpu_features = 0;
    int32_t thread_count = 0;
    img::img_type dst_type{};
    img::img_type src_type{};
    parallel_mipo::pipe_parallel_state* parallel_state = nullptr;
    std::vector<uint8_t> scratch;
    uint32_t scratch_used = 0;
    img_filter::tonemapping::detail::alg_context tonemapping_context;
    auto_alg::auto_sample_points sample_points;
    float lut_gamma = -1.0f;
    img::single_channel_lut gamma_lut;
};

img::cpu::cpu_features get_available_cpu_features();

}  // namespace img_pipe

namespace img {

// New state, or null when it (or the worker pool) cannot be made.
img_pipe::transform_state* allocate_transform_state();
void deallocate_transform_state(img_pipe::transform_state* state);
// Restarts the tone-mapping history.
void reset_transform_state_params(img_pipe::transform_state& state);

}  // namespace img
