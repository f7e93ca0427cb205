// 2x2 smoothing of an 8-bit plane with NEON, in place, line by line from the top. Most of a
// line takes rounded halving adds of whole bytes: the vertical mean of two columns, then the
// mean of two neighbouring vertical means (up to 1 above the exact rounded mean). The last
// 8 to 23 pixels before the last column take the exact rounded mean of the four.
#include "kernels_neon/neon_getters.h"
#include "kernels_neon/neon_kernels.h"

#include <arm_neon.h>

#include <cstddef>

#include "kernels_c/lut_c.h"

namespace {

constexpr int min_width = 32;

inline uint8x16_t vertical_means(const uint8_t* cur, const uint8_t* below, int x)
{
    return vrhaddq_u8(vld1q_u8(cur + x), vld1q_u8(below + x));
}

// (a + b + c + d + 2) >> 2 of 8 pixels: a, b their own and right-hand columns in the line,
// c, d the same in the line below.
inline uint8x8_t exact_means(uint8x8_t a, uint8x8_t b, uint8x8_t c, uint8x8_t d)
{
    return vrshrn_n_u16(vaddq_u16(vaddl_u8(a, b), vaddl_u8(c, d)), 2);
}

// Line `cur` of width w (at least 32) from its input values and the unchanged line below.
void smooth_line(uint8_t* cur, const uint8_t* below, int w)
{
    // The exact part's last block ends at column w - 2; its inputs go before any store.
    const int last = w - 9;
    const uint8x8_t last_a = vld1_u8(cur + last), last_b = vld1_u8(cur + last + 1);

    // Whole blocks of 16 halving outputs, then 8 more from the last block of means: the
    // halving rule covers x < e = 16 * floor((w - 33) / 16) + 24. Every block of means is
    // loaded before the block to its left is stored.
    const int blocks = w < 33 ? 0 : (w - 33) / 16 + 1;
    uint8x16_t m = vertical_means(cur, below, 0);
    int i = 0;
    for (; i + 2 <= blocks; i += 2) {
        const uint8x16_t next = vertical_means(cur, below, 16 * (i + 1));
        const uint8x16_t after = vertical_means(cur, below, 16 * (i + 2));
        vst1q_u8(cur + 16 * i, vrhaddq_u8(m, vextq_u8(m, next, 1)));
        vst1q_u8(cur + 16 * (i + 1), vrhaddq_u8(next, vextq_u8(next, after, 1)));
        m = after;
    }
    for (; i < blocks; ++i) {
        const uint8x16_t next = vertical_means(cur, below, 16 * (i + 1));
        vst1q_u8(cur + 16 * i, vrhaddq_u8(m, vextq_u8(m, next, 1)));
        m = next;
    }
    vst1_u8(cur + 16 * blocks, vget_low_u8(vrhaddq_u8(m, vextq_u8(m, m, 1))));

    // Exact part e .. w - 2 in blocks of 8, each reading columns x .. x + 8 not yet stored.
    int x = 16 * blocks + 8;
    for (; x <= last; x += 8) {
        vst1_u8(cur + x, exact_means(vld1_u8(cur + x), vld1_u8(cur + x + 1), vld1_u8(below + x), vld1_u8(below + x + 1)));
    }
    if (x < w - 1) {
        vst1_u8(cur + last, exact_means(last_a, last_b, vld1_u8(below + last), vld1_u8(below + last + 1)));
    }
}

}  // namespace

namespace img_filter::smooth_2x2 {

void apply_y8_neon(img::img_descriptor img)
{
    if (img.width < min_width) {
        apply_y8_c(img);
        return;
    }
    for (int y = 0; y + 1 < img.height; ++y) {
        uint8_t* cur = img.data + std::ptrdiff_t(y) * img.pitch;
        smooth_line(cur, cur + img.pitch, img.width);
    }
}

}  // namespace img_filter::smooth_2x2

// Every type: the kernel itself hands narrow images to the portable kernel.
kernel_func_list::smooth_2x2_y8_kernel neon_get_apply_2x2_smooth_y8_func(img::img_type)
{
    return img_filter::smooth_2x2::apply_y8_neon;
}
