// The histogram's counting of one 1920x1080 frame on the frame thread (posting included, the GUI
// queue emptied each time), next to what the display itself does with that frame in the same run:
// the one-band conversion of a Bayer frame, the row copy of an RGB24 frame.
#include "bench_summary.h"
#include "drm_graphics.h"
#include "drm_sys.h"
#include "gui/gui.h"
#include "helper.h"
#include "screens/histogram_dialog.h"
#include "transform_run.h"
#include "virtual_drm.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <random>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int width = 1920;
constexpr int height = 1080;

// A picture with some spread: a ramp across plus noise.
std::vector<std::uint8_t> test_frame(int bytes_per_pixel)
{
    std::vector<std::uint8_t> f(static_cast<std::size_t>(width) * height * bytes_per_pixel);
    std::mt19937 rng(7);
    for (std::size_t i = 0; i < f.size(); ++i)
        f[i] = static_cast<std::uint8_t>((i % (static_cast<std::size_t>(width) * bytes_per_pixel)) / 8 + (rng() & 15));
    return f;
}

// The toolkit on the virtual card, over the build's resource files, and one histogram dialog.
struct environment {
    environment()
    {
        settings = fs::temp_directory_path() / ("kvr-histogram-bench-" + std::to_string(getpid()));
        helper::setup_directory_paths(KVR_DATA_DIR, settings);
        gfx = std::make_unique<orvgx::drmGraphics>(width, height, 60, true);
        orvgx::gui::initialize(*gfx);
        dialog = orvgx::Control::create_new<histogram_menu_dialog>(nullptr);
        dialog->set_visible(true);
    }
    ~environment()
    {
        dialog->dispose();
        dialog.reset();
        orvgx::gui::deinitialize();
        gfx.reset();
        std::error_code ec;
        fs::remove_all(settings, ec);
    }
    kvr_sim::virtual_drm card;
    orvgx::scoped_drm_system use{card};
    fs::path settings;
    std::unique_ptr<orvgx::drmGraphics> gfx;
    std::shared_ptr<histogram_menu_dialog> dialog;
};

environment& env()
{
    static environment e;
    return e;
}

// What the GUI thread would take: dropped unrun, so the posted counts and their freeing are timed.
void drain_queue()
{
    auto& st = orvgx::gui::gui_state::get_state();
    std::vector<orvgx::Message> taken;
    {
        std::lock_guard lock(st.queue_mutex);
        taken.swap(st.message_queue);
    }
}

void update_histogram(benchmark::State& state, orv_imagesource::image_type type, bool logarithmic)
{
    histogram_menu_dialog& dialog = *env().dialog;
    const int bpp = type == orv_imagesource::RGB24 ? 3 : 1;
    const std::vector<std::uint8_t> frame = test_frame(bpp);
    dialog.logarithmic.store(logarithmic);
    orv_imagesource::image_descriptor d{type, width, height, static_cast<std::uint32_t>(width * bpp), frame.data()};
    for (auto _ : state) {
        dialog.update_histogram(d);
        drain_queue();
    }
}

// The display's conversion of the Bayer frame in one band, as the image library's floor.
void bayer_conversion_1_band(benchmark::State& state)
{
    const std::vector<std::uint8_t> frame = test_frame(1);
    std::vector<std::uint8_t> out(static_cast<std::size_t>(width) * height * 3);
    const img::img_descriptor src = img::make_view(img::fourcc("RGGB"), width, height,
                                                   const_cast<std::uint8_t*>(frame.data()), width);
    const img::img_descriptor dst = img::upside_down(
        img::make_view(img::fourcc("BGR3"), width, height, out.data(), width * 3));
    kvr_bench::run_transform(state, dst, src, 1);
}

// An RGB24 frame is not converted: the display copies its rows into the plane buffer.
void rgb24_row_copy(benchmark::State& state)
{
    const std::vector<std::uint8_t> frame = test_frame(3);
    std::vector<std::uint8_t> out(frame.size());
    const std::size_t row = static_cast<std::size_t>(width) * 3;
    for (auto _ : state) {
        for (int y = 0; y < height; ++y)
            std::memcpy(out.data() + y * row, frame.data() + y * row, row);
        benchmark::ClobberMemory();
    }
}

}  // namespace

int main(int argc, char** argv)
{
    auto add = [](const char* name, auto&&... args) {
        benchmark::RegisterBenchmark(name, args...)->Unit(benchmark::kMicrosecond)->UseRealTime();
    };
    add("histogram_rggb_linear", update_histogram, orv_imagesource::RGGB8, false);
    add("histogram_rggb_log", update_histogram, orv_imagesource::RGGB8, true);
    add("histogram_rgb24_linear", update_histogram, orv_imagesource::RGB24, false);
    add("histogram_rgb24_log", update_histogram, orv_imagesource::RGB24, true);
    add("bayer_conversion_1_band", bayer_conversion_1_band);
    add("rgb24_row_copy", rgb24_row_copy);
    benchmark::Initialize(&argc, argv);
    env();
    kvr_bench::summary_reporter reporter(double(width) * height, {{"histogram_rggb_linear", "bayer_conversion_1_band"},
                                                                  {"histogram_rggb_log", "bayer_conversion_1_band"},
                                                                  {"histogram_rgb24_linear", "rgb24_row_copy"},
                                                                  {"histogram_rgb24_log", "rgb24_row_copy"}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("target: each histogram / its reference <= 0.25\n");
    benchmark::Shutdown();
    return 0;
}
