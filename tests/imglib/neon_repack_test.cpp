// YUV repacking converters of the NEON module: "Y411" and "YUY2" to and from "YU8p", byte for
// byte against the portable converters at the widths around the block edges, the round trips,
// and the pairs and sizes the getters leave to the portable module.
#include <gtest/gtest.h>

#include <vector>

#include "debayer_reference.h"
#include "kernels_c/yuv_packed_c.h"
#include "kernels_neon/neon_getters.h"
#include "test_image.h"

namespace {

using img_filter::transform::yuv::get_transform_Y411_YUV8p_neon;
using img_filter::transform::yuv::get_transform_YUY2_YUV8p_neon;
using kvr_test::code_of;

// An image of w x h pixels in `code`, its bytes random from `seed` and ending at an
// inaccessible page.
kvr_test::test_image yuv_image(const char* code, int w, int h, unsigned seed)
{
    const std::string c = code;
    const int line_bytes = c == "Y411" ? w / 4 * 6 : c == "YUY2" ? 2 * w : w;
    kvr_test::test_image img(code, w, h,
                             {.line_bytes = line_bytes, .planes = c == "YU8p" ? 3 : 1,
                              .memory = kvr_test::image_memory::page_end});
    img.fill_random(seed);
    return img;
}

transform_func neon_getter(const img::img_type& dst, const img::img_type& src)
{
    transform_func f = get_transform_Y411_YUV8p_neon(dst, src);
    return f != nullptr ? f : get_transform_YUY2_YUV8p_neon(dst, src);
}

img::img_type type_of(const char* code, int w, int h)
{
    return {code_of(code), w, h, 0};
}

TEST(NeonRepackGetters, WholeGroupsOfEqualSizesOnly)
{
    EXPECT_EQ(neon_getter(type_of("BGR3", 16, 2), type_of("YUY2", 16, 2)), nullptr);
    EXPECT_EQ(neon_getter(type_of("YUY2", 16, 2), type_of("Y411", 16, 2)), nullptr);
    EXPECT_EQ(neon_getter(type_of("YU8p", 18, 2), type_of("Y411", 18, 2)), nullptr);
    EXPECT_EQ(neon_getter(type_of("YU8p", 17, 2), type_of("YUY2", 17, 2)), nullptr);
    EXPECT_EQ(neon_getter(type_of("YU8p", 32, 2), type_of("YUY2", 16, 2)), nullptr);
    EXPECT_EQ(neon_getter(type_of("Y411", 16, 4), type_of("YU8p", 16, 2)), nullptr);
#if defined(__ARM_NEON)
    for (const auto& [dst, src] : {std::pair{"YU8p", "Y411"}, {"Y411", "YU8p"}, {"YU8p", "YUY2"}, {"YUY2", "YU8p"}}) {
        EXPECT_NE(neon_getter(type_of(dst, 16, 2), type_of(src, 16, 2)), nullptr) << src << " -> " << dst;
    }
#else
    EXPECT_EQ(neon_getter(type_of("YU8p", 16, 2), type_of("YUY2", 16, 2)), nullptr);
#endif
}

#if defined(__ARM_NEON)

transform_func portable_getter(const img::img_type& dst, const img::img_type& src)
{
    transform_func f = img_filter::transform::yuv::get_transform_Y411_YUV8p_c(dst, src);
    return f != nullptr ? f : img_filter::transform::yuv::get_transform_YUY2_YUV8p_c(dst, src);
}

TEST(NeonRepack, EqualsThePortableConverters)
{
    struct row {
        const char* src;
        const char* dst;
        std::vector<int> widths;
    };
    const row rows[] = {{"Y411", "YU8p", {4, 16, 20, 36, 1920}}, {"YU8p", "Y411", {4, 16, 20, 36, 1920}},
                        {"YUY2", "YU8p", {2, 16, 18, 34, 1920}}, {"YU8p", "YUY2", {2, 16, 18, 34, 1920}}};
    unsigned n = 0;
    for (const row& r : rows) {
        for (int w : r.widths) {
            for (int h : {1, 3}) {
                SCOPED_TRACE(testing::Message() << r.src << " -> " << r.dst << " " << w << "x" << h);
                kvr_test::test_image src = yuv_image(r.src, w, h, ++n), neon = yuv_image(r.dst, w, h, 100 + n),
                                           portable = yuv_image(r.dst, w, h, 100 + n);
                // Different bytes before the calls, so that a byte neither converter writes shows.
                neon.fill(0x5a);
                portable.fill(0xa5);
                neon_getter(type_of(r.dst, w, h), type_of(r.src, w, h))(neon.view(), src.view());
                portable_getter(type_of(r.dst, w, h), type_of(r.src, w, h))(portable.view(), src.view());
                ASSERT_EQ(neon.bytes(), portable.bytes());
            }
        }
    }
}

TEST(NeonRepack, RoundTripsAndStatedMeans)
{
    const int w = 36, h = 2;
    // Packed to planar and back gives the packed bytes again.
    for (const char* packed : {"Y411", "YUY2"}) {
        kvr_test::test_image src = yuv_image(packed, w, h, 5), planar = yuv_image("YU8p", w, h, 6),
                                   back = yuv_image(packed, w, h, 7);
        neon_getter(type_of("YU8p", w, h), type_of(packed, w, h))(planar.view(), src.view());
        neon_getter(type_of(packed, w, h), type_of("YU8p", w, h))(back.view(), planar.view());
        EXPECT_EQ(back.bytes(), src.bytes()) << packed;
    }
    // Chroma 10, 11, 12, 13 packs to 11 in "Y411"; 10, 11 to 10 in "YUY2".
    kvr_test::test_image planar = yuv_image("YU8p", w, 1, 8), y411 = yuv_image("Y411", w, 1, 9),
                               yuy2 = yuv_image("YUY2", w, 1, 10);
    for (int x = 0; x < w; ++x) {
        planar.data()[w + x] = uint8_t(10 + x % 4);
    }
    neon_getter(type_of("Y411", w, 1), type_of("YU8p", w, 1))(y411.view(), planar.view());
    neon_getter(type_of("YUY2", w, 1), type_of("YU8p", w, 1))(yuy2.view(), planar.view());
    for (int g = 0; g < w / 4; ++g) {
        EXPECT_EQ(y411.data()[6 * g], 11) << g;
    }
    for (int p = 0; p < w / 2; ++p) {
        EXPECT_EQ(yuy2.data()[4 * p + 1], p % 2 == 0 ? 10 : 12) << p;
    }
}

#endif  // __ARM_NEON

}  // namespace
