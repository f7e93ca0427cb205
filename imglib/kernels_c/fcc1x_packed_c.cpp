// Packed 10- and 12-bit lines to MSB-aligned 16-bit samples, whole groups at a time; a partial
// last group reads only the bytes its line has.
#include "kernels_c/fcc1x_packed_c.h"

#include <cstddef>
#include <cstring>

namespace img_filter::transform::fcc1x_packed {
namespace {

using img::fourcc;

template <fcc1x_packed_internal::pixel_func Calc, int GroupBytes, int GroupPixels>
void unpack_lines(const img::img_descriptor& dst, const img::img_descriptor& src)
{
    // A non-positive width returns before any line is touched; a non-positive height gives no loop
    // passes, so nothing is written either way.
    const int w = src.width;
    if (w <= 0) {
        return;
    }
    // Bits per pixel from the group shape: 3 bytes for 2 pixels gives 12, and 5 bytes for 4 pixels
    // gives 10.
    constexpr int bits = GroupBytes * 8 / GroupPixels;
    // Example for a 12-bit line with w = 5: groups = 2, rest = 1, and rest_bytes = (60 + 7) / 8 -
    // 6 = 2. For a 10-bit line with w = 6: groups = 1, rest = 2, and rest_bytes = (60 + 7) / 8 - 5
    // = 3.
    const int groups = w / GroupPixels;
    const int rest = w - groups * GroupPixels;
    // A line holds (w * bits + 7) / 8 bytes; the partial group gets what is left of them.
    const int rest_bytes = int((int64_t(w) * bits + 7) / 8) - groups * GroupBytes;
    // The destination is walked with the source's height and width, so it must be at least as
    // large. The getter below only hands these kernels out when both sizes match.
    for (int y = 0; y < src.height; ++y) {
        const uint8_t* in = src.data + std::ptrdiff_t(y) * src.pitch;
        img_kernels::u16_any* out = img_kernels::u16_line(dst.data + std::ptrdiff_t(y) * dst.pitch);
        // Every whole group goes through the shared row code, the same code the per-pixel
        // functions use.
        fcc1x_packed_internal::unpack_groups<Calc, GroupBytes, GroupPixels>(out, in, 0, groups);
        if (rest > 0) {
            // Zero-filled so that the bytes past rest_bytes read as 0. This matters where a pixel
            // function reads its low nibble from a later byte of the group, as the MIPI layout
            // does from byte 2.
            uint8_t last[GroupBytes] = {};
            std::memcpy(last, in + std::ptrdiff_t(groups) * GroupBytes, std::size_t(rest_bytes));
            for (int k = 0; k < rest; ++k) {
                // The output index continues directly after the pixels written by the whole
                // groups.
                out[groups * GroupPixels + k] = uint16_t(Calc(last, k));
            }
        }
    }
}

// The four kernels differ only in the pixel function and the group shape: 3 bytes per 2 pixels for
// the three 12-bit layouts, and 5 bytes per 4 pixels for the 10-bit one.
void transform_fcc12_packed_to_dst_c_v0(img::img_descriptor dst, img::img_descriptor src)
{
    unpack_lines<fcc1x_packed_internal::calc_by12_packed_pix, 3, 2>(dst, src);
}

void transform_fcc12_packed_mipi_to_dst_c_v0(img::img_descriptor dst, img::img_descriptor src)
{
    unpack_lines<fcc1x_packed_internal::calc_by12_packed_mipi_pix, 3, 2>(dst, src);
}

void transform_fcc12_spacked_to_dst_c_v0(img::img_descriptor dst, img::img_descriptor src)
{
    unpack_lines<fcc1x_packed_internal::calc_by12_spacked_pix, 3, 2>(dst, src);
}

void transform_fcc10_packed_to_dst_c_v0(img::img_descriptor dst, img::img_descriptor src)
{
    unpack_lines<fcc1x_packed_internal::calc_fcc10_packed_pix, 5, 4>(dst, src);
}

constexpr transform_func p12 = transform_fcc12_packed_to_dst_c_v0;
constexpr transform_func mipi = transform_fcc12_packed_mipi_to_dst_c_v0;
constexpr transform_func lsb = transform_fcc12_spacked_to_dst_c_v0;
constexpr transform_func p10 = transform_fcc10_packed_to_dst_c_v0;

namespace in = fcc1x_packed_internal;

// One row of the code table. It holds the source fourcc, the single-pixel function served by
// pixel_func_of, and the whole-image kernel for that layout.
struct packed_code {
    uint32_t code;
    in::pixel_func pixel;
    transform_func kernel;
};

// Twenty rows, five codes per layout, and each row's pixel function matches its kernel. Codes are
// compared as exact 32-bit values, so codes that differ only in the case of a letter select
// different layouts.
constexpr packed_code packed_codes[] = {
    {fourcc("Y12P"), in::calc_by12_packed_pix, p12}, {fourcc("BGCP"), in::calc_by12_packed_pix, p12},
    {fourcc("RGCP"), in::calc_by12_packed_pix, p12}, {fourcc("GBCP"), in::calc_by12_packed_pix, p12},
    {fourcc("GRCP"), in::calc_by12_packed_pix, p12}, {fourcc("Y1DP"), in::calc_by12_packed_mipi_pix, mipi},
    {fourcc("BGDP"), in::calc_by12_packed_mipi_pix, mipi}, {fourcc("RGDP"), in::calc_by12_packed_mipi_pix, mipi},
    {fourcc("GBDP"), in::calc_by12_packed_mipi_pix, mipi}, {fourcc("GRDP"), in::calc_by12_packed_mipi_pix, mipi},
    {fourcc("Y12p"), in::calc_by12_spacked_pix, lsb},    {fourcc("BGCp"), in::calc_by12_spacked_pix, lsb},
    {fourcc("RGCp"), in::calc_by12_spacked_pix, lsb},    {fourcc("GBCp"), in::calc_by12_spacked_pix, lsb},
    {fourcc("GRCp"), in::calc_by12_spacked_pix, lsb},    {fourcc("Y10p"), in::calc_fcc10_packed_pix, p10},
    {fourcc("BGAp"), in::calc_fcc10_packed_pix, p10},    {fourcc("RGAp"), in::calc_fcc10_packed_pix, p10},
    {fourcc("GBAp"), in::calc_fcc10_packed_pix, p10},    {fourcc("GRAp"), in::calc_fcc10_packed_pix, p10},
};

// A linear scan that returns the first matching row, or nullptr for an unlisted code.
const packed_code* find_packed(uint32_t code)
{
    for (const packed_code& p : packed_codes) {
        if (p.code == code) {
            return &p;
        }
    }
    return nullptr;
}

}  // namespace

transform_func get_transform_fcc10or12_packed_to_fcc16_c(const img::img_type& dst, const img::img_type& src)
{
    // The kernels write the source's size into the destination.
    if (dst.width != src.width || dst.height != src.height) {
        return nullptr;
    }
    const packed_code* p = find_packed(src.fourcc);
    if (p == nullptr) {
        return nullptr;
    }
    // Mono codes become "Y16 ", Bayer codes the 16-bit code of their colour order.
    const uint32_t bayer16 = img::by_transform::decoded_fourcc(src.fourcc);
    // A decoded code of 0 is taken as mono, so the destination must then be "Y16 ". Any other
    // destination code gives null even when the source is known.
    return dst.fourcc == (bayer16 != 0 ? bayer16 : fourcc("Y16 ")) ? p->kernel : nullptr;
}

}  // namespace img_filter::transform::fcc1x_packed

namespace fcc1x_packed_internal {

// This uses the same table as the getter, so single-pixel sampling and the whole-image kernels
// always read a given code with the same layout.
pixel_func pixel_func_of(uint32_t fourcc)
{
    const auto* p = img_filter::transform::fcc1x_packed::find_packed(fourcc);
    return p != nullptr ? p->pixel : nullptr;
}

}  // namespace fcc1x_packed_internal
