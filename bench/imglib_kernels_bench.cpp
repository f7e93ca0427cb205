// Single portable kernels at 1920x1080, each next to the nearest OpenCV operation on one
// thread from the same run (sharpness/denoise and tone mapping have none: figures only; the
// periphery, polarization included, runs next to a memcpy of its output). Our kernels are
// called as the pipeline calls them, whole image, one band.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "bench_summary.h"
#include "kernels_c/by_depth_hsv_c.h"
#include "kernels_c/by_matrix_c.h"
#include "kernels_c/k520_pixelfix_c.h"
#include "kernels_c/lut_c.h"
#include "kernels_c/polarization_c.h"
#include "kernels_c/rle_compressed_c.h"
#include "kernels_c/sharpness_denoise_c.h"
#include "kernels_c/tonemapping_c.h"
#include "kernels_c/yuv_to_rgb_c.h"
#include "pipeline/k520_pixelfix_internal.h"

namespace {

constexpr int width = 1920;
constexpr int height = 1080;
constexpr std::size_t pixels = std::size_t(width) * height;

std::vector<uint8_t> random_bytes(std::size_t n, unsigned seed)
{
    std::vector<uint8_t> v(n);
    std::mt19937 rng(seed);
    for (auto& b : v) {
        b = uint8_t(rng());
    }
    return v;
}

img::img_descriptor view(const char (&code)[5], uint8_t* data, int pitch, int plane_stride = 0)
{
    img::img_descriptor d = img::make_view(img::fourcc(code), width, height, data, pitch, img::line_order_fixed);
    d.buffer_size *= plane_stride != 0 ? 3 : 1;
    d.plane_stride = plane_stride;
    return d;
}

// Times one converter on whole frames; a missing kernel fails the run.
void time_converter(benchmark::State& state, transform_func kernel, const img::img_descriptor& dst,
                    const img::img_descriptor& src)
{
    if (kernel == nullptr) {
        state.SkipWithError("no kernel");
        return;
    }
    for (auto _ : state) {
        kernel(dst, src);
        benchmark::ClobberMemory();
    }
}

// --- "YU8p" to "BGR3" next to OpenCV's YUV to BGR on the same 4:4:4 samples, interleaved.

void yu8p_to_bgr3(benchmark::State& state)
{
    auto planes = random_bytes(3 * pixels, 1);
    std::vector<uint8_t> out(3 * pixels);
    const auto src = view("YU8p", planes.data(), width, int(pixels));
    const auto dst = view("BGR3", out.data(), 3 * width);
    time_converter(state, img_filter::transform::yuv::get_transform_YUV8p_to_RGB_c(dst, src), dst, src);
}

void opencv_yuv444_to_bgr(benchmark::State& state)
{
    cv::setNumThreads(1);
    const auto planes = random_bytes(3 * pixels, 1);
    std::vector<uint8_t> interleaved(3 * pixels);
    for (std::size_t i = 0; i < pixels; ++i) {
        for (int k = 0; k < 3; ++k) {
            interleaved[3 * i + k] = planes[k * pixels + i];
        }
    }
    const cv::Mat src(height, width, CV_8UC3, interleaved.data());
    cv::Mat out(height, width, CV_8UC3);
    for (auto _ : state) {
        cv::cvtColor(src, out, cv::COLOR_YUV2BGR);
        benchmark::ClobberMemory();
    }
}

// --- The 8-bit lookup table (the gamma step on a mono frame) next to cv::LUT.

void lut8(benchmark::State& state)
{
    auto frame = random_bytes(pixels, 2);
    auto lut = std::make_unique<img::single_channel_lut>();
    img_filter::gamma::fill_gamma_lut_table(*lut, 2.2f);
    const auto img = view("Y800", frame.data(), width);
    for (auto _ : state) {
        img_filter::lut::apply_lut(img, *lut);
        benchmark::ClobberMemory();
    }
}

void opencv_lut(benchmark::State& state)
{
    cv::setNumThreads(1);
    auto frame = random_bytes(pixels, 2);
    auto lut = std::make_unique<img::single_channel_lut>();
    img_filter::gamma::fill_gamma_lut_table(*lut, 2.2f);
    const cv::Mat table(1, 256, CV_8UC1, lut->lut8);
    cv::Mat img(height, width, CV_8UC1, frame.data());
    for (auto _ : state) {
        cv::LUT(img, table, img);
        benchmark::ClobberMemory();
    }
}

// --- 2x2 smoothing in place next to OpenCV's normalised 2x2 box filter.

void smooth_2x2(benchmark::State& state)
{
    auto frame = random_bytes(pixels, 3);
    const auto img = view("Y800", frame.data(), width);
    for (auto _ : state) {
        img_filter::smooth_2x2::apply_y8_c(img);
        benchmark::ClobberMemory();
    }
}

void opencv_box_2x2(benchmark::State& state)
{
    cv::setNumThreads(1);
    auto frame = random_bytes(pixels, 3);
    const cv::Mat src(height, width, CV_8UC1, frame.data());
    cv::Mat out(height, width, CV_8UC1);
    for (auto _ : state) {
        cv::boxFilter(src, out, -1, cv::Size(2, 2), cv::Point(0, 0), true, cv::BORDER_REPLICATE);
        benchmark::ClobberMemory();
    }
}

// --- The 8-bit matrix debayer to "BGR3" (the live route with the colour matrix or an
// adjustment on) next to OpenCV's bilinear Bayer to BGR: figures only.

void matrix_debayer_bgr3(benchmark::State& state)
{
    auto raw = random_bytes(pixels, 4);
    std::vector<uint8_t> out(3 * pixels);
    const auto src = view("RGGB", raw.data(), width);
    const auto dst = view("BGR3", out.data(), 3 * width);
    const auto kernel = img_filter::transform::by_matrix::get_transform_bayer_to_dst_c(dst, src);
    if (kernel == nullptr) {
        state.SkipWithError("no kernel");
        return;
    }
    const img_filter::transform::by_matrix::by_alg_options opt{img::default_color_matrix, true, 0.0f, 0.0f, 1.0f, 0.0f};
    for (auto _ : state) {
        kernel(dst, src, opt);
        benchmark::ClobberMemory();
    }
}

void opencv_bayer_bilinear(benchmark::State& state)
{
    cv::setNumThreads(1);
    auto raw = random_bytes(pixels, 4);
    const cv::Mat src(height, width, CV_8UC1, raw.data());
    cv::Mat out(height, width, CV_8UC3);
    for (auto _ : state) {
        cv::cvtColor(src, out, cv::COLOR_BayerBG2BGR);
        benchmark::ClobberMemory();
    }
}

// --- The 5x5 box average of a "Y800" plane next to OpenCV's normalised 5x5 box filter
// (which rounds where ours truncates).

void box_5x5_y8(benchmark::State& state)
{
    auto frame = random_bytes(pixels, 5);
    std::vector<uint8_t> out(pixels);
    const auto src = view("Y800", frame.data(), width);
    const auto dst = view("Y800", out.data(), width);
    for (auto _ : state) {
        img_filter::sharpness_denoise::detail::apply_y8_plane_5x5_avg_c(dst, src);
        benchmark::ClobberMemory();
    }
}

void opencv_box_5x5(benchmark::State& state)
{
    cv::setNumThreads(1);
    auto frame = random_bytes(pixels, 5);
    const cv::Mat src(height, width, CV_8UC1, frame.data());
    cv::Mat out(height, width, CV_8UC1);
    for (auto _ : state) {
        cv::boxFilter(src, out, -1, cv::Size(5, 5), cv::Point(-1, -1), true, cv::BORDER_REPLICATE);
        benchmark::ClobberMemory();
    }
}

// --- "HSV3" to "BGR4" next to OpenCV's full-range HSV to BGRA.

void hsv3_to_bgr4(benchmark::State& state)
{
    auto hsv = random_bytes(3 * pixels, 6);
    std::vector<uint8_t> out(4 * pixels);
    const auto src = view("HSV3", hsv.data(), 3 * width);
    const auto dst = view("BGR4", out.data(), 4 * width);
    time_converter(state, img_filter::transform::get_transform_hsv_to_rgb_c(dst, src), dst, src);
}

void opencv_hsv_to_bgra(benchmark::State& state)
{
    cv::setNumThreads(1);
    auto hsv = random_bytes(3 * pixels, 6);
    const cv::Mat src(height, width, CV_8UC3, hsv.data());
    cv::Mat out(height, width, CV_8UC4);
    for (auto _ : state) {
        cv::cvtColor(src, out, cv::COLOR_HSV2BGR_FULL, 4);
        benchmark::ClobberMemory();
    }
}

// --- Figures only: 8-bit sharpness/denoise of "Y800" (sharpness 5, denoise 10), and tone
// mapping of "BG16", the kernel alone and with the per-frame factor computation.

void sharpness_denoise_y800(benchmark::State& state)
{
    auto frame = random_bytes(pixels, 7);
    std::vector<uint8_t> out(pixels);
    const auto src = view("Y800", frame.data(), width);
    const auto dst = view("Y800", out.data(), width);
    for (auto _ : state) {
        img_filter::sharpness_denoise::detail::apply_y8_c_v0(dst, src, 5, 10);
        benchmark::ClobberMemory();
    }
}

void tonemapping_bg16(benchmark::State& state, bool with_factors)
{
    auto raw = random_bytes(2 * pixels, 8);
    const auto img = view("BG16", raw.data(), 2 * width);
    auto ctx = std::make_unique<img_filter::tonemapping::detail::alg_context>();
    img_filter::tonemapping::mark_reset_context(*ctx);
    std::vector<uint8_t> scratch(img_filter::tonemapping::get_scratch_space_size(img));
    auto f = img_filter::tonemapping::calc_tonemapping_factors(img, *ctx, 1.0f, 0.5f);
    const auto kernel = img_filter::tonemapping::get_transform_function_c(img);
    for (auto _ : state) {
        if (with_factors) {
            f = img_filter::tonemapping::calc_tonemapping_factors(img, *ctx, 1.0f, 0.5f);
        }
        kernel(img, f, ctx->pow_lut, scratch.data(), uint32_t(scratch.size()));
        benchmark::ClobberMemory();
    }
}

// --- Library periphery with no OpenCV equivalent, each next to a memcpy of its output (the
// bandwidth floor).

void memcpy_output(benchmark::State& state, std::size_t bytes)
{
    auto in = random_bytes(bytes, 9);
    std::vector<uint8_t> out(bytes);
    for (auto _ : state) {
        std::memcpy(out.data(), in.data(), bytes);
        benchmark::ClobberMemory();
    }
}

// A smooth "CY60" frame: each pass codes runs of up to 15 pixels within a delta of 15.
std::vector<uint8_t> cy60_frame(std::vector<uint8_t>& pixels_out)
{
    pixels_out.resize(pixels);
    std::mt19937 rng(10);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            pixels_out[std::size_t(y) * width + x] = uint8_t((x / 4 + y / 2) + rng() % 12);
        }
    }
    std::vector<uint8_t> nib;
    auto put = [&](unsigned v) { nib.push_back(uint8_t(v & 15)); };
    for (int y = 0; y < height; ++y) {
        const uint8_t* line = &pixels_out[std::size_t(y) * width];
        for (int start = 0; start < 2; ++start) {
            for (int x = start; x < width;) {
                unsigned lo = line[x], hi = line[x];
                int n = 1;
                while (n < 15 && x + 2 * n < width) {
                    const unsigned v = line[x + 2 * n];
                    if (std::max(hi, v) - std::min(lo, v) > 15) break;
                    lo = std::min(lo, v);
                    hi = std::max(hi, v);
                    ++n;
                }
                // A single pixel codes its own value; 254 opens an escape only with a run.
                const unsigned base = n == 1 ? line[x] : lo == 254 ? 253 : lo;
                put(base);
                put(base >> 4);
                put(n == 1 ? 0 : unsigned(n - 1));
                for (int i = 0; n > 1 && i < n; ++i) {
                    put(unsigned(line[x + 2 * i] - base));
                }
                x += 2 * n;
            }
        }
    }
    std::vector<uint8_t> bytes((nib.size() + 1) / 2, 0);
    for (std::size_t k = 0; k < nib.size(); ++k) {
        bytes[k / 2] |= uint8_t(nib[k] << (k % 2 * 4));
    }
    return bytes;
}

