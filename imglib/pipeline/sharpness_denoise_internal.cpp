// Sharpness and denoise constants, and the small-image rule of the 5x5 average.
#include "pipeline/sharpness_denoise_internal.h"

#include <algorithm>
#include <cmath>

#include "pipeline/memcpy_image.h"
#include "pipeline/yuv_tools.h"

namespace img_filter::sharpness_denoise::detail {
namespace {

struct sharpen_row {
    int32_t center_weight;
    int32_t factor;
    int32_t shift;
};

// Sharpness levels 1..14; each row's flat-area gain (center_weight - 25) * factor is close to 1.
constexpr sharpen_row sharpen_rows[14] = {
    {125, 41, 12}, {100, 54, 12}, {83, 70, 12},   {71, 88, 12},   {62, 109, 12}, {56, 134, 12}, {50, 164, 12},
    {45, 200, 12}, {42, 245, 12}, {38, 152, 11}, {36, 191, 11}, {33, 246, 11}, {31, 164, 10}, {29, 232, 10},
};

// Levels outside 1..14 give all zero figures.
sharpen_row sharpen_of(int sharpness)
{
    if (sharpness < 1 || sharpness > 14) {
        return {0, 0, 0};
    }
    return sharpen_rows[sharpness - 1];
}

struct denoise_pair {
    int32_t gain;
    int32_t offset;
};

// gain and offset of x / 2 and -x / 8 (x = level / 10) below level 20, x - 1 and
// -1/4 - 3 (x - 2) / 8 from there on; scaled by 64 and 256.
denoise_pair denoise_of(int denoise)
{
    // A negative level gives gain and offset 0.
    if (denoise < 0) {
        return {0, 0};
    }
    const int n = std::min(denoise, 25);
    const float t = std::fmaf(float(n), 0.1f, -2.0f);
    // v is (n / 10 − 2) scaled by 64. For example, n = 10 gives v = −64, gain 32 and offset 4 ×
    // (−8 + 16 − 16) = −32. n = 25 gives v = 32, gain 96 and offset −112.
    const int v = int(t * 64.0f);
    if (v < 0) {
        return {v / 2 + 64, 4 * (v / 8 - v / 4 - 16)};
    }
    return {v + 64, 4 * (v / 8 - v / 2 - 16)};
}

}  // namespace

alg_params_y8 calc_alg_params_y8(int denoise, int sharpness)
{
    const denoise_pair d = denoise_of(denoise);
    const sharpen_row s = sharpen_of(sharpness);
    return {d.gain, d.offset, s.center_weight, s.factor, s.shift};
}

alg_params2_y8 calc_alg_params2_y8(int denoise, int sharpness)
{
    const denoise_pair d = denoise_of(denoise);
    const sharpen_row s = sharpen_of(sharpness);
    // The factor is rescaled to a shift of 12. For example, level 10 {38, 152, 11} gives 152 << 1
    // = 304 and a center factor of 38 × 304 = 11552.
    const int32_t sum_factor = s.factor == 0 ? 0 : s.factor << (12 - s.shift);
    return {d.gain, d.offset, s.center_weight * sum_factor, sum_factor};
}

alg_params calc_alg_params(int denoise, int sharpness)
{
    alg_params p{0.0f, 0.0f, 0.0f, 0.0f};
    if (denoise >= 0) {
        const int n = std::min(denoise, 25);
        const float x = float(n) * 0.1f;
        const float d = x - 2.0f;
        if (n >= 20) {
            p.denoise_gain = x - 1.0f;
            p.denoise_offset = std::fmaf(d, -0.5f, -0.25f) - d * -0.125f;
        } else {
            p.denoise_gain = std::fmaf(d, 0.5f, 1.0f);
            p.denoise_offset = std::fmaf(x - 1.0f, -0.25f, -(d * -0.125f));
        }
    }
    // The sharpening figures reuse the integer path and divide by 4096 to leave 12-bit fixed
    // point; for example, 304 becomes about 0.0742.
    const alg_params2_y8 i = calc_alg_params2_y8(0, sharpness);
    p.center_factor = float(i.center_factor) / 4096.0f;
    p.sum_factor = float(i.sum_factor) / 4096.0f;
    return p;
}

bool apply_plane_5x5_avg_small_image(img::img_descriptor dst, img::img_descriptor src)
{
    // Returning false for widths above 4 tells the caller to run the regular filter.
    if (dst.width > 4) {
        return false;
    }
    // These two codes go through copy_yuv_uv_planes and all others through a whole-image copy;
    // true means the small image was handled here.
    if (src.fourcc == img::fourcc("YU8p") || src.fourcc == img::fourcc("YUGp")) {
        img::yuv::copy_yuv_uv_planes(dst, src);
    } else {
        img::memcpy_image(dst, src);
    }
    return true;
}

}  // namespace img_filter::sharpness_denoise::detail
