// The live path of the application end to end: the simulated camera at 1920x1080@60 into the
// model, the view and the virtual card, driven by the main loop for 10 s. Counts frames
// delivered and shown, and the CPU time per frame of the streaming thread and per pass of the
// main loop; set_plane_data alone on a frame of the same size is the reference.
// The snapshot hook: set_plane_data with the view's hook and no request next to none, and what a
// request costs the frame thread for RGB24, BGRx and Y800 next to a memcpy of the frame and to
// the writer's save_image alone.
//
// A view owns the USB flash drive watcher: the run gets a system root of its own with a drive in
// the slot, the mount stand-in, and the recording stubs first on PATH.
#include "bench_summary.h"
#include "camera_sim_testenv.h"
#include "core/main_model.h"
#include "core/mount_ops.h"
#include "drm_sys.h"
#include "helper.h"
#include "main_loop.h"
#include "screens/main_view.h"
#include "screens/shortcut_keys.h"
#include "script_input.h"
#include "sim_usb.h"
#include "system_root.h"
#include "virtual_drm.h"

#include <benchmark/benchmark.h>
#include <pthread.h>
#include <spdlog/spdlog.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

// The view's watcher, reached as the tests reach it.
struct main_view_probe {
    static usb_thumb_util& usb_stick(main_view& v) { return v.usb_stick; }
};

namespace {

const char* camera_file = R"({"cameras": [{"serial": "BENCH001", "model": "Bench Cam", "identifier": "bench-1",
    "connection_type": "USB3", "present": true,
    "formats": [{"media": "video/x-bayer", "format": "rggb", "sizes": [[1920, 1080]], "framerate": ["60/1"]}]}]})";

