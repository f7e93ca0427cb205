// The NEON kernels inside the pipeline: which converter the module's chain picks, and the
// pictures of the same frames through the transform pipe with the NEON module allowed
// (cpu_features 3) and with the portable module alone (1). The two modules round differently,
// so they may differ by the amounts their rules allow, and no more.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "debayer_reference.h"
#include "kernels_c/dll_export_c.h"
#include "kernels_neon/dll_export_neon.h"
#include "kernels_neon/neon_getters.h"
#include "pipeline/filter_dispatch.h"
#include "pipeline/img_transform_pipe.h"

namespace {

using img::fourcc;

struct state_deleter {
    void operator()(img_pipe::transform_state* s) const { img::deallocate_transform_state(s); }
};
using state_ptr = std::unique_ptr<img_pipe::transform_state, state_deleter>;

img::img_type type_of(const char (&code)[5], int w, int h)
{
    return {fourcc(code), w, h, 0};
}

TEST(NeonChain, PicksTheConverterOfEachPair)
{
    using namespace img_filter::transform;
    const auto y8 = type_of("Y800", 64, 8), yu8 = type_of("YU8p", 64, 8), yug = type_of("YUGp", 64, 8);
    const auto bgr3 = type_of("BGR3", 64, 8), bgr4 = type_of("BGR4", 64, 8), rgb6 = type_of("RGB6", 64, 8);
    struct pick {
        img::img_type dst, src;
        transform_func expected;
    };
    const pick picks[] = {
        {bgr3, y8, get_transform_y8_to_rgb_neon(bgr3, y8)},
        {bgr4, yu8, yuv::get_transform_YUV8p_to_RGB_neon(bgr4, yu8)},
        {rgb6, yug, yuv::get_transform_yuv16p_to_dst_function_neon(rgb6, yug)},
        {bgr3, type_of("BA81", 64, 8), nullptr},  // a demosaic, not a conversion
        {bgr4, type_of("HSV4", 64, 8), nullptr},  // only the portable module converts it
    };
    for (const auto& p : picks) {
        EXPECT_EQ(neon_get_image_transform_func(p.dst, p.src), p.expected)
            << kvr_test::code_name(p.src.fourcc);
#if defined(__ARM_NEON)
        if (p.src.fourcc != fourcc("BA81") && p.src.fourcc != fourcc("HSV4")) {
            EXPECT_NE(p.expected, nullptr);
        }
#endif
    }
}

constexpr uint32_t with_neon = 3, portable_only = 1;

// One frame through the transform pipe, with the given features, into a destination of
// `bytes` per pixel described as the display describes its frame buffer: from the last line
// up, so that the picture lands top-down in memory.
struct pipe_run {
    img::img_transform_params params;
    state_ptr state{img::allocate_transform_state()};

