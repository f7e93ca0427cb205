// Tone mapping of 16-bit Bayer mosaics with NEON, in place. Four samples per block: the
// luminance index of each lane from a byte shuffle of the next line's 8-sample window, the
// lookup and the division per lane in scalar registers, the fused multiply-add and the
// saturating conversion back in vector registers.
#include "kernels_neon/neon_getters.h"
#include "kernels_neon/neon_kernels.h"

#include <arm_neon.h>

#include <cstddef>
#include <cstring>

namespace {

// Bytes of the third sample of lanes 0..3 in an 8-sample window: the even or the odd column of
// each pair, lane 0 counting as even.
constexpr uint8_t third_even[8] = {0, 1, 4, 5, 4, 5, 8, 9};
constexpr uint8_t third_odd[8] = {2, 3, 2, 3, 6, 7, 6, 7};

struct tone_consts {
    float32x4_t scale;   // F
    float32x4_t offset;  // O
    const float* table;  // 65535 * sigma by luminance index
};

// Samples l[0..3] with right neighbours l[1..4] and third samples picked from n[0..7].
inline uint16x4_t tone_block(const uint16_t* l, const uint16_t* n, uint8x8_t pick, const tone_consts& c)
{
    const uint16x4_t v = vld1_u16(l);
    const uint8x16_t window = vreinterpretq_u8_u16(vld1q_u16(n));
    const uint8x8x2_t halves = {{vget_low_u8(window), vget_high_u8(window)}};
    const uint16x4_t third = vreinterpret_u16_u8(vtbl2_u8(halves, pick));
    const uint32x4_t sum = vaddw_u16(vaddl_u16(v, vld1_u16(l + 1)), third);
    // (s * 2730 + 4096) >> 13: about s / 3, the sum of three samples is below 2^18.
    const uint32x4_t idx = vrshrq_n_u32(vmulq_n_u32(sum, 2730), 13);
    float ratio[4];
    ratio[0] = float(vget_lane_u16(v, 0)) / (float(vget_lane_u16(v, 0)) + c.table[vgetq_lane_u32(idx, 0)]);
    ratio[1] = float(vget_lane_u16(v, 1)) / (float(vget_lane_u16(v, 1)) + c.table[vgetq_lane_u32(idx, 1)]);
    ratio[2] = float(vget_lane_u16(v, 2)) / (float(vget_lane_u16(v, 2)) + c.table[vgetq_lane_u32(idx, 2)]);
    ratio[3] = float(vget_lane_u16(v, 3)) / (float(vget_lane_u16(v, 3)) + c.table[vgetq_lane_u32(idx, 3)]);
    const float32x4_t out = vfmaq_f32(c.offset, c.scale, vld1q_f32(ratio));
    // Truncation saturates below 0 and maps NaN to 0; the narrowing clamps to 65535.
    return vqmovn_u32(vcvtq_u32_f32(out));
}

// One line of width >= 16; next is never written here. The last samples come from copies
// taken before the first store, column `width` standing for width - 2.
void tone_line(uint16_t* line, const uint16_t* next, int width, uint8x8_t pick, const tone_consts& c)
{
    const int base = width - 8;
    uint16_t l_end[12] = {};
    uint16_t n_end[12] = {};
    std::memcpy(l_end, line + base, 8 * sizeof(uint16_t));
    std::memcpy(n_end, next + base, 8 * sizeof(uint16_t));
    l_end[8] = line[width - 2];
    n_end[8] = next[width - 2];
    int x = 0;
    for (; x + 8 <= width; x += 4) {
        vst1_u16(line + x, tone_block(line + x, next + x, pick, c));
    }
    if (x + 4 < width) {
        vst1_u16(line + x, tone_block(l_end + (x - base), n_end + (x - base), pick, c));
    }
    // For an odd width the block's first column, width - 4, takes the rule of an even one.
    vst1_u16(line + width - 4, tone_block(l_end + 4, n_end + 4, pick, c));
}

}  // namespace

namespace img_filter::tonemapping::detail {

void apply_pix16_neon_v0(img::img_descriptor img, const tonemapping_factors& factors, pow_lookup_table& lut,
                         void* scratch, uint32_t scratch_size)
{
    const int w = img.width;
    const int h = img.height;
    if (w < 16 || h < 2 || get_scratch_space_size(img) > scratch_size) {
        return;
    }
    const float* table = get_pow_precalc_color16(lut, factors);
    // Even lines of "BG16" and "RG16" miss their third colour in the odd columns of the next.
    bool odd_third_on_even_lines;
    if (img.fourcc == img::fourcc("BG16") || img.fourcc == img::fourcc("RG16")) {
        odd_third_on_even_lines = true;
    } else if (img.fourcc == img::fourcc("BA16") || img.fourcc == img::fourcc("GB16")) {
        odd_third_on_even_lines = false;
    } else {
        return;
    }
    const tone_consts c{vdupq_n_f32(factors.scale * 65535.0f), vdupq_n_f32(factors.offset * 65535.0f), table};
    const uint8x8_t pick_even = vld1_u8(third_even);
    const uint8x8_t pick_odd = vld1_u8(third_odd);
    auto line = [&](int y) { return reinterpret_cast<uint16_t*>(img.data + std::ptrdiff_t(y) * img.pitch); };
    auto* copy = static_cast<uint16_t*>(scratch);
    std::memcpy(copy, line(h - 2), std::size_t(w) * sizeof(uint16_t));
    for (int y = 0; y < h; ++y) {
        const uint16_t* next = y + 1 < h ? line(y + 1) : copy;
        const bool odd_third = (y % 2 == 0) == odd_third_on_even_lines;
        tone_line(line(y), next, w, odd_third ? pick_odd : pick_even, c);
    }
}

}  // namespace img_filter::tonemapping::detail

namespace img_filter::tonemapping {

kernel_func_list::tonemapping_kernel get_transform_function_neonv8_v0(img::img_type type)
{
    const uint32_t c = type.fourcc;
    const bool bayer16 = c == img::fourcc("BA16") || c == img::fourcc("GB16") || c == img::fourcc("BG16") ||
                         c == img::fourcc("RG16");
    if (bayer16 && type.width >= 16 && type.height >= 2) {
        return detail::apply_pix16_neon_v0;
    }
    return nullptr;
}

}  // namespace img_filter::tonemapping
