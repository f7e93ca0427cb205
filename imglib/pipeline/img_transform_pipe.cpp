// The transform pipe: setup, the routing of a frame to its per-format path, and the fallbacks.
#include "pipeline/img_transform_pipe.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>

#include "pipeline/img_pipe_impl.h"
#include "pipeline/img_pipe_polarization_impl.h"
#include "pipeline/memcpy_image.h"
#include "pipeline/scope_profiler.h"

namespace img_pipe {
namespace {

using img::fourcc;
using img::img_descriptor;

using path_func = void (*)(transform_state& state, const img_descriptor& dst, const img_descriptor& src,
                           img::img_transform_params& params);

// Room in each source list. Shorter lists pad with zeros, and by16_srcs already fills all twenty
// slots, so no list can be longer.
constexpr std::size_t max_route_codes = 20;
using code_list = std::array<uint32_t, max_route_codes>;  // ends at its first 0

// listed: dst must be one of the row's codes; any: every dst is accepted; same: dst must carry
// src's code.
enum class dst_match { listed, any, same };

struct route {
    code_list src;
    // Up to two destination codes, zero-padded; the any and same rows leave it empty.
    std::array<uint32_t, 2> dst;
    dst_match match;
    path_func path;
};

// Scans until last or the first 0, so a code of 0 is never found and the trailing padding is never
// compared.
bool holds(const uint32_t* first, const uint32_t* last, uint32_t code)
{
    for (const uint32_t* p = first; p != last && *p != 0; ++p) {
        if (*p == code) {
            return true;
        }
    }
    return false;
}

// CY60 is listed here but not in by8_raw_srcs; its route to BY8 has its own row.
constexpr code_list by8_rle_rgb_srcs{fourcc("BA81"), fourcc("GRBG"), fourcc("RGGB"), fourcc("GBRG"), fourcc("CBY0"),
                                     fourcc("CBY1"), fourcc("CBY2"), fourcc("CBY3"), fourcc("CY60")};
constexpr code_list by8_raw_srcs{fourcc("BA81"), fourcc("GRBG"), fourcc("RGGB"), fourcc("GBRG"),
                                 fourcc("CBY0"), fourcc("CBY1"), fourcc("CBY2"), fourcc("CBY3")};
constexpr code_list by16_srcs{
    fourcc("BG16"), fourcc("BA16"), fourcc("GB16"), fourcc("RG16"), fourcc("BGAp"), fourcc("GBAp"), fourcc("GRAp"),
    fourcc("RGAp"), fourcc("BGCp"), fourcc("GBCp"), fourcc("GRCp"), fourcc("RGCp"), fourcc("BGCP"), fourcc("GBCP"),
    fourcc("GRCP"), fourcc("RGCP"), fourcc("BGDP"), fourcc("GBDP"), fourcc("GRDP"), fourcc("RGDP")};
// Both case spellings of the packed layouts, since the polarization path treats them alike.
constexpr code_list polarization_srcs{fourcc("P180"), fourcc("P280"), fourcc("P116"), fourcc("P216"),
                                      fourcc("P1CP"), fourcc("P2CP"), fourcc("P1Cp"), fourcc("P2Cp")};

// The paths take the parameter block by the reference their own signature asks for.
void polarization(transform_state& s, const img_descriptor& d, const img_descriptor& c, img::img_transform_params& p)
{
    transform_polarization_img_to_XX(s, d, c, p);
}
void by8_to_rgb(transform_state& s, const img_descriptor& d, const img_descriptor& c, img::img_transform_params& p)
{
    transform_image_by8_or_rleby8_to_rgb(s, d, c, p);
}
void by16_to_rgb(transform_state& s, const img_descriptor& d, const img_descriptor& c, img::img_transform_params& p)
{
    transform_image_by10or12or16_to_rgb(s, d, c, p);
}
void by_raw(transform_state& s, const img_descriptor& d, const img_descriptor& c, img::img_transform_params& p)
{
    transform_image_byXX_to_yXX_raw(s, d, c, p);
}

// Same-code RGB: the copy lands upside down in dst.
void flipped_copy(transform_state&, const img_descriptor& dst, const img_descriptor& src, img::img_transform_params&)
{
    // The copy goes through an upside-down view of dst, so the line order is reversed.
    img::memcpy_image(img::upside_down(dst), src);
}

// Same-code Bayer: white balance the caller's source in place, then copy it.
void wb_then_copy(transform_state& s, const img_descriptor& dst, const img_descriptor& src,
                  img::img_transform_params& p)
{
    transform_helper::apply_wb(s, src, p);
    img::memcpy_image(dst, src);
}

// First matching row wins.
const route routes[] = {
    {polarization_srcs, {}, dst_match::any, polarization},
    {{fourcc("Y16 ")}, {fourcc("Y16 ")}, dst_match::listed, transform_image_Mono16_to_Mono16},
    {{fourcc("Y10p"), fourcc("Y12P"), fourcc("Y12p"), fourcc("Y1DP")},
     {fourcc("Y16 ")},
     dst_match::listed,
     transform_image_Mono10or12_to_Mono16},
    {{fourcc("CY60")}, {fourcc("Y800")}, dst_match::listed, transform_image_rle_y800_to_y800},
    {{fourcc("Y800")}, {fourcc("Y800")}, dst_match::listed, transform_image_y800_to_y800},
    {{fourcc("Y800")}, {fourcc("BGR3")}, dst_match::listed, transform_image_y800_to_rgb24},
    {by8_rle_rgb_srcs, {fourcc("BGR3"), fourcc("BGR4")}, dst_match::listed, by8_to_rgb},
    {by8_raw_srcs, {fourcc("Y800"), fourcc("BY8 ")}, dst_match::listed, by_raw},
    {{fourcc("CY60")}, {fourcc("BY8 ")}, dst_match::listed, by_raw},
    {by16_srcs, {fourcc("RGB6")}, dst_match::listed, by16_to_rgb},
    {by16_srcs, {fourcc("Y16 ")}, dst_match::listed, by_raw},
    {{fourcc("YUY2")}, {fourcc("YUY2")}, dst_match::listed, transform_image_fmt_to_fmt_via_yuv8p},
    {{fourcc("Y411")}, {fourcc("Y411")}, dst_match::listed, transform_image_fmt_to_fmt_via_yuv8p},
    {{fourcc("BGR3")}, {fourcc("BGR3")}, dst_match::listed, flipped_copy},
    {{fourcc("BGR4")}, {fourcc("BGR4")}, dst_match::listed, flipped_copy},
    {{fourcc("BA81"), fourcc("GRBG"), fourcc("RGGB"), fourcc("GBRG"), fourcc("BG16"), fourcc("BA16"), fourcc("GB16"),
      fourcc("RG16")},
     {},
     dst_match::same,
     wb_then_copy},
};

// Rows are tried in table order, and the first whose source list holds src and whose destination
// rule accepts dst wins. A P116 to Y16 frame hits the polarization row before any Y16 row. BA81 to
// BA81 skips the by8_raw_srcs row, which lists only Y800 and BY8, and reaches the last row.
// Returns null when no row matches.
path_func find_path(uint32_t dst, uint32_t src)
{
    for (const route& r : routes) {
        if (!holds(r.src.data(), r.src.data() + r.src.size(), src)) {
            continue;
        }
        const bool dst_ok = r.match == dst_match::any || (r.match == dst_match::same && dst == src) ||
                            (r.match == dst_match::listed && holds(r.dst.data(), r.dst.data() + r.dst.size(), dst));
        if (dst_ok) {
            return r.path;
        }
    }
    return nullptr;
}

bool same_pair(const img::img_type& a, const img::img_type& b)
{
    return a.fourcc == b.fourcc && a.width == b.width && a.height == b.height;
}

// Lowest address of a view: a bottom-up view's data is its last line in memory.
uint8_t* lowest_address(const img_descriptor& v)
{
    // With height 4 and pitch -100 the lowest line is at data - 300. An empty or top-down view
    // starts at data itself.
    if (v.pitch < 0 && v.height > 0) {
        return v.data + std::ptrdiff_t(v.pitch) * (v.height - 1);
    }
    return v.data;
}

}  // namespace

void raw_copy(const img_descriptor& dst, const img_descriptor& src)
{
    // Copies only what both buffers hold: a 1000-byte src into a 600-byte dst moves 600 bytes.
    const int32_t n = std::min(dst.buffer_size, src.buffer_size);
    // Nothing is copied for a zero or negative size or a null buffer.
    if (n <= 0 || dst.data == nullptr || src.data == nullptr) {
        return;
    }
    // Bytes move in memory order from the lowest addresses, ignoring pitch and line order. memmove
    // allows the two buffers to overlap.
    std::memmove(lowest_address(dst), lowest_address(src), std::size_t(n));
}

}  // namespace img_pipe

