// Polarization kernels: the worked cells at 8 and 16 bits, the 8-bit formulas against long double
// over their whole domain, the tables against the formulas, the 16-bit kernels against a long
// double model, the size checks, the getters, the visualisations and the colour shuffle.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "debayer_reference.h"
#include "kernels_c/dll_export_c.h"
#include "kernels_c/polarization_c.h"
#include "polarization_images.h"
#include "testutil.h"

namespace {

namespace pol = img_filter::polarization;
using Helper = pol::PolarizationToADIHelper;
using img::fourcc;
using kvr_test::cell;
using kvr_test::code_of;
using kvr_test::out_image;
using kvr_test::raw_image;
using kvr_test::round_far;

// Looks up the portable conversion for two image types built from the codes and sizes, with the
// last field left at 0.
transform_func converter(const char* dst, int dw, int dh, const char* src, int sw, int sh)
{
    return c_func_get_image_transform_func(img::img_type{code_of(dst), dw, dh, 0},
                                           img::img_type{code_of(src), sw, sh, 0});
}

// The stated cells; the 16-bit values are those of the same cells scaled by 257.
struct worked_cell {
    cell c;
    int angle8, linearity8, dolp8, intensity8;
    int angle16, dolp16, intensity16;
};

// For {40, 20, 10, 30}: S1 = 30, S2 = -10, atan2 gives -0.3218, times 128 / pi is -13.11, plus 128
// rounds to 115; linearity sqrt(1000) / sqrt(2) = 22.36 rounds to 22, dolp 22 * 255 / 50 = 112 and
// intensity 51 >> 1 = 25.
const worked_cell worked_cells[] = {
    {{255, 128, 0, 128}, 128, 180, 180, 128, 32768, 46340, 32768},  // fully polarized: 180, not 255
    {{77, 77, 77, 77}, 128, 0, 0, 77, 32768, 0, 19789},             // unpolarized
    {{0, 0, 255, 0}, 0, 180, 180, 128, 0, 46340, 32768},            // angle 256 wraps to 0
    {{0, 255, 0, 0}, 192, 180, 0, 0, 49152, 0, 0},                  // S0 = 0: dolp 0
    {{0, 0, 0, 255}, 64, 180, 0, 0, 16384, 0, 0},
    {{40, 20, 10, 30}, 115, 22, 112, 25, 29412, 29308, 6425},
    {{255, 255, 0, 0}, 160, 255, 255, 128, 40960, 65535, 32768},  // 16 bit: clamped at 65535
};

TEST(PolarizationCells, WorkedCellsThroughEveryLayout)
{
    const int n = int(std::size(worked_cells));
    // Scaling by 257 maps 0..255 onto 0..65535, so 255 becomes 65535.
    raw_image raw8(n, 1, 1), raw16(n, 1, 2);
    for (int j = 0; j < n; ++j) {
        const cell c = worked_cells[j].c;
        raw8.put(j, 0, c);
        raw16.put(j, 0, {c.i0 * 257, c.i45 * 257, c.i90 * 257, c.i135 * 257});
    }
    // The planar destinations span four image heights, one plane a line since the image is one
    // line high.
    out_image adi1(n, 1, 4), adp1(n, 1, 1, 4), ppm1(n, 1, 4), adi2(n, 1, 8), adp2(n, 1, 2, 4), ppm2(n, 1, 8);
    struct run {
        out_image& out;
        const char* dst;
        raw_image& raw;
        const char* src;
    };
    for (const run r : {run{adi1, "ADI1", raw8, "P180"}, run{adp1, "ADp1", raw8, "P180"}, run{ppm1, "PPM1", raw8, "P180"},
                        run{adi2, "ADI2", raw16, "P116"}, run{adp2, "ADp2", raw16, "P116"},
                        run{ppm2, "PPM2", raw16, "P116"}}) {
        // n cells give a source of 2n x 2 pixels and a destination of n x 1.
        const transform_func k = converter(r.dst, n, 1, r.src, 2 * n, 2);
        ASSERT_NE(k, nullptr) << r.src << " to " << r.dst;
        k(r.out.view(r.dst), r.raw.view(r.src));
        EXPECT_TRUE(r.out.img.intact()) << r.dst;
    }
    for (int j = 0; j < n; ++j) {
        const worked_cell& e = worked_cells[j];
        const std::string at = "cell " + std::to_string(j);
        // The linearity appears in no output, so it is checked through the helper.
        EXPECT_EQ(Helper::computeLinearity(e.c.i0 - e.c.i90, e.c.i45 - e.c.i135), e.linearity8) << at;
        const int adi8[4] = {e.angle8, e.dolp8, e.intensity8, 0};
        const int adi16[4] = {e.angle16, e.dolp16, e.intensity16, 0};
        const int channels[4] = {e.c.i0, e.c.i45, e.c.i90, e.c.i135};
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(*adi1.at(0, 4 * j + k), adi8[k]) << at << " ADI1 element " << k;
            EXPECT_EQ(*adp1.at(k, j), adi8[k]) << at << " ADp1 plane " << k;
            // The "PPM" formats keep the raw samples of each cell in the order i0, i45, i90, i135.
            EXPECT_EQ(*ppm1.at(0, 4 * j + k), channels[k]) << at << " PPM1 element " << k;
            EXPECT_EQ(adi2.u16(0, 4 * j + k), adi16[k]) << at << " ADI2 element " << k;
            EXPECT_EQ(adp2.u16(k, j), adi16[k]) << at << " ADp2 plane " << k;
            EXPECT_EQ(ppm2.u16(0, 4 * j + k), channels[k] * 257) << at << " PPM2 element " << k;
        }
        // The gap after each line's pixels keeps its bytes.
        EXPECT_EQ(*adi1.at(0, 4 * n), 0xee);
    }
}

