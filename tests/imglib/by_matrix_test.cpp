// Matrix debayer kernels: every destination of both depths and every pattern against the
// pixel reference (exact to the float chain, within 1 of the double-precision colour path),
// bands, band flags, small and odd sizes inside page-end and guarded buffers, the getter table.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "colour_reference.h"
#include "debayer_reference.h"
#include "kernels_c/by_matrix_c.h"
#include "testutil.h"

namespace {

using by_matrix_impl::by_alg_options;
using img::fourcc;
using img_filter::transform::by_matrix::get_transform_bayer_to_dst_c;
using kvr_test::guarded_buffer;
using kvr_test::page_end_buffer;

using kvr_test::code_of;

// The 16-bit Bayer codes; every other source here is 8-bit, which decides the sample size and the
// reference's element type.
bool is16(const std::string& src)
{
    return src == "BA16" || src == "GB16" || src == "BG16" || src == "RG16";
}

by_alg_options neutral()
{
    // Saturation 1, hue 0, the other two adjustments at 0 and the colour matrix not applied.
    return {img::default_color_matrix, false, 0.0f, 0.0f, 1.0f, 0.0f};
}

// Options that reach both clamps: a strong matrix and every adjustment.
by_alg_options strong()
{
    // Each row sums to 64 (120 - 40 - 16, -30 + 100 - 6, 8 - 60 + 116), the identity scale, so
    // equal R, G and B stay equal before the adjustments act.
    const img::color_matrix m{{120, -40, -16, -30, 100, -6, 8, -60, 116}};
    return {m, true, 0.3f, -0.1f, 1.6f, 0.3f};
}

struct dst_layout {
    bool planar;
    int sample;  // bytes per stored value
    int pixel;   // bytes per pixel of an interleaved line
};

dst_layout layout_of(const std::string& dst)
{
    if (dst == "BGR3") return {false, 1, 3};
    if (dst == "BGR4") return {false, 1, 4};
    // RGB6 stores four 16-bit values per pixel, the fourth being alpha.
    if (dst == "RGB6") return {false, 2, 8};
    if (dst == "YU8p") return {true, 1, 1};
    // Any code not named above gets the 16-bit planar layout.
    return {true, 2, 2};  // YUGp
}

// A source of w x h samples ending at an inaccessible page. Bottom-up views put line 0 at
// the highest address, so a read above line 0 faults as well as one below the last line.
kvr_test::test_image bayer_source(int w, int h, int sample, int pad = 0)
{
    // The image is made without a code; bayer_view supplies one, so the same bytes can be read as
    // any pattern.
    return kvr_test::test_image(0u, w, h, {.sample = sample, .pad = pad, .memory = kvr_test::image_memory::page_end});
}

img::img_descriptor bayer_view(const kvr_test::test_image& src, const std::string& code, bool bottom_up,
                               uint32_t flags = 0)
{
    const img::img_descriptor d = src.view(code, flags);
    // upside_down makes the view bottom-up over the same bytes.
    return bottom_up ? img::upside_down(d) : d;
}

// A destination in a guarded buffer with padded lines and plane gaps, written in its own line
// order, read back by channel.
struct bayer_dest {
    dst_layout l;
    kvr_test::test_image img;
    // Lines are padded by 5 bytes and planar codes get 3-byte gaps between planes, all filled with
    // 0x5a, so a write outside the image shows in intact().
    bayer_dest(const std::string& code, int w, int h)
        : l(layout_of(code)),
          img(code, w, h,
              {.sample = l.sample, .channels = l.pixel / l.sample, .planes = l.planar ? 3 : 1, .pad = 5,
               .gap = l.planar ? 3 : 0, .fill = 0x5a})
    {
    }
    img::img_descriptor view(const std::string& code) const { return img.view(code, img::line_order_fixed); }
    // Channel i (R/Y, G/U, B/V) of pixel (x, y).
    int value(int x, int y, int i) const
    {
        // Interleaved pixels hold B, G, R (and alpha) in that order, so channel i sits at 2 - i:
        // red of BGR4 pixel 3 is value 3 * 4 + 2 = 14 of the line.
        return l.planar ? img.get(i, x, y) : img.get(x * channels() + 2 - i, y);
    }
    // Alpha is the fourth value of a four-channel pixel.
    int alpha(int x, int y) const { return img.get(x * channels() + 3, y); }
    int channels() const { return l.pixel / l.sample; }
};

// Runs the kernel from the getter and compares every value with the reference.
void expect_reference(const std::string& src_code, const std::string& dst_code, const img::img_descriptor& src,
                      bayer_dest& dst, const by_alg_options& o, const std::string& what)
{
    // The kernel comes from the getter, so each case also proves that the getter accepts the pair.
    auto kernel = get_transform_bayer_to_dst_c(dst.view(dst_code), src);
    ASSERT_NE(kernel, nullptr) << what;
    kernel(dst.view(dst_code), src, o);
    // The reference is typed by source sample size and gives, for each pixel, the exact
    // float-chain result and the ideal double-precision one.
    const auto ref = is16(src_code) ? kvr_test::reference_matrix_debayer<uint16_t>(src, o, code_of(dst_code))
                                    : kvr_test::reference_matrix_debayer<uint8_t>(src, o, code_of(dst_code));
    int worst = 0;
    for (int y = 0; y < src.height; ++y) {
        for (int x = 0; x < src.width; ++x) {
            const auto& r = ref[std::size_t(y) * src.width + x];
            for (int i = 0; i < 3; ++i) {
                const int v = dst.value(x, y, i);
                // The kernel must match the float chain bit for bit; the double path may differ by
                // at most 1, tracked in worst.
                ASSERT_EQ(v, r.exact[i]) << what << " at " << x << "," << y << " channel " << i;
                worst = std::max(worst, std::abs(v - r.ideal[i]));
            }
            // Only BGR4 and RGB6 have a fourth channel, which must be fully opaque: 255 or 65535.
            if (!dst.l.planar && dst.l.pixel != 3) {
                ASSERT_EQ(dst.alpha(x, y), dst.l.sample == 1 ? 255 : 65535) << what;
            }
        }
    }
    EXPECT_LE(worst, 1) << what << ": the double-precision colour path differs";
    // intact() checks that padding, plane gaps and guards still hold their fill.
    EXPECT_TRUE(dst.img.intact()) << what;
}

struct pair_case {
    const char* src;
    const char* dst;
};

// Each 8-bit pattern appears with two 8-bit destinations, and each 16-bit pattern with both 16-bit
// destinations.
const pair_case all_pairs[] = {
    {"BA81", "BGR3"}, {"GRBG", "BGR4"}, {"RGGB", "YU8p"}, {"GBRG", "BGR3"}, {"BA81", "YU8p"}, {"GRBG", "BGR3"},
    {"RGGB", "BGR4"}, {"GBRG", "YU8p"}, {"BA16", "RGB6"}, {"GB16", "YUGp"}, {"BG16", "RGB6"}, {"RG16", "YUGp"},
    {"BA16", "YUGp"}, {"GB16", "RGB6"}, {"BG16", "YUGp"}, {"RG16", "RGB6"},
};

TEST(MatrixDebayer, EveryPairAndPatternMatchesTheReference)
{
    // A new seed per run: 16 pairs x 2 option sets x 2 line orders = 64 distinct sources.
    unsigned seed = 1;
    for (const pair_case& c : all_pairs) {
        for (const by_alg_options& o : {neutral(), strong()}) {
            for (const bool bottom_up : {false, true}) {
                // 20 x 8 with 3 bytes of line padding, so the kernel must step by the pitch and
                // not by the width.
                kvr_test::test_image src = bayer_source(20, 8, is16(c.src) ? 2 : 1, 3);
                src.fill_random(seed++);
                bayer_dest dst(c.dst, 20, 8);
                expect_reference(c.src, c.dst, bayer_view(src, c.src, bottom_up), dst, o,
                                 std::string(c.src) + "->" + c.dst + (bottom_up ? " bottom-up" : ""));
            }
        }
    }
}

TEST(MatrixDebayer, RandomOptionsMatchTheReference)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    for (int n = 0; n < 12; ++n) {
        by_alg_options o{};
        // Two runs in three apply the random matrix.
        o.apply_color_matrix = n % 3 != 0;
        for (auto& m : o.color_matrix.m) {
            // rng() % 161 - 48 spans -48..112.
            m = int16_t(int(rng() % 161) - 48);
        }
        o.brightness = unit(rng) * 0.3f;
        o.contrast = unit(rng);
        o.saturation = 1.0f + unit(rng);
        o.hue = unit(rng);
        // n % 16 with n below 12 picks the first 12 pairs.
        const pair_case& c = all_pairs[n % 16];
        kvr_test::test_image src = bayer_source(14, 6, is16(c.src) ? 2 : 1);
        src.fill_random(100 + n);
        bayer_dest dst(c.dst, 14, 6);
        expect_reference(c.src, c.dst, bayer_view(src, c.src, false), dst, o, "options " + std::to_string(n));
    }
}