namespace img {

bool setup_transform_pipe(img_pipe::transform_state& state, const img_type& dst, const img_type& src)
{
    // reset_state runs only after the scratch was obtained; a failed allocation returns before it.
    if (!state.allocate_scratch_space_for_transform(dst, src)) {
        return false;
    }
    state.reset_state();
    return true;
}

void transform_pipe(img_descriptor dst, img_descriptor src, img_transform_params& params,
                    img_pipe::transform_state& state)
{
    scope_profiler::profiler_threaded p("transform_pipe", __LINE__);
    // The scratch was sized for the last setup's pair; any other pair sets up again first
    // (a compressed frame's buffer size varies, so only code and size are compared).
    if (!img_pipe::same_pair(state.dst_type, dst) || !img_pipe::same_pair(state.src_type, src)) {
        // A failed setup returns before any path runs, so dst is left as it was.
        if (!setup_transform_pipe(state, dst, src)) {
            return;
        }
    }
    // Runs on every frame before the path, with this frame's descriptors and params.
    state.transform_enter(dst, src, params);
    if (auto path = img_pipe::find_path(dst.fourcc, src.fourcc)) {
        path(state, dst, src, params);
    } else if (dst.fourcc == src.fourcc && get_bits_per_pixel(src.fourcc) != 0) {
        memcpy_image(dst, src);
    } else {
        img_pipe::raw_copy(dst, src);
    }
}

}  // namespace img
