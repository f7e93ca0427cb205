// Polarization tables and formulas over their whole 8-bit domain: the formulas against long
// double, the tables against the formulas, and the table kernels against the formula kernels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

#include "kernels_c/polarization_c.h"
#include "polarization_images.h"

namespace {

namespace pol = img_filter::polarization;
using Helper = pol::PolarizationToADIHelper;
using kvr_test::out_image;
using kvr_test::raw_image;
using kvr_test::round_far;

// Sweeps all 511 x 511 pairs of S1 and S2 in -255..255 and checks the 8-bit helpers against long
// double references; pairs whose reference lies too close to a half are left out of the
// comparison.
TEST(PolarizationFormulas, EightBitDomainAgainstLongDouble)
{
    // Pi to long double precision, so the reference carries no double rounding of its own.
    const long double pi = 3.141592653589793238462643383279502884L;
    int boundary_cases = 0;
    for (int s1 = -255; s1 <= 255; ++s1) {
        for (int s2 = -255; s2 <= 255; ++s2) {
            bool near_a = false, near_l = false;
            // atan2 spans -pi..pi, so the angle maps onto 0..256 and the mask folds 256 back to 0:
            // S1 = -1, S2 = 0 gives pi, then 256, then 0, while S1 = 1, S2 = 0 gives 128.
            const int angle = int(round_far(std::atan2((long double)s2, (long double)s1) * 128 / pi + 128, near_a)) & 255;
            // The largest pair, 255 and 255, gives sqrt(2 * 65025) / sqrt(2) = 255, so the bound
            // below holds exactly; 255 and 0 give 180.3, rounded to 180.
            const int lin = int(round_far(std::sqrt((long double)(s1 * s1 + s2 * s2)) / std::sqrt(2.0L), near_l));
            ASSERT_LE(lin, 255) << s1 << ", " << s2;
            boundary_cases += near_a || near_l;
            // At a half the double helper and the long double reference may round to different
            // sides, so only pairs clear of a half are compared.
            if (!near_a) {
                ASSERT_EQ(Helper::computeAngle(s1, s2), angle) << s1 << ", " << s2;
            }
            if (!near_l) {
                ASSERT_EQ(Helper::computeLinearity(s1, s2), lin) << s1 << ", " << s2;
            }
        }
    }
    // Only values within 1e-9 of a half are skipped: a handful at most.
    EXPECT_LT(boundary_cases, 8);
}

TEST(PolarizationTables, EqualTheFormulas)
{
    // The centre sits 256 rows of 512 entries plus 256 entries in, so centre[s1 * 512 + s2]
    // reaches absolute indices 513 through 512 * 512 - 1 for every S1 and S2 in -255..255.
    const Helper::AngleLinearityLUTEntry* centre = Helper::m_angleLinearityLUTCenterPtr;
    ASSERT_EQ(centre, Helper::m_angleLinearityLUT.get() + 256 * 512 + 256);
    for (int s1 = -255; s1 <= 255; ++s1) {
        for (int s2 = -255; s2 <= 255; ++s2) {
            const Helper::AngleLinearityLUTEntry e = centre[s1 * 512 + s2];
            ASSERT_EQ(e.angle, Helper::computeAngle(s1, s2)) << s1 << ", " << s2;
            ASSERT_EQ(e.linearity, Helper::computeLinearity(s1, s2)) << s1 << ", " << s2;
        }
    }
    const uint8_t* division = Helper::m_linearityDivisionLUT.get();
    // S0 runs to 511, past the 510 that two 8-bit samples can sum to.
    for (int s0 = 0; s0 < 512; ++s0) {
        for (int lin = 0; lin < 256; ++lin) {
            // Truncating quotient, clamped at 255 and 0 when S0 is 0: S0 = 100, lin = 50 gives
            // 127, and S0 = 10, lin = 50 gives 1275, clamped to 255.
            const int expected = s0 == 0 ? 0 : std::min(255, lin * 255 / s0);
            ASSERT_EQ(division[s0 * 256 + lin], expected) << s0 << ", " << lin;
            ASSERT_EQ(Helper::computeNormalizedLinearity(lin, s0), expected) << s0 << ", " << lin;
        }
    }
}

// Cells that reach every (S1, S2) with S0 spread over its range: the table kernels against the
// formula kernels, packed, planar and full-value.
TEST(PolarizationTables, LookupKernelsEqualFormulaKernels)
{
    // 511 cells each way, so row i gives S1 = i - 255 and column j gives S2 = j - 255, covering
    // the whole domain once.
    const int cw = 511, ch = 511;
    raw_image raw(cw, ch, 1, 1);
    // A fixed seed keeps the spread of S0 the same on every run.
    std::mt19937 rng(5);
    for (int i = 0; i < ch; ++i) {
        for (int j = 0; j < cw; ++j) {
            const int s1 = i - 255, s2 = j - 255;
            // I0 - I90 = s1 with the pair placed at random within 0..255.
            const int lo1 = std::max(0, -s1), hi1 = std::min(255, 255 - s1);
            // i90 is drawn only where i0 = i90 + S1 stays in 0..255: S1 = 200 allows i90 in 0..55,
            // and S1 = -255 leaves only i90 = 255 with i0 = 0.
            const int i90 = lo1 + int(rng() % unsigned(hi1 - lo1 + 1));
            const int lo2 = std::max(0, -s2), hi2 = std::min(255, 255 - s2);
            const int i135 = lo2 + int(rng() % unsigned(hi2 - lo2 + 1));
            raw.put(j, i, {i90 + s1, i135 + s2, i90, i135});
        }
    }
    using impl = bool (*)(const uint8_t*, int, int, int, uint8_t*, int, int);
    // Each row pairs a table kernel with its formula kernel and gives the destination's bytes per
    // pixel and how many image heights it spans; the planar layout stacks four one-byte planes.
    struct row {
        const char* name;
        impl table, formula;
        int bytes, lines;
    };
    for (const row r : {row{"ADI", pol::TransformPolarizationPatternToReducedADI::cImplementation,
                            pol::TransformPolarizationPatternToReducedADI::referenceImplementation, 4, 1},
                        row{"ADx", pol::TransformPolarizationPatternToReducedADx::cImplementation,
                            pol::TransformPolarizationPatternToReducedADx::referenceImplementation, 4, 1},
                        row{"planar", pol::TransformPolarizationPatternToReducedADIPlanar::cImplementation,
                            pol::TransformPolarizationPatternToReducedADIPlanar::referenceImplementation, 1, 4}}) {
        // Both destinations start with the same fill and guards, so the memcmp also catches a byte
        // written by one kernel and not the other.
        out_image a(cw, ch, r.bytes, r.lines), b(cw, ch, r.bytes, r.lines);
        // raw.w is the pixel width, twice the cell count.
        ASSERT_TRUE(r.table(raw.img.buffer(), raw.w, raw.h, raw.pitch, a.img.buffer(), a.pitch, int(a.img.size())));
        ASSERT_TRUE(r.formula(raw.img.buffer(), raw.w, raw.h, raw.pitch, b.img.buffer(), b.pitch, int(b.img.size())));
        EXPECT_EQ(std::memcmp(a.img.buffer(), b.img.buffer(), a.img.size()), 0) << r.name;
        EXPECT_TRUE(a.img.intact() && b.img.intact()) << r.name;
    }
}

}  // namespace
