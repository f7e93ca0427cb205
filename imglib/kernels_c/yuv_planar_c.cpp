// Brightness/contrast and saturation/hue kernels. Divisions truncate toward zero (C++ `/`),
// not an arithmetic shift: negative sums round up.
#include "kernels_c/yuv_planar_c.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "pipeline/yuv_tools.h"

namespace {

using img::fourcc;

// Float to int truncated toward zero; NaN gives 0 and the value is clamped first, so no
// conversion is undefined.
int trunc_to_int(float v)
{
    // The test is false only for NaN, since NaN compares unequal to itself.
    if (!(v == v)) {
        return 0;
    }
    // 2147483520 is the largest float below 2^31, so after clamping, any finite or infinite input
    // converts to an int in range.
    return int(std::fmax(std::fmin(v, 2147483520.0f), -2147483520.0f));
}

// The largest sample value: 255 for 8-bit samples, 65535 for 16-bit ones.
template <typename T> constexpr int top_of = sizeof(T) == 1 ? 255 : 65535;

template <typename T> inline T clamp_sample(int v)
{
    return T(std::clamp(v, 0, top_of<T>));
}

// Samples of one line are copied through a small buffer so that 16-bit words are read
// without alignment or aliasing assumptions; for bytes the buffer is the line itself.
template <typename T, typename F> void for_each_line_chunk(uint8_t* line, int width, F&& f)
{
    if constexpr (sizeof(T) == 1) {
        f(line, width);
    } else {
        constexpr int chunk = 256;
        T v[chunk];
        for (int x0 = 0; x0 < width; x0 += chunk) {
            const int n = std::min(chunk, width - x0);
            std::memcpy(v, line + sizeof(T) * x0, sizeof(T) * std::size_t(n));
            f(v, n);
            std::memcpy(line + sizeof(T) * x0, v, sizeof(T) * std::size_t(n));
        }
    }
}

template <typename T> void y_params(img::img_descriptor img, float brightness, float contrast)
{
    if (brightness == 0.0f && contrast == 0.0f) {
        return;
    }
    const auto f = img_filter::yuv_planar::detail::y_factors_fixed(brightness, contrast, sizeof(T) == 2);
    // The factors are computed before this check, but an empty or negative-sized image is returned
    // from untouched.
    if (img.width <= 0 || img.height <= 0) {
        return;
    }
    const int g = f.gain, o = f.offset;
    for (int y = 0; y < img.height; ++y) {
        for_each_line_chunk<T>(img.data + std::ptrdiff_t(y) * img.pitch, img.width, [g, o](T* p, int n) {
            for (int i = 0; i < n; ++i) {
                // Worked example at 8 bits: g = 96 and o = 25 map p = 100 to 25 + 9600 / 64 = 175.
                // A sum outside 0..top is clamped, so p = 200 gives 325, stored as 255.
                p[i] = clamp_sample<T>(o + (g * int(p[i])) / 64);
            }
        });
    }
}

template <typename T> void uv_line(T* __restrict u, T* __restrict v, int n, int a, int b, int k)
{
    // The divisor matches the scale of uv_fixed: direct and cross are a and b times 32 at 8 bits
    // and times 64 at 16 bits.
    constexpr int s = sizeof(T) == 1 ? 32 : 64;
    for (int i = 0; i < n; ++i) {
        // Both old samples are read before either is written, so the new V is computed from the
        // original U, not the updated one.
        const int uu = u[i], vv = v[i];
        // With direct equal to s, cross 0 and k 0, the sample is unchanged, e.g. (32 * 90 + 0) /
        // 32 = 90.
        u[i] = clamp_sample<T>(k + (a * uu + b * vv) / s);
        v[i] = clamp_sample<T>(k + (b * uu + a * vv) / s);
    }
}

template <typename T> void uv_params(img::img_descriptor img, float saturation, float hue)
{
    if (saturation == 1.0f && hue == 0.0f) {
        return;
    }
    const auto f = img_filter::yuv_planar::detail::uv_factors_fixed(saturation, hue, sizeof(T) == 2);
    if (img.width <= 0 || img.height <= 0) {
        return;
    }
    constexpr int chunk = 256;
    // Separate U and V buffers keep the two __restrict pointers of uv_line from aliasing. The
    // copies also avoid alignment assumptions for 16-bit words.
    T ubuf[chunk], vbuf[chunk];
    for (int y = 0; y < img.height; ++y) {
        // The U plane begins one plane_stride past data and V one more. Line y sits y * pitch into
        // each plane.
        uint8_t* uline = img.data + img.plane_stride + std::ptrdiff_t(y) * img.pitch;
        uint8_t* vline = uline + img.plane_stride;
        for (int x0 = 0; x0 < img.width; x0 += chunk) {
            const int n = std::min(chunk, img.width - x0);
            const std::size_t bytes = sizeof(T) * std::size_t(n);
            std::memcpy(ubuf, uline + sizeof(T) * x0, bytes);
            std::memcpy(vbuf, vline + sizeof(T) * x0, bytes);
            uv_line<T>(ubuf, vbuf, n, f.direct, f.cross, f.offset);
            std::memcpy(uline + sizeof(T) * x0, ubuf, bytes);
            std::memcpy(vline + sizeof(T) * x0, vbuf, bytes);
        }
    }
}

}  // namespace

