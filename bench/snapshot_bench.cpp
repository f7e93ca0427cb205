// What a snapshot costs the camera's frame thread: save_image copies one 1920x1080
// frame while the display's plane mutex is held. Next to it, memcpy of the same
// bytes under the same mutex: the floor any copy can reach.
//
// The writer's directory is not a mounted drive here, so its worker drops each
// image at once and never touches a disk or a remount: only the producer's copy
// is timed, and each frame is taken before the next one comes.
#include "bench_summary.h"
#include "core/mount_ops.h"
#include "core/save_image_thread.h"
#include "sim_usb.h"

#include <benchmark/benchmark.h>
#include <spdlog/spdlog.h>

#include <cstring>
#include <filesystem>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

namespace {

constexpr uint32_t width = 1920;
constexpr uint32_t height = 1080;

std::vector<uint8_t> frame_bytes(std::size_t size) {
    std::vector<uint8_t> f(size);
    std::mt19937 rng(7);
    for (auto& b : f) b = static_cast<uint8_t>(rng());
    return f;
}

struct writer_env {
    writer_env() { spdlog::set_level(spdlog::level::off); }
    kvr_sim::sim_usb usb;  // nothing mounted anywhere
    app::scoped_mount_ops use{usb};
    save_image_thread writer;
    std::mutex plane_mutex;
};

writer_env& env() {
    static writer_env e;
    return e;
}

void save_image(benchmark::State& state, uint32_t type, uint32_t bpp) {
    auto& e = env();
    const auto frame = frame_bytes(std::size_t{width} * height * bpp);
    const orv_imagesource::image_descriptor desc{type, width, height, width * bpp, frame.data()};
    for (auto _ : state) {
        {
            std::lock_guard lock(e.plane_mutex);
            // A directory that opens, so the worker's mount check (which it waits for) is made.
            e.writer.save_image(desc, std::filesystem::temp_directory_path());
        }
        // Untimed: the worker has taken the image (its one mount-point query), so
        // the next frame finds the queue empty and is copied, not dropped.
        state.PauseTiming();
        while (e.usb.calls().empty()) std::this_thread::yield();
        while (e.writer.is_busy()) std::this_thread::yield();  // its pixels kept for the next frame
        e.usb.clear_calls();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(frame.size()));
}

void memcpy_frame(benchmark::State& state, uint32_t bpp) {
    auto& e = env();
    const auto frame = frame_bytes(std::size_t{width} * height * bpp);
    std::vector<uint8_t> copy(frame.size());
    for (auto _ : state) {
        std::lock_guard lock(e.plane_mutex);
        std::memcpy(copy.data(), frame.data(), frame.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(frame.size()));
}

BENCHMARK_CAPTURE(save_image, rgb24_1080p, 1, 3)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(memcpy_frame, rgb24_1080p, 3)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(save_image, bgrx_1080p, 2, 4)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(memcpy_frame, bgrx_1080p, 4)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(save_image, y800_1080p, 4, 1)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(memcpy_frame, y800_1080p, 1)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    kvr_bench::summary_reporter reporter(double{width} * height, {{"save_image/rgb24_1080p", "memcpy_frame/rgb24_1080p"},
                                                                  {"save_image/bgrx_1080p", "memcpy_frame/bgrx_1080p"},
                                                                  {"save_image/y800_1080p", "memcpy_frame/y800_1080p"}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
