// Speed of the display's two conversions at 1920x1080, next to OpenCV and a plain memcpy.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "bench_summary.h"
#include "pipeline/img_transform_pipe.h"
#include "transform_run.h"

namespace {

constexpr int width = 1920;
constexpr int height = 1080;

// raw holds one random byte per pixel as the source. out holds three bytes per pixel (6,220,800)
// and receives every conversion. copy_src is the memcpy source.
struct frames {
    std::vector<uint8_t> raw = std::vector<uint8_t>(std::size_t(width) * height);
    std::vector<uint8_t> out = std::vector<uint8_t>(std::size_t(width) * height * 3);
    // Sized from out, which is declared earlier and is therefore already built.
    std::vector<uint8_t> copy_src = std::vector<uint8_t>(out.size(), 1);

    frames()
    {
        // A fixed seed gives the same raw frame on every run.
        std::mt19937 rng(1);
        for (auto& v : raw) {
            v = uint8_t(rng());
        }
    }

    // The display's destination: its top-down buffer described from the last line up.
    img::img_descriptor display_dst()
    {
        return img::upside_down(img::make_view(img::fourcc("BGR3"), width, height, out.data(), width * 3));
    }

    img::img_descriptor source(uint32_t code)
    {
        return img::make_view(code, width, height, raw.data(), width);
    }
};

// One shared set of buffers, allocated on first use, serves every benchmark in this file.
frames& data()
{
    static frames f;
    return f;
}

void finish(benchmark::State& state)
{
    // An iteration-invariant rate is multiplied by the iterations and divided by the elapsed time.
    // At 2.0736 megapixels per frame, 4 ms per frame shows as 518.4 MP/s.
    state.counters["MP/s"] = benchmark::Counter(double(width) * height / 1e6,
                                                benchmark::Counter::kIsIterationInvariantRate);
}

// The display's call: default block, `bands` bands, setup once for the pair.
void ours(benchmark::State& state, const char* code, int bands)
{
    auto& f = data();
    // Builds the fourcc from the first four characters of code, so code needs at least four.
    const auto src = f.source(img::make_fourcc(code[0], code[1], code[2], code[3]));
    kvr_bench::run_transform(state, f.display_dst(), src, bands);
    finish(state);
}

void opencv_bayer(benchmark::State& state, int code)
{
    auto& f = data();
    // One OpenCV thread, to match our single-band call.
    cv::setNumThreads(1);
    // Both Mats wrap the shared buffers without copying. Since out already has the right size and
    // type, cvtColor writes into f.out.
    const cv::Mat raw(height, width, CV_8UC1, f.raw.data());
    cv::Mat out(height, width, CV_8UC3, f.out.data());
    for (auto _ : state) {
        cv::cvtColor(raw, out, code);
        benchmark::ClobberMemory();
    }
    finish(state);
}

void memcpy_floor(benchmark::State& state)
{
    auto& f = data();
    for (auto _ : state) {
        std::memcpy(f.out.data(), f.copy_src.data(), f.out.size());
        benchmark::ClobberMemory();
    }
    finish(state);
}

}  // namespace

int main(int argc, char** argv)
{
    auto add = [](const char* name, auto&&... args) {
        // Every benchmark reports real time in milliseconds.
        benchmark::RegisterBenchmark(name, args...)->Unit(benchmark::kMillisecond)->UseRealTime();
    };
    add("bayer_bgr3_1_band", ours, "RGGB", 1);
    add("bayer_bgr3_4_bands", ours, "RGGB", 4);
    add("opencv_bayer_bilinear_1_thread", opencv_bayer, cv::COLOR_BayerBG2BGR);
    add("opencv_bayer_ea_1_thread", opencv_bayer, cv::COLOR_BayerBG2BGR_EA);
    add("mono_bgr3_1_band", ours, "Y800", 1);
    add("mono_bgr3_4_bands", ours, "Y800", 4);
    add("memcpy_6MB", memcpy_floor);
    // Runs after registration, so command-line filters also apply to these names.
    benchmark::Initialize(&argc, argv);
    // Each pair prints ours divided by its reference; the pixel count drives the MP/s column.
    kvr_bench::summary_reporter reporter(double(width) * height, {{"bayer_bgr3_1_band", "opencv_bayer_ea_1_thread"},
                                                                  {"bayer_bgr3_1_band", "bayer_bgr3_4_bands"},
                                                                  {"mono_bgr3_1_band", "memcpy_6MB"},
                                                                  {"mono_bgr3_4_bands", "memcpy_6MB"},
                                                                  {"bayer_bgr3_4_bands", "memcpy_6MB"}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