// Exact values of the 16-bit edge cases that need full-range samples.
TEST(PolarizationCells, SixteenBitEdges)
{
    // S0, S1 and S2 are given directly, so S0 can reach 131070, the sum of two full samples.
    struct row {
        int s0, s1, s2, angle, dolp;
    };
    // 50 * 65535 / sqrt(2) / 100 is 23170.5, rounded to 23170; S1 = -50 gives pi and so 65536,
    // which wraps to 0; S0 = 0 gives dolp 0 and angle 32768.
    for (const row r : {row{65535, 65535, 0, 32768, 46340}, row{100, 50, 0, 32768, 23170}, row{100, -50, 0, 0, 23170},
                        row{0, 0, 0, 32768, 0}, row{131070, 0, 65535, 49152, 23170},
                        row{65535, 65535, -65535, 24576, 65535}}) {
        EXPECT_EQ(Helper::computeAngle16bit(r.s1, r.s2), r.angle) << r.s1 << ", " << r.s2;
        EXPECT_EQ(Helper::computeNormalizedLinearity16bit(r.s0, r.s1, r.s2), r.dolp) << r.s0 << ", " << r.s1;
    }
}

// The 16-bit kernels against a long double model on random and extreme samples.
TEST(PolarizationSixteenBit, AgainstLongDoubleModel)
{
    const long double pi = 3.141592653589793238462643383279502884L;
    // 97 cells make the width odd in cells.
    const int cw = 97, ch = 64;
    raw_image raw(cw, ch, 2);
    std::vector<cell> cells;
    std::mt19937 rng(9);
    const int extremes[] = {0, 1, 65534, 65535, 32768};
    for (int k = 0; k < cw * ch; ++k) {
        // About one sample in four comes from the extremes, so 0, 1 and full scale occur often.
        auto v = [&] { return rng() % 4 == 0 ? extremes[rng() % 5] : int(rng() % 65536); };
        cells.push_back({v(), v(), v(), v()});
        raw.put(k % cw, k / cw, cells.back());
    }
    out_image adi2(cw, ch, 8), adp2(cw, ch, 2, 4);
    converter("ADI2", cw, ch, "P116", 2 * cw, 2 * ch)(adi2.view("ADI2"), raw.view("P116"));
    converter("ADp2", cw, ch, "P116", 2 * cw, 2 * ch)(adp2.view("ADp2"), raw.view("P116"));
    // The "P216" run writes to the same adp2 as the "P116" run before it, so the planar checks
    // below read whatever the later run left there.
    converter("ADp2", cw, ch, "P216", 2 * cw, 2 * ch)(adp2.view("ADp2"), raw.view("P216"));
    for (int k = 0; k < cw * ch; ++k) {
        const cell& c = cells[std::size_t(k)];
        const int j = k % cw, i = k / cw;
        const long double s0 = c.i0 + c.i90, s1 = c.i0 - c.i90, s2 = c.i45 - c.i135;
        bool near_a = false, near_d = false;
        // The mask wraps an angle of 65536, from atan2 returning pi, back to 0.
        const int angle = int(round_far(std::atan2(s2, s1) * 32768 / pi + 32768, near_a)) & 0xffff;
        const long double d = s0 == 0 ? 0 : round_far(std::sqrt(s1 * s1 + s2 * s2) * 65535 / std::sqrt(2.0L) / s0, near_d);
        // The model clamps the dolp at 65535 and gives 0 when S0 is 0.
        const int dolp = int(std::min(d, 65535.0L));
        const int expected[4] = {angle, dolp, (c.i0 + c.i90 + 1) >> 1, 0};
        for (int e = 0; e < 4; ++e) {
            if ((e == 0 && near_a) || (e == 1 && near_d)) {
                continue;
            }
            ASSERT_EQ(adi2.u16(i, 4 * j + e), expected[e]) << "cell " << k << " element " << e;
            // Plane e of the planar output begins e * ch lines down.
            ASSERT_EQ(adp2.u16(e * ch + i, j), expected[e]) << "cell " << k << " plane " << e;
        }
    }
    EXPECT_TRUE(adi2.img.intact() && adp2.img.intact());
}

