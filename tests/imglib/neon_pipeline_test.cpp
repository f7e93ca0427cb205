// The NEON kernels inside the pipeline: which converter the module's chain picks, and the
// pictures of the same frames through the transform pipe with the NEON module allowed
// (cpu_features 3) and with the portable module alone (1). The two modules round differently,
// so they may differ by the amounts their rules allow, and no more.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "debayer_reference.h"
#include "kernels_c/dll_export_c.h"
#include "kernels_neon/dll_export_neon.h"
#include "kernels_neon/neon_getters.h"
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
            << std::string(reinterpret_cast<const char*>(&p.src.fourcc), 4);
#if defined(__ARM_NEON)
        if (p.src.fourcc != fourcc("BA81") && p.src.fourcc != fourcc("HSV4")) {
            EXPECT_NE(p.expected, nullptr);
        }
#endif
    }
}

// One frame through the transform pipe, with the given features, into a destination of
// `bytes` per pixel described as the display describes its frame buffer: from the last line
// up, so that the picture lands top-down in memory.
struct pipe_run {
    img::img_transform_params params;
    state_ptr state{img::allocate_transform_state()};

    std::vector<uint8_t> operator()(const char (&dst_code)[5], const img::img_descriptor& src, int bytes,
                                    uint32_t features)
    {
        std::vector<uint8_t> out(std::size_t(src.width) * src.height * bytes, 0x5a);
        const int pitch = src.width * bytes;
        const auto dst = kvr_test::image_view(fourcc(dst_code), src.width, src.height,
                                              out.data() + std::size_t(src.height - 1) * pitch, -pitch);
        params.cpu_features = features;
        params.thread_count = 4;
        img::transform_pipe(dst, src, params, *state);
        return out;
    }
};

constexpr uint32_t with_neon = 3, portable_only = 1;

// Per channel NEON minus portable, alpha and all: every difference within [low, high], and
// whether any differs at all.
struct difference {
    bool within = true;
    bool any = false;
    std::string first;
};

difference compare(const std::vector<uint8_t>& neon, const std::vector<uint8_t>& portable, int bytes,
                   const int (&low)[3], const int (&high)[3])
{
    difference d;
    for (std::size_t i = 0; i < neon.size(); ++i) {
        const int c = int(i % bytes);
        const int delta = int(neon[i]) - int(portable[i]);
        d.any = d.any || delta != 0;
        const bool ok = c < 3 ? delta >= low[c] && delta <= high[c] : delta == 0;
        if (!ok && d.within) {
            d.within = false;
            d.first = "byte " + std::to_string(i) + ": " + std::to_string(neon[i]) + " against " +
                      std::to_string(portable[i]);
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
                const auto src = kvr_test::image_view(img::make_fourcc(code[0], code[1], code[2], code[3]), w, h,
                                                      raw.data(), w);
                pipe_run run;
                run.params.empia_fix_enable = smooth;
                const auto neon = run(bytes == 4 ? "BGR4" : "BGR3", src, bytes, with_neon);
                const auto portable = run(bytes == 4 ? "BGR4" : "BGR3", src, bytes, portable_only);
                const auto d = compare(neon, portable, bytes, {0, 0, 0}, {1, 1, 1});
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
        const auto src = kvr_test::image_view(fourcc("GRBG"), w, h, raw.data(), w);
        pipe_run run;
        EXPECT_EQ(run("BGR3", src, 3, with_neon), run("BGR3", src, 3, portable_only)) << w << "x" << h;
    }
}

TEST(NeonAgainstPortable, MonoIsIdentical)
{
    const int w = 333, h = 130;
    std::vector<uint8_t> raw(std::size_t(w) * h);
    kvr_test::fill_random(raw.data(), raw.size(), 5);
    const auto src = kvr_test::image_view(fourcc("Y800"), w, h, raw.data(), w);
    pipe_run run;
    EXPECT_EQ(run("BGR3", src, 3, with_neon), run("BGR3", src, 3, portable_only));
}

}  // namespace
