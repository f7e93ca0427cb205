// White balance kernels: the gains placed on the 2x2 cell by the fourcc, then one integer
// routine per depth that saturates and truncates.
#include "kernels_c/whitebalance_c.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace {

using img::fourcc;
using img_filter::whitebalance::detail::cell_gains;

// 8-bit: (p * g) >> 6 below 16384, else 255. 16-bit: (p * g) >> 6 clamped to 65535.
inline uint8_t wb8(unsigned p, unsigned g)
{
    // The product is at most 255 * 255, so it cannot overflow; below 16384 the shift stays under
    // 256. For example, p 200 with g 64 gives 12800 and stays 200, while g 96 gives 19200 and
    // saturates to 255.
    const unsigned v = p * g;
    return v < 16384u ? uint8_t(v >> 6) : uint8_t(255);
}

inline uint16_t wb16(unsigned p, unsigned g)
{
    // Even 65535 * 255 fits in unsigned. For example, p 40000 with g 128 shifts to 80000 and is
    // clamped to 65535.
    return uint16_t(std::min((p * g) >> 6, 65535u));
}

void wb_line_8bit(uint8_t* p, int width, unsigned even, unsigned odd)
{
    const int pairs = width / 2;
    for (int i = 0; i < pairs; ++i) {
        p[2 * i] = wb8(p[2 * i], even);
        p[2 * i + 1] = wb8(p[2 * i + 1], odd);
    }
    // An odd width leaves a last pixel at an even x, which takes the even gain; width 5 gives the
    // pairs 0..3 and then pixel 4.
    if (width % 2 != 0) {
        p[width - 1] = wb8(p[width - 1], even);
    }
}

void wb_line_16bit(uint8_t* line, int width, unsigned even, unsigned odd)
{
    // Pixels are LE words at any byte alignment; memcpy keeps the access defined.
    constexpr int chunk = 64;
    // The chunk length is even, so every chunk starts on an even x and the pair loop keeps the
    // even and odd gains on the right columns; only the final chunk can be odd.
    uint16_t v[chunk];
    for (int x0 = 0; x0 < width; x0 += chunk) {
        const int n = std::min(chunk, width - x0);
        std::memcpy(v, line + 2 * x0, std::size_t(n) * 2);
        for (int i = 0; i + 1 < n; i += 2) {
            v[i] = wb16(v[i], even);
            v[i + 1] = wb16(v[i + 1], odd);
        }
        if (n % 2 != 0) {
            v[n - 1] = wb16(v[n - 1], even);
        }
        std::memcpy(line + 2 * x0, v, std::size_t(n) * 2);
    }
}

template <void (*Line)(uint8_t*, int, unsigned, unsigned)> void wb_image(img::img_descriptor img, const cell_gains& g)
{
    if (img.width <= 0 || img.height <= 0) {
        return;
    }
    for (int y = 0; y < img.height; ++y) {
        // Odd lines take the second row of the cell, so the gains repeat every two lines and two
        // columns.
        const bool odd_line = (y % 2) != 0;
        Line(img.data + std::ptrdiff_t(y) * img.pitch, img.width, odd_line ? g.g10 : g.g00,
             odd_line ? g.g11 : g.g01);
    }
}

void wb_image_c_8bit(img::img_descriptor img, const cell_gains& g)
{
    wb_image<wb_line_8bit>(img, g);
}

void wb_image_c_16bit(img::img_descriptor img, const cell_gains& g)
{
    wb_image<wb_line_16bit>(img, g);
}

}  // namespace

namespace img_filter::whitebalance {

namespace detail {

bool place_gains(uint32_t code, bool sixteen, uint8_t r, uint8_t gr, uint8_t b, uint8_t gb, cell_gains& out)
{
    const uint32_t bg = sixteen ? fourcc("BG16") : fourcc("BA81");
    const uint32_t grbg = sixteen ? fourcc("BA16") : fourcc("GRBG");
    const uint32_t rggb = sixteen ? fourcc("RG16") : fourcc("RGGB");
    const uint32_t gbrg = sixteen ? fourcc("GB16") : fourcc("GBRG");
    if (code == bg) {
        out = {b, gb, gr, r};
    } else if (code == grbg) {
        out = {gr, r, b, gb};
    } else if (code == rggb) {
        out = {r, gr, gb, b};
    } else if (code == gbrg) {
        out = {gb, b, r, gr};
    } else {
        return false;
    }
    return true;
}

bool all_neutral(uint8_t r, uint8_t gr, uint8_t b, uint8_t gb)
{
    return r == 64 && gr == 64 && b == 64 && gb == 64;
}

void apply_wb_by8_c(const img::img_descriptor& img, uint8_t r, uint8_t gr, uint8_t b, uint8_t gb)
{
    cell_gains g{};
    // With all four gains 64 both routines leave every pixel unchanged (p * 64 >> 6 is p, at most
    // 16320 for 8 bits), so the pass is skipped.
    if (all_neutral(r, gr, b, gb) || !place_gains(img.fourcc, false, r, gr, b, gb, g)) {
        return;
    }
    wb_image_c_8bit(img, g);
}

void apply_wb_by16_c(const img::img_descriptor& img, uint8_t r, uint8_t gr, uint8_t b, uint8_t gb)
{
    cell_gains g{};
    if (all_neutral(r, gr, b, gb) || !place_gains(img.fourcc, true, r, gr, b, gb, g)) {
        return;
    }
    wb_image_c_16bit(img, g);
}

}  // namespace detail

kernel_func_list::whitebalance_kernel get_apply_img_c(img::img_type type)
{
    detail::cell_gains unused{};
    // place_gains doubles as the format test here, with neutral gains and a discarded result; the
    // 8-bit codes are tried first.
    if (detail::place_gains(type.fourcc, false, 64, 64, 64, 64, unused)) {
        return detail::apply_wb_by8_c;
    }
    if (detail::place_gains(type.fourcc, true, 64, 64, 64, 64, unused)) {
        return detail::apply_wb_by16_c;
    }
    return nullptr;
}

}  // namespace img_filter::whitebalance