// Widths 6 to 9 and heights 2, 3, 5 (odd sizes, fewer than four lines): every value as the
// reference gives it, with rows and columns substituted inside the image.
TEST(MatrixDebayer, SmallAndOddSizesStayInsideTheImages)
{
    unsigned seed = 40;
    for (const char* src_code : {"GRBG", "RG16"}) {
        const std::string dst_code = is16(src_code) ? "RGB6" : "BGR3";
        for (int w = 5; w <= 9; ++w) {
            for (int h : {2, 3, 4, 5}) {
                for (const bool bottom_up : {false, true}) {
                    kvr_test::test_image src = bayer_source(w, h, is16(src_code) ? 2 : 1);
                    src.fill_random(seed++);
                    bayer_dest dst(dst_code, w, h);
                    const std::string what = std::string(src_code) + " " + std::to_string(w) + "x" + std::to_string(h);
                    // Width 5 is below the getter's limit, so only the refusal is checked.
                    if (w < 6) {
                        EXPECT_EQ(get_transform_bayer_to_dst_c(dst.view(dst_code), bayer_view(src, src_code, bottom_up)),
                                  nullptr);
                        continue;
                    }
                    expect_reference(src_code, dst_code, bayer_view(src, src_code, bottom_up), dst, strong(), what);
                }
            }
        }
    }
}

