// Image copy (block and line by line) against plain memcpy, and the fixed cost of running a
// trivial job in bands on the worker pool against running it on the caller.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "pipeline/memcpy_image.h"
#include "pipeline/parallel_mipo.h"

namespace {

constexpr int width = 1920;
constexpr int height = 1080;

img::img_descriptor bgr3(std::vector<uint8_t>& buf, int pitch)
{
    return img::make_view(img::fourcc("BGR3"), width, height, buf.data(), pitch);
}

void BM_memcpy_reference(benchmark::State& state)
{
    // 1920 * 3 * 1080 = 6,220,800 bytes, which fits in an int.
    std::vector<uint8_t> src(width * 3 * height, 1), dst(src.size());
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), src.size());
        benchmark::DoNotOptimize(dst.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(src.size()));
}
BENCHMARK(BM_memcpy_reference);

void BM_memcpy_image_block(benchmark::State& state)
{
    std::vector<uint8_t> src(width * 3 * height, 1), dst(src.size());
    // The pitch equals the row length, so the image is one contiguous block.
    const auto s = bgr3(src, width * 3), d = bgr3(dst, width * 3);
    for (auto _ : state) {
        img::memcpy_image(d, s);
        benchmark::DoNotOptimize(dst.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(src.size()));
}
BENCHMARK(BM_memcpy_image_block);

void BM_memcpy_image_lines(benchmark::State& state)
{
    // 64 bytes of padding per source row make the rows non-contiguous, so the copy has to go line
    // by line. The source spans 5,824 * 1080 bytes.
    std::vector<uint8_t> src((width * 3 + 64) * height, 1), dst(width * 3 * height);
    const auto s = bgr3(src, width * 3 + 64), d = bgr3(dst, width * 3);
    for (auto _ : state) {
        img::memcpy_image(d, s);
        benchmark::DoNotOptimize(dst.data());
    }
    // Counts only the 6,220,800 bytes that are copied, not the padding.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(dst.size()));
}
BENCHMARK(BM_memcpy_image_lines);

// Writes only one byte per band, the band's height, so the time measured is almost all the cost of
// splitting and dispatching.
struct touch_job final : parallel_mipo::func_caller {
    void call(const img::img_descriptor& dst, const img::img_descriptor&) override
    {
        dst.data[0] = uint8_t(dst.height);
    }
};

void BM_banded_trivial_job(benchmark::State& state)
{
    std::vector<uint8_t> buf(width * 3 * height);
    const auto img = bgr3(buf, width * 3);
    parallel_mipo::pipe_parallel_state runner;
    touch_job job;
    // 1 runs one part; 4 splits the image into four parts.
    const int parts = int(state.range(0));
    for (auto _ : state) {
        // The same image is passed as both destination and source, and the call returns only when
        // every part is done.
        runner.queue_and_wait(job, img, img, parts);
        benchmark::DoNotOptimize(buf.data());
    }
}
// Real time is used because the work runs on pool threads, whose CPU time the main thread's clock
// would miss.
BENCHMARK(BM_banded_trivial_job)->Arg(1)->Arg(4)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
