// Matrix debayer factor sets: the default matrix, the numeric cases of the folding, and sets for
// random options against a double-precision model of the folding (adjust in Y, U, V, convert
// back, colour matrix first, interpolation weights last).
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>

#include "colour_reference.h"
#include "pipeline/by_transform_matrix_internal.h"
#include "pipeline/img_types.h"

namespace {

using by_matrix_impl::by_alg_options;
using by_matrix_impl::by_to_rgb_mul_data;
using by_matrix_impl::calc_by_mat_factors;
using by_matrix_impl::mul_factors_for_by_arr;
using img::fourcc;

using kvr_test::mat3;
using kvr_test::model_colour_path;

// Saturation 1, hue 0, the two other adjustments at 0 and the colour matrix not applied; even so,
// DefaultRgbMatrixToSixPlaces expects RGB destinations to carry a near-identity matrix P, while
// LumaDestinationsTakeYuvRows expects plain luma rows.
by_alg_options neutral()
{
    return {img::default_color_matrix, false, 0.0f, 0.0f, 1.0f, 0.0f};
}

// Weight of output channel i, class k at position p for a combined matrix P (double).
double model_weight(const mat3& P, int p, int i, int k)
{
    // Row c of the table interpolates channel c from the six sample classes at position p, scaled
    // so that a flat area sums to 16 (see InterpolationRowsKeepFlatAreas).
    const auto& t = by_to_rgb_mul_data[p];
    // P is folded in after interpolation, so weight(i, k) is row i of P applied to the three
    // interpolation rows, divided by 16; with the identity P it is just t[i][k] / 16.
    return (P[i][0] * t[0][k] + P[i][1] * t[1][k] + P[i][2] * t[2][k]) / 16.0;
}

// Checks 4 positions x 3 channels x 6 classes; weights are unitless factors, but offsets are in
// output units, so their tolerance is scaled by 255.
void expect_sets(const mul_factors_for_by_arr& f, const mat3& P, const std::array<double, 3>& offsets,
                 double tolerance, const char* what)
{
    for (int p = 0; p < 4; ++p) {
        for (int i = 0; i < 3; ++i) {
            for (int k = 0; k < 6; ++k) {
                EXPECT_NEAR(f.pos[p].weight(i, k), model_weight(P, p, i, k), tolerance)
                    << what << " position " << p << " channel " << i << " class " << k;
            }
            EXPECT_NEAR(f.pos[p].offset(i), offsets[i], tolerance * 255) << what << " offset " << i;
        }
    }
}

TEST(MatrixFactors, InterpolationRowsKeepFlatAreas)
{
    // Samples per class in the 5x5 window: the centre, its two horizontal neighbours, the two
    // samples two columns away, the two vertical neighbours, the four diagonals and the two
    // samples two rows away.
    const int pixels[6] = {1, 2, 2, 2, 4, 2};
    for (int p = 0; p < 4; ++p) {
        for (int c = 0; c < 3; ++c) {
            float sum = 0;
            for (int k = 0; k < 6; ++k) {
                sum += by_to_rgb_mul_data[p][c][k] * float(pixels[k]);
            }
            // A flat source of value v then gives 16 * v / 16 = v, so uniform areas keep their
            // value; exact equality is required, with no tolerance.
            EXPECT_EQ(sum, 16.0f) << p << " " << c;
        }
    }
}

TEST(MatrixFactors, DefaultRgbMatrixToSixPlaces)
{
    // The folded RGB matrix expected under neutral options, close to the identity but not equal to
    // it.
    const mat3 P{{{1.000801, 0.001709, -0.001139}, {-0.001611, 0.996281, 0.004632}, {-0.000713, -0.000299, 1.001012}}};
    for (const char* dst : {"BGR3", "BGR4", "RGB6"}) {
        // The 8-bit and 16-bit RGB destinations get the same weights and zero offsets when given
        // the same maximum value.
        const auto f = calc_by_mat_factors(neutral(), kvr_test::code_of(dst), 255.0f);
        // Six places in P give up to 36 * 5e-7 / 16 in a weight.
        expect_sets(f, P, {0, 0, 0}, 1.5e-6, dst);
    }
}

TEST(MatrixFactors, DefaultRedSiteWeights)
{
    // At the red site the red row keeps the centre sample almost alone, while green mixes the
    // centre with equal horizontal and vertical neighbour pairs, negative outer pairs and a
    // near-zero diagonal term.
    const auto red = calc_by_mat_factors(neutral(), fourcc("BGR3"), 255.0f).pos[by_matrix_impl::red_site];
    EXPECT_NEAR(red.weight(0, 0), 1.0008, 5e-5);
    for (int k = 1; k < 6; ++k) {
        EXPECT_NEAR(red.weight(0, k), 0.0, 5e-4) << k;
    }
    EXPECT_NEAR(red.weight(1, 0), 0.5, 5e-5);
    EXPECT_NEAR(red.weight(1, 1), 0.2491, 5e-5);
    EXPECT_NEAR(red.weight(1, 3), 0.2491, 5e-5);
    EXPECT_NEAR(red.weight(1, 2), -0.1254, 5e-5);
    EXPECT_NEAR(red.weight(1, 5), -0.1254, 5e-5);
    EXPECT_NEAR(red.weight(1, 4), 0.0012, 5e-5);
    // Under neutral options RGB destinations add no offset.
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(red.offset(i), 0.0f, 1e-4);
    }
}