// Direct calls below the getter's limits (the NEON module hands narrow images over unchanged)
// write nothing and read nothing outside the source.
TEST(MatrixDebayer, DirectCallsBelowTheLimitsWriteNothing)
{
    struct size {
        int w, h;
    };
    // Widths below 6, heights below 2, a zero width and a negative width.
    for (const size s : {size{5, 8}, size{1, 1}, size{8, 1}, size{0, 4}, size{-3, 4}}) {
        for (const bool sixteen : {false, true}) {
            const int sample = sixteen ? 2 : 1;
            // max with 1 keeps the buffer and the pitch positive for the zero and negative widths;
            // the page-end buffer faults on any read past it.
            page_end_buffer src(std::size_t(std::max(s.w, 1)) * std::max(s.h, 1) * sample);
            // 512 bytes of 0x77 at a 64-byte pitch; any byte the kernel writes shows as changed.
            guarded_buffer dst(64 * 8, 0x77);
            img::img_descriptor sv = img::make_view(sixteen ? fourcc("BG16") : fourcc("BA81"), s.w, s.h,
                                                          src.data(), std::max(s.w, 1) * sample);
            img::img_descriptor dv = img::make_view(sixteen ? fourcc("RGB6") : fourcc("BGR3"), s.w, s.h,
                                                          dst.data(), 64);
            if (sixteen) {
                // Called directly without the getter, so the kernels themselves must refuse these
                // sizes.
                img_filter::transform::by_matrix::functions::transform_by16_to_dest_by_mtx_c(dv, sv, strong());
            } else {
                img_filter::transform::by_matrix::functions::transform_by8_to_dest_by_mtx_c(dv, sv, strong());
            }
            for (std::size_t i = 0; i < dst.size(); ++i) {
                ASSERT_EQ(dst.data()[i], 0x77) << s.w << "x" << s.h;
            }
            ASSERT_TRUE(dst.intact());
        }
    }
}