double seconds_of(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// A run's directories and stand-ins: the resource files, a settings directory, the camera file,
// a keyboard without keys and a card that writes no pictures.
struct environment {
    environment()
    {
        char templ[] = "/tmp/kvr-app-bench-XXXXXX";
        root = mkdtemp(templ);
        fs::copy(KVR_DATA_DIR, root / "data", fs::copy_options::recursive);
        std::ofstream(root / "cameras.json") << camera_file;
        setenv("KVR_SIM_CAMERAS", (root / "cameras.json").c_str(), 1);
        helper::setup_directory_paths(root / "data", root / "settings");
        orvgx::install_input_system(keys);
        // No host tool, disk or mount: the stubs, a root of the run's own, the mount stand-in.
        setenv("PATH", (std::string(KVR_STUB_DIR) + ":" + std::getenv("PATH")).c_str(), 1);
        setenv("KVR_STUB_LOG", (root / "stub.log").c_str(), 1);
        fs::create_directories(root / "sysroot/dev/disk/by-id");
        fs::create_directories(root / "sysroot/media/kvr-lyvant-images");
        fs::create_directories(root / "drive");
        fs::create_symlink("../../sda1", root / "sysroot/dev/disk/by-id/usb-Bench_Stick-0:0-part1");
        helper::set_system_root(root / "sysroot");
        usb = std::make_unique<kvr_sim::sim_usb>(root / "drive");
        app::install_mount_ops(usb.get());
    }
    ~environment()
    {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    fs::path root;
    kvr_sim::gst_test_env gst;
    kvr_sim::script_input keys{{}};
    std::unique_ptr<kvr_sim::sim_usb> usb;
};

environment& env()
{
    static environment e;
    return e;
}

void end_to_end(benchmark::State& state)
{
    env();
    for (auto _ : state) {
        kvr_sim::virtual_drm card;  // no pictures written
        orvgx::scoped_drm_system use_card(card);
        auto model = std::make_unique<main_model>();
        std::unique_ptr<main_view> view;
        std::atomic<std::uint64_t> delivered{0};
        std::atomic<bool> have_stream_clock{false};
        clockid_t stream_clock{};
        main_view* shown_by = nullptr;
        model->image_callback = [&](const orv_imagesource::image_descriptor& frame) {
            if (!have_stream_clock.load(std::memory_order_acquire)) {
                pthread_getcpuclockid(pthread_self(), &stream_clock);
                have_stream_clock.store(true, std::memory_order_release);
            }
            shown_by->show_image(frame, false);
            delivered.fetch_add(1, std::memory_order_relaxed);
        };
        view = std::make_unique<main_view>();
        shown_by = view.get();
        view->init_unit_test_model(model.get());
        app::application<main_view> app(*model, *view, get_key_manager().entries);
        app.connect_view_callbacks();
        view->show_splash_screen();
        app.open_device();

        // A frame on its way between the two readings counts as delivered and not yet shown.
        const std::uint64_t updates_before = card.plane_of_type(1)->updates;
        const std::uint64_t delivered_before = delivered.load();
        const double main_before = seconds_of(CLOCK_THREAD_CPUTIME_ID);
        const double process_before = seconds_of(CLOCK_PROCESS_CPUTIME_ID);
        double stream_before = 0.0;
        std::uint64_t passes = 0;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < end) {
            app.run_pass();
            ++passes;
            if (passes == 1 && have_stream_clock.load(std::memory_order_acquire))
                stream_before = seconds_of(stream_clock);
        }
        const double main_cpu = seconds_of(CLOCK_THREAD_CPUTIME_ID) - main_before;
        const double process_cpu = seconds_of(CLOCK_PROCESS_CPUTIME_ID) - process_before;
        const double stream_cpu = have_stream_clock.load() ? seconds_of(stream_clock) - stream_before : 0.0;
        const auto frames = static_cast<double>(delivered.load() - delivered_before);
        const auto shown = static_cast<double>(card.plane_of_type(1)->updates - updates_before);
        app::shut_down(model, view);

        state.counters["delivered"] = frames;
        state.counters["shown"] = shown;
        state.counters["stream_ms_per_frame"] = frames > 0 ? stream_cpu * 1e3 / frames : 0.0;
        state.counters["main_ms_per_pass"] = passes > 0 ? main_cpu * 1e3 / static_cast<double>(passes) : 0.0;
        state.counters["main_ms_per_frame"] = frames > 0 ? main_cpu * 1e3 / frames : 0.0;
        // Everything, the image library's worker threads that convert the frames included.
        state.counters["process_ms_per_frame"] = frames > 0 ? process_cpu * 1e3 / frames : 0.0;
        state.counters["passes"] = static_cast<double>(passes);
    }
}

// The reference: the display's conversion and plane update for one 1080p RGGB frame, alone.
void set_plane_data_alone(benchmark::State& state)
{
    env();
    kvr_sim::virtual_drm card;
    orvgx::scoped_drm_system use_card(card);
    auto display = std::make_unique<orvgx::drmGraphics>(1920, 1080, 60, true);
    std::vector<unsigned char> frame(1920 * 1080);
    std::mt19937 rng(7);
    for (size_t i = 0; i < frame.size(); ++i)
        frame[i] = static_cast<unsigned char>((i % 1920) / 8 + (rng() & 15));
    // The first frame builds the conversion; the live path pays that once per format.
    display->set_plane_data(frame.data(), 1920, 1080, 1920, orvgx::PixelFormat::RGGB8);
    const double before = seconds_of(CLOCK_THREAD_CPUTIME_ID);
    const double process_before = seconds_of(CLOCK_PROCESS_CPUTIME_ID);
    for (auto _ : state)
        display->set_plane_data(frame.data(), 1920, 1080, 1920, orvgx::PixelFormat::RGGB8);
    const auto n = static_cast<double>(state.iterations());
    state.counters["caller_ms_per_frame"] = (seconds_of(CLOCK_THREAD_CPUTIME_ID) - before) * 1e3 / n;
    state.counters["process_ms_per_frame"] = (seconds_of(CLOCK_PROCESS_CPUTIME_ID) - process_before) * 1e3 / n;
}

constexpr int frame_width = 1920, frame_height = 1080;

std::vector<unsigned char> random_bytes(size_t size)
{
    std::vector<unsigned char> f(size);
    std::mt19937 rng(7);
    for (auto& b : f) b = static_cast<unsigned char>(rng());
    return f;
}

// A view on a virtual card, its drive mounted by the watcher, whose own polls are stopped. The
// stand-in then counts the drive as gone, so the writer drops each image at its mount check: only
// the frame thread's part is timed, and each image is taken before the next one comes.
struct hooked_view {
    hooked_view()
    {
        env();
        view = std::make_unique<main_view>();
        view->init_unit_test_model(nullptr);
        usb_thumb_util& stick = main_view_probe::usb_stick(*view);
        stick.poll_thread.stop();
        stick.poll();
        env().usb->pull(stick.mount_dir);
        env().usb->clear_calls();
    }
    ~hooked_view()
    {
        view.reset();
    }
    orvgx::drmGraphics& display() { return *about_menu_dialog::drm_; }
    // Untimed: the writer has made its one mount check for the last image.
    void wait_for_writer()
    {
        while (env().usb->calls().empty()) std::this_thread::yield();
        while (view->snap_image_is_running()) std::this_thread::yield();  // its pixels kept for the next
        env().usb->clear_calls();
    }

    kvr_sim::virtual_drm card;
    orvgx::scoped_drm_system use_card{card};
    std::unique_ptr<main_view> view;
};

// set_plane_data of a 1080p Bayer frame through the view's display, its hook installed and no
// snapshot asked for; set_plane_data_alone is the same without a hook.
void set_plane_data_with_hook(benchmark::State& state)
{
    hooked_view v;
    std::vector<unsigned char> frame(frame_width * frame_height);
    std::mt19937 rng(7);
    for (size_t i = 0; i < frame.size(); ++i)
        frame[i] = static_cast<unsigned char>((i % frame_width) / 8 + (rng() & 15));
    v.display().set_plane_data(frame.data(), frame_width, frame_height, frame_width, orvgx::PixelFormat::RGGB8);
    const double before = seconds_of(CLOCK_THREAD_CPUTIME_ID);
    for (auto _ : state)
        v.display().set_plane_data(frame.data(), frame_width, frame_height, frame_width, orvgx::PixelFormat::RGGB8);
    state.counters["caller_ms_per_frame"] =
        (seconds_of(CLOCK_THREAD_CPUTIME_ID) - before) * 1e3 / static_cast<double>(state.iterations());
}

// What a snapshot costs the frame thread: the hook as the display calls it, with a request, on a
// frame as the display hands it over (the RGB24 plane, a BGRx plane, the camera's Y800).
void hook_with_request(benchmark::State& state, orvgx::PixelFormat format, int bpp)
{
    hooked_view v;
    const auto frame = random_bytes(static_cast<size_t>(frame_width) * frame_height * bpp);
    for (auto _ : state) {
        state.PauseTiming();
        v.view->snap_image();
        state.ResumeTiming();
        v.display().plane_data_written(const_cast<unsigned char*>(frame.data()), frame_width, frame_height,
                                       frame_width * bpp, format);
        state.PauseTiming();
        v.wait_for_writer();
        state.ResumeTiming();
    }
}

// The writer's save_image alone on the same frame.
void save_image_alone(benchmark::State& state, uint32_t type, int bpp)
{
    env();
    save_image_thread writer;
    const auto frame = random_bytes(static_cast<size_t>(frame_width) * frame_height * bpp);
    const orv_imagesource::image_descriptor desc{type, frame_width, frame_height,
                                                 static_cast<uint32_t>(frame_width * bpp), frame.data()};
    env().usb->clear_calls();
    for (auto _ : state) {
        writer.save_image(desc, env().root);  // opens, is no mount: dropped at the check
        state.PauseTiming();
        while (env().usb->calls().empty()) std::this_thread::yield();
        while (writer.is_busy()) std::this_thread::yield();
        env().usb->clear_calls();
        state.ResumeTiming();
    }
}

void memcpy_frame(benchmark::State& state, int bpp)
{
    const auto frame = random_bytes(static_cast<size_t>(frame_width) * frame_height * bpp);
    std::vector<unsigned char> copy(frame.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), frame.data(), frame.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
}

}  // namespace