void cy60_decode(benchmark::State& state)
{
    std::vector<uint8_t> expect;
    auto code = cy60_frame(expect);
    std::vector<uint8_t> out(pixels);
    auto src = view("CY60", code.data(), width);
    src.buffer_size = int32_t(code.size());
    const auto dst = view("Y800", out.data(), width);
    for (auto _ : state) {
        if (img::rle_compressed::unpack(dst, src) != 1) {
            state.SkipWithError("corrupt frame");
            return;
        }
        benchmark::ClobberMemory();
    }
    if (out != expect) {
        state.SkipWithError("decoded frame differs");
    }
    state.counters["bytes_per_pixel"] = double(code.size()) / double(pixels);
}

// The k520 fix in place on a "Y800" frame, statistics and table included; each run starts from
// the same frame so the work stays the same.
void k520_fix_y800(benchmark::State& state)
{
    const auto original = random_bytes(pixels, 11);
    auto frame = original;
    const auto img = view("Y800", frame.data(), width);
    std::vector<uint64_t> scratch(img_filter::k520_pixelfix::get_scratch_space_size(img) / 8 + 1);
    for (auto _ : state) {
        state.PauseTiming();
        frame = original;
        state.ResumeTiming();
        img_filter::k520_pixelfix::apply_pixelfix_inplace_c(img, scratch.data(), uint32_t(8 * scratch.size()));
        benchmark::ClobberMemory();
    }
}

