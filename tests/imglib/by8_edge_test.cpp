// Edge-sensing debayer: byte equality with a per-pixel reference, bands, odd sizes, line order,
// the getter's table and the numeric cases of the site rules.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "debayer_reference.h"
#include "kernels_c/by8_edge_c.h"
#include "pipeline/parallel_mipo.h"
#include "testutil.h"

namespace {

using img::fourcc;
using img_filter::transform::by_edge::get_transform_by8_to_dst_c;
using img_filter::transform::by_edge::options;
using kvr_test::guarded_buffer;
using kvr_test::page_end_buffer;

constexpr img::color_matrix default_matrix = img::default_color_matrix;

img::img_type type_of(const char* code, int w, int h)
{
    return {kvr_test::code_of(code), w, h, 0};
}

img::img_descriptor view(const char* code, int w, int h, uint8_t* data, int pitch,
                         uint32_t flags = 0)
{
    return img::make_view(type_of(code, w, h).fourcc, w, h, data, pitch, flags);
}

// A source image ending at an inaccessible page, with a destination between guard bytes.
struct conversion {
    int w, h, src_pitch, bytes;
    kvr_test::test_image src, dst;

    conversion(int w_, int h_, int bytes_, int pad = 0)
        : w(w_), h(h_), src_pitch(w_ + pad), bytes(bytes_),
          src(0u, w_, h_, {.pad = pad, .memory = kvr_test::image_memory::page_end}),
          dst(0u, w_, h_, {.channels = bytes_, .fill = 0x5a})
    {
    }

    img::img_descriptor src_view(const char* code) { return src.view(code); }

    // Destination as the pipeline hands it over: top-down with a fixed line order, or
    // bottom-up (data at the last line, negative pitch) with a fixed line order.
    img::img_descriptor dst_view(const char* code, bool bottom_up)
    {
        const img::img_descriptor top_down = dst.view(code, img::line_order_fixed);
        return bottom_up ? img::upside_down(top_down) : top_down;
    }

    // Runs the kernel whole (bands = 1) or in bands of `lines` lines.
    void run(const char* src_code, const char* dst_code, const options& opt, int bands, int lines,
             bool bottom_up = false)
    {
        auto kernel = get_transform_by8_to_dst_c(type_of(dst_code, w, h), type_of(src_code, w, h));
        ASSERT_NE(kernel, nullptr);
        img::img_descriptor d = dst_view(dst_code, bottom_up);
        img::img_descriptor s = src_view(src_code);
        if (bands == 1) {
            kernel(d, s, opt);
            return;
        }
        // Cut as the worker pool cuts them.
        for (int i = 0; i < bands; ++i) {
            const bool last = i == bands - 1;
            kernel(parallel_mipo::split_img_descr(d, i, lines, last), parallel_mipo::split_img_descr(s, i, lines, last),
                   opt);
        }
    }