TEST(MatrixDebayer, OtherDestinationsAreLeftUntouched)
{
    kvr_test::test_image src = bayer_source(16, 4, 1);
    src.fill_random(3);
    // 16 x 4 pixels at a 128-byte pitch, enough for the widest 8-byte pixel; all four calls must
    // leave every 0x11 byte in place.
    guarded_buffer dst(16 * 4 * 8, 0x11);
    for (const char* code : {"Y800", "RGB6", "YUGp", "BGR3"}) {
        img::img_descriptor dv = img::make_view(code_of(code), 16, 4, dst.data(), 16 * 8);
        // The 16-bit kernel refuses the 8-bit destinations and the other way round.
        if (std::string(code) == "BGR3") {
            img_filter::transform::by_matrix::functions::transform_by16_to_dest_by_mtx_c(dv, bayer_view(src, "BG16", false),
                                                                                        neutral());
        } else {
            img_filter::transform::by_matrix::functions::transform_by8_to_dest_by_mtx_c(dv, bayer_view(src, "BA81", false),
                                                                                       neutral());
        }
    }
    for (std::size_t i = 0; i < dst.size(); ++i) {
        ASSERT_EQ(dst.data()[i], 0x11);
    }
}

// A band with both flags reads two rows above and below itself and writes exactly its lines;
// four bands equal the whole image.
TEST(MatrixDebayer, BandsReadTheirNeighbourRowsAndEqualTheWholeImage)
{
    for (const pair_case& c : {pair_case{"RGGB", "BGR4"}, pair_case{"GB16", "YUGp"}}) {
        // Bands of 8, 8, 12 and 12 lines cover all 40 lines.
        const int w = 18, h = 40;
        kvr_test::test_image src = bayer_source(w, h, is16(c.src) ? 2 : 1, 2);
        src.fill_random(9);
        bayer_dest whole(c.dst, w, h), banded(c.dst, w, h);
        const img::img_descriptor s = bayer_view(src, c.src, false);
        // The kernel is chosen from the whole-image views, and the same function then serves every
        // band.
        auto kernel = get_transform_bayer_to_dst_c(whole.view(c.dst), s);
        ASSERT_NE(kernel, nullptr);
        kernel(whole.view(c.dst), s, strong());
        const int lines[] = {8, 8, 12, 12};
        int first = 0;
        for (int i = 0; i < 4; ++i) {
            // Each band copies the whole views, sets its height and moves both data pointers down
            // past the lines before it; pitches stay unchanged.
            img::img_descriptor sb = s, db = banded.view(c.dst);
            sb.height = db.height = lines[i];
            sb.data += std::ptrdiff_t(first) * s.pitch;
            db.data += std::ptrdiff_t(first) * db.pitch;
            // Inner band edges mark the neighbouring rows valid, so they are read as in the
            // whole-image pass; the top of band 0 and the bottom of band 3 are true image edges
            // and get no flag.
            sb.flags = (i > 0 ? uint32_t(img::lines_above_valid) : 0u) | (i < 3 ? uint32_t(img::lines_below_valid) : 0u);
            kernel(db, sb, strong());
            first += lines[i];
        }
        // Equality is bytewise, padding and plane gaps included.
        EXPECT_TRUE(kvr_test::same_bytes(banded.img.bytes(), whole.img.bytes()))
            << c.src;
        EXPECT_TRUE(banded.img.intact());
    }
}