TEST(MatrixFactors, LumaDestinationsTakeYuvRows)
{
    // Every luma-style destination, whether packed, planar or float, gets the same YUV rows from
    // these options.
    for (const char* code : {"YU8p", "YUGp", "Y800", "Y16 ", "YUY2", "UYVY", "I420", "YUfp"}) {
        const uint32_t dst = kvr_test::code_of(code);
        const auto f = calc_by_mat_factors(neutral(), dst, 255.0f);
        // pos[0] is compared with the blue_site table, so index 0 is that site.
        const auto& t = by_to_rgb_mul_data[by_matrix_impl::blue_site];
        for (int k = 0; k < 6; ++k) {
            // The plain luma mix of the interpolated channels, divided by 16 as in model_weight,
            // with none of the matrix P that RGB destinations get.
            const double y = (0.299 * t[0][k] + 0.587 * t[1][k] + 0.114 * t[2][k]) / 16.0;
            EXPECT_NEAR(f.pos[0].weight(0, k), y, 1e-6) << code << " " << k;
        }
        // Chroma is centred on half the maximum value: 255 / 2 = 127.5, and below it 65535 / 2 =
        // 32767.5 and 1 / 2 = 0.5.
        EXPECT_FLOAT_EQ(f.pos[0].offset(1), 127.5f) << code;
        EXPECT_FLOAT_EQ(f.pos[0].offset(2), 127.5f) << code;
    }
    const auto wide = calc_by_mat_factors(neutral(), fourcc("YUGp"), 65535.0f);
    EXPECT_FLOAT_EQ(wide.pos[3].offset(1), 32767.5f);
    EXPECT_FLOAT_EQ(wide.pos[3].offset(2), 32767.5f);
    const auto unit = calc_by_mat_factors(neutral(), fourcc("YU8p"), 1.0f);
    EXPECT_FLOAT_EQ(unit.pos[1].offset(1), 0.5f);
}

TEST(MatrixFactors, SaturationZeroIsGrey)
{
    by_alg_options o = neutral();
    // Saturation 0 must zero the chroma weights exactly and leave the offsets at mid-range; for
    // RGB, all three channels then carry the same weights, which gives grey.
    o.saturation = 0.0f;
    const auto yuv = calc_by_mat_factors(o, fourcc("YU8p"), 255.0f);
    const auto rgb = calc_by_mat_factors(o, fourcc("BGR3"), 255.0f);
    for (int p = 0; p < 4; ++p) {
        for (int k = 0; k < 6; ++k) {
            EXPECT_EQ(yuv.pos[p].weight(1, k), 0.0f);
            EXPECT_EQ(yuv.pos[p].weight(2, k), 0.0f);
            EXPECT_NEAR(rgb.pos[p].weight(1, k), rgb.pos[p].weight(0, k), 1e-6);
            EXPECT_NEAR(rgb.pos[p].weight(2, k), rgb.pos[p].weight(0, k), 1e-6);
        }
        EXPECT_FLOAT_EQ(yuv.pos[p].offset(1), 127.5f);
        EXPECT_FLOAT_EQ(yuv.pos[p].offset(2), 127.5f);
    }
}