// A 1920x1080 raw polarization frame to its 960x540 cell image through the kernel the pipeline
// gets: "P180" to "ADI1" reads the tables, "P116" to "ADI2" evaluates atan2 and sqrt per cell.
void polarization_to_adi(benchmark::State& state, const char (&src_code)[5], const char (&dst_code)[5],
                         int sample_bytes)
{
    auto raw = random_bytes(pixels * std::size_t(sample_bytes), 12);
    const int out_pitch = width / 2 * 4 * sample_bytes;
    std::vector<uint8_t> out(std::size_t(out_pitch) * (height / 2));
    const auto src = view(src_code, raw.data(), width * sample_bytes);
    const auto dst = img::make_view(img::fourcc(dst_code), width / 2, height / 2, out.data(), out_pitch);
    time_converter(state, img_filter::polarization::get_transform_func_c(dst, src), dst, src);
}

}  // namespace

int main(int argc, char** argv)
{
    auto add = [](const char* name, void (*fn)(benchmark::State&)) {
        benchmark::RegisterBenchmark(name, fn)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
    };
    add("yu8p_to_bgr3", yu8p_to_bgr3);
    add("opencv_yuv444_to_bgr", opencv_yuv444_to_bgr);
    add("lut8", lut8);
    add("opencv_lut", opencv_lut);
    add("smooth_2x2", smooth_2x2);
    add("opencv_box_2x2", opencv_box_2x2);
    add("matrix_debayer_bgr3", matrix_debayer_bgr3);
    add("opencv_bayer_bilinear", opencv_bayer_bilinear);
    add("box_5x5_y8", box_5x5_y8);
    add("opencv_box_5x5", opencv_box_5x5);
    add("hsv3_to_bgr4", hsv3_to_bgr4);
    add("opencv_hsv_to_bgra", opencv_hsv_to_bgra);
    add("sharpness_denoise_y800", sharpness_denoise_y800);
    add("tonemapping_bg16", [](benchmark::State& s) { tonemapping_bg16(s, false); });
    add("tonemapping_bg16_with_factors", [](benchmark::State& s) { tonemapping_bg16(s, true); });
    add("cy60_decode", cy60_decode);
    add("k520_fix_y800", k520_fix_y800);
    add("memcpy_y8", [](benchmark::State& s) { memcpy_output(s, pixels); });
    add("p180_to_adi1", [](benchmark::State& s) { polarization_to_adi(s, "P180", "ADI1", 1); });
    add("p116_to_adi2", [](benchmark::State& s) { polarization_to_adi(s, "P116", "ADI2", 2); });
    add("memcpy_adi2", [](benchmark::State& s) { memcpy_output(s, 2 * pixels); });
    benchmark::Initialize(&argc, argv);
    kvr_bench::summary_reporter reporter(double(pixels), {{"yu8p_to_bgr3", "opencv_yuv444_to_bgr"},
                                                          {"lut8", "opencv_lut"},
                                                          {"smooth_2x2", "opencv_box_2x2"},
                                                          {"matrix_debayer_bgr3", "opencv_bayer_bilinear"},
                                                          {"box_5x5_y8", "opencv_box_5x5"},
                                                          {"hsv3_to_bgr4", "opencv_hsv_to_bgra"},
                                                          {"cy60_decode", "memcpy_y8"},
                                                          {"k520_fix_y800", "memcpy_y8"},
                                                          {"p180_to_adi1", "memcpy_y8"},
                                                          {"p116_to_adi2", "memcpy_adi2"}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
