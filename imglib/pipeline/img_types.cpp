// FOURCC bits-per-pixel table, the RGB line-order rule and the Bayer pattern table.
#include "pipeline/img_types.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

namespace img {
namespace {

struct bpp_entry {
    uint32_t code;
    int bits;
};

// Searched linearly by whole code, and the first entry found wins.
constexpr std::array bpp_table{
    bpp_entry{fourcc("Y800"), 8},  bpp_entry{fourcc("Y16 "), 16}, bpp_entry{fourcc("BY8 "), 8},
    bpp_entry{fourcc("BA81"), 8},  bpp_entry{fourcc("GRBG"), 8},  bpp_entry{fourcc("RGGB"), 8},
    bpp_entry{fourcc("GBRG"), 8},  bpp_entry{fourcc("BG16"), 16}, bpp_entry{fourcc("BA16"), 16},
    bpp_entry{fourcc("RG16"), 16}, bpp_entry{fourcc("GB16"), 16}, bpp_entry{fourcc("Y10p"), 10},
    bpp_entry{fourcc("BGAp"), 10}, bpp_entry{fourcc("GBAp"), 10}, bpp_entry{fourcc("GRAp"), 10},
    bpp_entry{fourcc("RGAp"), 10}, bpp_entry{fourcc("Y12P"), 12}, bpp_entry{fourcc("BGCP"), 12},
    bpp_entry{fourcc("GBCP"), 12}, bpp_entry{fourcc("GRCP"), 12}, bpp_entry{fourcc("RGCP"), 12},
    bpp_entry{fourcc("Y1DP"), 12}, bpp_entry{fourcc("BGDP"), 12}, bpp_entry{fourcc("GBDP"), 12},
    bpp_entry{fourcc("GRDP"), 12}, bpp_entry{fourcc("RGDP"), 12}, bpp_entry{fourcc("Y12p"), 12},
    bpp_entry{fourcc("BGCp"), 12}, bpp_entry{fourcc("GBCp"), 12}, bpp_entry{fourcc("GRCp"), 12},
    bpp_entry{fourcc("RGCp"), 12}, bpp_entry{fourcc("CY60"), 9},  bpp_entry{fourcc("CBY0"), 9},
    bpp_entry{fourcc("CBY1"), 9},  bpp_entry{fourcc("CBY2"), 9},  bpp_entry{fourcc("CBY3"), 9},
    bpp_entry{fourcc("YUY2"), 16}, bpp_entry{fourcc("UYVY"), 16}, bpp_entry{fourcc("Y411"), 12},
    bpp_entry{fourcc("I420"), 12}, bpp_entry{fourcc("IYU1"), 12}, bpp_entry{fourcc("YV16"), 16},
    bpp_entry{fourcc("IYU2"), 24}, bpp_entry{fourcc("YU8p"), 24}, bpp_entry{fourcc("YUGp"), 48},
    bpp_entry{fourcc("YUfp"), 96}, bpp_entry{fourcc("BGR3"), 24}, bpp_entry{fourcc("BGR4"), 32},
    bpp_entry{fourcc("RGB6"), 64}, bpp_entry{fourcc("HSV3"), 24}, bpp_entry{fourcc("HSV4"), 32},
    bpp_entry{fourcc("P180"), 8},  bpp_entry{fourcc("P280"), 8},  bpp_entry{fourcc("P116"), 16},
    bpp_entry{fourcc("P216"), 16}, bpp_entry{fourcc("P1CP"), 12}, bpp_entry{fourcc("P2CP"), 12},
    bpp_entry{fourcc("P1Cp"), 12}, bpp_entry{fourcc("P2Cp"), 12}, bpp_entry{fourcc("ADI1"), 32},
    bpp_entry{fourcc("ADp1"), 32}, bpp_entry{fourcc("PPM1"), 32}, bpp_entry{fourcc("PPB1"), 32},
    bpp_entry{fourcc("ADI2"), 64}, bpp_entry{fourcc("ADp2"), 64}, bpp_entry{fourcc("PPM2"), 64},
    bpp_entry{fourcc("PPB2"), 64}, bpp_entry{fourcc("ADC1"), 64}, bpp_entry{fourcc("ADC2"), 128},
    bpp_entry{fourcc("MJPG"), 24}, bpp_entry{fourcc("YGB0"), 16}, bpp_entry{fourcc("YGB1"), 16},
};

// codes holds, in order, the plain 8-bit code, the 16-bit code, the compressed 8-bit code and four
// packed codes of one colour order; decoded_fourcc relies on these positions.
struct pattern_row {
    std::array<uint32_t, 7> codes;
    by_transform::pattern_pair pattern;
    uint32_t plain;  // what the compressed and packed codes of the row decode to
};

using by_transform::by_pattern;

// Row order is BG, GR, RG, GB. The plain8 array in decoded_fourcc follows this order, so
// reordering the rows changes what it returns.
constexpr std::array pattern_rows{
    pattern_row{{fourcc("BA81"), fourcc("BG16"), fourcc("CBY3"), fourcc("BGCP"), fourcc("BGDP"),
                 fourcc("BGAp"), fourcc("BGCp")},
                {by_pattern::bg, by_pattern::gr},
                fourcc("BG16")},
    pattern_row{{fourcc("GRBG"), fourcc("BA16"), fourcc("CBY0"), fourcc("GRCP"), fourcc("GRDP"),
                 fourcc("GRAp"), fourcc("GRCp")},
                {by_pattern::gr, by_pattern::bg},
                fourcc("BA16")},
    pattern_row{{fourcc("RGGB"), fourcc("RG16"), fourcc("CBY1"), fourcc("RGCP"), fourcc("RGDP"),
                 fourcc("RGAp"), fourcc("RGCp")},
                {by_pattern::rg, by_pattern::gb},
                fourcc("RG16")},
    pattern_row{{fourcc("GBRG"), fourcc("GB16"), fourcc("CBY2"), fourcc("GBCP"), fourcc("GBDP"),
                 fourcc("GBAp"), fourcc("GBCp")},
                {by_pattern::gb, by_pattern::rg},
                fourcc("GB16")},
};

}  // namespace

// For example, "UYVY" gives 16 and an unknown code gives 0.
int get_bits_per_pixel(uint32_t code)
{
    for (const auto& e : bpp_table) {
        if (e.code == code) {
            return e.bits;
        }
    }
    return 0;
}

bool is_rgb_fourcc(uint32_t code)
{
    return code == fourcc("BGR3") || code == fourcc("BGR4") || code == fourcc("RGB6");
}

// plane_stride stays 0 from the value initialisation. For example, height 70000 with pitch -40000
// is 2.8e9 bytes, which is clamped to INT32_MAX.
img_descriptor make_view(uint32_t code, int32_t width, int32_t height, uint8_t* data, int32_t pitch, uint32_t flags)
{
    img_descriptor d{};
    d.fourcc = code;
    d.width = width;
    d.height = height;
    // Held to the field's range: a view too large to describe is refused by size checks, not wrapped.
    const int64_t bytes = int64_t{height} * (pitch < 0 ? -int64_t{pitch} : int64_t{pitch});
    d.buffer_size = int32_t(std::min<int64_t>(bytes, INT32_MAX));
    d.pitch = pitch;
    d.data = data;
    d.flags = flags;
    return d;
}

img_descriptor upside_down(img_descriptor view)
{
    if (view.height != 0) {
        view.data += std::ptrdiff_t(view.pitch) * (view.height - 1);
    }
    view.pitch = -view.pitch;
    return view;
}

img_descriptor flip_img_in_dst_if_needed(img_descriptor dst, const img_descriptor& src)
{
    // A fixed line order is kept as given, which also stops a second call from flipping back what
    // the first call flipped.
    if (dst.flags & line_order_fixed) {
        return dst;
    }
    // Only a change between RGB and non-RGB turns the view; RGB to RGB and non-RGB to non-RGB keep
    // it.
    if (is_rgb_fourcc(dst.fourcc) == is_rgb_fourcc(src.fourcc)) {
        return dst;
    }
    dst = upside_down(dst);
    dst.flags |= line_order_fixed;
    return dst;
}

namespace by_transform {

// An unknown code and a GB-first code both give (gb, rg), so the result cannot tell them apart.
pattern_pair pattern_of(uint32_t code)
{
    for (const auto& row : pattern_rows) {
        for (uint32_t c : row.codes) {
            if (c == code) {
                return row.pattern;
            }
        }
    }
    return {by_pattern::gb, by_pattern::rg};
}

uint32_t decoded_fourcc(uint32_t code)
{
    // Compressed 8-bit codes follow the pattern table's rows: CBY3, CBY0, CBY1, CBY2.
    constexpr std::array<uint32_t, 4> plain8{fourcc("BA81"), fourcc("GRBG"), fourcc("RGGB"),
                                             fourcc("GBRG")};
    if (code == fourcc("CY60")) {
        return fourcc("Y800");
    }
    // Position 2 of a row maps to the row's plain 8-bit code, and positions 3 to 6 map to its
    // 16-bit code; the codes at positions 0 and 1 give 0. "CBY1" is row 2, position 2, so it gives
    // "RGGB"; "GRCp" is row 1, position 6, so it gives "BA16".
    for (std::size_t i = 0; i < pattern_rows.size(); ++i) {
        const auto& codes = pattern_rows[i].codes;
        if (code == codes[2]) {
            return plain8[i];
        }
        for (std::size_t k = 3; k < codes.size(); ++k) {
            if (code == codes[k]) {
                return pattern_rows[i].plain;
            }
        }
    }
    return 0;
}

}  // namespace by_transform
}  // namespace img