using check_fn = bool (*)(int, int, int, int, int);

TEST(PolarizationSizeChecks, Table)
{
    // 2^30.
    const int big = 0x40000000;
    struct row {
        const char* name;
        check_fn check;
        int w, h, src_pitch, dst_pitch, dst_size;
        bool ok;
    };
    const check_fn adi = Helper::checkPrerequisitesForTransformPolarizationPatternToReducedADI;
    const check_fn four = Helper::checkPrerequisitesForTransformPolarizationPatternToReduced4ChannelImage;
    const check_fn adi16 = Helper::checkPrerequisitesForTransformPolarizationPatternToReducedADI16bit;
    const check_fn four16 = Helper::checkPrerequisitesForTransformPolarizationPatternToReduced4ChannelImage16bit;
    const check_fn planar = Helper::checkPrerequisitesForTransformPolarizationPatternToReducedADIPlanar;
    const check_fn planar16 = Helper::checkPrerequisitesForTransformPolarizationPatternToReducedADIPlanar16bit;
    const check_fn minimum = Helper::checkPrerequisitesForTransformPolarizationPatternToMinimum;
    const check_fn reflection = Helper::checkPrerequisitesForTransformADIToReducedReflection;
    for (const row r : {
             // w = 8, h = 6: 4 x 3 cells.
             row{"adi fits", adi, 8, 6, 8, 16, 16 + 16 * 2, true},
             row{"adi size -1", adi, 8, 6, 8, 16, 16 + 16 * 2 - 1, false},
             row{"adi dst pitch -1", adi, 8, 6, 8, 15, 1000, false},
             row{"adi src pitch -1", adi, 8, 6, 7, 16, 1000, false},
             row{"adi odd width", adi, 9, 6, 9, 16, 1000, false},
             row{"adi odd height", adi, 8, 5, 8, 16, 1000, false},
             row{"adi zero width", adi, 0, 6, 8, 16, 1000, false},
             row{"adi negative height", adi, 8, -6, 8, 16, 1000, false},
             row{"adi negative pitch", adi, 8, 6, -8, 16, 1000, false},
             row{"four fits", four, 8, 6, 8, 20, 16 + 20 * 2, true},
             row{"four size -1", four, 8, 6, 8, 20, 16 + 20 * 2 - 1, false},
             row{"adi16 fits", adi16, 8, 6, 16, 32, 32 + 32 * 2, true},
             row{"adi16 src pitch -1", adi16, 8, 6, 15, 32, 1000, false},
             row{"adi16 size -1", adi16, 8, 6, 16, 32, 32 + 32 * 2 - 1, false},
             row{"four16 fits", four16, 8, 6, 16, 32, 96, true},
             row{"four16 dst pitch -1", four16, 8, 6, 16, 31, 1000, false},
             row{"planar fits", planar, 8, 6, 8, 4, 4 + 4 * 11, true},
             row{"planar size -1", planar, 8, 6, 8, 4, 4 + 4 * 11 - 1, false},
             row{"planar dst pitch -1", planar, 8, 6, 8, 3, 1000, false},
             row{"planar16 fits", planar16, 8, 6, 16, 8, 8 + 8 * 11, true},
             row{"planar16 size -1", planar16, 8, 6, 16, 8, 8 + 8 * 11 - 1, false},
             row{"minimum fits", minimum, 8, 6, 8, 4, 4 + 4 * 2, true},
             row{"minimum size -1", minimum, 8, 6, 8, 4, 4 + 4 * 2 - 1, false},
             row{"reflection fits, odd sizes", reflection, 3, 5, 12, 3, 3 + 3 * 4, true},
             row{"reflection src pitch -1", reflection, 3, 5, 11, 3, 1000, false},
             row{"reflection size -1", reflection, 3, 5, 12, 3, 3 + 3 * 4 - 1, false},
             row{"reflection zero height", reflection, 3, 0, 12, 3, 1000, false},
             // Pitch x lines beyond 32 bits must not wrap into a pass.
             row{"adi wrapping size", adi, 2, 2 * 0x20001, 2, big / 2, 100, false},
             row{"planar wrapping size", planar, 2, 0x20000, 2, 0x10000, 100, false},
             row{"reflection wrapping width", reflection, big, 1, 16, big, big, false},
         }) {
        EXPECT_EQ(r.check(r.w, r.h, r.src_pitch, r.dst_pitch, r.dst_size), r.ok) << r.name;
    }
    struct shuffle_row {
        const char* name;
        bool sixteen;
        int w, h, a, b, c, dst_pitch, dst_size;
        bool ok;
    };
    for (const shuffle_row r : {
             // Three pixels of 1, 4, 4 and 8 bytes need pitches of at least 3, 12, 12 and 24, and
             // two lines need 48 bytes.
             shuffle_row{"8 fits", false, 3, 2, 3, 12, 12, 24, 48, true},
             shuffle_row{"8 a -1", false, 3, 2, 2, 12, 12, 24, 48, false},
             shuffle_row{"8 b -1", false, 3, 2, 3, 11, 12, 24, 48, false},
             shuffle_row{"8 c -1", false, 3, 2, 3, 12, 11, 24, 48, false},
             shuffle_row{"8 dst pitch -1", false, 3, 2, 3, 12, 12, 23, 48, false},
             shuffle_row{"8 size -1", false, 3, 2, 3, 12, 12, 24, 47, false},
             shuffle_row{"16 fits", true, 3, 2, 6, 24, 24, 48, 96, true},
             shuffle_row{"16 a -1", true, 3, 2, 5, 24, 24, 48, 96, false},
             shuffle_row{"16 size -1", true, 3, 2, 6, 24, 24, 48, 95, false},
             shuffle_row{"16 wrapping width", true, 0x10000000, 1, 0x20000000, 0x7fffffff, 0x7fffffff, 0,
                         0x7fffffff, false},
         }) {
        const auto check = r.sixteen ? Helper::checkPrerequisitesForShuffleADIColor16bit
                                     : Helper::checkPrerequisitesForShuffleADIColor;
        EXPECT_EQ(check(r.w, r.h, r.a, r.b, r.c, r.dst_pitch, r.dst_size), r.ok) << r.name;
    }
}