    std::vector<uint8_t> picture(bool bottom_up)
    {
        const img::img_descriptor d = dst_view("BGR3", bottom_up);
        return kvr_test::read_lines(d.data, d.pitch, h, w * bytes);
    }
};

// --- Reference equality over every kernel instance.

using instance = std::tuple<const char*, const char*, bool, bool>;  // src, dst, smooth, matrix

class EdgeDebayerReference : public testing::TestWithParam<instance> {
protected:
    options opt() const
    {
        const auto& [src, dst, smooth, matrix] = GetParam();
        // A strong matrix with negative terms so that both clamps are reached.
        options o{{{120, -40, -16, -30, 100, -6, 8, -60, 116}}, matrix, smooth};
        return o;
    }
    int bytes() const { return std::string(std::get<1>(GetParam())) == "BGR4" ? 4 : 3; }
};

struct size_case {
    int w, h, pad, lines;  // lines per band for the banded run (bands of a multiple of 4)
};

constexpr size_case sizes[] = {
    {64, 48, 0, 12}, {37, 21, 3, 8}, {4, 2, 0, 0},  {5, 3, 1, 0},   {6, 4, 0, 0},
    {258, 20, 2, 8}, {259, 9, 0, 4}, {300, 17, 5, 4}, {7, 128, 0, 32},
};

TEST_P(EdgeDebayerReference, EqualsPerPixelReferenceWholeAndInBands)
{
    const char* src_code = std::get<0>(GetParam());
    const char* dst_code = std::get<1>(GetParam());
    for (const size_case& sz : sizes) {
        for (int content = 0; content < 2; ++content) {
            SCOPED_TRACE(testing::Message() << sz.w << "x" << sz.h << " content " << content);
            conversion c(sz.w, sz.h, bytes(), sz.pad);
            if (content == 0) {
                kvr_test::fill_random(c.src.data(), c.src.size(), sz.w * 131 + sz.h);
            } else {
                kvr_test::fill_structured(c.src.data(), sz.w, sz.h, c.src_pitch, sz.w + sz.h);
            }
            const auto expected = kvr_test::reference_debayer(c.src_view(src_code), opt(), bytes());

            c.run(src_code, dst_code, opt(), 1, sz.h);
            EXPECT_TRUE(kvr_test::same_bytes(c.picture(false), expected));
            EXPECT_TRUE(c.dst.intact());

            if (sz.lines > 0) {
                std::memset(c.dst.data(), 0x5a, c.dst.size());
                const int bands = sz.h / sz.lines;  // the last band takes the rest
                c.run(src_code, dst_code, opt(), bands, sz.lines, true);
                EXPECT_TRUE(kvr_test::same_bytes(c.picture(true), expected)) << "in " << bands << " bands, bottom-up";
                EXPECT_TRUE(c.dst.intact());
            }
        }
    }
}

std::string instance_name(const testing::TestParamInfo<instance>& info)
{
    const auto& [src, dst, smooth, matrix] = info.param;
    return std::string(src) + "_" + dst + (smooth ? "_smooth" : "") + (matrix ? "_matrix" : "");
}

INSTANTIATE_TEST_SUITE_P(AllInstances, EdgeDebayerReference,
                         testing::Combine(testing::Values("BA81", "GRBG", "RGGB", "GBRG"),
                                          testing::Values("BGR3", "BGR4"), testing::Bool(),
                                          testing::Bool()),
                         instance_name);

TEST(EdgeDebayer, FullHdInFourBandsEqualsOneBandAndReference)
{
    const int w = 1920, h = 1080;
    const options opt{default_matrix, false, false};
    for (const char* code : {"BA81", "GRBG", "RGGB", "GBRG"}) {
        SCOPED_TRACE(code);
        conversion c(w, h, 3);
        kvr_test::fill_random(c.src.data(), c.src.size(), 7);
        c.run(code, "BGR3", opt, 1, h);
        const auto one = c.picture(false);
        std::memset(c.dst.data(), 0, c.dst.size());
        c.run(code, "BGR3", opt, 4, 268);  // 268, 268, 268 and 276 lines
        EXPECT_TRUE(kvr_test::same_bytes(c.picture(false), one));
        EXPECT_TRUE(kvr_test::same_bytes(one, kvr_test::reference_debayer(c.src_view(code), opt, 3)));
    }
}

// --- Getter.

struct getter_case {
    const char* src;
    int sw, sh;
    const char* dst;
    int dw, dh;
    int bytes;  // 0: refused
};

TEST(EdgeDebayerGetter, AcceptsAndRefuses)
{
    const getter_case cases[] = {
        {"BA81", 640, 480, "BGR3", 640, 480, 3}, {"BA81", 640, 480, "BGR4", 640, 480, 4},
        {"GRBG", 4, 2, "BGR3", 4, 2, 3},         {"RGGB", 5, 3, "BGR4", 5, 3, 4},
        {"GBRG", 31, 7, "BGR3", 31, 7, 3},       {"BA81", 3, 480, "BGR3", 3, 480, 0},
        {"BA81", 640, 1, "BGR3", 640, 1, 0},     {"BA81", 640, 480, "BGR3", 642, 480, 0},
        {"BA81", 640, 480, "BGR3", 640, 482, 0}, {"BA81", 640, 480, "RGB6", 640, 480, 0},
        {"BA81", 640, 480, "Y800", 640, 480, 0}, {"BG16", 640, 480, "BGR3", 640, 480, 0},
        {"Y800", 640, 480, "BGR3", 640, 480, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.src << " " << c.sw << "x" << c.sh << " -> " << c.dst
                                        << " " << c.dw << "x" << c.dh);
        auto k = get_transform_by8_to_dst_c(type_of(c.dst, c.dw, c.dh), type_of(c.src, c.sw, c.sh));
        if (c.bytes == 0) {
            EXPECT_EQ(k, nullptr);
            continue;
        }
        ASSERT_NE(k, nullptr);
        // The pixel size shows in the output: "BGR4" writes alpha 255 at byte 3.
        conversion conv(c.sw, c.sh, c.bytes);
        std::memset(conv.src.data(), 100, conv.src.size());
        conv.run(c.src, c.dst, {default_matrix, false, false}, 1, c.sh);
        EXPECT_EQ(conv.dst.data()[3], c.bytes == 4 ? 255 : 100);
        EXPECT_TRUE(conv.dst.intact());
    }
    // Equal sizes with different buffer sizes are accepted.
    img::img_type d = type_of("BGR3", 64, 8), s = type_of("BA81", 64, 8);
    d.buffer_size = 1;
    s.buffer_size = 99999;
    EXPECT_NE(get_transform_by8_to_dst_c(d, s), nullptr);
}

// --- Numeric cases, each at an interior pixel and at the last pixel of a line (x = 4 of a
// --- 6-wide "BA81" image, whose line 2 is blue-green).

struct pixel_probe {
    kvr_test::test_image src;  // 6 x 4
    uint8_t& at(int x, int y) { return *src.at(0, x, y); }
    explicit pixel_probe(uint8_t fill) : src("BA81", 6, 4, {.fill = fill}) {}