namespace img_filter::yuv_planar {

namespace detail {

y_fixed y_factors_fixed(float brightness, float contrast, bool sixteen)
{
    float gain = 1.0f, offset = 0.0f;
    img::yuv::detail::calc_y_factors(gain, offset, brightness, contrast);
    // Worked example: an offset of 0.1 becomes 25 at 8 bits (25.6 truncated) and 6553 at 16 bits.
    // A gain of 1.5 becomes 96 at either depth.
    return {trunc_to_int(gain * 64.0f), trunc_to_int(offset * (sixteen ? 65536.0f : 256.0f))};
}

uv_fixed uv_factors_fixed(float saturation, float hue, bool sixteen)
{
    // Saturation is limited to 0..3.99999 before the factors are derived.
    saturation = saturation < 0.0f ? 0.0f : (saturation > 3.99999f ? 3.99999f : saturation);
    float a = 1.0f, b = 0.0f, c = 0.0f;
    img::yuv::detail::calc_uv_factors(a, b, c, saturation, hue);
    if (sixteen) {
        return {trunc_to_int(a * 64.0f), trunc_to_int(b * 64.0f), trunc_to_int(c * 65536.0f)};
    }
    // Limiting the 8-bit factors to -128..127 bounds each product with a byte sample to 128 * 255
    // = 32640 in magnitude. That fits a 16-bit lane.
    return {std::clamp(trunc_to_int(a * 32.0f), -128, 127), std::clamp(trunc_to_int(b * 32.0f), -128, 127),
            trunc_to_int(c * 256.0f)};
}

void apply_y_params_y8_c(img::img_descriptor img, float brightness, float contrast)
{
    y_params<uint8_t>(img, brightness, contrast);
}

void apply_y_params_y16_c(img::img_descriptor img, float brightness, float contrast)
{
    y_params<uint16_t>(img, brightness, contrast);
}

void apply_uv_params_y8_c(img::img_descriptor img, float saturation, float hue)
{
    uv_params<uint8_t>(img, saturation, hue);
}

void apply_uv_params_y16_c(img::img_descriptor img, float saturation, float hue)
{
    uv_params<uint16_t>(img, saturation, hue);
}

}  // namespace detail

kernel_func_list::y_params_kernel get_apply_y_params_c(img::img_type type)
{
    // The choice depends on the fourcc alone; size and pitch are not checked.
    if (type.fourcc == fourcc("YU8p") || type.fourcc == fourcc("Y800")) {
        return detail::apply_y_params_y8_c;
    }
    if (type.fourcc == fourcc("Y16 ") || type.fourcc == fourcc("YUGp")) {
        return detail::apply_y_params_y16_c;
    }
    return nullptr;
}

kernel_func_list::uv_params_kernel get_apply_uv_params_c(img::img_type type)
{
    if (type.fourcc == fourcc("YU8p")) {
        return detail::apply_uv_params_y8_c;
    }
    if (type.fourcc == fourcc("YUGp")) {
        return detail::apply_uv_params_y16_c;
    }
    return nullptr;
}

}  // namespace img_filter::yuv_planar