// What the getter hands out, and that a refused size check leaves the destination as it was.
TEST(PolarizationGetters, HalfSizePairs)
{
    struct row {
        const char* src;
        int sw, sh;
        const char* dst;
        int dw, dh;
        bool kernel;
    };
    for (const row r : {
             // The getter answers only for a half-size destination of a pair it knows; a 5-pixel
             // width still gets a kernel, which refuses the odd width when it runs.
             row{"P180", 8, 6, "ADI1", 4, 3, true},  row{"P180", 8, 6, "PPM1", 4, 3, true},
             row{"P180", 8, 6, "ADp1", 4, 3, true},  row{"P280", 8, 6, "ADp1", 4, 3, true},
             row{"P280", 8, 6, "PPB1", 4, 3, true},  row{"P116", 8, 6, "ADI2", 4, 3, true},
             row{"P116", 8, 6, "PPM2", 4, 3, true},  row{"P116", 8, 6, "ADp2", 4, 3, true},
             row{"P216", 8, 6, "ADp2", 4, 3, true},  row{"P216", 8, 6, "PPB2", 4, 3, true},
             row{"P180", 5, 6, "ADI1", 2, 3, true},  // odd width: the kernel refuses instead
             row{"P180", 2, 2, "ADI1", 1, 1, true},  row{"P180", 1, 6, "ADI1", 0, 3, false},
             row{"P180", 6, 1, "ADI1", 3, 0, false}, row{"P180", 8, 6, "ADI1", 8, 6, false},
             row{"P180", 8, 6, "ADI1", 4, 4, false}, row{"P280", 8, 6, "ADI1", 4, 3, false},
             row{"P280", 8, 6, "PPM1", 4, 3, false}, row{"P180", 8, 6, "PPB1", 4, 3, false},
             row{"P116", 8, 6, "ADI1", 4, 3, false}, row{"P216", 8, 6, "ADI2", 4, 3, false},
             row{"P1CP", 8, 6, "ADI2", 4, 3, false}, row{"P180", 8, 6, "ADC1", 4, 3, false},
             row{"Y800", 8, 6, "ADI1", 4, 3, false},
         }) {
        const img::img_type dst{code_of(r.dst), r.dw, r.dh, 0}, src{code_of(r.src), r.sw, r.sh, 0};
        const transform_func k = pol::get_transform_func_c(dst, src);
        EXPECT_EQ(k != nullptr, r.kernel) << r.src << " " << r.sw << "x" << r.sh << " to " << r.dst;
        // Its place in the portable chain: nothing before it claims these pairs.
        EXPECT_EQ(c_func_get_image_transform_func(dst, src), k) << r.src << " to " << r.dst;
    }

    // Three cells make a source six pixels wide; narrowing the view to five makes the width odd.
    raw_image odd(3, 2, 1);
    out_image dst(2, 2, 4);
    img::img_descriptor src = odd.view("P180");
    src.width = 5;
    converter("ADI1", 2, 2, "P180", 5, 4)(dst.view("ADI1"), src);
    EXPECT_TRUE(dst.untouched()) << "odd width";
    raw_image even(2, 2, 1);
    img::img_descriptor short_dst = dst.view("ADI1");
    // 7 is one byte short of two 4-byte pixels.
    short_dst.pitch = 7;  // one byte short of two 4-byte pixels
    converter("ADI1", 2, 2, "P180", 4, 4)(short_dst, even.view("P180"));
    EXPECT_TRUE(dst.untouched()) << "short pitch";
    img::img_descriptor small = dst.view("ADI1");
    // The second line starts at the pitch and needs 8 bytes, so pitch + 7 is one byte short.
    small.buffer_size = dst.pitch + 7;
    converter("ADI1", 2, 2, "P180", 4, 4)(small, even.view("P180"));
    EXPECT_TRUE(dst.untouched()) << "short buffer";
}

