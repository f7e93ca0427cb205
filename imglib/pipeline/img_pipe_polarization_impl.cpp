// The polarization path: display pictures, raw copies and the analysis formats, built from the
// ordinary steps and temporaries carved from the state's scratch; and its scratch sizing.
#include "pipeline/img_pipe_polarization_impl.h"

#include <algorithm>
#include <array>
#include <optional>

#include "pipeline/filter_dispatch.h"
#include "pipeline/img_overlay.h"
#include "pipeline/img_pipe_impl.h"
#include "pipeline/scope_profiler.h"

namespace img_pipe {
namespace {

using img::fourcc;
using img::img_descriptor;
namespace fn = functions;

// The case bit of the fourth character: "P1Cp" and "P1CP" are both 12-bit packed layouts.
constexpr uint32_t fourth_char_case_bit = 0x20u << 24;

uint32_t case_folded(uint32_t code)
{
    return code & ~fourth_char_case_bit;
}

bool is_packed_polarization(uint32_t code)
{
    return case_folded(code) == fourcc("P1CP") || case_folded(code) == fourcc("P2CP");
}

// The 12-bit layout a packed polarization code shares its bytes with.
uint32_t unpack_layout(uint32_t code)
{
    return (code & fourth_char_case_bit) != 0 ? fourcc("Y12p") : fourcc("Y12P");
}

uint64_t dim64(int32_t v)
{
    return uint64_t(std::max(v, 0));
}

// The same bytes read as another format.
img_descriptor relabelled(const img_descriptor& d, uint32_t code)
{
    img_descriptor r = img::make_view(code, d.width, d.height, d.data, d.pitch);
    r.buffer_size = d.buffer_size;
    return r;
}

// Packed lines of w pixels of a code without a gap; {0, 0} for a code the library lacks.
struct line_layout {
    uint64_t pitch;
    uint64_t size;
};

line_layout packed_layout(uint32_t code, int32_t w, int32_t h)
{
    const uint64_t pitch = dim64(w) * uint64_t(img::get_bits_per_pixel(code)) / 8;
    return {pitch, pitch * dim64(h)};
}

// A temporary of the next scratch bytes, or nothing when they do not fit: the path then skips
// the rest instead of writing past the buffer.
std::optional<img_descriptor> generate_temp_img(transform_state& state, uint32_t code, int32_t w, int32_t h)
{
    line_layout l = packed_layout(code, w, h);
    uint64_t plane_stride = 0;
    if (code == fourcc("ADp1") || code == fourcc("ADp2")) {
        l.pitch = dim64(w) * (code == fourcc("ADp1") ? 1 : 2);
        plane_stride = l.pitch * dim64(h);
        l.size = 4 * plane_stride;
    }
    if (l.size == 0 || l.size > max_scratch_bytes) {
        return std::nullopt;
    }
    void* p = state.fetch_scratch_space_ptr(uint32_t(l.size));
    if (p == nullptr) {
        return std::nullopt;
    }
    img_descriptor d = img::make_view(code, w, h, static_cast<uint8_t*>(p), int32_t(l.pitch));
    d.buffer_size = int32_t(l.size);
    d.plane_stride = int32_t(plane_stride);
    return d;
}

// Plane k of an "ADp1"/"ADp2" temporary, described as `code`.
img_descriptor extract_plane_img_descr(const img_descriptor& planar, uint32_t code, int k)
{
    const line_layout l = packed_layout(code, planar.width, planar.height);
    return img::make_view(code, planar.width, planar.height, planar.data + std::ptrdiff_t(k) * planar.plane_stride,
                          int32_t(l.pitch));
}

// The halving kernels refuse odd sizes and short source lines without a word; whatever followed
// them would show scratch bytes nothing wrote in this call.
bool halves(const img_descriptor& dst, const img_descriptor& src)
{
    const int64_t bytes_per_sample = img::get_bits_per_pixel(src.fourcc) > 8 ? 2 : 1;
    return src.width >= 2 && src.height >= 2 && src.width % 2 == 0 && src.height % 2 == 0 &&
           dst.width == src.width / 2 && dst.height == src.height / 2 && src.pitch >= src.width * bytes_per_sample;
}

using adi_planes = std::array<img_descriptor, 4>;

// Angle, dolp, intensity and zero planes of a colour source; dolp and intensity are Bayer
// mosaics of cells (first line blue-green).
std::optional<adi_planes> transform_polarization_bayerXX_to_ADI_planes(transform_state& state,
                                                                       const img_descriptor& src)
{
    scope_profiler::profiler_threaded p("transform_polarization_bayerXX_to_ADI_planes", __LINE__);
    const bool eight = src.fourcc == fourcc("P280");
    const auto t = generate_temp_img(state, eight ? fourcc("ADp1") : fourcc("ADp2"), src.width / 2, src.height / 2);
    if (!t) {
        return std::nullopt;
    }
    fn::transform_image(state, *t, src);
    const uint32_t mono = eight ? fourcc("Y800") : fourcc("Y16 ");
    const uint32_t mosaic = eight ? fourcc("BA81") : fourcc("BG16");
    return adi_planes{extract_plane_img_descr(*t, mono, 0), extract_plane_img_descr(*t, mosaic, 1),
                      extract_plane_img_descr(*t, mosaic, 2), extract_plane_img_descr(*t, mono, 3)};
}

void display_picture(transform_state& state, const img_descriptor& dst, const img_descriptor& src, int mode)
{
    const bool colour = src.fourcc == fourcc("P280");
    if (colour && mode == 5) {
        // Only the notice; the rest of the picture keeps what it held.
        static constexpr char notice[] = "Not intended for Color cameras";
        render_overlay_text(dst, img::point{-1, -1}, 3, notice, sizeof(notice) - 1, overlay_color::white,
                            overlay_color::red);
        return;
    }
    if (!halves(dst, src)) {
        return;
    }
    // A colour sensor's half-size result is a Bayer mosaic of cells and is demosaiced.
    auto hand_to_dst = [&](const img_descriptor& t) {
        if (colour) {
            fn::transform_by_matrix_to_dst(state, dst, relabelled(t, fourcc("BA81")));
        } else {
            fn::transform_image(state, dst, t);
        }
    };
    const int32_t w = dst.width, h = dst.height;
    switch (mode) {
    case 0:
    case 1: {
        // Mode 0 shows the intensity plane, mode 1 the dolp plane.
        if (colour) {
            if (const auto planes = transform_polarization_bayerXX_to_ADI_planes(state, src)) {
                fn::transform_by_matrix_to_dst(state, dst, (*planes)[mode == 1 ? 1 : 2]);
            }
            return;
        }
        const auto t = generate_temp_img(state, fourcc("ADp1"), w, h);
        if (t) {
            fn::transform_image(state, *t, src);
            fn::transform_image(state, dst, extract_plane_img_descr(*t, fourcc("Y800"), 2 - mode));
        }
        return;
    }
    case 2:
        if (const auto t = generate_temp_img(state, fourcc("ADI1"), w, h)) {
            fn::transform_pol_fmt_to_visualization(state, *t, src, img::polarization_visualization::reduced_adx);
            fn::transform_image(state, dst, relabelled(*t, fourcc("HSV4")));
        }
        return;
    case 3:
        if (const auto t = generate_temp_img(state, fourcc("Y800"), w, h)) {
            fn::transform_pol_fmt_to_visualization(state, *t, src, img::polarization_visualization::minimum);
            hand_to_dst(*t);
        }
        return;
    case 4: {
        const auto a = generate_temp_img(state, fourcc("ADI1"), w, h);
        if (!a) {
            return;
        }
        fn::transform_image(state, *a, colour ? relabelled(src, fourcc("P180")) : src);
        if (const auto t = generate_temp_img(state, fourcc("Y800"), w, h)) {
            fn::transform_pol_fmt_to_visualization(state, *t, *a, img::polarization_visualization::reduced_reflection);
            hand_to_dst(*t);
        }
        return;
    }
    default:
        if (const auto a = generate_temp_img(state, fourcc("ADI1"), w, h)) {
            fn::transform_image(state, *a, src);
            fn::transform_image(state, dst, relabelled(*a, fourcc("HSV4")));
        }
        return;
    }
}

// {angle, dolp red, green, blue, intensity red, green, blue, 0} of a colour source.
void colour_accumulation(transform_state& state, const img_descriptor& dst, const img_descriptor& src)
{
    scope_profiler::profiler_threaded p("transform_polarization_bayerXX_to_ADI_rgb", __LINE__);
    if (!halves(dst, src)) {
        return;
    }
    const auto planes = transform_polarization_bayerXX_to_ADI_planes(state, src);
    if (!planes) {
        return;
    }
    const uint32_t rgb = src.fourcc == fourcc("P280") ? fourcc("BGR4") : fourcc("RGB6");
    auto dolp = generate_temp_img(state, rgb, dst.width, dst.height);
    auto intensity = generate_temp_img(state, rgb, dst.width, dst.height);
    if (!dolp || !intensity) {
        return;
    }
    // Top-down like the planes they come from, not the library's bottom-up RGB.
    dolp->flags = intensity->flags = img::line_order_fixed;
    fn::transform_by_matrix_to_dst(state, *dolp, (*planes)[1]);
    fn::transform_by_matrix_to_dst(state, *intensity, (*planes)[2]);
    fn::transform_pol_accu_adi_rgb(state, dst, (*planes)[0], *dolp, *intensity);
}

void conversion(transform_state& state, const img_descriptor& dst, const img_descriptor& src)
{
    img_descriptor s = src;
    if (is_packed_polarization(src.fourcc)) {
        const auto unpacked = generate_temp_img(state, fourcc("Y16 "), src.width, src.height);
        if (!unpacked || !fn::transform_image(state, *unpacked, relabelled(src, unpack_layout(src.fourcc)))) {
            return;
        }
        s = relabelled(*unpacked, case_folded(src.fourcc) == fourcc("P1CP") ? fourcc("P116") : fourcc("P216"));
    }
    scope_profiler::profiler_threaded p("transform_polarization_inner_img_to_XX", __LINE__);
    if ((s.fourcc == fourcc("P280") && dst.fourcc == fourcc("ADC1")) ||
        (s.fourcc == fourcc("P216") && dst.fourcc == fourcc("ADC2"))) {
        colour_accumulation(state, dst, s);
        return;
    }
    fn::transform_image(state, dst, s);
}

}  // namespace

void transform_polarization_img_to_XX(transform_state& state, const img::img_descriptor& dst,
                                      const img::img_descriptor& src, const img::img_transform_params& params)
{
    scope_profiler::profiler_threaded p("transform_polarization_img_to_XX", __LINE__);
    const bool plain8 = src.fourcc == fourcc("P180") || src.fourcc == fourcc("P280");
    if (dst.fourcc == fourcc("BGR4") && plain8) {
        display_picture(state, dst, src, std::clamp(params.polarization_mode, 0, 5));
    } else if (dst.fourcc == fourcc("Y800") && plain8) {
        raw_copy(dst, src);
    } else if (dst.fourcc == fourcc("Y16 ")) {
        if (is_packed_polarization(src.fourcc)) {
            fn::transform_image(state, dst, relabelled(src, unpack_layout(src.fourcc)));
        } else {
            raw_copy(dst, src);
        }
    } else {
        conversion(state, dst, src);
    }
}

uint64_t get_needed_polarization_scratchspace_size(const img::img_type& dst, const img::img_type& src)
{
    const uint64_t W = dim64(dst.width);
    const uint64_t H = dim64(dst.height);
    // A packed source is unpacked into a "Y16 " temporary of its own size first.
    const uint64_t base = is_packed_polarization(src.fourcc) ? dim64(src.height) * (dim64(src.width) * 16 / 8) : 0;
    if (dst.fourcc == fourcc("BGR4")) {
        if (src.fourcc == fourcc("P280")) {
            return W * H * 4 + H * (W * 64 / 8) + 2 * H * (W * 32 / 8);
        }
        if (src.fourcc == fourcc("P180")) {
            return 5 * W * H;
        }
        // Other sources take the conversion route, which unpacks a packed source first.
        return base;
    }
    if (dst.fourcc == fourcc("Y16 ")) {
        return 0;
    }
    if (dst.fourcc == fourcc("Y800")) {
        // "P180" and "P280" are copied raw; packed sources are unpacked for the conversion.
        return base;
    }
    if (dst.fourcc == fourcc("ADC1")) {
        return base + W * H * 4 + 2 * H * (W * 32 / 8);
    }
    if (dst.fourcc == fourcc("ADC2")) {
        return base + W * H * 8 + 2 * H * (W * 64 / 8);
    }
    return base;
}

}  // namespace img_pipe
