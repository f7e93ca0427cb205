// One image-library transform, set up once for its pair and run every iteration of a benchmark.
#pragma once

#include "pipeline/img_transform_pipe.h"

#include <benchmark/benchmark.h>

namespace kvr_bench {

// `bands` as the transform parameters take it: 1 runs on the calling thread alone.
inline void run_transform(benchmark::State& state, const img::img_descriptor& dst, const img::img_descriptor& src,
                          int bands)
{
    img_pipe::transform_state* ts = img::allocate_transform_state();
    if (ts == nullptr || !img::setup_transform_pipe(*ts, dst, src)) {
        state.SkipWithError("no transform state");
        img::deallocate_transform_state(ts);
        return;
    }
    img::img_transform_params params;
    params.thread_count = bands;
    for (auto _ : state) {
        img::transform_pipe(dst, src, params, *ts);
        benchmark::ClobberMemory();
    }
    img::deallocate_transform_state(ts);
}

}  // namespace kvr_bench