TEST(PolarizationVisualisation, ValuesAndSources)
{
    // The visualisation getter is expected to answer for these source codes and to return null for
    // the four below.
    for (const char* code : {"P180", "P280", "ADI1", "ADC1"}) {
        EXPECT_NE(pol::get_transform_vis_func_c(img::img_type{fourcc("Y800"), 1, 1, 0},
                                                img::img_type{code_of(code), 2, 2, 0}),
                  nullptr)
            << code;
    }
    for (const char* code : {"P116", "ADI2", "Y800", "P1CP"}) {
        EXPECT_EQ(pol::get_transform_vis_func_c(img::img_type{fourcc("ADI1"), 1, 1, 0},
                                                img::img_type{code_of(code), 2, 2, 0}),
                  nullptr)
            << code;
    }
    const kernel_func_list list = c_get_func_list();
    ASSERT_EQ(list.pol_visualization, pol::get_transform_vis_func_c);
    ASSERT_EQ(list.pol_accumulate, pol::get_transform_pol_accu_c);

    raw_image raw(2, 1, 1);
    raw.put(0, 0, worked_cells[0].c);
    raw.put(1, 0, worked_cells[5].c);
    const auto vis = pol::get_transform_vis_func_c(img::img_type{}, raw.view("P180"));
    // None of these values writes anything to an "ADI1" destination from a "P180" source.
    for (const int v : {-1, 0, 1, 5, 6, 1000}) {
        out_image out(2, 1, 4);
        vis(out.view("ADI1"), raw.view("P180"), img::polarization_visualization(v));
        EXPECT_TRUE(out.untouched()) << "value " << v;
    }
    out_image adx(2, 1, 4), minimum(2, 1, 1);
    vis(adx.view("ADI1"), raw.view("P280"), img::polarization_visualization::reduced_adx);
    vis(minimum.view("Y800"), raw.view("P180"), img::polarization_visualization::minimum);
    // Angle, dolp, then 255 where the intensity would be, then 0, for worked cells 0 and 5.
    const uint8_t adx_expected[] = {128, 180, 255, 0, 115, 112, 255, 0};
    EXPECT_EQ(std::memcmp(adx.at(0, 0), adx_expected, 8), 0);
    // The minimum of {255, 128, 0, 128} is 0 and that of {40, 20, 10, 30} is 10.
    EXPECT_EQ(*minimum.at(0, 0), 0);
    EXPECT_EQ(*minimum.at(0, 1), 10);

    // Reflection reads dolp and intensity of an "ADI1"-layout image, no halving.
    struct px {
        int dolp, intensity, expected;
    };
    // The intensity less dolp * intensity / 255: dolp 100 with intensity 200 gives 200 - 78 = 122,
    // and dolp 1 with intensity 255 gives 254.
    const px pixels[] = {{255, 200, 0}, {0, 200, 200}, {100, 200, 122}, {255, 255, 0}, {1, 255, 254}};
    const int n = int(std::size(pixels));
    out_image adi(n, 1, 4), reflection(n, 1, 1);
    for (int x = 0; x < n; ++x) {
        uint8_t* p = adi.img.buffer() + 4 * x;
        // The angle byte, 77, plays no part in the reflection.
        p[0] = 77, p[1] = uint8_t(pixels[x].dolp), p[2] = uint8_t(pixels[x].intensity), p[3] = 0;
    }
    vis(reflection.view("Y800"), adi.view("ADI1"), img::polarization_visualization::reduced_reflection);
    for (int x = 0; x < n; ++x) {
        EXPECT_EQ(*reflection.at(0, x), pixels[x].expected) << "pixel " << x;
    }
}

