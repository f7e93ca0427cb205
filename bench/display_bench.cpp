// set_plane_data on the virtual card next to the bare image-library conversion of the same 1080p frame.
#include "drm_graphics.h"
#include "drm_sys.h"
#include "helper.h"
#include "img_helper.h"
#include "virtual_drm.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int width = 1920;
constexpr int height = 1080;

std::vector<unsigned char> test_frame()
{
    std::vector<unsigned char> f(static_cast<size_t>(width) * height);
    std::mt19937 rng(7);
    // A ramp across each row plus noise from 0 to 15. For example, column 1919 gives 1919 / 8 =
    // 239, plus at most 15, which is 254 and still fits in a byte.
    for (size_t i = 0; i < f.size(); ++i)
        f[i] = static_cast<unsigned char>((i % width) / 8 + (rng() & 15));
    return f;
}

// Members are built in declaration order, so the virtual card and the scoped system are in place
// before the constructor body creates drmGraphics on them.
struct display_env {
    display_env()
    {
        // The process id in the name keeps runs that happen at the same time from sharing one
        // settings directory.
        settings = std::filesystem::temp_directory_path() / ("kvr-display-bench-" + std::to_string(getpid()));
        helper::setup_directory_paths(settings / "data", settings / "settings");
        gfx = std::make_unique<orvgx::drmGraphics>(width, height, 60, true);
    }
    ~display_env()
    {
        // The graphics object is released before the directory it was set up with is removed.
        gfx.reset();
        std::filesystem::remove_all(settings);
    }
    kvr_sim::virtual_drm card;
    orvgx::scoped_drm_system use{card};
    std::filesystem::path settings;
    std::unique_ptr<orvgx::drmGraphics> gfx;
};

display_env& env()
{
    // Built on first use and kept until exit, so every set_plane_data run shares one card and one
    // graphics object.
    static display_env e;
    return e;
}

void set_plane_data(benchmark::State& state, orvgx::PixelFormat format)
{
    const auto frame = test_frame();
    auto& gfx = *env().gfx;
    // The pitch equals the width because the frame has one byte per pixel.
    for (auto _ : state)
        gfx.set_plane_data(const_cast<unsigned char*>(frame.data()), width, height, width, format);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(frame.size()));
}

// The same conversion with the same converter set-up into plain memory: the floor
// set_plane_data can reach.
void bare_conversion(benchmark::State& state, uint32_t src_fourcc)
{
    const auto frame = test_frame();
    // Three bytes per pixel for the BGR3 result: 6,220,800 bytes.
    std::vector<unsigned char> out(static_cast<size_t>(width) * height * 3);
    orvgx::mipos_img_helper conv;
    const img::img_descriptor dst = img::make_view(img::fourcc("BGR3"), width, height, out.data(), width * 3);
    const img::img_descriptor src =
        img::make_view(src_fourcc, width, height, const_cast<unsigned char*>(frame.data()), width);
    for (auto _ : state) {
        conv.transform(dst, src);
        benchmark::ClobberMemory();
    }
    // Counts input bytes, the same figure set_plane_data reports, so the two throughputs compare
    // directly.
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(frame.size()));
}

constexpr uint32_t y800 = img::fourcc("Y800");
constexpr uint32_t rggb = img::fourcc("RGGB");

// UseRealTime adds the "/real_time" suffix to each run name, and main looks results up by those
// exact names.
BENCHMARK_CAPTURE(set_plane_data, Y800, orvgx::PixelFormat::Y800)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(bare_conversion, Y800, y800)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(set_plane_data, RGGB8, orvgx::PixelFormat::RGGB8)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(bare_conversion, RGGB8, rggb)->UseRealTime()->Unit(benchmark::kMillisecond);

// Console output as usual, plus the time of each benchmark kept for the ratios
// (the mean when repetitions are asked for).
class ratio_reporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.error_occurred)
                continue;
            // With repetitions, only the mean aggregate is stored. Without them, the single
            // iteration run is stored, so each name keeps exactly one time.
            const bool mean = r.run_type == Run::RT_Aggregate && r.aggregate_name == "mean";
            if (mean || (r.run_type == Run::RT_Iteration && r.repetitions <= 1))
                times[r.run_name.str()] = r.GetAdjustedRealTime();
        }
    }
    // Keyed by the full run name, for example "set_plane_data/Y800/real_time", with times in the
    // reporter's time unit.
    std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char* f : {"Y800", "RGGB8"}) {
        const auto display = reporter.times.find(std::string("set_plane_data/") + f + "/real_time");
        const auto bare = reporter.times.find(std::string("bare_conversion/") + f + "/real_time");
        // Skips a format whose pair was filtered out of the run, or whose bare time is zero, which
        // would otherwise be a division by zero. For example, 11.5 ms against 10 ms prints 1.150.
        if (display == reporter.times.end() || bare == reporter.times.end() || bare->second <= 0)
            continue;
        std::printf("%s: set_plane_data / bare conversion = %.3f (target <= 1.15)\n", f,
                    display->second / bare->second);
    }
    benchmark::Shutdown();
    return 0;
}
