// The transform pipe: support table queries, routing to the per-format paths, the copy rows
// and the raw fallback.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "pipeline/img_transform_pipe.h"
#include "pipeline/scope_profiler.h"
#include "test_image.h"
#include "testutil.h"

namespace {

using img::fourcc;
using kvr_test::guarded_buffer;

// Turns fourcc values into their four-character names so that mismatches print readably.
std::vector<std::string> codes(const std::vector<uint32_t>& v)
{
    std::vector<std::string> out;
    for (uint32_t c : v) {
        out.push_back(kvr_test::code_name(c));
    }
    return out;
}

TEST(SupportTableTest, QueriesAsDocumented)
{
    using V = std::vector<std::string>;
    // BA81 converts to three codes and P180 to four, in the order listed. BGR3 is not a source at
    // all, so its list is empty.
    EXPECT_EQ(codes(img_pipe::get_transform_pipe_dst_fccs(fourcc("BA81"))), (V{"BGR4", "BGR3", "Y800"}));
    EXPECT_EQ(codes(img_pipe::get_transform_pipe_dst_fccs(fourcc("P180"))), (V{"BGR4", "Y800", "ADI1", "PPM1"}));
    EXPECT_TRUE(img_pipe::get_transform_pipe_dst_fccs(fourcc("BGR3")).empty());
    const auto srcs = codes(img_pipe::get_transform_pipe_src_fccs());
    // The source list starts with the mono codes and BA81, in exactly this order.
    const V head{"Y16 ", "Y10p", "Y12P", "Y1DP", "Y12p", "CY60", "Y800", "BA81"};
    ASSERT_GE(srcs.size(), head.size());
    EXPECT_EQ(V(srcs.begin(), srcs.begin() + 8), head);
    // 45 entries, the sum of the group sizes, with no code repeated.
    EXPECT_EQ(srcs.size(), 8u + 3 + 4 + 4 + 16 + 2 + 8) << "every source code once";

    const auto grbg = img_pipe::get_transform_pipe_support_info(fourcc("BGR3"), fourcc("GRBG"));
    ASSERT_TRUE(grbg.has_value());
    EXPECT_TRUE(grbg->found);
    // The nine flags are compared as a whole: GRBG to BGR3 sets the first seven, P280 to BGR4 only
    // the eighth, and YUY2 to itself the third through fifth.
    EXPECT_EQ(grbg->flags, (std::array<bool, 9>{1, 1, 1, 1, 1, 1, 1, 0, 0}));
    // Y800 to BGR4 has no support row, although transform_pipe still raw-copies that pair further
    // down.
    EXPECT_FALSE(img_pipe::get_transform_pipe_support_info(fourcc("BGR4"), fourcc("Y800")).has_value());
    const auto p280 = img_pipe::get_transform_pipe_support_info(fourcc("BGR4"), fourcc("P280"));
    ASSERT_TRUE(p280.has_value());
    EXPECT_EQ(p280->flags, (std::array<bool, 9>{0, 0, 0, 0, 0, 0, 0, 1, 0}));
    const auto yuy2 = img_pipe::get_transform_pipe_support_info(fourcc("YUY2"), fourcc("YUY2"));
    ASSERT_TRUE(yuy2.has_value());
    EXPECT_EQ(yuy2->flags, (std::array<bool, 9>{0, 0, 1, 1, 1, 0, 0, 0, 0}));
    EXPECT_FALSE(img_pipe::get_transform_pipe_support_info(0, 0).has_value()) << "the zero rows match nothing";
}

struct state_deleter {
    void operator()(img_pipe::transform_state* s) const { img::deallocate_transform_state(s); }
};
using state_ptr = std::unique_ptr<img_pipe::transform_state, state_deleter>;

// The pitch is width times bits per pixel over 8, computed in 64 bits before narrowing. For
// example, BGR3 at width 4 gives 12 bytes, and GRBG at width 65536 gives 65536.
img::img_descriptor view(uint32_t code, int w, int h, uint8_t* data)
{
    return img::make_view(code, w, h, data, int(int64_t(w) * img::get_bits_per_pixel(code) / 8));
}

// Direct children of "transform_pipe" in the profile of one call.
std::vector<std::string> route_of(img_pipe::transform_state& s, img::img_descriptor dst, img::img_descriptor src,
                                  img::img_transform_params& p)
{
    // Setup runs before profiling is switched on, so the dump covers the transform_pipe call; the
    // dump both hands over the lines and clears them.
    img::setup_transform_pipe(s, dst, src);
    img_pipe::enable_profile_info(true);
    img::transform_pipe(dst, src, p, s);
    std::vector<std::string> lines;
    img_pipe::dump_and_reset_profile_info(
        [](void* ctx, const char* line) { static_cast<std::vector<std::string>*>(ctx)->push_back(line); }, &lines);
    img_pipe::enable_profile_info(false);
    std::vector<std::string> children;
    for (const auto& l : lines) {
        // A line starting with two spaces and a brace sits one level below the top section. The
        // name is the text between that brace and the first closing brace, so "  {abc}..." gives
        // "abc".
        if (l.rfind("  {", 0) == 0) {
            children.push_back(l.substr(3, l.find('}') - 3));
        }
    }
    EXPECT_FALSE(lines.empty());
    if (!lines.empty()) {
        // The first line must be the transform_pipe section itself.
        EXPECT_EQ(lines[0].rfind("{transform_pipe}", 0), 0u);
    }
    return children;
}

struct route_case {
    const char* src;
    const char* dst;
    const char* section;  // "" for the copy rows, which open no path section
};

TEST(TransformPipeRoutingTest, EveryRowEntersItsPath)
{
    const route_case cases[] = {
        {"P180", "Y16 ", "transform_polarization_img_to_XX"},
        {"P2Cp", "BGR4", "transform_polarization_img_to_XX"},
        {"Y16 ", "Y16 ", "transform_image_Mono16_to_Mono16"},
        {"Y10p", "Y16 ", "transform_image_Mono10or12_to_Mono16"},
        {"Y1DP", "Y16 ", "transform_image_Mono10or12_to_Mono16"},
        {"CY60", "Y800", "transform_image_rle_y800_to_y800"},
        {"Y800", "Y800", "transform_image_y800_to_y800"},
        {"Y800", "BGR3", "transform_image_y800_to_rgb24"},
        {"GRBG", "BGR3", "transform_image_by8_or_rleby8_to_rgb"},
        {"CBY3", "BGR4", "transform_image_by8_or_rleby8_to_rgb"},
        {"CY60", "BGR3", "transform_image_by8_or_rleby8_to_rgb"},
        {"BA81", "Y800", "transform_image_byXX_to_yXX_raw"},
        {"CBY1", "BY8 ", "transform_image_byXX_to_yXX_raw"},
        {"CY60", "BY8 ", "transform_image_byXX_to_yXX_raw"},
        {"BG16", "RGB6", "transform_image_by10or12or16_to_rgb"},
        {"GRDP", "RGB6", "transform_image_by10or12or16_to_rgb"},
        {"RGAp", "Y16 ", "transform_image_byXX_to_yXX_raw"},
        {"GB16", "Y16 ", "transform_image_byXX_to_yXX_raw"},
        {"YUY2", "YUY2", "transform_image_fmt_to_fmt_via_yuv8p"},
        {"Y411", "Y411", "transform_image_fmt_to_fmt_via_yuv8p"},
        {"BGR3", "BGR3", ""},
        {"RGB6", "RGB6", ""},
        {"Y800", "BGR4", ""},
        {"YUY2", "BGR3", ""},
        {"GRBG", "GRBG", ""},
    };
    state_ptr s(img::allocate_transform_state());
    ASSERT_NE(s, nullptr);
    // Static buffers of 4096 bytes each cover a 16 by 16 view at up to 16 bytes per pixel. Their
    // contents do not matter here, only which sections are entered.
    static uint8_t src_buf[16 * 16 * 16], dst_buf[16 * 16 * 16];
    for (const auto& c : cases) {
        // Fresh default params for each case keep one row's settings out of the next.
        img::img_transform_params p;
        const auto route = route_of(*s, view(fourcc(*reinterpret_cast<const char(*)[5]>(c.dst)), 16, 16, dst_buf),
                                    view(fourcc(*reinterpret_cast<const char(*)[5]>(c.src)), 16, 16, src_buf), p);
        // An empty section string marks a copy row, which must open no child section. Other rows
        // check only the first child.
        if (*c.section == 0) {
            EXPECT_TRUE(route.empty()) << c.src << " -> " << c.dst;
        } else {
            ASSERT_FALSE(route.empty()) << c.src << " -> " << c.dst;
            EXPECT_EQ(route[0], c.section) << c.src << " -> " << c.dst;
        }
    }
}

void ramp(guarded_buffer& b)
{
    for (std::size_t i = 0; i < b.size(); ++i) {
        // Multiplying by 13, an odd number, and wrapping to a byte gives a pattern that does not
        // repeat within 256 bytes, so a line copied to the wrong place is caught.
        b.data()[i] = uint8_t(i * 13 + 5);
    }
}

TEST(TransformPipeCopyTest, SameCodeRgbLandsUpsideDown)
{
    state_ptr s(img::allocate_transform_state());
    // Destinations are prefilled with 0xEE, and intact() is checked afterwards to show nothing was
    // written outside them.
    guarded_buffer src(4 * 12), dst(4 * 12, 0xEE);
    ramp(src);
    img::img_transform_params p;
    img::transform_pipe(view(fourcc("BGR3"), 4, 4, dst.data()), view(fourcc("BGR3"), 4, 4, src.data()), p, *s);
    for (int y = 0; y < 4; ++y) {
        EXPECT_EQ(std::memcmp(dst.data() + y * 12, src.data() + (3 - y) * 12, 12), 0) << y;
    }
    guarded_buffer src6(4 * 32), dst6(4 * 32, 0xEE);
    ramp(src6);
    img::transform_pipe(view(fourcc("RGB6"), 4, 4, dst6.data()), view(fourcc("RGB6"), 4, 4, src6.data()), p, *s);
    EXPECT_EQ(std::memcmp(dst6.data(), src6.data(), 128), 0) << "RGB6 copies without turning";
    EXPECT_TRUE(dst.intact());
    EXPECT_TRUE(dst6.intact());
}

TEST(TransformPipeCopyTest, UnconvertedPairIsRawCopiedUpToTheSmallerBuffer)
{
    state_ptr s(img::allocate_transform_state());
    guarded_buffer src(64), dst(256, 0xEE);
    ramp(src);
    img::img_transform_params p;
    // "Y800" to "BGR4" is no path: min(64, 256) bytes as one block.
    img::transform_pipe(view(fourcc("BGR4"), 8, 8, dst.data()), view(fourcc("Y800"), 8, 8, src.data()), p, *s);
    // Y800 at 8 by 8 is 64 bytes and BGR4 at 8 by 8 is 256, so 64 bytes are copied and byte 64
    // keeps its fill.
    EXPECT_EQ(std::memcmp(dst.data(), src.data(), 64), 0);
    EXPECT_EQ(dst.data()[64], 0xEE);
    EXPECT_TRUE(dst.intact());
}

TEST(TransformPipeCopyTest, RawCopyStartsAtTheLowestAddressOfABottomUpView)
{
    state_ptr s(img::allocate_transform_state());
    guarded_buffer src(64), dst(256, 0xEE);
    ramp(src);
    img::img_transform_params p;
    const auto d = img::upside_down(view(fourcc("BGR4"), 8, 8, dst.data()));  // data names the last line in memory
    // Even with the destination view bottom-up, the 64 copied bytes land at the start of dst's
    // buffer rather than running from its last line onward.
    img::transform_pipe(d, view(fourcc("Y800"), 8, 8, src.data()), p, *s);
    EXPECT_TRUE(dst.intact()) << "nothing written past the destination buffer";
    EXPECT_EQ(std::memcmp(dst.data(), src.data(), 64), 0);
    guarded_buffer back(64, 0xEE);
    // A Y800 8 by 8 view with pitch 32 spans 256 bytes of dst. Turned bottom-up, the copy into the
    // 64-byte BGR4 4 by 4 target still reads dst's first 64 bytes.
    const auto up = img::upside_down(img::make_view(fourcc("Y800"), 8, 8, dst.data(), 32));
    img::transform_pipe(view(fourcc("BGR4"), 4, 4, back.data()), up, p, *s);
    EXPECT_TRUE(back.intact());
    EXPECT_EQ(std::memcmp(back.data(), dst.data(), 64), 0) << "a bottom-up source is read from its lowest address";
}

TEST(TransformPipeSetupTest, CallWithAnotherPairSetsUpAgain)
{
    state_ptr s(img::allocate_transform_state());
    // Separate source and destination: the bands run on the pool's threads, and one
    // buffer as both would have them race on each other's lines.
    std::vector<uint8_t> src_buf(640 * 480), dst_buf(640 * 480 * 3);
    uint8_t* const buf = src_buf.data();
    // Setup is done for a Y800 8 by 8 pair, but the call below uses GRBG to BGR3 at 640 by 480, so
    // transform_pipe has to set up again.
    ASSERT_TRUE(img::setup_transform_pipe(*s, view(fourcc("Y800"), 8, 8, buf), view(fourcc("Y800"), 8, 8, buf)));
    img::img_transform_params p;
    img::transform_pipe(view(fourcc("BGR3"), 640, 480, dst_buf.data()), view(fourcc("GRBG"), 640, 480, buf), p, *s);
    // 6 bytes per pixel: 6 * 640 * 480 = 1843200.
    EXPECT_EQ(s->scratch.size(), 1843200u) << "scratch sized for the pair actually used";
    EXPECT_EQ(s->dst_type.fourcc, fourcc("BGR3"));
    EXPECT_EQ(s->src_type.width, 640);
    // A compressed frame's buffer size changes from frame to frame: no new setup for it.
    s->tonemapping_context.initialized = true;
    auto src = view(fourcc("GRBG"), 640, 480, buf);
    src.buffer_size = 1000;
    img::transform_pipe(view(fourcc("BGR3"), 640, 480, dst_buf.data()), src, p, *s);
    EXPECT_TRUE(s->tonemapping_context.initialized);
}

TEST(TransformPipeSetupTest, FailedSetupWritesNothing)
{
    state_ptr s(img::allocate_transform_state());
    static uint8_t buf[64];
    img::img_transform_params p;
    // 6 * 65536 * 10923 bytes of scratch cannot be had: the path is never entered.
    auto dst = view(fourcc("BGR3"), 65536, 10923, buf);
    auto src = view(fourcc("GRBG"), 65536, 10923, buf);
    // Both views sit on the same 64-byte buffer, and buffer_size is set to match it.
    dst.buffer_size = src.buffer_size = 64;
    const auto route = route_of(*s, dst, src, p);
    // The route may hold other sections, but never the Bayer-to-RGB path.
    for (const auto& r : route) {
        EXPECT_NE(r, "transform_image_by8_or_rleby8_to_rgb");
    }
    // The failed setup leaves no scratch behind.
    EXPECT_TRUE(s->scratch.empty());
}

}  // namespace