TEST(MatrixDebayer, BandFlagsDecideWhichRowsAreRead)
{
    const int w = 12, h = 12;
    kvr_test::test_image src = bayer_source(w, h, 1);
    src.fill_random(21);
    // The middle band, lines 4..7, once with both flags and once with none.
    for (const uint32_t flags : {0u, 3u}) {
        img::img_descriptor band = bayer_view(src, "GBRG", false, flags);
        band.data += 4 * band.pitch;
        band.height = 4;
        bayer_dest dst("BGR3", w, 4);
        // The reference honours the band view's flags, so this checks both the edge substitution
        // and the reads past the band.
        expect_reference("GBRG", "BGR3", band, dst, strong(), "flags " + std::to_string(flags));
        // With the flags the rows outside the band count: changing row 2 changes band line 0.
        if (flags == 3u) {
            const int before = dst.value(5, 0, 1);
            for (int x = 0; x < w; ++x) {
                src.data()[2 * src.pitch() + x] ^= 0xff;
            }
            bayer_dest again("BGR3", w, 4);
            get_transform_bayer_to_dst_c(again.view("BGR3"), band)(again.view("BGR3"), band, strong());
            EXPECT_NE(again.value(5, 0, 1), before);
        }
    }
}

TEST(MatrixDebayer, BorderColumnsRepeatTheirInnerNeighbour)
{
    for (const pair_case& c : {pair_case{"BA81", "BGR4"}, pair_case{"GRBG", "YU8p"}, pair_case{"RG16", "YUGp"},
                               pair_case{"BA16", "RGB6"}}) {
        // Columns 2..w-3 (2..8 for w = 11) are computed from a full five-column window; the two
        // outer columns on each side must repeat the nearest computed one.
        kvr_test::test_image src = bayer_source(11, 6, is16(c.src) ? 2 : 1);
        src.fill_random(31);
        bayer_dest dst(c.dst, 11, 6);
        const img::img_descriptor sv = bayer_view(src, c.src, false);
        get_transform_bayer_to_dst_c(dst.view(c.dst), sv)(dst.view(c.dst), sv, strong());
        for (int y = 0; y < 6; ++y) {
            for (int i = 0; i < 3; ++i) {
                EXPECT_EQ(dst.value(0, y, i), dst.value(2, y, i)) << c.dst;
                EXPECT_EQ(dst.value(1, y, i), dst.value(2, y, i)) << c.dst;
                EXPECT_EQ(dst.value(9, y, i), dst.value(8, y, i)) << c.dst;
                EXPECT_EQ(dst.value(10, y, i), dst.value(8, y, i)) << c.dst;
            }
        }
    }
}

