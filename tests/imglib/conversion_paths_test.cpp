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

struct state_deleter {
    void operator()(img_pipe::transform_state* s) const { img::deallocate_transform_state(s); }
};
using state_ptr = std::unique_ptr<img_pipe::transform_state, state_deleter>;

// An image in its own buffer, line y at data + y * pitch.
struct image {
    img::img_descriptor d{};
    std::vector<uint8_t> bytes;

    image(uint32_t code, int w, int h, int pitch, uint8_t fill = 0x5a)
        : bytes(std::size_t(pitch) * h, fill)
    {
        d = img::make_view(code, w, h, bytes.data(), pitch);
    }
};

class ConversionPaths : public testing::Test {
protected:
    void SetUp() override
    {
        state.reset(img::allocate_transform_state());
        ASSERT_NE(state, nullptr);
        params.thread_count = 4;
    }

    void convert(const image& dst, const image& src)
    {
        ASSERT_TRUE(img::setup_transform_pipe(*state, dst.d, src.d));
        img::transform_pipe(dst.d, src.d, params, *state);
    }

    state_ptr state;
    img::img_transform_params params;
};

TEST_F(ConversionPaths, EdgeRouteOnlyWithoutAdjustmentsAndSmoothsGreenWithTheEmpiaFlag)
{
    const int w = 64, h = 48;
    image src(fourcc("GRBG"), w, h, w);
    kvr_test::fill_random(src.bytes.data(), src.bytes.size(), 9);
    const auto edge =
        kvr_test::reference_debayer(src.d, {img::default_color_matrix, false, false}, 3, kvr_test::pipeline_rules);
    const auto smoothed =
        kvr_test::reference_debayer(src.d, {img::default_color_matrix, false, true}, 3, kvr_test::pipeline_rules);
    auto picture = [&](const image& dst) {
        return kvr_test::read_lines(dst.d.data + (h - 1) * dst.d.pitch, -dst.d.pitch, h, w * 3);
    };

    {
        image dst(fourcc("BGR3"), w, h, w * 3);
        convert(dst, src);
        EXPECT_TRUE(kvr_test::same_bytes(picture(dst), edge));
    }
    {
        params.empia_fix_enable = true;
        image dst(fourcc("BGR3"), w, h, w * 3);
        convert(dst, src);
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
    for (std::size_t i = 0; i < off_edge.size(); ++i) {
        img::img_transform_params defaults;
        defaults.thread_count = 4;
        params = defaults;
        off_edge[i](params);
        image dst(fourcc("BGR3"), w, h, w * 3);
        convert(dst, src);
        EXPECT_NE(picture(dst), edge) << "case " << i;
    }
}

TEST_F(ConversionPaths, DifferentSourceAndDestinationSizesWriteNothing)
{
    // A compressed source would lay its scratch out by both sizes at once.
    for (const char* code : {"BA81", "Y800", "CBY1", "CY60"}) {
        SCOPED_TRACE(code);
        image src(img::make_fourcc(code[0], code[1], code[2], code[3]), 64, 50, 64, 17);
        if (code[0] == 'C') {
            src.d.buffer_size = 0;
        }
        image dst(fourcc("BGR3"), 64, 48, 64 * 3);
        convert(dst, src);
        EXPECT_EQ(dst.bytes, std::vector<uint8_t>(dst.bytes.size(), 0x5a));
    }
}

TEST_F(ConversionPaths, CompressedMonoToRgbGoesThroughTheMonoConversion)
{
    // An empty stream decodes nothing: the decoded image keeps the zeroed scratch of a fresh
    // setup, and the mono-to-RGB conversion turns it black.
    for (const uint32_t out : {fourcc("BGR3"), fourcc("BGR4")}) {
        state.reset(img::allocate_transform_state());
        const int bytes = out == fourcc("BGR4") ? 4 : 3;
        image src(fourcc("CY60"), 32, 8, 32, 0);
        src.d.buffer_size = 0;
        image dst(out, 32, 8, 32 * bytes);
        convert(dst, src);
        for (std::size_t i = 0; i < dst.bytes.size(); ++i) {
            ASSERT_EQ(dst.bytes[i], (bytes == 4 && i % 4 == 3) ? 255 : 0) << "byte " << i;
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
        image src(c.src, w, h, line + 6);
        kvr_test::fill_random(src.bytes.data(), src.bytes.size(), c.src);
        const std::vector<uint8_t> before = src.bytes;
        image dst(c.dst, w, h, line + 2);
        convert(dst, src);
        EXPECT_TRUE(kvr_test::same_bytes(kvr_test::read_lines(dst.d.data, dst.d.pitch, h, line),
                                         kvr_test::read_lines(src.d.data, src.d.pitch, h, line)))
            << std::string(reinterpret_cast<const char*>(&c.src), 4);
        EXPECT_EQ(src.bytes, before);
    }
}

}  // namespace