    // Output pixel (x, y) of the "BA81" to "BGR3" conversion, top-down.
    std::array<uint8_t, 3> convert(int x, int y, const options& opt)
    {
        std::vector<uint8_t> dst(6 * 4 * 3);
        auto k = get_transform_by8_to_dst_c(type_of("BGR3", 6, 4), type_of("BA81", 6, 4));
        k(view("BGR3", 6, 4, dst.data(), 18, img::line_order_fixed), view("BA81", 6, 4, src.data(), 6),
          opt);
        return {dst[y * 18 + x * 3], dst[y * 18 + x * 3 + 1], dst[y * 18 + x * 3 + 2]};
    }
};

TEST(EdgeDebayerSiteRules, EqualGradientsAverageAllFourGreens)
{
    for (int x : {2, 4}) {
        pixel_probe p(0);
        p.at(x - 1, 2) = 10;
        p.at(x + 1, 2) = 20;
        p.at(x, 1) = 40;
        p.at(x, 3) = 50;
        const options opt{default_matrix, false, false};
        EXPECT_EQ(p.convert(x, 2, opt)[1], 30) << "x " << x;  // dh = dv = 10
        p.at(x, 3) = 51;
        EXPECT_EQ(p.convert(x, 2, opt)[1], 15) << "x " << x;  // dh < dv: horizontal mean
        p.at(x, 3) = 45;
        EXPECT_EQ(p.convert(x, 2, opt)[1], 42) << "x " << x;  // dv < dh: vertical mean
    }
}

TEST(EdgeDebayerSiteRules, SmoothingThresholdSixSmoothsSevenDoesNot)
{
    // Green sites of the blue-green line 2: x = 3 (interior) and x = 1 (first pixel).
    for (int x : {1, 3}) {
        pixel_probe p(0);
        p.at(x, 2) = 100;
        p.at(x - 1, 1) = 100;  // upper left
        p.at(x + 1, 1) = 106;  // upper right
        p.at(x - 1, 3) = 106;  // lower left
        p.at(x + 1, 3) = 200;  // lower right: enters the sum untested
        EXPECT_EQ(p.convert(x, 2, {default_matrix, false, true})[1], 114) << "x " << x;
        EXPECT_EQ(p.convert(x, 2, {default_matrix, false, false})[1], 100) << "x " << x;
        p.at(x + 1, 1) = 107;
        EXPECT_EQ(p.convert(x, 2, {default_matrix, false, true})[1], 100) << "x " << x;
        p.at(x + 1, 1) = 106;
        p.at(x - 1, 3) = 93;
        EXPECT_EQ(p.convert(x, 2, {default_matrix, false, true})[1], 100) << "x " << x;
    }
}

TEST(EdgeDebayerSiteRules, MatrixClampsAndTruncates)
{
    // A uniform 1 makes every channel sum equal to its row's first coefficient.
    struct clamp_case {
        int16_t coeff;
        uint8_t out;
    };
    const clamp_case cases[] = {{-1, 0}, {-63, 0}, {-64, 0}, {63, 0}, {64, 1},
                                {16319, 254}, {16320, 255}, {32767, 255}};
    for (const auto& c : cases) {
        pixel_probe p(1);
        const options opt{{{c.coeff, 0, 0, 0, 0, 0, 0, 0, 0}}, true, false};
        for (int x : {0, 2, 3, 5}) {
            EXPECT_EQ(p.convert(x, 1, opt)[2], c.out) << "coefficient " << c.coeff << " x " << x;
            EXPECT_EQ(p.convert(x, 1, opt)[0], 0);
        }
    }
}

TEST(EdgeDebayerSiteRules, UniformImageStaysGreyAndIdentityMatrixChangesNothing)
{
    const img::color_matrix identity{{64, 0, 0, 0, 64, 0, 0, 0, 64}};
    for (const char* dst : {"BGR3", "BGR4"}) {
        const int bytes = dst[3] == '4' ? 4 : 3;
        for (bool smooth : {false, true}) {
            conversion c(10, 6, bytes);
            std::memset(c.src.data(), 128, c.src.size());
            c.run("GRBG", dst, {identity, true, smooth}, 1, 6);
            const auto with_matrix = c.picture(false);
            c.run("GRBG", dst, {identity, false, smooth}, 1, 6);
            EXPECT_EQ(c.picture(false), with_matrix);
            for (std::size_t i = 0; i < with_matrix.size(); ++i) {
                EXPECT_EQ(with_matrix[i], (bytes == 4 && i % 4 == 3) ? 255 : 128) << i;
            }
        }
    }
}

TEST(EdgeDebayerImageWalk, FourWideLinesRepeatTheirInnerColumns)
{
    conversion c(4, 2, 3);
    kvr_test::fill_random(c.src.data(), c.src.size(), 3);
    c.run("RGGB", "BGR3", {default_matrix, false, false}, 1, 2);
    const auto pic = c.picture(false);
    for (int y = 0; y < 2; ++y) {
        const uint8_t* line = &pic[y * 12];
        EXPECT_EQ(std::memcmp(line, line + 3, 3), 0) << "columns 0 and 1, line " << y;
        EXPECT_EQ(std::memcmp(line + 6, line + 9, 3), 0) << "columns 2 and 3, line " << y;
    }
}

TEST(EdgeDebayerImageWalk, TwoLineBandMirrorsOrReadsItsNeighbours)
{
    // Lines 0..3 of a "BA81" image; the band is lines 1 and 2.
    std::vector<uint8_t> src(4 * 8);
    kvr_test::fill_random(src.data(), src.size(), 11);
    std::vector<uint8_t> dst(2 * 8 * 3);
    auto k = get_transform_by8_to_dst_c(type_of("BGR3", 8, 2), type_of("BA81", 8, 2));
    const options opt{default_matrix, false, false};

    // Without flags: line 0 of the band uses line 1 as both neighbours and vice versa.
    k(view("BGR3", 8, 2, dst.data(), 24, img::line_order_fixed), view("BA81", 8, 2, &src[8], 8), opt);
    img::img_descriptor alone = view("BA81", 8, 2, &src[8], 8);
    EXPECT_EQ(dst, kvr_test::reference_debayer(alone, opt, 3));
    const auto mirrored = dst;

    // With both flags the lines outside the band are read instead.
    const uint32_t both = img::lines_above_valid | img::lines_below_valid;
    k(view("BGR3", 8, 2, dst.data(), 24, img::line_order_fixed), view("BA81", 8, 2, &src[8], 8, both),
      opt);
    EXPECT_EQ(dst, kvr_test::reference_debayer(view("BA81", 8, 2, &src[8], 8, both), opt, 3));
    EXPECT_NE(dst, mirrored);
}

TEST(EdgeDebayerImageWalk, BottomUpUnlessLineOrderFixed)
{
    const int w = 8, h = 6;
    std::vector<uint8_t> src(w * h);
    kvr_test::fill_random(src.data(), src.size(), 5);
    const options opt{default_matrix, false, false};
    const auto expected = kvr_test::reference_debayer(view("GBRG", w, h, src.data(), w), opt, 3);
    auto k = get_transform_by8_to_dst_c(type_of("BGR3", w, h), type_of("GBRG", w, h));

    std::vector<uint8_t> dst(w * h * 3);
    k(view("BGR3", w, h, dst.data(), w * 3, 0), view("GBRG", w, h, src.data(), w), opt);
    // The first source line is in the last destination line.
    EXPECT_EQ(kvr_test::read_lines(dst.data() + (h - 1) * w * 3, -w * 3, h, w * 3), expected);

    k(view("BGR3", w, h, dst.data(), w * 3, img::line_order_fixed), view("GBRG", w, h, src.data(), w),
      opt);
    EXPECT_EQ(dst, expected);
}

TEST(EdgeDebayerLineFunction, RejectsUnknownPatternAndReportsFirstUnconverted)
{
    std::vector<uint8_t> lines(3 * 16, 50), out(16 * 4, 0);
    const by_edge_internal::line_data l{&lines[0], &lines[16], &lines[32], out.data()};
    const options opt{default_matrix, false, false};
    using img::by_transform::by_pattern;
    using by_edge_internal::conv_by8_line_c;
    EXPECT_EQ(conv_by8_line_c<img::pixel_type::BGR24>(by_pattern(7), opt, l, 2, 16), 0);
    EXPECT_EQ(out, std::vector<uint8_t>(64, 0));
    EXPECT_EQ(conv_by8_line_c<img::pixel_type::BGR24>(by_pattern::gr, opt, l, 2, 16), 14);
    EXPECT_EQ(conv_by8_line_c<img::pixel_type::BGR24>(by_pattern::gr, opt, l, 2, 4), 2);
    EXPECT_EQ(conv_by8_line_c<img::pixel_type::BGRA32>(by_pattern::bg, opt, l, 2, 15), 14);
    EXPECT_EQ(conv_by8_line_c<img::pixel_type::BGRA32>(by_pattern::bg, opt, l, 14, 16), 14);
}

}  // namespace