    std::vector<uint8_t> operator()(const char (&dst_code)[5], const img::img_descriptor& src, int bytes,
                                    uint32_t features)
    {
        // Different bytes before the NEON and the portable run, so that a byte neither writes shows.
        std::vector<uint8_t> out(std::size_t(src.width) * src.height * bytes, features == portable_only ? 0xa5 : 0x5a);
        const int pitch = src.width * bytes;
        const auto dst = img::make_view(fourcc(dst_code), src.width, src.height,
                                              out.data() + std::size_t(src.height - 1) * pitch, -pitch);
        params.cpu_features = features;
        params.thread_count = 4;
        img::transform_pipe(dst, src, params, *state);
        return out;
    }
};

// Per channel value (bytes, or 16-bit words), NEON minus portable: every difference of the
// first three channels of a pixel within [low, high], alpha equal, and whether any differs.
struct difference {
    bool within = true;
    bool any = false;
    std::string first;
};

difference compare(const std::vector<uint8_t>& neon, const std::vector<uint8_t>& portable, int channels,
                   int value_bytes, const int (&low)[3], const int (&high)[3])
{
    auto value = [value_bytes](const std::vector<uint8_t>& v, std::size_t i) {
        return value_bytes == 2 ? v[2 * i] | v[2 * i + 1] << 8 : int(v[i]);
    };
    difference d;
    for (std::size_t i = 0; i < neon.size() / value_bytes; ++i) {
        const int c = int(i % channels);
        const int delta = value(neon, i) - value(portable, i);
        d.any = d.any || delta != 0;
        const bool ok = c < 3 ? delta >= low[c] && delta <= high[c] : delta == 0;
        if (!ok && d.within) {
            d.within = false;
            d.first = "value " + std::to_string(i) + ": " + std::to_string(value(neon, i)) + " against " +
                      std::to_string(value(portable, i));
        }
    }
    return d;
}

TEST(NeonAgainstPortable, DemosaicRoundsUpByAtMostOne)
{
    const int w = 640, h = 128;
    std::vector<uint8_t> raw(std::size_t(w) * h);
    for (const char* code : {"BA81", "GRBG", "RGGB", "GBRG"}) {
        for (bool smooth : {false, true}) {
            for (int bytes : {3, 4}) {
                SCOPED_TRACE(testing::Message() << code << (smooth ? " smoothed" : "") << " bytes " << bytes);
                kvr_test::fill_structured(raw.data(), w, h, w, unsigned(bytes + smooth));
                const auto src = img::make_view(kvr_test::code_of(code), w, h,
                                                      raw.data(), w);
                pipe_run run;
                run.params.empia_fix_enable = smooth;
                const auto neon = run(bytes == 4 ? "BGR4" : "BGR3", src, bytes, with_neon);
                const auto portable = run(bytes == 4 ? "BGR4" : "BGR3", src, bytes, portable_only);
                const auto d = compare(neon, portable, bytes, 1, {0, 0, 0}, {1, 1, 1});
                EXPECT_TRUE(d.within) << d.first;
#if defined(__ARM_NEON)
                EXPECT_TRUE(d.any) << "the NEON kernel did not run";
#endif
                // With the portable module alone the picture is the portable kernel's exactly.
                const auto reference = kvr_test::reference_debayer(
                    src, {img::default_color_matrix, false, smooth}, bytes, kvr_test::debayer_rules::portable);
                EXPECT_TRUE(kvr_test::same_bytes(portable, reference));
            }
        }
    }
}

TEST(NeonAgainstPortable, OddSizesAreThePortableKernels)
{
    // The NEON getter declines them; the portable kernel serves them in bounds.
    for (const auto& [w, h] : {std::pair{65, 48}, {64, 49}}) {
        std::vector<uint8_t> raw(std::size_t(w) * h);
        kvr_test::fill_random(raw.data(), raw.size(), unsigned(w + h));
        const auto src = img::make_view(fourcc("GRBG"), w, h, raw.data(), w);
        pipe_run run;
        EXPECT_EQ(run("BGR3", src, 3, with_neon), run("BGR3", src, 3, portable_only)) << w << "x" << h;
    }
}

TEST(NeonAgainstPortable, MonoIsIdentical)
{
    const int w = 333, h = 130;
    std::vector<uint8_t> raw(std::size_t(w) * h);
    kvr_test::fill_random(raw.data(), raw.size(), 5);
    const auto src = img::make_view(fourcc("Y800"), w, h, raw.data(), w);
    pipe_run run;
    EXPECT_EQ(run("BGR3", src, 3, with_neon), run("BGR3", src, 3, portable_only));
}

// --- Planar YUV through the pipeline's image-transform step, with the state's features 3 or 1.

// The step's picture of `src`, or nothing when no module converts the pair.
std::optional<std::vector<uint8_t>> step_picture(const img::img_descriptor& src, uint32_t dst_code, int bytes,
                                                 uint32_t features)
{
    state_ptr state(img::allocate_transform_state());
    img::img_transform_params params;
    params.cpu_features = features;
    std::vector<uint8_t> out(std::size_t(src.width) * src.height * bytes, features == portable_only ? 0xa5 : 0x5a);
    const auto dst = img::make_view(dst_code, src.width, src.height, out.data(), src.width * bytes);
    state->transform_enter(dst, src, params);
    if (!img_pipe::functions::transform_image(*state, dst, src)) {
        return std::nullopt;
    }
    return out;
}

// Random planes; the first 64 pixels hold every combination of the extreme samples.
kvr_test::test_image planar_frame(uint32_t code, int w, int h, int sample_bytes)
{
    kvr_test::test_image img(code, w, h, {.sample = sample_bytes, .planes = 3});
    img.fill_random(unsigned(w * sample_bytes));
    const int top = sample_bytes == 2 ? 65535 : 255, half = (top + 1) / 2;
    const int extremes[] = {0, half - 1, half, top};
    for (int i = 0; i < 64; ++i) {
        for (int plane = 0; plane < 3; ++plane) {
            img.set(plane, i, 0, extremes[(i >> (2 * plane)) & 3]);
        }
    }
    return img;
}

TEST(NeonAgainstPortable, PlanarYuvRoundsWhereThePortableConvertersTruncate)
{
    struct yuv_case {
        uint32_t src;
        int sample_bytes;
        uint32_t dst;
        int channels, value_bytes;
        int low[3], high[3];
    };
    // "YU8p": the same blue weight, rounded against truncated; 88 and 22 where the portable
    // converter has 87 and 21. "YUGp": the same weights, rounded against truncated, which the
    // high byte keeps.
    const yuv_case cases[] = {
        {fourcc("YU8p"), 1, fourcc("BGR3"), 3, 1, {0, -3, -3}, {1, 3, 3}},
        {fourcc("YU8p"), 1, fourcc("BGR4"), 4, 1, {0, -3, -3}, {1, 3, 3}},
        {fourcc("YUGp"), 2, fourcc("RGB6"), 4, 2, {0, 0, 0}, {1, 1, 1}},
        {fourcc("YUGp"), 2, fourcc("BGR4"), 4, 1, {0, 0, 0}, {1, 1, 1}},
        {fourcc("YUGp"), 2, fourcc("BGR3"), 3, 1, {0, 0, 0}, {1, 1, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(kvr_test::code_name(c.src) + " -> " +
                     kvr_test::code_name(c.dst));
        const kvr_test::test_image src = planar_frame(c.src, 333, 40, c.sample_bytes);
        const int bytes = c.channels * c.value_bytes;
        const auto portable = step_picture(src.view(), c.dst, bytes, portable_only);
        const auto neon = step_picture(src.view(), c.dst, bytes, with_neon);
        ASSERT_TRUE(portable.has_value() && neon.has_value());
        const auto d = compare(*neon, *portable, c.channels, c.value_bytes, c.low, c.high);
        EXPECT_TRUE(d.within) << d.first;
#if defined(__ARM_NEON)
        EXPECT_TRUE(d.any) << "the NEON converter did not run";
#endif
    }
}

// --- The paths of the NEON filters and repackers: one frame of each path through the transform
// pipe with the NEON module allowed and with the portable module alone.

// A source of `line_bytes` per line; each run gets a fresh copy, since paths correct the
// caller's frame in place.
struct path_frame {
    kvr_test::test_image image;
    int w, h;

    path_frame(const char* c, int w_, int h_, int line_bytes)
        : image(c, w_, h_, {.line_bytes = line_bytes}), w(w_), h(h_)
    {
        image.fill_random(image.code() ^ unsigned(w));
    }

    std::vector<uint8_t> through_pipe(uint32_t dst_code, int dst_line_bytes, img::img_transform_params params,
                                      uint32_t features) const
    {
        kvr_test::test_image in = image;
        // Different bytes before the NEON and the portable run, so that a byte neither writes shows.
        std::vector<uint8_t> out(std::size_t(dst_line_bytes) * h, features == portable_only ? 0xa5 : 0x5a);
        const auto dst = img::make_view(dst_code, w, h, out.data(), dst_line_bytes);
        state_ptr state(img::allocate_transform_state());
        params.cpu_features = features;
        params.thread_count = 4;
        img::transform_pipe(dst, in.view(), params, *state);
        return out;
    }
};

using param_setter = void (*)(img::img_transform_params&);

// How far NEON may be from portable, per channel of the output (NEON minus portable).
enum class bound { exact, within, smoothing, reported };

struct path_case {
    const char* name;
    const char* src;
    int src_bytes_x2;  // source bytes per pixel, times 2
    const char* dst;
    int dst_bytes_x2;
    param_setter set;
    bound kind;
    int channels, value_bytes;
    int low[4], high[4];  // `within` and the ceiling of |difference| where `reported`
    // Whether the NEON module serves the path's filter at this size (so the row tests NEON).
    bool (*neon_serves)(const img::img_type& src);
};

void brightness_contrast(img::img_transform_params& p)
{
    p.brightness = 64;
    p.contrast = 128;
}
void saturation_hue(img::img_transform_params& p)
{
    p.saturation = 0.5f;
    p.hue = 0.1f;
}
void gains(img::img_transform_params& p)
{
    p.wb_enable = true;
    p.wb_gain_r = 1.25f;
    p.wb_gain_gr = 1.0f;
    p.wb_gain_b = 1.5f;
    p.wb_gain_gb = 1.125f;
}
void hue_shift(img::img_transform_params& p)
{
    p.hue = 0.1f;
}
void smoothing(img::img_transform_params& p)
{
    p.smooth_2x2_enable = true;
}
void tone_mapping(img::img_transform_params& p)
{
    p.tonemapping_enable = true;
}
void sharpen(img::img_transform_params& p)
{
    p.sharpness = 5;
    p.denoise = 10;
}
void no_change(img::img_transform_params&) {}

img::img_type with_code(const img::img_type& t, const char (&code)[5])
{
    return {fourcc(code), t.width, t.height, 0};
}

bool serves_repack(const img::img_type& src)
{
    return neon_get_func_list().image_transform(with_code(src, "YU8p"), src) != nullptr;
}
bool serves_y_params8(const img::img_type& src)
{
    return neon_get_func_list().y_params(with_code(src, "YU8p")) != nullptr;
}
bool serves_uv_params8(const img::img_type& src)
{
    return neon_get_func_list().uv_params(with_code(src, "YU8p")) != nullptr;
}
bool serves_y_params(const img::img_type& src)
{
    return neon_get_func_list().y_params(src) != nullptr;
}
bool serves_unpack(const img::img_type& src)
{
    return neon_get_func_list().image_transform(with_code(src, "Y16 "), src) != nullptr;
}
bool serves_wb(const img::img_type& src)
{
    return neon_get_func_list().whitebalance(src) != nullptr;
}
bool serves_matrix(const img::img_type& src)
{
    return neon_get_func_list().by_matrix(with_code(src, "BGR3"), src) != nullptr;
}
bool serves_smoothing(const img::img_type& src)
{
    return neon_get_func_list().smooth_2x2_y8(src) != nullptr;
}
bool serves_tone(const img::img_type& src)
{
    return neon_get_func_list().tonemapping(src) != nullptr;
}
bool serves_sharpness(const img::img_type& src)
{
    return neon_get_func_list().sharpness_denoise(src, src) != nullptr;
}
bool serves_sharpness8p(const img::img_type& src)
{
    return serves_sharpness(with_code(src, "YU8p"));
}

// Where the halving rule of the NEON smoothing ends, for widths of at least 32.
int halving_end(int w)
{
    return w < 33 ? 8 : 16 * ((w - 33) / 16) + 24;
}

TEST(NeonAgainstPortable, PathsOfTheNeonFiltersAndRepackers)
{
    const int w = 644, h = 36;
    // clang-format off
    const path_case cases[] = {
        {"repack, brightness/contrast", "YUY2", 4, "YUY2", 4, brightness_contrast, bound::exact, 1, 1, {}, {}, serves_y_params8},
        {"repack, brightness/contrast", "Y411", 3, "Y411", 3, brightness_contrast, bound::exact, 1, 1, {}, {}, serves_repack},
        // Two separately shifted products against one truncating division.
        {"repack, saturation/hue", "YUY2", 4, "YUY2", 4, saturation_hue, bound::within, 1, 1, {-2}, {2}, serves_uv_params8},
        {"repack, saturation/hue", "Y411", 3, "Y411", 3, saturation_hue, bound::within, 1, 1, {-2}, {2}, serves_repack},
        {"unpack", "Y12P", 3, "Y16 ", 4, no_change, bound::exact, 1, 2, {}, {}, serves_unpack},
        {"unpack, brightness/contrast", "Y12P", 3, "Y16 ", 4, brightness_contrast, bound::exact, 1, 2, {}, {}, serves_unpack},
        {"brightness/contrast", "Y800", 2, "Y800", 2, brightness_contrast, bound::exact, 1, 1, {}, {}, serves_y_params},
        {"brightness/contrast", "Y16 ", 4, "Y16 ", 4, brightness_contrast, bound::exact, 1, 2, {}, {}, serves_y_params},
        {"white balance", "BA81", 2, "BA81", 2, gains, bound::exact, 1, 1, {}, {}, serves_wb},
        {"white balance", "RG16", 4, "RG16", 4, gains, bound::exact, 1, 2, {}, {}, serves_wb},
        {"white balance, raw", "GRBG", 2, "Y800", 2, gains, bound::exact, 1, 1, {}, {}, serves_wb},
        {"white balance, raw", "BG16", 4, "Y16 ", 4, gains, bound::exact, 1, 2, {}, {}, serves_wb},
        // Fused multiply-adds in another order.
        {"matrix demosaic", "BA81", 2, "BGR3", 6, hue_shift, bound::within, 3, 1, {-1, -1, -1}, {1, 1, 1}, serves_matrix},
        {"matrix demosaic", "RGGB", 2, "BGR4", 8, hue_shift, bound::within, 4, 1, {-1, -1, -1}, {1, 1, 1}, serves_matrix},
        {"matrix demosaic", "BA16", 4, "RGB6", 16, hue_shift, bound::within, 4, 2, {-1, -1, -1}, {1, 1, 1}, serves_matrix},
        {"2x2 smoothing", "Y800", 2, "Y800", 2, smoothing, bound::smoothing, 1, 1, {0}, {1}, serves_smoothing},
        {"2x2 smoothing", "Y800", 2, "BGR3", 6, smoothing, bound::smoothing, 3, 1, {0, 0, 0}, {1, 1, 1}, serves_smoothing},
        // Rules of their own on either side: the largest difference is shown, bounded loosely.
        {"tone mapping", "BA16", 4, "RGB6", 16, tone_mapping, bound::reported, 4, 2, {}, {16, 16, 16}, serves_tone},
        {"tone mapping", "GB16", 4, "RGB6", 16, tone_mapping, bound::reported, 4, 2, {}, {16, 16, 16}, serves_tone},
        {"sharpness/denoise", "Y800", 2, "Y800", 2, sharpen, bound::reported, 1, 1, {}, {12}, serves_sharpness},
        {"sharpness/denoise", "Y16 ", 4, "Y16 ", 4, sharpen, bound::reported, 1, 2, {}, {64}, serves_sharpness},
        {"sharpness/denoise", "YUY2", 4, "YUY2", 4, sharpen, bound::reported, 1, 1, {}, {12}, serves_sharpness8p},
        {"sharpness/denoise", "BA81", 2, "BGR3", 6, sharpen, bound::reported, 3, 1, {}, {12, 12, 12}, serves_sharpness8p},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << ": " << c.src << " -> " << c.dst);
        const path_frame frame(c.src, w, h, w * c.src_bytes_x2 / 2);
        img::img_transform_params params;
        c.set(params);
        const uint32_t dst_code = kvr_test::code_of(c.dst);
        const int dst_line = w * c.dst_bytes_x2 / 2;
        const auto neon = frame.through_pipe(dst_code, dst_line, params, with_neon);
        const auto portable = frame.through_pipe(dst_code, dst_line, params, portable_only);
#if defined(__ARM_NEON)
        EXPECT_TRUE(c.neon_serves({frame.image.code(), w, h, 0})) << "the row would not test a NEON kernel";
#endif
        if (c.set != no_change) {
            EXPECT_NE(neon, frame.through_pipe(dst_code, dst_line, img::img_transform_params{}, with_neon))
                << "the setting left the picture as it was";
        }
        auto value = [&c](const std::vector<uint8_t>& v, std::size_t i) {
            return c.value_bytes == 2 ? v[2 * i] | v[2 * i + 1] << 8 : int(v[i]);
        };
        const int values_per_line = dst_line / c.value_bytes;
        int largest = 0;
        std::string first_fault;
        for (std::size_t i = 0; i < neon.size() / c.value_bytes; ++i) {
            const int ch = int(i % c.channels);
            const int column = int(i % values_per_line) / c.channels;
            const int d = value(neon, i) - value(portable, i);
            largest = std::max(largest, std::abs(d));
            bool ok = true;
            if (ch == 3 || c.kind == bound::exact) {
                ok = d == 0;
            } else if (c.kind == bound::within) {
                ok = d >= c.low[ch] && d <= c.high[ch];
            } else if (c.kind == bound::smoothing) {
                ok = column >= halving_end(w) ? d == 0 : d == 0 || d == 1;
            } else {
                ok = std::abs(d) <= c.high[ch];
            }
            if (!ok && first_fault.empty()) {
                first_fault = "value " + std::to_string(i) + ": " + std::to_string(value(neon, i)) + " against " +
                              std::to_string(value(portable, i));
            }
        }
        EXPECT_TRUE(first_fault.empty()) << first_fault;
        if (c.kind == bound::reported) {
            std::printf("%s %s -> %s: largest difference %d\n", c.name, c.src, c.dst, largest);
        }
    }
}

}  // namespace
