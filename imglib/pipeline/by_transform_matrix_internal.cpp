// Factor sets of the 5x5 matrix debayer. All arithmetic is single precision.
#include "pipeline/by_transform_matrix_internal.h"

#include <algorithm>
#include <array>

#include "pipeline/img_types.h"
#include "pipeline/yuv_tools.h"

namespace by_matrix_impl {
namespace {

using img::fourcc;

// Destinations that get Y, U and V rows from calc_by_mat_factors2_ rather than R, G and B.
constexpr std::array<uint32_t, 13> luma_codes{fourcc("Y800"), fourcc("Y16 "), fourcc("I420"), fourcc("IYU1"),
                                              fourcc("IYU2"), fourcc("YGB0"), fourcc("YGB1"), fourcc("YV16"),
                                              fourcc("UYVY"), fourcc("YUY2"), fourcc("YU8p"), fourcc("YUGp"),
                                              fourcc("YUfp")};

// Back from Y, U, V (chroma centred at 0.5) to R, G, B.
constexpr float v_to_r = 1.370705f;
constexpr float u_to_g = 0.328125f;
constexpr float v_to_g = 0.698001f;
constexpr float u_to_b = 1.732446f;
constexpr float g_centre = 0.513063f;  // half of u_to_g + v_to_g

// a * r + b * s, component by component.
std::array<float, 3> mix(float a, const float (&r)[3], float b, const float (&s)[3])
{
    return {a * r[0] + b * s[0], a * r[1] + b * s[1], a * r[2] + b * s[2]};
}

}  // namespace

bool is_luma_destination(uint32_t code)
{
    return std::find(luma_codes.begin(), luma_codes.end(), code) != luma_codes.end();
}

// With the matrix off, the neutral factors are returned. Otherwise entries are in 64ths, so 64
// becomes 1.0 and 96 becomes 1.5, and the offsets stay zero.
channel_factors gen_color_mtx(const by_alg_options& opts)
{
    if (!opts.apply_color_matrix) {
        return neutral_clr;
    }
    channel_factors c{};
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            c.m[row][col] = float(opts.color_matrix.at(row, col)) / 64.0f;
        }
    }
    return c;
}

channel_factors calc_by_mat_factors2_(bool luma_destination, float gain, float offset, float a, float b,
                                      float chroma_offset)
{
    const auto& yr = yuv_factors.m[0];
    const auto& ur = yuv_factors.m[1];
    const auto& vr = yuv_factors.m[2];
    // U and V are each a mix of both chroma rows weighted by a and b, with the rows' roles swapped
    // between them; a = 1 and b = 0 leave both unchanged.
    const std::array<float, 3> u = mix(a, ur, b, vr);
    const std::array<float, 3> v = mix(a, vr, b, ur);
    channel_factors r{};
    for (int i = 0; i < 3; ++i) {
        // Gain scales only the luma row.
        const float y = gain * yr[i];
        if (luma_destination) {
            r.m[0][i] = y;
            r.m[1][i] = u[i];
            r.m[2][i] = v[i];
        } else {
            // For RGB destinations, the adjusted Y, U and V rows are turned back into R, G and B
            // with the constants above.
            r.m[0][i] = y + v_to_r * v[i];
            r.m[1][i] = y - u_to_g * u[i] - v_to_g * v[i];
            r.m[2][i] = y + u_to_b * u[i];
        }
    }
    if (luma_destination) {
        r.offset[0] = offset;
        r.offset[1] = chroma_offset;
        r.offset[2] = chroma_offset;
    } else {
        // Offsets are centred on 0.5: with chroma_offset at 0.5 all three equal offset, since
        // g_centre cancels 0.5 times the two green factors.
        r.offset[0] = offset + v_to_r * (chroma_offset - 0.5f);
        r.offset[1] = offset + g_centre - v_to_g * chroma_offset - u_to_g * chroma_offset;
        r.offset[2] = offset + u_to_b * (chroma_offset - 0.5f);
    }
    return r;
}

void apply_to_0_x_range(mul_factors_for_by_arr& factors, float max_value)
{
    // Only the three offsets at f[18..20] are scaled; max_value 1.0 leaves them unchanged, and 255
    // turns an offset of 0.1 into 25.5.
    if (max_value == 1.0f) {
        return;
    }
    for (mul_factors_for_by& set : factors.pos) {
        for (int ch = 0; ch < 3; ++ch) {
            set.f[18 + ch] *= max_value;
        }
    }
}

mul_factors_for_by_arr calc_by_mat_factors(const by_alg_options& opts, uint32_t dst_fourcc, float max_value)
{
    const bool luma = is_luma_destination(dst_fourcc);
    float gain = 1.0f, offset = 0.0f;
    img::yuv::detail::calc_y_factors(gain, offset, opts.brightness, opts.contrast);
    float a = 1.0f, b = 0.0f, c = 0.0f;
    img::yuv::detail::calc_uv_factors(a, b, c, opts.saturation, opts.hue);
    // yuv_factors' chroma rows carry their own 0.5, so mixing them by a and b shifts the centre.
    const float chroma_offset = c + (a + b) * 0.5f;

    const channel_factors colour = gen_color_mtx(opts);
    const channel_factors adjust = calc_by_mat_factors2_(luma, gain, offset, a, b, chroma_offset);

    // The colour matrix acts first, on the interpolated camera R, G, B.
    channel_factors combined{};
    // Row i of combined is adjust's row i times the columns of colour, and the offsets add as they
    // are.
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            combined.m[i][j] =
                adjust.m[i][0] * colour.m[0][j] + adjust.m[i][1] * colour.m[1][j] + adjust.m[i][2] * colour.m[2][j];
        }
        combined.offset[i] = adjust.offset[i] + colour.offset[i];
    }

    mul_factors_for_by_arr result{};
    // One factor set per Bayer position, each mapping the class_count neighbour weights of
    // by_to_rgb_mul_data[p] through combined. Channel i's weights sit at f[6 * i + k] and its
    // offset at f[18 + i].
    for (int p = 0; p < 4; ++p) {
        const auto& t = by_to_rgb_mul_data[p];
        for (int i = 0; i < 3; ++i) {
            for (int k = 0; k < class_count; ++k) {
                const float w = combined.m[i][0] * t[0][k] + combined.m[i][1] * t[1][k] + combined.m[i][2] * t[2][k];
                // The factor 0.0625 divides each weight by 16.
                result.pos[p].f[6 * i + k] = w * 0.0625f;
            }
            result.pos[p].f[18 + i] = combined.offset[i];
        }
    }
    apply_to_0_x_range(result, max_value);
    return result;
}

}  // namespace by_matrix_impl
