// White balance of 16-bit Bayer mosaics with NEON: 8 samples per step, each times the gain of
// its site in a widening multiply, shifted back by 6 with saturation.
#include "kernels_neon/neon_kernels.h"

#include <arm_neon.h>

#include <cstddef>

#include "kernels_c/whitebalance_c.h"

namespace {

// Gains of 8 samples: `first` at the even lanes, `second` at the odd ones.
uint16x8_t gain_pattern(unsigned first, unsigned second)
{
    return vreinterpretq_u16_u32(vdupq_n_u32(first | second << 16));
}

inline uint16x8_t scale(uint16x8_t p, uint16x8_t g)
{
    return vcombine_u16(vqshrn_n_u32(vmull_u16(vget_low_u16(p), vget_low_u16(g)), 6),
                        vqshrn_n_u32(vmull_u16(vget_high_u16(p), vget_high_u16(g)), 6));
}

// Width of at least 8; the last block as in the 8-bit kernel.
void wb_by16_line(uint16_t* line, int width, unsigned even, unsigned odd)
{
    const uint16x8_t g0 = gain_pattern(even, odd);
    const int last = width - 8;
    const uint16x8_t tail = scale(vld1q_u16(line + last), last % 2 == 0 ? g0 : gain_pattern(odd, even));
    int x = 0;
    for (; x + 8 <= width; x += 8) {
        vst1q_u16(line + x, scale(vld1q_u16(line + x), g0));
    }
    if (x < width) {
        vst1q_u16(line + last, tail);
    }
}

void wb_by16_image_neon(const img::img_descriptor& img, const img_filter::whitebalance::detail::cell_gains& g)
{
    for (int y = 0; y < img.height; ++y) {
        auto* line = reinterpret_cast<uint16_t*>(img.data + std::ptrdiff_t(y) * img.pitch);
        if (y % 2 == 0) {
            wb_by16_line(line, img.width, g.g00, g.g01);
        } else {
            wb_by16_line(line, img.width, g.g10, g.g11);
        }
    }
}

}  // namespace

namespace img_filter::whitebalance::detail {

void apply_wb_by16_neon(const img::img_descriptor& img, uint8_t gain_r, uint8_t gain_gr, uint8_t gain_b,
                        uint8_t gain_gb)
{
    cell_gains g{};
    if (all_neutral(gain_r, gain_gr, gain_b, gain_gb) || !place_gains(img.fourcc, true, gain_r, gain_gr, gain_b, gain_gb, g)) {
        return;
    }
    wb_by16_image_neon(img, g);
}

}  // namespace img_filter::whitebalance::detail
