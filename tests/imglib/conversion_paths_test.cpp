// The Bayer and mono paths through the transform pipe: which route a parameter block takes,
// the plain copies, and the pairs the paths refuse or reroute.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "debayer_reference.h"
#include "pipeline/img_transform_pipe.h"

namespace {

using img::fourcc;

// Lets a unique_ptr own a transform state and release it through img::deallocate_transform_state
// when the fixture ends or when a test resets it with a fresh state.
struct state_deleter {
    void operator()(img_pipe::transform_state* s) const { img::deallocate_transform_state(s); }
};
using state_ptr = std::unique_ptr<img_pipe::transform_state, state_deleter>;

// An image in its own buffer, line y at data + y * pitch.
kvr_test::test_image image(uint32_t code, int w, int h, int pitch, uint8_t fill = 0x5a)
{
    // The pitch becomes the line length in bytes, so a pitch wider than the pixels leaves padding
    // at each line's end. The default fill 0x5a marks every byte that no conversion wrote.
    return kvr_test::test_image(code, w, h, {.line_bytes = pitch, .fill = fill});
}

class ConversionPaths : public testing::Test {
protected:
    // Every test starts with a newly allocated state and default parameters, except that four
    // threads are set.
    void SetUp() override
    {
        state.reset(img::allocate_transform_state());
        ASSERT_NE(state, nullptr);
        params.thread_count = 4;
    }

    // Setup has to succeed before transform_pipe runs. A failed ASSERT here returns only from this
    // helper, so the calling test goes on with its later checks.
    void convert(const img::img_descriptor& dst, const img::img_descriptor& src)
    {
        ASSERT_TRUE(img::setup_transform_pipe(*state, dst, src));
        img::transform_pipe(dst, src, params, *state);
    }

