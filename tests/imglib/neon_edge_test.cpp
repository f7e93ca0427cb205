// Edge-directed demosaic of the NEON module: the rounded-mean model on the worked values of its
// rules, and on NEON builds the kernel byte for byte against that model over every instance,
// size class, band flag and line order, its getter's table, and the reads and writes at the
// smallest sizes it accepts. Elsewhere the getter declines everything.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "debayer_reference.h"
#include "kernels_neon/neon_getters.h"
#include "testutil.h"

namespace {

using img::fourcc;
using img_filter::transform::by_edge::get_transform_by8_to_dst_neon;
using img_filter::transform::by_edge::options;
using kvr_test::code_of;
using kvr_test::debayer_rules;

constexpr img::color_matrix default_matrix = img::default_color_matrix;

img::img_type type_of(const char* code, int w, int h)
{
    return {code_of(code), w, h, 0};
}

// --- The worked values, on a "BA81" image 32 wide: line 2 is blue-green, so its even columns
// --- are blue sites and its odd columns green sites. Each case sets the neighbours of one pixel.

struct probe {
    static constexpr int w = 32, h = 4;
    kvr_test::test_image src{"BA81", w, h};
    uint8_t& at(int x, int y) { return *src.at(0, x, y); }

    img::img_descriptor view() { return src.view(); }

    // Output pixel (x, 2) as B, G, R, from the model or, where there is one, the NEON kernel.
    std::array<int, 3> pixel(int x, const options& opt, bool neon)
    {
        std::vector<uint8_t> out;
        if (neon) {
            auto k = get_transform_by8_to_dst_neon(type_of("BGR3", w, h), type_of("BA81", w, h));
            if (k == nullptr) {
                ADD_FAILURE() << "no NEON kernel";
                return {};
            }
            out.assign(w * h * 3, 0);
            k(img::make_view(fourcc("BGR3"), w, h, out.data(), w * 3, img::line_order_fixed), view(), opt);
        } else {
            out = kvr_test::reference_debayer(view(), opt, 3, debayer_rules::neon);
        }
        const uint8_t* p = &out[(2 * w + x) * 3];
        return {p[0], p[1], p[2]};
    }
};

std::vector<bool> implementations()
{
#if defined(__ARM_NEON)
    return {false, true};
#else
    return {false};
#endif
}

TEST(NeonEdgeRules, GreenAtColourSitesFollowsTheFlatterDirection)
{
    struct green_case {
        int l, r, u, d, green;
    };
    const green_case cases[] = {
        {10, 20, 100, 130, 15},   // horizontal
        {10, 40, 100, 110, 105},  // vertical
        {10, 20, 100, 110, 60},   // tie: the mean of both means
        {0, 255, 0, 255, 128},    // tie, rounded up twice
    };
    for (bool neon : implementations()) {
        for (const auto& c : cases) {
            probe p;
            const int x = 10;
            p.at(x - 1, 2) = uint8_t(c.l);
            p.at(x + 1, 2) = uint8_t(c.r);
            p.at(x, 1) = uint8_t(c.u);
            p.at(x, 3) = uint8_t(c.d);
            EXPECT_EQ(p.pixel(x, {default_matrix, false, false}, neon)[1], c.green)
                << (neon ? "NEON" : "model") << " l " << c.l << " r " << c.r << " u " << c.u << " d " << c.d;
        }
    }
}

TEST(NeonEdgeRules, SmoothingOfGreenSites)
{
    struct smooth_case {
        int ul, ur, dl, dr, green;
    };
    const smooth_case cases[] = {
        {100, 106, 100, 200, 114},  // differences of 6 smooth; dr enters the mean untested
        {100, 107, 100, 200, 100},  // a difference of 7 does not
        {106, 100, 100, 0, 89},
        {0, 6, 6, 255, 84},
    };
    for (bool neon : implementations()) {
        for (const auto& c : cases) {
            probe p;
            const int x = 11;
            p.at(x, 2) = 100;
            p.at(x - 1, 1) = uint8_t(c.ul);
            p.at(x + 1, 1) = uint8_t(c.ur);
            p.at(x - 1, 3) = uint8_t(c.dl);
            p.at(x + 1, 3) = uint8_t(c.dr);
            EXPECT_EQ(p.pixel(x, {default_matrix, false, true}, neon)[1], c.green)
                << (neon ? "NEON" : "model") << " ul " << c.ul << " ur " << c.ur << " dl " << c.dl;
            EXPECT_EQ(p.pixel(x, {default_matrix, false, false}, neon)[1], 100) << "not smoothing";
        }
    }
}

TEST(NeonEdgeRules, ColourMatrixRoundsAndClamps)
{
    // A flat image of one colour: fill a "BA81" mosaic with red 200, green 100, blue 50.
    auto flat = [](probe& p, int red, int green, int blue) {
        for (int y = 0; y < probe::h; ++y) {
            for (int x = 0; x < probe::w; ++x) {
                const bool blue_line = y % 2 == 0;
                const bool colour_site = (x % 2 == 0) == blue_line;
                p.at(x, y) = uint8_t(colour_site ? (blue_line ? blue : red) : green);
            }
        }
    };
    struct matrix_case {
        img::color_matrix m;
        int red, green, blue;
        std::array<int, 3> bgr;
    };
    const matrix_case cases[] = {
        {{{90, -13, -13, -13, 90, -13, -13, -13, 90}}, 200, 100, 50, {9, 90, 251}},
        {{{32, 0, 0, 0, 64, 0, 0, 0, 64}}, 3, 3, 3, {3, 3, 2}},        // (96 + 32) >> 6
        {{{128, 0, 0, 0, 64, 0, 0, 0, 64}}, 255, 0, 0, {0, 0, 255}},  // 510 clamps
        {{{-64, 0, 0, 0, 64, 0, 0, 0, 64}}, 200, 0, 0, {0, 0, 0}},    // negative clamps
        // Rows beyond +-128 wrap in 16 bits: 300 * 255 = 76500 = 10964 mod 65536.
        {{{300, 0, 0, 0, 64, 0, 0, 0, 64}}, 255, 0, 0, {0, 0, 171}},
    };
    for (bool neon : implementations()) {
        for (const auto& c : cases) {
            probe p;
            flat(p, c.red, c.green, c.blue);
            for (int x : {10, 11}) {
                const auto px = p.pixel(x, {c.m, true, false}, neon);
                EXPECT_EQ(px, c.bgr) << (neon ? "NEON" : "model") << " x " << x << " m0 " << c.m.m[0];
            }
        }
    }
}

#if defined(__ARM_NEON)

// --- The kernel against the model.

// A source view inside a buffer that has a line of its own above and below it (unlike the
// mirrored lines), and a destination ending at an inaccessible page.
struct edge_run {
    int w, h, bytes;
    kvr_test::test_image src;  // line -1, the view's h lines, line h
    kvr_test::test_image dst;

