// Polarization sensor images: 2x2 orientation cells to angle, degree of linear polarization and
// intensity (packed or planar, 8 or 16 bit), the four channels, visualisations and the colour
// accumulation.
#pragma once

#include <cstdint>
#include <memory>

#include "pipeline/img_types.h"
#include "pipeline/kernel_func_list.h"

namespace img_filter::polarization {

// Shared formulas, size checks and the two 8-bit tables (built during static initialisation).
// S0 = I0 + I90, S1 = I0 - I90, S2 = I45 - I135; callers pass x = S1, y = S2, sum = S0.
class PolarizationToADIHelper {
public:
    struct AngleLinearityLUTEntry {
        uint8_t angle;
        uint8_t linearity;
    };

    // 512 x 512 entries, (S1, S2) at (S1 + 256) * 512 + (S2 + 256).
    static std::unique_ptr<AngleLinearityLUTEntry[]> m_angleLinearityLUT;
    // Entry (0, 0): (S1, S2) is at m_angleLinearityLUTCenterPtr[S1 * 512 + S2].
    static const AngleLinearityLUTEntry* m_angleLinearityLUTCenterPtr;
    // 512 x 256 bytes, [S0 * 256 + linearity] = the 8-bit dolp.
    static std::unique_ptr<uint8_t[]> m_linearityDivisionLUT;

    static int computeAngle(int x, int y);
    static int computeAngle16bit(int x, int y);
    static int computeLinearity(int x, int y);
    static int computeNormalizedLinearity(int linearity, int sum);
    static int computeNormalizedLinearity16bit(int sum, int x, int y);

    static std::unique_ptr<AngleLinearityLUTEntry[]> initializeAngleLinearityLUT();
    static std::unique_ptr<uint8_t[]> initializeLinearityDivisionLUT();