// The reference first: a run of the whole application leaves the toolkit's input threads behind.
BENCHMARK(set_plane_data_alone)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(set_plane_data_with_hook)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(hook_with_request, rgb24, orvgx::PixelFormat::RGB24, 3)->Iterations(300)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(save_image_alone, rgb24, orv_imagesource::RGB24, 3)->Iterations(300)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(memcpy_frame, rgb24, 3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(hook_with_request, bgrx, orvgx::PixelFormat::RGB32, 4)->Iterations(300)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(save_image_alone, bgrx, orv_imagesource::RGB32, 4)->Iterations(300)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(memcpy_frame, bgrx, 4)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(hook_with_request, y800, orvgx::PixelFormat::Y800, 1)->Iterations(300)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(save_image_alone, y800, orv_imagesource::Y800, 1)->Iterations(300)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(memcpy_frame, y800, 1)->Unit(benchmark::kMillisecond);
BENCHMARK(end_to_end)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    spdlog::set_level(spdlog::level::warn);
    env();  // GStreamer's private world before its initialisation
    orv_imagesource::init_camera_lib(argc, argv);
    benchmark::Initialize(&argc, argv);
    kvr_bench::summary_reporter reporter(double{frame_width} * frame_height,
                                         {{"set_plane_data_with_hook", "set_plane_data_alone"},
                                          {"hook_with_request/rgb24", "memcpy_frame/rgb24"},
                                          {"hook_with_request/rgb24", "save_image_alone/rgb24"},
                                          {"hook_with_request/bgrx", "memcpy_frame/bgrx"},
                                          {"hook_with_request/bgrx", "save_image_alone/bgrx"},
                                          {"hook_with_request/y800", "memcpy_frame/y800"},
                                          {"hook_with_request/y800", "save_image_alone/y800"}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
