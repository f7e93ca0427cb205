// 12-bit packed mono and Bayer lines (2 pixels in 3 bytes) to MSB-aligned 16-bit samples with
// NEON: 32 pixels per block, the three bytes of 16 groups de-interleaved, the four output bytes
// of each group formed by shifts, masks and inserts and stored interleaved; the line's last
// pairs by the portable row code. 10-bit packed codes are left to the portable module.
#include "kernels_neon/neon_getters.h"

#include <arm_neon.h>

#include <cstddef>

#include "kernels_c/fcc1x_packed_c.h"
#include "kernels_neon/portable_rest.h"

namespace {

enum class layout { packed, mipi, spacked };

// Low and high byte of pixel 0, then of pixel 1, from the bytes b0, b1, b2 of 16 groups.
template <layout L> inline uint8x16x4_t group_bytes(const uint8x16x3_t& b)
{
    const uint8x16_t high_nibbles = vdupq_n_u8(0xF0);
    if constexpr (L == layout::packed) {
        return {{vshlq_n_u8(b.val[1], 4), b.val[0], vandq_u8(b.val[1], high_nibbles), b.val[2]}};
    } else if constexpr (L == layout::mipi) {
        return {{vshlq_n_u8(b.val[2], 4), b.val[0], vandq_u8(b.val[2], high_nibbles), b.val[1]}};
    } else {
        return {{vshlq_n_u8(b.val[0], 4), vsriq_n_u8(vshlq_n_u8(b.val[1], 4), b.val[0], 4),
                 vandq_u8(b.val[1], high_nibbles), b.val[2]}};
    }
}

template <layout L> constexpr fcc1x_packed_internal::pixel_func pixel_of()
{
    if constexpr (L == layout::packed) {
        return fcc1x_packed_internal::calc_by12_packed_pix;
    } else if constexpr (L == layout::mipi) {
        return fcc1x_packed_internal::calc_by12_packed_mipi_pix;
    } else {
        return fcc1x_packed_internal::calc_by12_spacked_pix;
    }
}

// Whole pairs (groups): the getter accepts even widths only.
template <layout L> void unpack(const img::img_descriptor& dst, const img::img_descriptor& src)
{
    const int w = src.width, blocks = w / 32;
    for (int y = 0; y < src.height; ++y) {
        const uint8_t* in = src.data + std::ptrdiff_t(y) * src.pitch;
        uint8_t* out = dst.data + std::ptrdiff_t(y) * dst.pitch;
        for (int i = 0; i < blocks; ++i) {
            vst4q_u8(out + 64 * std::ptrdiff_t(i), group_bytes<L>(vld3q_u8(in + 48 * std::ptrdiff_t(i))));
        }
        neon_kernels::portable_rest(32 * blocks, w, [&](int from, int to) {
            fcc1x_packed_internal::unpack_groups<pixel_of<L>(), 3, 2>(img_kernels::u16_line(out), in, from / 2, to / 2);
        });
    }
}

void transform_fcc12_packed_to_dst_neon_v0(img::img_descriptor dst, img::img_descriptor src)
{
    unpack<layout::packed>(dst, src);
}

void transform_fcc12_packed_mipi_to_dst_neon_v0(img::img_descriptor dst, img::img_descriptor src)
{
    unpack<layout::mipi>(dst, src);
}

void transform_fcc12_spacked_to_dst_neon_v0(img::img_descriptor dst, img::img_descriptor src)
{
    unpack<layout::spacked>(dst, src);
}

struct code_kernel {
    uint32_t code;
    transform_func kernel;
};

constexpr code_kernel codes[] = {
    {img::fourcc("Y12P"), transform_fcc12_packed_to_dst_neon_v0},      {img::fourcc("BGCP"), transform_fcc12_packed_to_dst_neon_v0},
    {img::fourcc("GBCP"), transform_fcc12_packed_to_dst_neon_v0},      {img::fourcc("GRCP"), transform_fcc12_packed_to_dst_neon_v0},
    {img::fourcc("RGCP"), transform_fcc12_packed_to_dst_neon_v0},      {img::fourcc("Y1DP"), transform_fcc12_packed_mipi_to_dst_neon_v0},
    {img::fourcc("BGDP"), transform_fcc12_packed_mipi_to_dst_neon_v0}, {img::fourcc("GBDP"), transform_fcc12_packed_mipi_to_dst_neon_v0},
    {img::fourcc("GRDP"), transform_fcc12_packed_mipi_to_dst_neon_v0}, {img::fourcc("RGDP"), transform_fcc12_packed_mipi_to_dst_neon_v0},
    {img::fourcc("Y12p"), transform_fcc12_spacked_to_dst_neon_v0},     {img::fourcc("BGCp"), transform_fcc12_spacked_to_dst_neon_v0},
    {img::fourcc("GBCp"), transform_fcc12_spacked_to_dst_neon_v0},     {img::fourcc("GRCp"), transform_fcc12_spacked_to_dst_neon_v0},
    {img::fourcc("RGCp"), transform_fcc12_spacked_to_dst_neon_v0},
};

}  // namespace

namespace img_filter::transform::fcc1x_packed {

// The 12-bit codes to their own 16-bit code, of equal sizes and an even width: the kernels
// convert whole pairs.
transform_func get_transform_fcc10or12_packed_to_fcc16_neon_v0(const img::img_type& dst, const img::img_type& src)
{
    if (dst.width != src.width || dst.height != src.height || src.width % 2 != 0) {
        return nullptr;
    }
    for (const code_kernel& c : codes) {
        if (src.fourcc == c.code) {
            const uint32_t bayer16 = img::by_transform::decoded_fourcc(src.fourcc);
            return dst.fourcc == (bayer16 != 0 ? bayer16 : img::fourcc("Y16 ")) ? c.kernel : nullptr;
        }
    }
    return nullptr;
}

}  // namespace img_filter::transform::fcc1x_packed