TEST(PolarizationAccumulation, ShuffleAtBothDepths)
{
    // The accumulation getter returns null for "ADI1" and "BGR4" destinations.
    EXPECT_EQ(pol::get_transform_pol_accu_c(img::img_type{fourcc("ADI1"), 1, 1, 0}), nullptr);
    EXPECT_EQ(pol::get_transform_pol_accu_c(img::img_type{fourcc("BGR4"), 1, 1, 0}), nullptr);
    for (const int bytes : {1, 2}) {
        const char* code = bytes == 1 ? "ADC1" : "ADC2";
        const auto k = pol::get_transform_pol_accu_c(img::img_type{code_of(code), 2, 2, 0});
        ASSERT_NE(k, nullptr) << code;
        // Two pixels on two lines; the second pixel and line offset the values by 10 and 20.
        out_image a(2, 2, bytes), b(2, 2, 4 * bytes), c(2, 2, 4 * bytes), dst(2, 2, 8 * bytes);
        auto set = [bytes](out_image& img, int line, int index, int v) {
            uint8_t* p = img.img.buffer() + std::ptrdiff_t(line) * img.pitch + bytes * index;
            p[0] = uint8_t(v);
            if (bytes == 2) {
                p[1] = uint8_t(v >> 8);
            }
        };
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 2; ++x) {
                // The 0x300 puts a non-zero high byte in every 16-bit value.
                const int o = 20 * y + 10 * x + (bytes == 2 ? 0x300 : 0);
                set(a, y, x, 7 + o);
                for (int e = 0; e < 4; ++e) {
                    set(b, y, 4 * x + e, 1 + e + o);  // src2 = {1, 2, 3, 4}
                    set(c, y, 4 * x + e, 4 + e + o);  // src3 = {4, 5, 6, 7}
                }
            }
        }
        k(dst.view(code), a.view("Y800"), b.view("BGR4"), c.view("BGR4"));
        // Element 0 comes from the one-byte source, elements 1..3 are src2's first three in
        // reverse and elements 4..6 src3's; both fourth elements are dropped and element 7 is 0.
        const int expected[8] = {7, 3, 2, 1, 6, 5, 4, 0};
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 2; ++x) {
                const int o = 20 * y + 10 * x + (bytes == 2 ? 0x300 : 0);
                for (int e = 0; e < 8; ++e) {
                    const int want = e == 7 ? 0 : expected[e] + o;
                    const int got = bytes == 1 ? *dst.at(y, 8 * x + e) : dst.u16(y, 8 * x + e);
                    EXPECT_EQ(got, want) << code << " pixel " << x << "," << y << " element " << e;
                }
            }
        }
        // 16 * bytes is two pixels of eight elements, the first byte of the line's gap.
        EXPECT_EQ(*dst.at(0, 16 * bytes), 0xee) << "line gap";
        EXPECT_TRUE(dst.img.intact());
    }
}

}  // namespace