    // (source width, height, source pitch, destination pitch, destination size); false when
    // the call must not write.
    static bool checkPrerequisitesForTransformPolarizationPatternToReducedADI(int w, int h, int src_pitch,
                                                                              int dst_pitch, int dst_size);
    static bool checkPrerequisitesForTransformPolarizationPatternToReduced4ChannelImage(int w, int h, int src_pitch,
                                                                                        int dst_pitch, int dst_size);
    static bool checkPrerequisitesForTransformPolarizationPatternToReducedADI16bit(int w, int h, int src_pitch,
                                                                                   int dst_pitch, int dst_size);
    static bool checkPrerequisitesForTransformPolarizationPatternToReduced4ChannelImage16bit(int w, int h,
                                                                                             int src_pitch,
                                                                                             int dst_pitch,
                                                                                             int dst_size);
    static bool checkPrerequisitesForTransformPolarizationPatternToReducedADIPlanar(int w, int h, int src_pitch,
                                                                                    int dst_pitch, int dst_size);
    static bool checkPrerequisitesForTransformPolarizationPatternToReducedADIPlanar16bit(int w, int h,
                                                                                         int src_pitch,
                                                                                         int dst_pitch,
                                                                                         int dst_size);
    static bool checkPrerequisitesForTransformPolarizationPatternToMinimum(int w, int h, int src_pitch,
                                                                           int dst_pitch, int dst_size);
    static bool checkPrerequisitesForTransformADIToReducedReflection(int w, int h, int src_pitch, int dst_pitch,
                                                                     int dst_size);
    static bool checkPrerequisitesForShuffleADIColor(int w, int h, int a_pitch, int b_pitch, int c_pitch,
                                                     int dst_pitch, int dst_size);
    static bool checkPrerequisitesForShuffleADIColor16bit(int w, int h, int a_pitch, int b_pitch, int c_pitch,
                                                          int dst_pitch, int dst_size);
};

// Every implementation takes the source's (data, width, height, pitch) and the destination's
// (data, pitch, size in bytes); it returns false, writing nothing, when its size check fails.
// referenceImplementation uses the formulas, cImplementation the tables; both agree exactly.
#define KVR_POLARIZATION_IMPL(name)                                                                      \
    static bool name(const uint8_t* src, int width, int height, int src_pitch, uint8_t* dst, int dst_pitch, \
                     int dst_size)

// "ADI1": {angle, dolp, intensity, 0} per cell.
struct TransformPolarizationPatternToReducedADI {
    KVR_POLARIZATION_IMPL(referenceImplementation);
    KVR_POLARIZATION_IMPL(cImplementation);
};
// "ADp1": angle, dolp, intensity and zero planes of dst_pitch * (height / 2) bytes each.
struct TransformPolarizationPatternToReducedADIPlanar {
    KVR_POLARIZATION_IMPL(referenceImplementation);
    KVR_POLARIZATION_IMPL(cImplementation);
};
// {angle, dolp, 255, 0}: the "ADI1" layout read as full-value HSV.
struct TransformPolarizationPatternToReducedADx {
    KVR_POLARIZATION_IMPL(referenceImplementation);
    KVR_POLARIZATION_IMPL(cImplementation);
};
// "ADI2": four 16-bit values {angle, dolp, intensity, 0} per cell.
struct TransformPolarizationPatternToReducedADI16bit {
    KVR_POLARIZATION_IMPL(referenceImplementation);
};
// "ADp2": the planar layout with 16-bit values.
struct TransformPolarizationPatternToReducedADIPlanar16bit {
    KVR_POLARIZATION_IMPL(referenceImplementation);
};
// "PPM1", "PPB1": {I0, I45, I90, I135}.
struct TransformPolarizationPatternToReduced4ChannelImage {
    KVR_POLARIZATION_IMPL(referenceImplementation);
};
// "PPM2", "PPB2": {I0, I45, I90, I135} at 16 bit.
struct TransformPolarizationPatternToReduced4ChannelImage16bit {
    KVR_POLARIZATION_IMPL(referenceImplementation);
};
// One byte per cell: the smallest of its four values.
struct TransformPolarizationPatternToMinimum {
    KVR_POLARIZATION_IMPL(referenceImplementation);
};
// No halving: an "ADI1"-layout image of width x height to I - D * I / 255 per pixel.
struct TransformADIToReducedReflection {
    KVR_POLARIZATION_IMPL(referenceImplementation);
};

#undef KVR_POLARIZATION_IMPL

// dst pixel = {a[x], c[4x+2], c[4x+1], c[4x], b[4x+2], b[4x+1], b[4x], 0} over a's width x height.
struct ShuffleADIColor {
    static bool referenceImplementation(const uint8_t* a, int a_pitch, const uint8_t* b, int b_pitch,
                                        const uint8_t* c, int c_pitch, int width, int height, uint8_t* dst,
                                        int dst_pitch, int dst_size);
};
// The same with 16-bit elements.
struct ShuffleADIColor16bit {
    static bool referenceImplementation(const uint8_t* a, int a_pitch, const uint8_t* b, int b_pitch,
                                        const uint8_t* c, int c_pitch, int width, int height, uint8_t* dst,
                                        int dst_pitch, int dst_size);
};

// Image-transform chain member: a raw polarization source to a result of exactly half its
// width and height ("P180" to "ADI1", "PPM1", "ADp1"; "P280" to "ADp1", "PPB1"; "P116" to
// "ADI2", "PPM2", "ADp2"; "P216" to "ADp2", "PPB2"); else null.
transform_func get_transform_func_c(const img::img_type& dst, const img::img_type& src);

// The visualisation kernel for a "P180", "P280", "ADI1" or "ADC1" source; else null.
kernel_func_list::pol_visualization_kernel get_transform_vis_func_c(img::img_type dst, img::img_type src);

// The colour accumulation into "ADC1" or "ADC2"; else null.
kernel_func_list::pol_accumulate_kernel get_transform_pol_accu_c(img::img_type dst);

}  // namespace img_filter::polarization