TEST(MatrixFactors, HueOneNegatesChroma)
{
    by_alg_options o = neutral();
    const auto base = calc_by_mat_factors(o, fourcc("YU8p"), 255.0f);
    // Hue 1 must turn both chroma rows into their negatives, as a half turn of the U-V plane
    // would; the 127.5 centre maps onto itself.
    o.hue = 1.0f;
    const auto turned = calc_by_mat_factors(o, fourcc("YU8p"), 255.0f);
    for (int p = 0; p < 4; ++p) {
        for (int i = 1; i < 3; ++i) {
            for (int k = 0; k < 6; ++k) {
                EXPECT_NEAR(turned.pos[p].weight(i, k), -base.pos[p].weight(i, k), 1e-6);
            }
            EXPECT_NEAR(turned.pos[p].offset(i), 127.5f, 1e-4);
        }
    }
}

TEST(MatrixFactors, ContrastOneDoublesLuma)
{
    by_alg_options o = neutral();
    const auto base = calc_by_mat_factors(o, fourcc("YUGp"), 65535.0f);
    // Contrast 1 scales luma by 2 about mid-range: Y' = 2 * (Y - 32767.5) + 32767.5 = 2Y -
    // 32767.5, so a mid-grey Y stays unchanged.
    o.contrast = 1.0f;
    const auto doubled = calc_by_mat_factors(o, fourcc("YUGp"), 65535.0f);
    for (int p = 0; p < 4; ++p) {
        for (int k = 0; k < 6; ++k) {
            EXPECT_FLOAT_EQ(doubled.pos[p].weight(0, k), 2.0f * base.pos[p].weight(0, k));
        }
        EXPECT_FLOAT_EQ(doubled.pos[p].offset(0), -0.5f * 65535.0f);
    }
}

TEST(MatrixFactors, IdentityMatrixEqualsNoMatrix)
{
    by_alg_options o = neutral();
    o.saturation = 1.3f;
    o.hue = 0.2f;
    o.brightness = 0.1f;
    const auto without = calc_by_mat_factors(o, fourcc("BGR4"), 255.0f);
    o.apply_color_matrix = true;
    // 64 on the diagonal is the identity in the matrix's fixed-point scale; applying it must leave
    // every float bit-identical while the other adjustments are active.
    o.color_matrix = {{64, 0, 0, 0, 64, 0, 0, 0, 64}};
    const auto with = calc_by_mat_factors(o, fourcc("BGR4"), 255.0f);
    for (int p = 0; p < 4; ++p) {
        // 21 floats per set: 3 channels x 6 class weights plus 3 offsets.
        for (int j = 0; j < 21; ++j) {
            EXPECT_EQ(with.pos[p].f[j], without.pos[p].f[j]) << p << " " << j;
        }
    }
}

TEST(MatrixFactors, RandomOptionsAgainstTheDoubleModel)
{
    // A fixed seed, so a failure repeats with the same options.
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    for (int n = 0; n < 60; ++n) {
        by_alg_options o{};
        // Odd runs apply the random matrix; even runs must ignore it.
        o.apply_color_matrix = n % 2 == 1;
        for (auto& m : o.color_matrix.m) {
            // rng() % 257 is 0..256, so entries span -128..128, that is -2 to 2 in the scale where
            // 64 is 1.
            m = int16_t(rng() % 257) - 128;
        }
        o.brightness = unit(rng) * 0.6f;
        o.contrast = unit(rng) * 1.5f;
        // Saturation spans 0..2, brightness +-0.6, contrast +-1.5 and hue +-1.
        o.saturation = 1.0f + unit(rng);
        o.hue = unit(rng);
        for (const char* code : {"BGR3", "YU8p"}) {
            const bool luma = code[0] == 'Y';
            // The model gives offsets as fractions of the range, so they are scaled by the same
            // top that the kernel's sets receive.
            const float top = luma ? 65535.0f : 255.0f;
            mat3 P;
            std::array<double, 3> off;
            model_colour_path(o, luma, P, off);
            for (double& v : off) {
                v *= top;
            }
            const auto f = calc_by_mat_factors(o, kvr_test::code_of(code), top);
            for (int p = 0; p < 4; ++p) {
                for (int i = 0; i < 3; ++i) {
                    for (int k = 0; k < 6; ++k) {
                        // ASSERT stops at the first mismatch, so one bad option set reports once
                        // rather than for every weight.
                        ASSERT_NEAR(f.pos[p].weight(i, k), model_weight(P, p, i, k), 2e-5)
                            << n << " " << code << " " << p << " " << i << " " << k;
                    }
                    ASSERT_NEAR(f.pos[p].offset(i), off[i], 2e-5 * top) << n << " " << code << " " << i;
                }
            }
        }
    }
}

}  // namespace