TEST(MatrixDebayer, FlatImagesAtTheExtremes)
{
    struct row {
        const char* src;
        const char* dst;
        by_alg_options opt;
        int value;     // flat source value
        int expected;  // every channel (or chroma only, for saturation 0 on planar destinations)
        bool chroma_only;
    };
    by_alg_options bright = neutral();
    // Brightness 1 lifts every channel to the clamp, so even a black source ends at 255.
    bright.brightness = 1.0f;
    by_alg_options grey = neutral();
    // Saturation 0 puts chroma at mid-range, with 127.5 stored as 127 and 32767.5 as 32767; luma
    // is not checked for these rows.
    grey.saturation = 0.0f;
    const row rows[] = {
        {"GRBG", "BGR3", bright, 40, 255, false}, {"RGGB", "BGR4", bright, 0, 255, false},
        {"BA81", "YU8p", grey, 200, 127, true},   {"BG16", "YUGp", grey, 1000, 32767, true},
    };
    for (const row& r : rows) {
        const int sample = is16(r.src) ? 2 : 1;
        kvr_test::test_image src = bayer_source(8, 4, sample);
        for (int i = 0; i < 8 * 4; ++i) {
            // Every sample of the 8 x 4 source gets the same value, copied sample bytes at a time.
            std::memcpy(src.data() + i * sample, &r.value, sample);
        }
        bayer_dest dst(r.dst, 8, 4);
        const img::img_descriptor sv = bayer_view(src, r.src, false);
        get_transform_bayer_to_dst_c(dst.view(r.dst), sv)(dst.view(r.dst), sv, r.opt);
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 8; ++x) {
                for (int i = r.chroma_only ? 1 : 0; i < 3; ++i) {
                    ASSERT_EQ(dst.value(x, y, i), r.expected) << r.src << "->" << r.dst << " " << x << "," << y;
                }
            }
        }
    }
}

TEST(MatrixDebayer, GetterTable)
{
    // A type with code, width and height; the getter decides from these alone, with no pixel
    // memory.
    auto type = [](const char* c, int w = 16, int h = 8) { return img::img_type{code_of(c), w, h, 0}; };
    using functions_t = kernel_func_list::by_matrix_kernel;
    const functions_t k8 = img_filter::transform::by_matrix::functions::transform_by8_to_dest_by_mtx_c;
    const functions_t k16 = img_filter::transform::by_matrix::functions::transform_by16_to_dest_by_mtx_c;
    for (const char* s : {"BA81", "GRBG", "RGGB", "GBRG"}) {
        for (const char* d : {"BGR3", "BGR4", "YU8p"}) {
            // 8-bit sources accept the three 8-bit destinations.
            EXPECT_EQ(get_transform_bayer_to_dst_c(type(d), type(s)), k8) << s << d;
        }
        for (const char* d : {"RGB6", "YUGp", "Y800", "BGR3"}) {
            // BGR3 is the one accepted code in this list; 16-bit and grey destinations are
            // refused.
            EXPECT_EQ(get_transform_bayer_to_dst_c(type(d), type(s)), std::string(d) == "BGR3" ? k8 : nullptr) << s << d;
        }
    }
    // 16-bit sources accept only the two 16-bit destinations; Y16 is refused as well.
    for (const char* s : {"BA16", "GB16", "BG16", "RG16"}) {
        for (const char* d : {"RGB6", "YUGp"}) {
            EXPECT_EQ(get_transform_bayer_to_dst_c(type(d), type(s)), k16) << s << d;
        }
        for (const char* d : {"BGR3", "BGR4", "YU8p", "Y16 "}) {
            EXPECT_EQ(get_transform_bayer_to_dst_c(type(d), type(s)), nullptr) << s << d;
        }
    }
    for (const char* s : {"BY8 ", "Y800", "CBY0", "GRCp", "BGR3"}) {
        // Non-Bayer sources are refused.
        EXPECT_EQ(get_transform_bayer_to_dst_c(type("BGR3"), type(s)), nullptr) << s;
    }
    // Equal sizes, at least 6 x 2.
    EXPECT_EQ(get_transform_bayer_to_dst_c(type("BGR3", 16, 6), type("RGGB", 16, 8)), nullptr);
    EXPECT_EQ(get_transform_bayer_to_dst_c(type("BGR3", 18, 8), type("RGGB", 16, 8)), nullptr);
    EXPECT_EQ(get_transform_bayer_to_dst_c(type("BGR3", 5, 8), type("RGGB", 5, 8)), nullptr);
    EXPECT_EQ(get_transform_bayer_to_dst_c(type("BGR3", 16, 1), type("RGGB", 16, 1)), nullptr);
    // 6 x 2 is the smallest accepted size; a mismatched height or width, width 5 and height 1 are
    // refused above.
    EXPECT_EQ(get_transform_bayer_to_dst_c(type("BGR3", 6, 2), type("RGGB", 6, 2)), k8);
}

