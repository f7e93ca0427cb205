// White balance of 8-bit Bayer mosaics with NEON: 16 samples per step, each times the gain of
// its site in a widening multiply, shifted back by 6 with saturation.
#include "kernels_neon/neon_kernels.h"

#include <arm_neon.h>

#include <cstddef>

#include "kernels_c/whitebalance_c.h"

namespace {

// Gains of 16 samples: `first` at the even lanes, `second` at the odd ones.
uint8x16_t gain_pattern(unsigned first, unsigned second)
{
    return vcombine_u8(vreinterpret_u8_u16(vdup_n_u16(uint16_t(first | second << 8))),
                       vreinterpret_u8_u16(vdup_n_u16(uint16_t(first | second << 8))));
}

inline uint8x16_t scale(uint8x16_t p, uint8x16_t g)
{
    return vcombine_u8(vqshrn_n_u16(vmull_u8(vget_low_u8(p), vget_low_u8(g)), 6),
                       vqshrn_n_u16(vmull_u8(vget_high_u8(p), vget_high_u8(g)), 6));
}

// Width of at least 16. The last block ends at the line's end; it is loaded before the first
// block is stored and takes the pattern of its first sample's parity.
void wb_by8_line_neon(uint8_t* line, int width, unsigned even, unsigned odd)
{
    const uint8x16_t g0 = gain_pattern(even, odd);
    const int last = width - 16;
    const uint8x16_t tail = scale(vld1q_u8(line + last), last % 2 == 0 ? g0 : gain_pattern(odd, even));
    int x = 0;
    for (; x + 16 <= width; x += 16) {
        vst1q_u8(line + x, scale(vld1q_u8(line + x), g0));
    }
    if (x < width) {
        vst1q_u8(line + last, tail);
    }
}

void wb_by8_image_(const img::img_descriptor& img, const img_filter::whitebalance::detail::cell_gains& g)
{
    for (int y = 0; y < img.height; ++y) {
        uint8_t* line = img.data + std::ptrdiff_t(y) * img.pitch;
        if (y % 2 == 0) {
            wb_by8_line_neon(line, img.width, g.g00, g.g01);
        } else {
            wb_by8_line_neon(line, img.width, g.g10, g.g11);
        }
    }
}

}  // namespace

namespace img_filter::whitebalance::detail {

void apply_wb_by8_neon(const img::img_descriptor& img, uint8_t gain_r, uint8_t gain_gr, uint8_t gain_b,
                       uint8_t gain_gb)
{
    cell_gains g{};
    if (all_neutral(gain_r, gain_gr, gain_b, gain_gb) || !place_gains(img.fourcc, false, gain_r, gain_gr, gain_b, gain_gb, g)) {
        return;
    }
    wb_by8_image_(img, g);
}

}  // namespace img_filter::whitebalance::detail