    edge_run(int w_, int h_, int bytes_)
        : w(w_), h(h_), bytes(bytes_), src(0u, w_, h_, {.lines_above = 1, .lines_below = 1}),
          dst(0u, w_, h_, {.channels = bytes_, .memory = kvr_test::image_memory::page_end})
    {
    }

    img::img_descriptor src_view(const char* code, uint32_t flags) { return src.view_as(code_of(code), flags); }

    // Runs the NEON kernel; returns the picture top-down in source line order.
    std::vector<uint8_t> run(const char* src_code, const char* dst_code, const options& opt, uint32_t src_flags,
                             bool fixed)
    {
        auto k = get_transform_by8_to_dst_neon(type_of(dst_code, w, h), type_of(src_code, w, h));
        if (k == nullptr) {
            ADD_FAILURE() << "declined";
            return {};
        }
        dst.fill(0x5a);
        const int pitch = w * bytes;
        k(dst.view_as(code_of(dst_code), fixed ? img::line_order_fixed : 0u), src_view(src_code, src_flags), opt);
        if (fixed) {
            return kvr_test::read_lines(dst.data(), pitch, h, pitch);
        }
        return kvr_test::read_lines(dst.data() + std::size_t(h - 1) * pitch, -pitch, h, pitch);
    }
};

using instance = std::tuple<const char*, const char*, bool, bool>;  // src, dst, smooth, matrix

class NeonEdgeModel : public testing::TestWithParam<instance> {
protected:
    options opt() const
    {
        const auto& [src, dst, smooth, matrix] = GetParam();
        // Negative terms reach the lower clamp, 120 + 16 the upper one.
        return {{{120, -40, -16, -30, 100, -6, 8, -60, 116}}, matrix, smooth};
    }
    int bytes() const { return std::string(std::get<1>(GetParam())) == "BGR4" ? 4 : 3; }
};

struct size_case {
    int w, h;
};

// The smallest width, widths of one block plus one pair, one and a half blocks with and without
// a pair more, a full line; heights of one line pair, two pairs and a few blocks of lines.
constexpr size_case sizes[] = {{32, 2}, {34, 4}, {48, 64}, {50, 4}, {1920, 4}};

TEST_P(NeonEdgeModel, EqualsTheModelByteForByte)
{
    const auto& [src_code, dst_code, smooth, matrix] = GetParam();
    for (const size_case& sz : sizes) {
        for (int content = 0; content < 2; ++content) {
            SCOPED_TRACE(testing::Message() << sz.w << "x" << sz.h << (content ? " structured" : " random"));
            edge_run r(sz.w, sz.h, bytes());
            if (content == 0) {
                r.src.fill_random(unsigned(sz.w * 7 + sz.h));
            } else {
                kvr_test::fill_structured(r.src.buffer(), sz.w, sz.h + 2, sz.w, unsigned(sz.w + sz.h));
            }
            const auto expected =
                kvr_test::reference_debayer(r.src_view(src_code, 0), opt(), bytes(), debayer_rules::neon);
            EXPECT_TRUE(kvr_test::same_bytes(r.run(src_code, dst_code, opt(), 0, true), expected));
        }
    }
}

std::string instance_name(const testing::TestParamInfo<instance>& info)
{
    const auto& [src, dst, smooth, matrix] = info.param;
    return std::string(src) + "_" + dst + (smooth ? "_smooth" : "") + (matrix ? "_matrix" : "");
}

INSTANTIATE_TEST_SUITE_P(AllInstances, NeonEdgeModel,
                         testing::Combine(testing::Values("BA81", "GRBG", "RGGB", "GBRG"),
                                          testing::Values("BGR3", "BGR4"), testing::Bool(), testing::Bool()),
                         instance_name);

TEST(NeonEdge, FullHdStripOfTheDisplaysInstances)
{
    for (const char* code : {"BA81", "GRBG", "RGGB", "GBRG"}) {
        SCOPED_TRACE(code);
        edge_run r(1920, 64, 3);
        r.src.fill_random(3);
        const options opt{default_matrix, false, false};
        const auto expected = kvr_test::reference_debayer(r.src_view(code, 0), opt, 3, debayer_rules::neon);
        EXPECT_TRUE(kvr_test::same_bytes(r.run(code, "BGR3", opt, 0, true), expected));
    }
}

TEST(NeonEdge, BandFlagsReadTheNeighbourLinesAndLineOrderFollowsFlagFour)
{
    const options plain{default_matrix, false, false};
    for (const char* code : {"BA81", "GBRG"}) {
        edge_run r(64, 4, 4);
        r.src.fill_random(21);
        const auto mirrored =
            kvr_test::reference_debayer(r.src_view(code, 0), plain, 4, debayer_rules::neon);
        for (uint32_t flags = 0; flags < 4; ++flags) {
            for (bool fixed : {true, false}) {
                SCOPED_TRACE(testing::Message() << code << " flags " << flags << (fixed ? " fixed" : " bottom-up"));
                const auto expected =
                    kvr_test::reference_debayer(r.src_view(code, flags), plain, 4, debayer_rules::neon);
                EXPECT_TRUE(kvr_test::same_bytes(r.run(code, "BGR4", plain, flags, fixed), expected));
                // The neighbour lines differ from the mirrored ones, so each flag shows.
                const std::size_t line = std::size_t(r.w) * 4;
                const bool top_same = std::equal(expected.begin(), expected.begin() + line, mirrored.begin());
                const bool bottom_same = std::equal(expected.end() - line, expected.end(), mirrored.end() - line);
                EXPECT_EQ(top_same, (flags & img::lines_above_valid) == 0);
                EXPECT_EQ(bottom_same, (flags & img::lines_below_valid) == 0);
            }
        }
    }
}

TEST(NeonEdge, SmallestSizesReadAndWriteOnlyTheirImages)
{
    // Source and destination both end at an inaccessible page: a read or write past either
    // faults.
    for (const auto& [w, h] : {std::pair{32, 2}, {34, 2}, {64, 2}}) {
        for (const char* dst_code : {"BGR3", "BGR4"}) {
            SCOPED_TRACE(testing::Message() << w << "x" << h << " " << dst_code);
            const int bytes = dst_code[3] == '4' ? 4 : 3;
            kvr_test::page_end_buffer src(std::size_t(w) * h);
            kvr_test::page_end_buffer dst(std::size_t(w) * h * bytes);
            kvr_test::fill_random(src.data(), src.size(), unsigned(w));
            auto k = get_transform_by8_to_dst_neon(type_of(dst_code, w, h), type_of("RGGB", w, h));
            ASSERT_NE(k, nullptr);
            const options plain{default_matrix, false, false};
            const auto s = img::make_view(fourcc("RGGB"), w, h, src.data(), w);
            k(img::make_view(code_of(dst_code), w, h, dst.data(), w * bytes, img::line_order_fixed), s, plain);
            EXPECT_TRUE(kvr_test::same_bytes(std::vector<uint8_t>(dst.data(), dst.data() + dst.size()),
                                             kvr_test::reference_debayer(s, plain, bytes, debayer_rules::neon)));
        }
    }
}

TEST(NeonEdge, DeclinedSizesCalledAnywayStayInsideTheImages)
{
    // The getter declines odd widths, but a kernel handed one still reads and writes only the
    // two images (their results are not defined).
    for (const int w : {33, 35, 63}) {
        SCOPED_TRACE(w);
        kvr_test::page_end_buffer src(std::size_t(w) * 4);
        kvr_test::page_end_buffer dst(std::size_t(w) * 4 * 3);
        kvr_test::fill_random(src.data(), src.size(), 8);
        auto k = get_transform_by8_to_dst_neon(type_of("BGR3", 32, 4), type_of("BA81", 32, 4));
        ASSERT_NE(k, nullptr);
        k(img::make_view(fourcc("BGR3"), w, 4, dst.data(), w * 3, img::line_order_fixed),
          img::make_view(fourcc("BA81"), w, 4, src.data(), w), {default_matrix, false, false});
    }
}

// --- The getter.

TEST(NeonEdgeGetter, AcceptsEvenEqualSizesFrom32By2)
{
    struct getter_case {
        const char* src;
        int sw, sh;
        const char* dst;
        int dw, dh;
        int bytes;  // 0: declined
    };
    const getter_case cases[] = {
        {"BA81", 32, 2, "BGR3", 32, 2, 3},       {"GBRG", 640, 480, "BGR4", 640, 480, 4},
        {"GRBG", 1920, 1080, "BGR3", 1920, 1080, 3}, {"RGGB", 34, 4, "BGR4", 34, 4, 4},
        {"BA81", 31, 2, "BGR3", 31, 2, 0},       {"BA81", 32, 1, "BGR3", 32, 1, 0},
        {"BA81", 64, 8, "BGR3", 66, 8, 0},       {"BA81", 64, 8, "BGR3", 64, 10, 0},
        {"BA81", 64, 8, "RGB6", 64, 8, 0},       {"BA16", 64, 8, "BGR3", 64, 8, 0},
        {"Y800", 64, 8, "BGR3", 64, 8, 0},       {"BA81", 64, 8, "YU8p", 64, 8, 0},
        // Odd widths and heights do not fit its blocks and line pairs: the portable kernel's.
        {"BA81", 33, 4, "BGR3", 33, 4, 0},       {"RGGB", 64, 5, "BGR4", 64, 5, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.src << " " << c.sw << "x" << c.sh << " -> " << c.dst << " " << c.dw
                                        << "x" << c.dh);
        auto k = get_transform_by8_to_dst_neon(type_of(c.dst, c.dw, c.dh), type_of(c.src, c.sw, c.sh));
        if (c.bytes == 0) {
            EXPECT_EQ(k, nullptr);
            continue;
        }
        ASSERT_NE(k, nullptr);
        // The pixel size shows in the output: "BGR4" writes alpha 255 at byte 3.
        std::vector<uint8_t> src(std::size_t(c.sw) * c.sh, 100), dst(std::size_t(c.sw) * c.sh * c.bytes, 0);
        k(img::make_view(code_of(c.dst), c.sw, c.sh, dst.data(), c.sw * c.bytes, img::line_order_fixed),
          img::make_view(code_of(c.src), c.sw, c.sh, src.data(), c.sw), {default_matrix, false, false});
        EXPECT_EQ(dst[3], c.bytes == 4 ? 255 : 100);
    }
}

#else

TEST(NeonEdgeGetter, DeclinesEverythingWithoutNeon)
{
    for (const char* dst : {"BGR3", "BGR4"}) {
        EXPECT_EQ(get_transform_by8_to_dst_neon(type_of(dst, 640, 480), type_of("BA81", 640, 480)), nullptr);
    }
}

#endif

}  // namespace
