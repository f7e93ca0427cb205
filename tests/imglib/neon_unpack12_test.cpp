// 12-bit packed unpacking of the NEON module: every layout and code byte for byte against the
// portable converter at the widths around its 32-pixel blocks, and the pairs and sizes the
// getter leaves to the portable module.
#include <gtest/gtest.h>

#include <vector>

#include "debayer_reference.h"
#include "kernels_c/fcc1x_packed_c.h"
#include "kernels_neon/neon_getters.h"
#include "test_image.h"

namespace {

using img_filter::transform::fcc1x_packed::get_transform_fcc10or12_packed_to_fcc16_neon_v0;
using kvr_test::code_of;
using kvr_test::test_image;
// Images built with this memory end at an inaccessible page, so a read or write past the last byte
// of the buffer faults instead of passing unnoticed.
constexpr auto page_end = kvr_test::image_memory::page_end;

// A packed source code and the 16-bit destination code the getter must accept for it; Bayer
// sources named "GR" pair with "BA16".
struct code_pair {
    const char* src;
    const char* dst;
};

// Fifteen pairs, each family of packed codes listing one mono and four Bayer sources; both tests
// below take their cases from this table.
const code_pair pairs[] = {{"Y12P", "Y16 "}, {"BGCP", "BG16"}, {"GBCP", "GB16"}, {"GRCP", "BA16"}, {"RGCP", "RG16"},
                           {"Y1DP", "Y16 "}, {"BGDP", "BG16"}, {"GBDP", "GB16"}, {"GRDP", "BA16"}, {"RGDP", "RG16"},
                           {"Y12p", "Y16 "}, {"BGCp", "BG16"}, {"GBCp", "GB16"}, {"GRCp", "BA16"}, {"RGCp", "RG16"}};

img::img_type type_of(const char* code, int w, int h)
{
    return {code_of(code), w, h, 0};
}

TEST(NeonUnpack12Getter, OwnDestinationEqualSizesAndWholePairs)
{
    // Rejected here: a Bayer destination other than the one the table pairs with the source, a
    // mono destination for a Bayer source, a 10-bit packed mono source, an odd width (33), and
    // destination and source heights that differ (3 against 2).
    EXPECT_EQ(get_transform_fcc10or12_packed_to_fcc16_neon_v0(type_of("GR16", 32, 2), type_of("GRCp", 32, 2)), nullptr);
    EXPECT_EQ(get_transform_fcc10or12_packed_to_fcc16_neon_v0(type_of("Y16 ", 32, 2), type_of("GRCp", 32, 2)), nullptr);
    EXPECT_EQ(get_transform_fcc10or12_packed_to_fcc16_neon_v0(type_of("Y16 ", 32, 2), type_of("Y10p", 32, 2)), nullptr);
    EXPECT_EQ(get_transform_fcc10or12_packed_to_fcc16_neon_v0(type_of("Y16 ", 33, 2), type_of("Y12P", 33, 2)), nullptr);
    EXPECT_EQ(get_transform_fcc10or12_packed_to_fcc16_neon_v0(type_of("Y16 ", 32, 3), type_of("Y12P", 32, 2)), nullptr);
    // Each listed pair at 32x2 is served on NEON builds and refused everywhere else.
    for (const code_pair& p : pairs) {
        const auto k = get_transform_fcc10or12_packed_to_fcc16_neon_v0(type_of(p.dst, 32, 2), type_of(p.src, 32, 2));
#if defined(__ARM_NEON)
        EXPECT_NE(k, nullptr) << p.src;
#else
        EXPECT_EQ(k, nullptr) << p.src;
#endif
    }
}

#if defined(__ARM_NEON)

TEST(NeonUnpack12, EqualsThePortableConverter)
{
    unsigned n = 0;
    for (const code_pair& p : pairs) {
        // Widths below one 32-pixel block, exactly one, and one or more blocks with remainders (50
        // = 32 + 18, 66 = 2 * 32 + 2), up to 1920 = 60 blocks; all even.
        for (int w : {2, 24, 26, 32, 50, 66, 1920}) {
            for (int h : {1, 3}) {
                SCOPED_TRACE(testing::Message() << p.src << " " << w << "x" << h);
                // Two 12-bit pixels take 3 bytes and the line has no padding, so w = 50 gives 75
                // bytes and the last line ends right at the inaccessible page.
                const int src_pitch = w / 2 * 3;
                test_image src(p.src, w, h, {.line_bytes = src_pitch, .memory = page_end});
                src.fill_random(++n);
                // Different bytes before the calls, so that a byte neither converter writes shows.
                test_image neon(p.dst, w, h, {.sample = 2, .fill = 0x5a, .memory = page_end}),
                    portable(p.dst, w, h, {.sample = 2, .fill = 0xa5, .memory = page_end});
                const auto sv = src.view();
                get_transform_fcc10or12_packed_to_fcc16_neon_v0(type_of(p.dst, w, h), type_of(p.src, w, h))(neon.view(),
                                                                                                        sv);
                img_filter::transform::fcc1x_packed::get_transform_fcc10or12_packed_to_fcc16_c(type_of(p.dst, w, h),
                                                                                          type_of(p.src, w, h))(
                    portable.view(), sv);
                // With fills 0x5a and 0xa5 the whole buffers can only be equal if both converters
                // write every destination byte, and write it the same.
                ASSERT_EQ(std::vector<uint8_t>(neon.data(), neon.data() + neon.size()),
                          std::vector<uint8_t>(portable.data(), portable.data() + portable.size()));
            }
        }
    }
}

#endif  // __ARM_NEON

}  // namespace
