// Polarization kernels: per-cell formulas in double precision, the two 8-bit tables that
// replace them in the hot loops, and the size checks every implementation makes first.
#include "kernels_c/polarization_c.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "kernels_c/unaligned_samples.h"

namespace img_filter::polarization {

using Helper = PolarizationToADIHelper;

// Definition order matters: the centre pointer is taken from the table built just before it.
std::unique_ptr<Helper::AngleLinearityLUTEntry[]> Helper::m_angleLinearityLUT = initializeAngleLinearityLUT();
// The offset 256 * 512 + 256 lets center[s1 * 512 + s2] address row s1 + 256, column s2 + 256,
// which is the layout initializeAngleLinearityLUT fills. For example, s1 = -3 and s2 = 5 land at
// row 253, column 261.
const Helper::AngleLinearityLUTEntry* Helper::m_angleLinearityLUTCenterPtr =
    m_angleLinearityLUT.get() + 256 * 512 + 256;
// Indexed as s0 * 256 + linearity; see initializeLinearityDivisionLUT.
std::unique_ptr<uint8_t[]> Helper::m_linearityDivisionLUT = initializeLinearityDivisionLUT();

namespace {

// The squares of 16-bit differences overflow int; their sum is exact in int64 and in double.
double magnitude(int x, int y)
{
    return std::sqrt(double(int64_t(x) * x + int64_t(y) * y));
}

}  // namespace

int Helper::computeAngle(int x, int y)
{
    // Note the argument order: atan2 takes y first, so the angle is atan2(s2, s1) when called with
    // (s1, s2). An angle of π/2 gives 64.0 + 128 = 192. An angle of 0 gives 128. Both -π and +π
    // give 0 or 256, and the & 0xff folds 256 to 0.
    return int(std::round(std::fma(std::atan2(double(y), double(x)), 40.74366543152521, 128.0))) & 0xff;
}

int Helper::computeAngle16bit(int x, int y)
{
    // This is the 16-bit form of computeAngle. π/2 gives 16384 + 32768 = 49152, and ±π folds to 0
    // through & 0xffff.
    return int(std::round(std::fma(std::atan2(double(y), double(x)), 10430.378350470453, 32768.0))) & 0xffff;
}

int Helper::computeLinearity(int x, int y)
{
    // With s1 and s2 in -255..255, the largest result is round(255√2 · 0.7071) = 255, so the mask
    // does not cut values in that range. For example, (3, 4) has magnitude 5, and 5 · 0.7071 =
    // 3.54 rounds to 4.
    return int(std::round(magnitude(x, y) * 0.7071067811865475)) & 0xff;
}

int Helper::computeNormalizedLinearity(int linearity, int sum)
{
    // A sum of 0 gives 0 instead of dividing. This is the same value the division table holds in
    // its zero row.
    if (sum == 0) {
        return 0;
    }
    // Integer division with a cap of 255. For example, linearity 4 and sum 10 give 1020 / 10 =
    // 102.
    return std::min(255, linearity * 255 / sum);
}

int Helper::computeNormalizedLinearity16bit(int sum, int x, int y)
{
    if (sum == 0) {
        return 0;
    }
    // Example: (x, y) = (3, 4) with sum 10 gives 5 · 46340.24 / 10 = 23170.1, which rounds to
    // 23170. Large ratios are capped at 65535 before the conversion to int.
    return int(std::min(65535.0, std::round(magnitude(x, y) * 46340.24290506039 / sum)));
}

std::unique_ptr<Helper::AngleLinearityLUTEntry[]> Helper::initializeAngleLinearityLUT()
{
    // Value-initialised: row S1 = -256 and column S2 = -256 are never read but stay defined.
    auto lut = std::make_unique<AngleLinearityLUTEntry[]>(512 * 512);
    // Covers every difference of two 8-bit samples, which is the only range tables8 indexes with.
    for (int s1 = -255; s1 <= 255; ++s1) {
        for (int s2 = -255; s2 <= 255; ++s2) {
            lut[std::size_t(s1 + 256) * 512 + std::size_t(s2 + 256)] = {uint8_t(computeAngle(s1, s2)),
                                                                        uint8_t(computeLinearity(s1, s2))};
        }
    }
    return lut;
}

std::unique_ptr<uint8_t[]> Helper::initializeLinearityDivisionLUT()
{
    auto lut = std::make_unique<uint8_t[]>(512 * 256);
    // Row s0 = 0 is skipped, and make_unique leaves it zeroed. That matches
    // computeNormalizedLinearity's 0 for a zero sum, so every s0 from 0 to 510 reads the same
    // value the formula gives.
    for (int s0 = 1; s0 < 512; ++s0) {
        for (int lin = 0; lin < 256; ++lin) {
            lut[std::size_t(s0) * 256 + std::size_t(lin)] = uint8_t(computeNormalizedLinearity(lin, s0));
        }
    }
    return lut;
}

namespace {

// Sizes are checked in 64 bits: pitch x lines of a large image does not fit an int.
bool halving_check(int w, int h, int src_pitch, int64_t src_line, int dst_pitch, int64_t dst_line, int64_t dst_lines,
                   int dst_size)
{
    // The halved layouts take 2x2 cells, so odd sizes are refused here and not truncated.
    if (w <= 0 || h <= 0 || w % 2 != 0 || h % 2 != 0) {
        return false;
    }
    // The last line only needs dst_line bytes, not a whole pitch. Example: w = 8, h = 4, 4 bytes
    // per cell gives dst_line = 16 and dst_lines = 2, so with pitch 16 dst_size must be at least
    // 32.
    return src_pitch >= src_line && dst_pitch >= dst_line &&
           int64_t(dst_size) >= dst_line + int64_t(dst_pitch) * (dst_lines - 1);
}

bool whole_check(int w, int h, int64_t dst_line, int dst_pitch, int dst_size)
{
    // Full-size outputs are h lines and have no even-size rule. This part checks only the
    // destination; each caller adds its own source pitches.
    return w > 0 && h > 0 && dst_pitch >= dst_line && int64_t(dst_size) >= dst_line + int64_t(dst_pitch) * (h - 1);
}

}  // namespace

bool Helper::checkPrerequisitesForTransformPolarizationPatternToReducedADI(int w, int h, int src_pitch, int dst_pitch,
                                                                           int dst_size)
{
    // Packed output uses 4 bytes per cell and w / 2 cells per line, from 8-bit source lines of w
    // bytes.
    return halving_check(w, h, src_pitch, w, dst_pitch, int64_t(w / 2) * 4, h / 2, dst_size);
}

bool Helper::checkPrerequisitesForTransformPolarizationPatternToReduced4ChannelImage(int w, int h, int src_pitch,
                                                                                     int dst_pitch, int dst_size)
{
    // The 4-channel image has the same geometry as packed ADI: 4 bytes per cell.
    return checkPrerequisitesForTransformPolarizationPatternToReducedADI(w, h, src_pitch, dst_pitch, dst_size);
}

bool Helper::checkPrerequisitesForTransformPolarizationPatternToReducedADI16bit(int w, int h, int src_pitch,
                                                                                int dst_pitch, int dst_size)
{
    // 16-bit samples double both sides: the source line is 2w bytes, and the output is 8 bytes per
    // cell.
    return halving_check(w, h, src_pitch, int64_t(w) * 2, dst_pitch, int64_t(w / 2) * 8, h / 2, dst_size);
}

bool Helper::checkPrerequisitesForTransformPolarizationPatternToReduced4ChannelImage16bit(int w, int h,
                                                                                          int src_pitch,
                                                                                          int dst_pitch,
                                                                                          int dst_size)
{
    return checkPrerequisitesForTransformPolarizationPatternToReducedADI16bit(w, h, src_pitch, dst_pitch, dst_size);
}

bool Helper::checkPrerequisitesForTransformPolarizationPatternToReducedADIPlanar(int w, int h, int src_pitch,
                                                                                 int dst_pitch, int dst_size)
{
    // Four planes of h / 2 lines are stacked in one buffer at one pitch, each line holding w / 2
    // bytes. Example: w = 8, h = 4 needs 4 + 7 · dst_pitch bytes.
    return halving_check(w, h, src_pitch, w, dst_pitch, w / 2, 4 * int64_t(h / 2), dst_size);
}

bool Helper::checkPrerequisitesForTransformPolarizationPatternToReducedADIPlanar16bit(int w, int h, int src_pitch,
                                                                                      int dst_pitch, int dst_size)
{
    // In the 16-bit planar form, each plane line holds w / 2 samples of 2 bytes, which is w bytes.
    return halving_check(w, h, src_pitch, int64_t(w) * 2, dst_pitch, w, 4 * int64_t(h / 2), dst_size);
}

bool Helper::checkPrerequisitesForTransformPolarizationPatternToMinimum(int w, int h, int src_pitch, int dst_pitch,
                                                                        int dst_size)
{
    // The minimum image is one byte per cell.
    return halving_check(w, h, src_pitch, w, dst_pitch, w / 2, h / 2, dst_size);
}

bool Helper::checkPrerequisitesForTransformADIToReducedReflection(int w, int h, int src_pitch, int dst_pitch,
                                                                  int dst_size)
{
    // The source is a full-size packed image of 4 bytes per pixel, and the output is 1 byte per
    // pixel.
    return whole_check(w, h, w, dst_pitch, dst_size) && src_pitch >= 4 * int64_t(w);
}

bool Helper::checkPrerequisitesForShuffleADIColor(int w, int h, int a_pitch, int b_pitch, int c_pitch, int dst_pitch,
                                                  int dst_size)
{
    // The output is 8 bytes per pixel. Input a is 1 byte per pixel, and b and c are 4 bytes per
    // pixel each.
    return whole_check(w, h, 8 * int64_t(w), dst_pitch, dst_size) && a_pitch >= w && b_pitch >= 4 * int64_t(w) &&
           c_pitch >= 4 * int64_t(w);
}

bool Helper::checkPrerequisitesForShuffleADIColor16bit(int w, int h, int a_pitch, int b_pitch, int c_pitch,
                                                       int dst_pitch, int dst_size)
{
    // The 16-bit form doubles every byte count of the 8-bit shuffle.
    return whole_check(w, h, 16 * int64_t(w), dst_pitch, dst_size) && a_pitch >= 2 * int64_t(w) &&
           b_pitch >= 8 * int64_t(w) && c_pitch >= 8 * int64_t(w);
}

namespace {

// One 2x2 block of the pattern; for_each_cell fills the four fields. s0 sums i0 and i90, and
// intensity is their rounded mean. For example, i0 = 200 and i90 = 51 give s0 = 251 and intensity
// 126.
struct cell {
    int i0, i45, i90, i135;
    int s0() const { return i0 + i90; }
    int s1() const { return i0 - i90; }
    int s2() const { return i45 - i135; }
    int intensity() const { return (s0() + 1) >> 1; }
};

// Spelt out at every use: `auto` would drop the type's byte alignment.
template <typename Sample> using sample_t = typename img_kernels::any_address<Sample>::type;

template <typename Sample> const sample_t<Sample>* samples(const uint8_t* p)
{
    return reinterpret_cast<const sample_t<Sample>*>(p);
}

// The line index is 64-bit, so offsets such as 3 · plane_lines + i are formed without int overflow
// before the multiplication by the pitch.
uint8_t* line_at(uint8_t* data, int pitch, int64_t line)
{
    return data + std::ptrdiff_t(line) * pitch;
}

// Calls put(j, cell) for the cells of output line i after line_of(i) has given the line's writer.
template <typename Sample, typename LineOf>
void for_each_cell(const uint8_t* src, int width, int height, int src_pitch, LineOf line_of)
{
    for (int i = 0; i < height / 2; ++i) {
        const sample_t<Sample>* top = samples<Sample>(src + std::ptrdiff_t(2 * i) * src_pitch);
        const sample_t<Sample>* bottom = samples<Sample>(src + std::ptrdiff_t(2 * i + 1) * src_pitch);
        auto put = line_of(i);
        for (int j = 0; j < width / 2; ++j) {
            // Within a cell, i0 is bottom-right, i45 is top-right, i90 is top-left and i135 is
            // bottom-left.
            put(j, cell{int(bottom[2 * j + 1]), int(top[2 * j + 1]), int(top[2 * j]), int(bottom[2 * j])});
        }
    }
}

struct adi8 {
    uint8_t angle, dolp, intensity;
};

struct formulas8 {
    static adi8 of(const cell& c)
    {
        // Everything here is computed in double for every cell. This is the reference for what
        // tables8 reproduces.
        const int lin = Helper::computeLinearity(c.s1(), c.s2());
        return {uint8_t(Helper::computeAngle(c.s1(), c.s2())),
                uint8_t(Helper::computeNormalizedLinearity(lin, c.s0())), uint8_t(c.intensity())};
    }
};

struct tables8 {
    static adi8 of(const cell& c)
    {
        // For 8-bit input, s1 and s2 lie in -255..255 and s0 in 0..510, so both table reads stay
        // inside their filled ranges. Since the tables were built with the same functions
        // formulas8 calls, the bytes match formulas8 exactly.
        const Helper::AngleLinearityLUTEntry e = Helper::m_angleLinearityLUTCenterPtr[c.s1() * 512 + c.s2()];
        return {e.angle, Helper::m_linearityDivisionLUT[c.s0() * 256 + e.linearity], uint8_t(c.intensity())};
    }
};

// Packed {angle, dolp, intensity or 255, 0}.
template <typename Values, bool FullValue>
bool packed_adi8(const uint8_t* src, int w, int h, int src_pitch, uint8_t* dst, int dst_pitch, int dst_size)
{
    // A refused size returns before any byte of dst is written.
    if (!Helper::checkPrerequisitesForTransformPolarizationPatternToReducedADI(w, h, src_pitch, dst_pitch, dst_size)) {
        return false;
    }
    for_each_cell<uint8_t>(src, w, h, src_pitch, [&](int i) {
        uint8_t* out = line_at(dst, dst_pitch, i);
        return [out](int j, const cell& c) {
            const adi8 v = Values::of(c);
            out[4 * j] = v.angle;
            out[4 * j + 1] = v.dolp;
            // The ADx form puts 255 where the intensity would go, and byte 3 is always 0.
            out[4 * j + 2] = FullValue ? uint8_t(255) : v.intensity;
            out[4 * j + 3] = 0;
        };
    });
    return true;
}

template <typename Values>
bool planar_adi8(const uint8_t* src, int w, int h, int src_pitch, uint8_t* dst, int dst_pitch, int dst_size)
{
    if (!Helper::checkPrerequisitesForTransformPolarizationPatternToReducedADIPlanar(w, h, src_pitch, dst_pitch,
                                                                                     dst_size)) {
        return false;
    }
    // Plane k of output line i is at buffer line k · plane_lines + i, so the angle, dolp,
    // intensity and zero planes follow each other.
    const int plane_lines = h / 2;
    for_each_cell<uint8_t>(src, w, h, src_pitch, [&](int i) {
        uint8_t* angle = line_at(dst, dst_pitch, i);
        uint8_t* dolp = line_at(dst, dst_pitch, int64_t(plane_lines) + i);
        uint8_t* intensity = line_at(dst, dst_pitch, 2 * int64_t(plane_lines) + i);
        uint8_t* zero = line_at(dst, dst_pitch, 3 * int64_t(plane_lines) + i);
        return [=](int j, const cell& c) {
            const adi8 v = Values::of(c);
            angle[j] = v.angle;
            dolp[j] = v.dolp;
            intensity[j] = v.intensity;
            zero[j] = 0;
        };
    });
    return true;
}

struct adi16 {
    uint16_t angle, dolp, intensity;
};

adi16 formulas16(const cell& c)
{
    // The intensity of two 16-bit samples is at most (131070 + 1) >> 1 = 65535, so it fits the
    // 16-bit field.
    return {uint16_t(Helper::computeAngle16bit(c.s1(), c.s2())),
            uint16_t(Helper::computeNormalizedLinearity16bit(c.s0(), c.s1(), c.s2())), uint16_t(c.intensity())};
}

}  // namespace

bool TransformPolarizationPatternToReducedADI::referenceImplementation(const uint8_t* src, int w, int h, int src_pitch,
                                                                       uint8_t* dst, int dst_pitch, int dst_size)
{
    // The reference and C variants differ only in formulas versus tables and give identical bytes.
    return packed_adi8<formulas8, false>(src, w, h, src_pitch, dst, dst_pitch, dst_size);
}

bool TransformPolarizationPatternToReducedADI::cImplementation(const uint8_t* src, int w, int h, int src_pitch,
                                                               uint8_t* dst, int dst_pitch, int dst_size)
{
    return packed_adi8<tables8, false>(src, w, h, src_pitch, dst, dst_pitch, dst_size);
}

bool TransformPolarizationPatternToReducedADx::referenceImplementation(const uint8_t* src, int w, int h, int src_pitch,
                                                                       uint8_t* dst, int dst_pitch, int dst_size)
{
    return packed_adi8<formulas8, true>(src, w, h, src_pitch, dst, dst_pitch, dst_size);
}

bool TransformPolarizationPatternToReducedADx::cImplementation(const uint8_t* src, int w, int h, int src_pitch,
                                                               uint8_t* dst, int dst_pitch, int dst_size)
{
    return packed_adi8<tables8, true>(src, w, h, src_pitch, dst, dst_pitch, dst_size);
}

bool TransformPolarizationPatternToReducedADIPlanar::referenceImplementation(const uint8_t* src, int w, int h,
                                                                             int src_pitch, uint8_t* dst,
                                                                             int dst_pitch, int dst_size)
{
    return planar_adi8<formulas8>(src, w, h, src_pitch, dst, dst_pitch, dst_size);
}

bool TransformPolarizationPatternToReducedADIPlanar::cImplementation(const uint8_t* src, int w, int h, int src_pitch,
                                                                     uint8_t* dst, int dst_pitch, int dst_size)
{
    return planar_adi8<tables8>(src, w, h, src_pitch, dst, dst_pitch, dst_size);
}

bool TransformPolarizationPatternToReducedADI16bit::referenceImplementation(const uint8_t* src, int w, int h,
                                                                            int src_pitch, uint8_t* dst,
                                                                            int dst_pitch, int dst_size)
{
    // The 16-bit forms exist only as reference implementations, because the tables cover only
    // 8-bit differences; the converter table uses them directly.
    if (!Helper::checkPrerequisitesForTransformPolarizationPatternToReducedADI16bit(w, h, src_pitch, dst_pitch,
                                                                                    dst_size)) {
        return false;
    }
    for_each_cell<uint16_t>(src, w, h, src_pitch, [&](int i) {
        img_kernels::u16_any* out = img_kernels::u16_line(line_at(dst, dst_pitch, i));
        return [out](int j, const cell& c) {
            const adi16 v = formulas16(c);
            out[4 * j] = v.angle;
            out[4 * j + 1] = v.dolp;
            out[4 * j + 2] = v.intensity;
            out[4 * j + 3] = 0;
        };
    });
    return true;
}

bool TransformPolarizationPatternToReducedADIPlanar16bit::referenceImplementation(const uint8_t* src, int w, int h,
                                                                                  int src_pitch, uint8_t* dst,
                                                                                  int dst_pitch, int dst_size)
{
    if (!Helper::checkPrerequisitesForTransformPolarizationPatternToReducedADIPlanar16bit(w, h, src_pitch, dst_pitch,
                                                                                          dst_size)) {
        return false;
    }
    const int plane_lines = h / 2;
    for_each_cell<uint16_t>(src, w, h, src_pitch, [&](int i) {
        img_kernels::u16_any* angle = img_kernels::u16_line(line_at(dst, dst_pitch, i));
        img_kernels::u16_any* dolp = img_kernels::u16_line(line_at(dst, dst_pitch, int64_t(plane_lines) + i));
        img_kernels::u16_any* intensity = img_kernels::u16_line(line_at(dst, dst_pitch, 2 * int64_t(plane_lines) + i));
        img_kernels::u16_any* zero = img_kernels::u16_line(line_at(dst, dst_pitch, 3 * int64_t(plane_lines) + i));
        return [=](int j, const cell& c) {
            const adi16 v = formulas16(c);
            angle[j] = v.angle;
            dolp[j] = v.dolp;
            intensity[j] = v.intensity;
            zero[j] = 0;
        };
    });
    return true;
}

bool TransformPolarizationPatternToReduced4ChannelImage::referenceImplementation(const uint8_t* src, int w, int h,
                                                                                 int src_pitch, uint8_t* dst,
                                                                                 int dst_pitch, int dst_size)
{
    if (!Helper::checkPrerequisitesForTransformPolarizationPatternToReduced4ChannelImage(w, h, src_pitch, dst_pitch,
                                                                                         dst_size)) {
        return false;
    }
    for_each_cell<uint8_t>(src, w, h, src_pitch, [&](int i) {
        uint8_t* out = line_at(dst, dst_pitch, i);
        return [out](int j, const cell& c) {
            // These kernels reorder the raw samples as i0, i45, i90, i135, with no computed
            // values.
            out[4 * j] = uint8_t(c.i0);
            out[4 * j + 1] = uint8_t(c.i45);
            out[4 * j + 2] = uint8_t(c.i90);
            out[4 * j + 3] = uint8_t(c.i135);
        };
    });
    return true;
}

bool TransformPolarizationPatternToReduced4ChannelImage16bit::referenceImplementation(const uint8_t* src, int w,
                                                                                      int h, int src_pitch,
                                                                                      uint8_t* dst, int dst_pitch,
                                                                                      int dst_size)
{
    if (!Helper::checkPrerequisitesForTransformPolarizationPatternToReduced4ChannelImage16bit(w, h, src_pitch,
                                                                                              dst_pitch, dst_size)) {
        return false;
    }
    for_each_cell<uint16_t>(src, w, h, src_pitch, [&](int i) {
        img_kernels::u16_any* out = img_kernels::u16_line(line_at(dst, dst_pitch, i));
        return [out](int j, const cell& c) {
            out[4 * j] = uint16_t(c.i0);
            out[4 * j + 1] = uint16_t(c.i45);
            out[4 * j + 2] = uint16_t(c.i90);
            out[4 * j + 3] = uint16_t(c.i135);
        };
    });
    return true;
}

bool TransformPolarizationPatternToMinimum::referenceImplementation(const uint8_t* src, int w, int h, int src_pitch,
                                                                    uint8_t* dst, int dst_pitch, int dst_size)
{
    if (!Helper::checkPrerequisitesForTransformPolarizationPatternToMinimum(w, h, src_pitch, dst_pitch, dst_size)) {
        return false;
    }
    for_each_cell<uint8_t>(src, w, h, src_pitch, [&](int i) {
        uint8_t* out = line_at(dst, dst_pitch, i);
        // Each output byte is the smallest of the four samples of its cell.
        return [out](int j, const cell& c) { out[j] = uint8_t(std::min(std::min(c.i0, c.i45), std::min(c.i90, c.i135))); };
    });
    return true;
}

bool TransformADIToReducedReflection::referenceImplementation(const uint8_t* src, int w, int h, int src_pitch,
                                                              uint8_t* dst, int dst_pitch, int dst_size)
{
    if (!Helper::checkPrerequisitesForTransformADIToReducedReflection(w, h, src_pitch, dst_pitch, dst_size)) {
        return false;
    }
    for (int y = 0; y < h; ++y) {
        const uint8_t* in = src + std::ptrdiff_t(y) * src_pitch;
        uint8_t* out = line_at(dst, dst_pitch, y);
        for (int x = 0; x < w; ++x) {
            // The source pixel is read as packed ADI: byte 1 as dolp and byte 2 as intensity. Byte
            // 0, the angle, is not used.
            const int d = in[4 * x + 1], i = in[4 * x + 2];
            // Example: d = 128 and i = 200 give 200 - 25600 / 255 = 200 - 100 = 100. d = 255 gives
            // 0, and d = 0 keeps i.
            out[x] = uint8_t(i - d * i / 255);
        }
    }
    return true;
}

namespace {

template <typename Sample>
void shuffle(const uint8_t* a, int a_pitch, const uint8_t* b, int b_pitch, const uint8_t* c, int c_pitch, int w,
             int h, uint8_t* dst, int dst_pitch)
{
    for (int y = 0; y < h; ++y) {
        const sample_t<Sample>* la = samples<Sample>(a + std::ptrdiff_t(y) * a_pitch);
        const sample_t<Sample>* lb = samples<Sample>(b + std::ptrdiff_t(y) * b_pitch);
        const sample_t<Sample>* lc = samples<Sample>(c + std::ptrdiff_t(y) * c_pitch);
        sample_t<Sample>* out = reinterpret_cast<sample_t<Sample>*>(line_at(dst, dst_pitch, y));
        // Each output pixel has 8 elements: a, the first three elements of c in reverse order, the
        // first three of b in reverse order, then 0. Element 3 of b and c is not copied.
        for (int x = 0; x < w; ++x) {
            out[8 * x] = la[x];
            out[8 * x + 1] = lc[4 * x + 2];
            out[8 * x + 2] = lc[4 * x + 1];
            out[8 * x + 3] = lc[4 * x];
            out[8 * x + 4] = lb[4 * x + 2];
            out[8 * x + 5] = lb[4 * x + 1];
            out[8 * x + 6] = lb[4 * x];
            out[8 * x + 7] = 0;
        }
    }
}

}  // namespace

bool ShuffleADIColor::referenceImplementation(const uint8_t* a, int a_pitch, const uint8_t* b, int b_pitch,
                                              const uint8_t* c, int c_pitch, int w, int h, uint8_t* dst,
                                              int dst_pitch, int dst_size)
{
    if (!Helper::checkPrerequisitesForShuffleADIColor(w, h, a_pitch, b_pitch, c_pitch, dst_pitch, dst_size)) {
        return false;
    }
    shuffle<uint8_t>(a, a_pitch, b, b_pitch, c, c_pitch, w, h, dst, dst_pitch);
    return true;
}

bool ShuffleADIColor16bit::referenceImplementation(const uint8_t* a, int a_pitch, const uint8_t* b, int b_pitch,
                                                   const uint8_t* c, int c_pitch, int w, int h, uint8_t* dst,
                                                   int dst_pitch, int dst_size)
{
    if (!Helper::checkPrerequisitesForShuffleADIColor16bit(w, h, a_pitch, b_pitch, c_pitch, dst_pitch, dst_size)) {
        return false;
    }
    shuffle<uint16_t>(a, a_pitch, b, b_pitch, c, c_pitch, w, h, dst, dst_pitch);
    return true;
}

namespace {

using img::fourcc;

// The kernels drop the implementations' result: a refused call leaves the destination as it was.
template <auto Impl> void transform_kernel(img::img_descriptor dst, img::img_descriptor src)
{
    // The source's width and height drive the kernel, and the destination is checked only against
    // dst.pitch and dst.buffer_size.
    Impl(src.data, src.width, src.height, src.pitch, dst.data, dst.pitch, dst.buffer_size);
}

void transform_polpattern_to_viz(img::img_descriptor dst, img::img_descriptor src, img::polarization_visualization vis)
{
    // A visualization value not listed here writes nothing.
    switch (vis) {
    case img::polarization_visualization::reduced_adx:
        transform_kernel<TransformPolarizationPatternToReducedADx::referenceImplementation>(dst, src);
        return;
    case img::polarization_visualization::minimum:
        transform_kernel<TransformPolarizationPatternToMinimum::referenceImplementation>(dst, src);
        return;
    case img::polarization_visualization::reduced_reflection:
        transform_kernel<TransformADIToReducedReflection::referenceImplementation>(dst, src);
        return;
    }
}

// The kernels hand b = src3 and c = src2, so src2 lands in elements 1..3 and src3 in 4..6.
template <auto Shuffle>
void transform_pol_accu(img::img_descriptor dst, img::img_descriptor src1, img::img_descriptor src2,
                        img::img_descriptor src3)
{
    // The size comes from src1 alone; src2 and src3 are only checked through their pitches.
    Shuffle(src1.data, src1.pitch, src3.data, src3.pitch, src2.data, src2.pitch, src1.width, src1.height, dst.data,
            dst.pitch, dst.buffer_size);
}

struct converter {
    uint32_t src;
    uint32_t dst;
    transform_func kernel;
};

// A row matches on both codes exactly. The packed and planar 8-bit ADI conversions use the
// table-driven cImplementation; every other row uses the reference one.
const converter converters[] = {
    {fourcc("P180"), fourcc("ADI1"), transform_kernel<TransformPolarizationPatternToReducedADI::cImplementation>},
    {fourcc("P180"), fourcc("PPM1"),
     transform_kernel<TransformPolarizationPatternToReduced4ChannelImage::referenceImplementation>},
    {fourcc("P180"), fourcc("ADp1"), transform_kernel<TransformPolarizationPatternToReducedADIPlanar::cImplementation>},
    {fourcc("P280"), fourcc("ADp1"), transform_kernel<TransformPolarizationPatternToReducedADIPlanar::cImplementation>},
    {fourcc("P280"), fourcc("PPB1"),
     transform_kernel<TransformPolarizationPatternToReduced4ChannelImage::referenceImplementation>},
    {fourcc("P116"), fourcc("ADI2"),
     transform_kernel<TransformPolarizationPatternToReducedADI16bit::referenceImplementation>},
    {fourcc("P116"), fourcc("PPM2"),
     transform_kernel<TransformPolarizationPatternToReduced4ChannelImage16bit::referenceImplementation>},
    {fourcc("P116"), fourcc("ADp2"),
     transform_kernel<TransformPolarizationPatternToReducedADIPlanar16bit::referenceImplementation>},
    {fourcc("P216"), fourcc("ADp2"),
     transform_kernel<TransformPolarizationPatternToReducedADIPlanar16bit::referenceImplementation>},
    {fourcc("P216"), fourcc("PPB2"),
     transform_kernel<TransformPolarizationPatternToReduced4ChannelImage16bit::referenceImplementation>},
};

}  // namespace

transform_func get_transform_func_c(const img::img_type& dst, const img::img_type& src)
{
    // The destination must be exactly half of the source in each dimension, rounded down. An odd
    // source such as width 5 with destination width 2 passes here, but halving_check then refuses
    // it at call time and the destination is left as it was.
    if (src.width <= 1 || src.height <= 1 || dst.width != (src.width >> 1) || dst.height != (src.height >> 1)) {
        return nullptr;
    }
    // The first row matching both codes wins.
    for (const converter& c : converters) {
        if (c.src == src.fourcc && c.dst == dst.fourcc) {
            return c.kernel;
        }
    }
    return nullptr;
}

kernel_func_list::pol_visualization_kernel get_transform_vis_func_c(img::img_type, img::img_type src)
{
    // Only the source code selects the kernel here. The visualization mode passed at call time
    // picks the transform, and each transform makes its own size checks.
    for (const uint32_t code : {fourcc("P180"), fourcc("P280"), fourcc("ADI1"), fourcc("ADC1")}) {
        if (src.fourcc == code) {
            return transform_polpattern_to_viz;
        }
    }
    return nullptr;
}

kernel_func_list::pol_accumulate_kernel get_transform_pol_accu_c(img::img_type dst)
{
    // The choice depends only on the destination code: "ADC1" gives 8-bit samples and "ADC2" gives
    // 16-bit ones.
    if (dst.fourcc == fourcc("ADC1")) {
        return transform_pol_accu<ShuffleADIColor::referenceImplementation>;
    }
    if (dst.fourcc == fourcc("ADC2")) {
        return transform_pol_accu<ShuffleADIColor16bit::referenceImplementation>;
    }
    return nullptr;
}

}  // namespace img_filter::polarization
