// Cost of one simulated camera frame (render into the buffer) next to a plain copy of the same size.
#include "sim_scene.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

struct size {
    int w, h;
};
// state.range(0) indexes this table, so Arg(0) selects 1920x1080 and Arg(1) selects 3840x2160;
// only 0 and 1 are valid arguments.
const size sizes[] = {{1920, 1080}, {3840, 2160}};

void render(benchmark::State& state, const char* media, const char* format)
{
    const size sz = sizes[state.range(0)];
    camsim::scene s;
    // The result of layout_for is dereferenced without a check, so each captured media/format pair
    // must be one it knows.
    s.configure(*camsim::layout_for(media, format), sz.w, sz.h);
    // Derives the pre-rendered rows once, with default parameters, outside the timed loop, so the
    // loop times render alone.
    s.set_params({});
    std::vector<std::uint8_t> frame(s.frame_size());
    std::uint64_t n = 0;
    for (auto _ : state) {
        // The frame index advances on each iteration, so every call renders a different frame
        // number.
        s.render(frame.data(), n++);
        benchmark::DoNotOptimize(frame.data());
        benchmark::ClobberMemory();
    }
    // Counts output bytes per iteration, so the bytes/s figure lines up with memcpy_floor at the
    // same size.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * frame.size()));
}

void memcpy_floor(benchmark::State& state, int bytes_per_pixel)
{
    const size sz = sizes[state.range(0)];
    // At 3840x2160 with 4 bytes per pixel this is 33,177,600 bytes per buffer. The source is
    // filled with 1 and the destination is zeroed.
    std::vector<std::uint8_t> src(static_cast<std::size_t>(sz.w) * sz.h * bytes_per_pixel, 1), dst(src.size());
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), src.size());
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * src.size()));
}

// A property change re-derives the pre-rendered rows once; it is not per frame.
void params_change(benchmark::State& state)
{
    camsim::scene s;
    s.configure(*camsim::layout_for("video/x-bayer", "rggb"), 1920, 1080);
    camsim::scene_params p;
    for (auto _ : state) {
        // Alternates the first gain between 1.0 and 1.5, so every call gets a value different from
        // the previous call's.
        p.channel_gain[0] = p.channel_gain[0] == 1.0 ? 1.5 : 1.0;
        s.set_params(p);
    }
}

} // namespace

// Each capture runs once per size, under names such as render/rggb/0.
BENCHMARK_CAPTURE(render, rggb, "video/x-bayer", "rggb")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(render, rggb16, "video/x-bayer", "rggb16")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(render, gray8, "video/x-raw", "GRAY8")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(render, bgrx, "video/x-raw", "BGRx")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(memcpy_floor, 1byte, 1)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(memcpy_floor, 4bytes, 4)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(params_change)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