    state_ptr state;
    img::img_transform_params params;
};

TEST_F(ConversionPaths, EdgeRouteOnlyWithoutAdjustmentsAndSmoothsGreenWithTheEmpiaFlag)
{
    const int w = 64, h = 48;
    kvr_test::test_image src = image(fourcc("GRBG"), w, h, w);
    src.fill_random(9);
    // The two references differ only in their last option, and the empia case below must reproduce
    // the second one.
    const auto edge =
        kvr_test::reference_debayer(src.view(), {img::default_color_matrix, false, false}, 3, kvr_test::pipeline_rules);
    const auto smoothed =
        kvr_test::reference_debayer(src.view(), {img::default_color_matrix, false, true}, 3, kvr_test::pipeline_rules);
    auto picture = [&](const kvr_test::test_image& dst) {
        return kvr_test::read_lines(dst.data() + (h - 1) * dst.pitch(), -dst.pitch(), h, w * 3);
    };

    {
        kvr_test::test_image dst = image(fourcc("BGR3"), w, h, w * 3);
        convert(dst.view(), src.view());
        EXPECT_TRUE(kvr_test::same_bytes(picture(dst), edge));
    }
    {
        // With the empia flag set, the pipe has to produce the smoothed reference. The flag is
        // cleared afterwards, so later cases start with it off.
        params.empia_fix_enable = true;
        kvr_test::test_image dst = image(fourcc("BGR3"), w, h, w * 3);
        convert(dst.view(), src.view());
        EXPECT_TRUE(kvr_test::same_bytes(picture(dst), smoothed));
        params.empia_fix_enable = false;
    }
    // Each of these takes the matrix debayer or the planar route, never the edge debayer.
    const std::vector<void (*)(img::img_transform_params&)> off_edge = {
        [](img::img_transform_params& p) { p.color_matrix_enable = true; },
        [](img::img_transform_params& p) { p.force_matrix_debayer = true; },
        [](img::img_transform_params& p) { p.hue = 0.5f; },
        [](img::img_transform_params& p) { p.brightness = 10; },
        [](img::img_transform_params& p) { p.gamma = 2.2f; },
    };
    // Each case begins from fresh defaults with four threads and changes exactly one field. The
    // output then has to differ somewhere from the plain edge result.
    for (std::size_t i = 0; i < off_edge.size(); ++i) {
        img::img_transform_params defaults;
        defaults.thread_count = 4;
        params = defaults;
        off_edge[i](params);
        kvr_test::test_image dst = image(fourcc("BGR3"), w, h, w * 3);
        convert(dst.view(), src.view());
        EXPECT_NE(picture(dst), edge) << "case " << i;
    }
}

TEST_F(ConversionPaths, DifferentSourceAndDestinationSizesWriteNothing)
{
    // A compressed source would lay its scratch out by both sizes at once.
    for (const char* code : {"BA81", "Y800", "CBY1", "CY60"}) {
        SCOPED_TRACE(code);
        // The source is 64 x 50 against a 64 x 48 destination. Codes starting with C get a zero
        // buffer size, which makes them an empty stream.
        kvr_test::test_image src = image(kvr_test::code_of(code), 64, 50, 64, 17);
        img::img_descriptor sv = src.view();
        if (code[0] == 'C') {
            sv.buffer_size = 0;
        }
        kvr_test::test_image dst = image(fourcc("BGR3"), 64, 48, 64 * 3);
        convert(dst.view(), sv);
        // Every destination byte must still hold the 0x5a fill from image().
        EXPECT_EQ(dst.bytes(), std::vector<uint8_t>(dst.size(), 0x5a));
    }
}

TEST_F(ConversionPaths, CompressedMonoToRgbGoesThroughTheMonoConversion)
{
    // An empty stream decodes nothing: the decoded image keeps the zeroed scratch of a fresh
    // setup, and the mono-to-RGB conversion turns it black.
    for (const uint32_t out : {fourcc("BGR3"), fourcc("BGR4")}) {
        // A fresh state is allocated for each format, so each run starts from the zeroed scratch
        // of a first setup rather than from what the previous iteration left.
        state.reset(img::allocate_transform_state());
        const int bytes = out == fourcc("BGR4") ? 4 : 3;
        kvr_test::test_image src = image(fourcc("CY60"), 32, 8, 32, 0);
        img::img_descriptor sv = src.view();
        sv.buffer_size = 0;
        kvr_test::test_image dst = image(out, 32, 8, 32 * bytes);
        convert(dst.view(), sv);
        for (std::size_t i = 0; i < dst.size(); ++i) {
            // Only the fourth byte of each BGR4 pixel is 255. Every other byte, and every BGR3
            // byte, is zero.
            ASSERT_EQ(dst.buffer()[i], (bytes == 4 && i % 4 == 3) ? 255 : 0) << "byte " << i;
        }
    }
}

TEST_F(ConversionPaths, UncorrectedSingleChannelPairsAreCopied)
{
    struct copy_case {
        uint32_t src, dst;
        int bytes_per_pixel;
    };
    const copy_case cases[] = {
        {fourcc("BA81"), fourcc("Y800"), 1}, {fourcc("GRBG"), fourcc("BY8 "), 1},
        {fourcc("Y800"), fourcc("Y800"), 1}, {fourcc("Y16 "), fourcc("Y16 "), 2},
        {fourcc("RG16"), fourcc("Y16 "), 2}, {fourcc("YUY2"), fourcc("YUY2"), 2},
    };
    for (const auto& c : cases) {
        const int w = 30, h = 7, line = w * c.bytes_per_pixel;
        // The source pitch is line + 6 and the destination pitch is line + 2, so the comparison
        // reads only the first line bytes of each of the 7 lines. The random fill is seeded with
        // the source code.
        kvr_test::test_image src = image(c.src, w, h, line + 6);
        src.fill_random(c.src);
        const std::vector<uint8_t> before = src.bytes();
        kvr_test::test_image dst = image(c.dst, w, h, line + 2);
        convert(dst.view(), src.view());
        EXPECT_TRUE(kvr_test::same_bytes(kvr_test::read_lines(dst.data(), dst.pitch(), h, line),
                                         kvr_test::read_lines(src.data(), src.pitch(), h, line)))
            << kvr_test::code_name(c.src);
        // The copy must leave the whole source untouched, padding included.
        EXPECT_EQ(src.bytes(), before);
    }
}

}  // namespace