// The line functions no kernel calls: 16-bit source to float planes (clamped, not truncated)
// and to 8-bit planes (the 16-bit value's high byte); both return the first column not done.
TEST(MatrixDebayer, SixteenBitLineFunctionsToFloatAndBytePlanes)
{
    const int w = 10;
    // Five source lines: rows[2] is the line being built, rows 0, 1 and 3, 4 are the two above and
    // the two below.
    uint16_t rows[5][w];
    std::mt19937 rng(5);
    for (auto& r : rows) {
        for (auto& v : r) {
            v = uint16_t(rng());
        }
    }
    // Float planar sets at the 16-bit range, so the results lie on a 0..65535 scale before
    // clamping.
    const auto sets = by_matrix_impl::calc_by_mat_factors(strong(), fourcc("YUfp"), 65535.0f);
    std::vector<float> fl(3 * 16, -1.0f);
    std::vector<uint8_t> by(3 * 16, 0xee);
    by_matrix_impl::transform_line_params lp{};
    for (int r = 0; r < 5; ++r) {
        lp.lines[r] = reinterpret_cast<const uint8_t*>(rows[r]);
    }
    lp.dst_line = reinterpret_cast<uint8_t*>(fl.data());
    // Plane strides are in bytes: 16 floats of 4 bytes here, 16 bytes for the byte planes below.
    lp.plane_stride = 16 * 4;
    int first = 2;
    // The loop starts at column 2, advances first over the columns it completes and stops at w - 2
    // = 8, the first column whose five-column window would leave the line.
    by_matrix_impl::transform_line_loop_c<by_matrix_impl::YUVFloatPlanar>(first, lp, w, sets.pos[1], sets.pos[0]);
    EXPECT_EQ(first, w - 2);
    lp.dst_line = by.data();
    lp.plane_stride = 16;
    // The byte variant returns that column instead of updating a reference.
    EXPECT_EQ(by_matrix_impl::internal_transform_by16_line_loop_c<by_matrix_impl::YUV8Planar>(2, lp, w, sets.pos[1],
                                                                                              sets.pos[0]),
              w - 2);
    for (int x = 0; x < 16; ++x) {
        for (int i = 0; i < 3; ++i) {
            const float f = fl[i * 16 + x];
            const uint8_t b = by[i * 16 + x];
            // Columns 0, 1, 8 and 9 keep their fill.
            if (x < 2 || x >= w - 2) {
                EXPECT_EQ(f, -1.0f);
                EXPECT_EQ(b, 0xee);
                continue;
            }
            // Even columns use the first set passed, pos[1]; odd columns use pos[0].
            const auto& set = sets.pos[x % 2 == 0 ? 1 : 0];
            float t = set.offset(i);
            const float s[6] = {float(rows[2][x]),
                                float(rows[2][x - 1] + rows[2][x + 1]),
                                float(rows[2][x - 2] + rows[2][x + 2]),
                                float(rows[1][x] + rows[3][x]),
                                float(rows[1][x - 1] + rows[1][x + 1] + rows[3][x - 1] + rows[3][x + 1]),
                                float(rows[0][x] + rows[4][x])};
            for (int k = 0; k < 6; ++k) {
                // Offset first, then fused multiply-adds in class order; the kernel must follow
                // this order to match to the last bit.
                t = std::fmaf(set.weight(i, k), s[k], t);
            }
            const float clamped = std::min(std::max(t, 0.0f), 65535.0f);
            EXPECT_EQ(f, clamped) << x << " " << i;
            // The byte plane keeps the high byte of the clamped value truncated to an integer:
            // 51234.7 gives 51234 >> 8 = 200.
            EXPECT_EQ(b, int(clamped) >> 8) << x << " " << i;
        }
    }
}

}  // namespace
