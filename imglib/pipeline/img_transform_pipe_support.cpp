// The table of the pairs the transform pipe converts, with their support flags, and its queries.
#include <algorithm>

#include "pipeline/img_transform_pipe.h"

namespace img_pipe {
namespace {

using img::fourcc;

// These codes are shared by several rows; fourcc() puts the first character in the lowest byte.
constexpr uint32_t Y16 = fourcc("Y16 ");
constexpr uint32_t Y800 = fourcc("Y800");
constexpr uint32_t BGR3 = fourcc("BGR3");
constexpr uint32_t BGR4 = fourcc("BGR4");
constexpr uint32_t RGB6 = fourcc("RGB6");

// Nine 0/1 arguments become the nine bools of a row's flags, in the same order.
#define KVR_FLAGS(a, b, c, d, e, f, g, h, i) {a != 0, b != 0, c != 0, d != 0, e != 0, f != 0, g != 0, h != 0, i != 0}

}  // namespace

// Each row pairs up to four source codes with up to four destination codes; unused slots are zero
// and end the list. Rows are searched in order and the first match wins, so the two all-zero rows
// at the end match nothing. A mosaic source has one row per group of destinations: "BA81" to
// "BGR4" or "BGR3" has flags, while "BA81" to "Y800" has none.
const transform_path_desc transform_path_desc_list[transform_path_desc_count] = {
    {{Y16}, {Y16}, KVR_FLAGS(0, 0, 0, 1, 1, 1, 1, 0, 0)},
    {{fourcc("Y10p"), fourcc("Y12P"), fourcc("Y1DP"), fourcc("Y12p")}, {Y16}, KVR_FLAGS(0, 0, 0, 1, 1, 1, 1, 0, 0)},
    {{fourcc("CY60")}, {Y800, BGR3}, KVR_FLAGS(0, 0, 0, 1, 1, 1, 1, 0, 0)},
    {{Y800}, {Y800, BGR3}, KVR_FLAGS(0, 0, 0, 1, 1, 1, 1, 0, 0)},
    {{fourcc("BA81"), fourcc("GBRG"), fourcc("GRBG"), fourcc("RGGB")}, {BGR4, BGR3}, KVR_FLAGS(1, 1, 1, 1, 1, 1, 1, 0, 0)},
    {{fourcc("BA81"), fourcc("GBRG"), fourcc("GRBG"), fourcc("RGGB")}, {Y800}, KVR_FLAGS(0, 0, 0, 0, 0, 0, 0, 0, 0)},
    {{fourcc("CBY0"), fourcc("CBY1"), fourcc("CBY2"), fourcc("CBY3")}, {BGR4, BGR3}, KVR_FLAGS(1, 1, 1, 1, 1, 1, 1, 0, 0)},
    {{fourcc("CBY0"), fourcc("CBY1"), fourcc("CBY2"), fourcc("CBY3")}, {Y800}, KVR_FLAGS(0, 0, 0, 0, 0, 0, 0, 0, 0)},
    {{fourcc("BG16"), fourcc("GB16"), fourcc("BA16"), fourcc("RG16")}, {RGB6}, KVR_FLAGS(1, 1, 1, 1, 1, 1, 1, 0, 0)},
    {{fourcc("BG16"), fourcc("GB16"), fourcc("BA16"), fourcc("RG16")}, {Y16}, KVR_FLAGS(0, 0, 0, 0, 0, 0, 0, 0, 0)},
    {{fourcc("BGAp"), fourcc("GBAp"), fourcc("GRAp"), fourcc("RGAp")}, {RGB6}, KVR_FLAGS(1, 1, 1, 1, 1, 1, 1, 0, 0)},
    {{fourcc("BGAp"), fourcc("GBAp"), fourcc("GRAp"), fourcc("RGAp")}, {Y16}, KVR_FLAGS(0, 0, 0, 0, 0, 0, 0, 0, 0)},
    {{fourcc("BGCp"), fourcc("GBCp"), fourcc("GRCp"), fourcc("RGCp")}, {RGB6}, KVR_FLAGS(1, 1, 1, 1, 1, 1, 1, 0, 0)},
    {{fourcc("BGCp"), fourcc("GBCp"), fourcc("GRCp"), fourcc("RGCp")}, {Y16}, KVR_FLAGS(0, 0, 0, 0, 0, 0, 0, 0, 0)},
    {{fourcc("BGCP"), fourcc("GBCP"), fourcc("GRCP"), fourcc("RGCP")}, {RGB6}, KVR_FLAGS(1, 1, 1, 1, 1, 1, 1, 0, 0)},
    {{fourcc("BGCP"), fourcc("GBCP"), fourcc("GRCP"), fourcc("RGCP")}, {Y16}, KVR_FLAGS(0, 0, 0, 0, 0, 0, 0, 0, 0)},
    {{fourcc("BGDP"), fourcc("GBDP"), fourcc("GRDP"), fourcc("RGDP")}, {RGB6}, KVR_FLAGS(1, 1, 1, 1, 1, 1, 1, 0, 0)},
    {{fourcc("BGDP"), fourcc("GBDP"), fourcc("GRDP"), fourcc("RGDP")}, {Y16}, KVR_FLAGS(0, 0, 0, 0, 0, 0, 0, 0, 0)},
    {{fourcc("YUY2")}, {fourcc("YUY2")}, KVR_FLAGS(0, 0, 1, 1, 1, 0, 0, 0, 0)},
    {{fourcc("Y411")}, {fourcc("Y411")}, KVR_FLAGS(0, 0, 1, 1, 1, 0, 0, 0, 0)},
    {{fourcc("P180")}, {BGR4}, KVR_FLAGS(0, 0, 0, 0, 0, 0, 0, 0, 1)},
    {{fourcc("P180")}, {Y800, fourcc("ADI1"), fourcc("PPM1")}, KVR_FLAGS(0, 0, 0, 0, 0, 0, 0, 0, 0)},
    {{fourcc("P116")}, {Y16, fourcc("ADI2"), fourcc("PPM2")}, KVR_FLAGS(0, 0, 0, 0, 0, 0, 0, 0, 0)},
    {{fourcc("P1CP")}, {Y16, fourcc("ADI2"), fourcc("PPM2")}, KVR_FLAGS(0, 0, 0, 0, 0, 0, 0, 0, 0)},
    {{fourcc("P1Cp")}, {Y16, fourcc("ADI2"), fourcc("PPM2")}, KVR_FLAGS(0, 0, 0, 0, 0, 0, 0, 0, 0)},
    {{fourcc("P280")}, {BGR4}, KVR_FLAGS(0, 0, 0, 0, 0, 0, 0, 1, 0)},
    {{fourcc("P280")}, {Y800, fourcc("ADC1"), fourcc("PPB1")}, KVR_FLAGS(0, 0, 0, 0, 0, 0, 0, 0, 0)},
    {{fourcc("P216")}, {Y16, fourcc("ADC2"), fourcc("PPB2")}, KVR_FLAGS(0, 0, 0, 0, 0, 0, 0, 0, 0)},
    {{fourcc("P2CP")}, {Y16, fourcc("ADC2"), fourcc("PPB2")}, KVR_FLAGS(0, 0, 0, 0, 0, 0, 0, 0, 0)},
    {{fourcc("P2Cp")}, {Y16, fourcc("ADC2"), fourcc("PPB2")}, KVR_FLAGS(0, 0, 0, 0, 0, 0, 0, 0, 0)},
    {},
    {},
};

#undef KVR_FLAGS

namespace {

// Scans only up to the first zero slot, so codes after it are never seen and a code of 0 never
// matches.
bool list_holds(const uint32_t (&list)[4], uint32_t code)
{
    for (uint32_t c : list) {
        if (c == 0) {
            return false;
        }
        if (c == code) {
            return true;
        }
    }
    return false;
}

// Adds the list's codes in order and skips any already in out, so the result keeps first-seen
// order without duplicates.
void append_new(std::vector<uint32_t>& out, const uint32_t (&list)[4])
{
    for (uint32_t c : list) {
        if (c == 0) {
            return;
        }
        if (std::find(out.begin(), out.end(), c) == out.end()) {
            out.push_back(c);
        }
    }
}

}  // namespace

// Both codes must sit in the same row. A row whose flags are all false still gives found = true,
// which differs from the nullopt of an unlisted pair. For example, "Y800" from "GBRG" is found
// with no flags, while "BGR4" from "Y16 " is nullopt.
std::optional<transform_pipe_support_info> get_transform_pipe_support_info(uint32_t dst_fourcc, uint32_t src_fourcc)
{
    for (const auto& row : transform_path_desc_list) {
        if (list_holds(row.src_fccs, src_fourcc) && list_holds(row.dst_fccs, dst_fourcc)) {
            transform_pipe_support_info info{};
            std::copy(std::begin(row.flags), std::end(row.flags), info.flags.begin());
            info.found = true;
            return info;
        }
    }
    return std::nullopt;
}

// Every source code of the table appears once, in table order: "Y16 " first, then "Y10p", "Y12P"
// and so on.
std::vector<uint32_t> get_transform_pipe_src_fccs()
{
    std::vector<uint32_t> out;
    for (const auto& row : transform_path_desc_list) {
        append_new(out, row.src_fccs);
    }
    return out;
}

// Merges the destinations of every row that lists the source. "BA81" gives "BGR4", "BGR3" and
// "Y800"; a source in no row gives an empty vector.
std::vector<uint32_t> get_transform_pipe_dst_fccs(uint32_t src_fourcc)
{
    std::vector<uint32_t> out;
    for (const auto& row : transform_path_desc_list) {
        if (list_holds(row.src_fccs, src_fourcc)) {
            append_new(out, row.dst_fccs);
        }
    }
    return out;
}

}  // namespace img_pipe
