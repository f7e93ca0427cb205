// Tone-mapping kernels, in place. A Bayer pixel's luminance sums it, its right neighbour (left
// for the last pixel) and the pixel of the next line that has the third colour.
#include "kernels_c/tonemapping_c.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "kernels_c/lut_c.h"
#include "kernels_c/unaligned_samples.h"

namespace img_filter::tonemapping {
namespace {

using img::fourcc;
using img_kernels::u16_any;

// Rule A (RuleB false): even pixels take next[x + 1], odd ones next[x]; rule B the other way.
template <bool RuleB> inline int next_of(int x)
{
    return ((x & 1) == 0) == RuleB ? x : x + 1;
}

// Every read sees input values: the right neighbour is read before it is written, and the
// last pixel's left neighbour is kept from before the pass.
template <bool RuleB>
void apply_line_by8_c(uint8_t* line, const uint8_t* next, int width, const detail::pow_table_color8& table)
{
    const int w = width;
    const uint8_t left_of_last = line[w - 2];
    const uint8_t last = line[w - 1];
    for (int x = 0; x < w - 1; ++x) {
        const int p = line[x];
        line[x] = table[p][(p + line[x + 1] + next[next_of<RuleB>(x)]) / 3];
    }
    const int n = RuleB ? next[w - 2] : next[w - 1];
    line[w - 1] = table[last][(last + left_of_last + n) / 3];
}

inline uint16_t tone16(int p, int s, float F, float O, const float* sigma)
{
    const int L = std::min(int(float(s) * 0.33333334f), 65535);
    const float v = float(p) * 0.000015259022f;
    const float r = v / (v + sigma[L]);
    const float x = std::fmaf(r, F, O);
    if (!(x > 0.0f)) {
        return 0;
    }
    return x > 65535.0f ? 65535 : uint16_t(x);
}

template <bool RuleB>
void apply_line_values_c(u16_any* line, const u16_any* next, int width, float F, float O,
                         const detail::pow_lookup_table& table)
{
    const int w = width;
    const int left_of_last = line[w - 2];
    const int last = line[w - 1];
    for (int x = 0; x < w - 1; ++x) {
        const int p = line[x];
        line[x] = tone16(p, p + line[x + 1] + next[next_of<RuleB>(x)], F, O, table.pow_table);
    }
    const int n = RuleB ? next[w - 2] : next[w - 1];
    line[w - 1] = tone16(last, last + left_of_last + n, F, O, table.pow_table);
}

// Even lines of these codes start with blue or red and take rule A; the others start with green.
bool even_lines_rule_a(uint32_t code)
{
    return code == fourcc("BA81") || code == fourcc("RGGB") || code == fourcc("BG16") || code == fourcc("RG16");
}

// Lines top to bottom; each takes the next line, still unprocessed, and the last one takes the
// copy of line h - 2 made before the pass.
template <typename Sample, typename LineA, typename LineB>
void apply_bayer(const img::img_descriptor& img, void* scratch, uint32_t scratch_size, LineA&& rule_a,
                 LineB&& rule_b)
{
    const int w = img.width;
    const int h = img.height;
    if (w < 2 || h < 2 || scratch == nullptr || scratch_size < get_scratch_space_size(img)) {
        return;
    }
    auto line = [&](int y) { return img.data + std::ptrdiff_t(y) * img.pitch; };
    uint8_t* copy = static_cast<uint8_t*>(scratch);
    std::memcpy(copy, line(h - 2), std::size_t(w) * sizeof(Sample));
    const bool even_a = even_lines_rule_a(img.fourcc);
    for (int y = 0; y < h; ++y) {
        const uint8_t* next = y + 1 < h ? line(y + 1) : copy;
        if (((y & 1) == 0) == even_a) {
            rule_a(line(y), next, w);
        } else {
            rule_b(line(y), next, w);
        }
    }
}

}  // namespace

namespace detail {

void apply_pix_mono8_c_v0(img::img_descriptor img, const tonemapping_factors& factors, pow_lookup_table& table,
                          void*, uint32_t)
{
    img_filter::lut::apply_y8(img, get_pow_precalc_mono8(table, factors));
}

void apply_pix_mono16_c_v0(img::img_descriptor img, const tonemapping_factors& factors, pow_lookup_table& table,
                           void*, uint32_t)
{
    img_filter::lut::apply_y16(img, get_pow_precalc_mono16(table, factors));
}

void apply_pix8_c_v0(img::img_descriptor img, const tonemapping_factors& factors, pow_lookup_table& table,
                     void* scratch, uint32_t scratch_size)
{
    if (scratch == nullptr || scratch_size < get_scratch_space_size(img)) {
        return;
    }
    const pow_table_color8& t8 = get_pow_precalc_color8(table, factors);
    apply_bayer<uint8_t>(
        img, scratch, scratch_size, [&](uint8_t* l, const uint8_t* n, int w) { apply_line_by8_c<false>(l, n, w, t8); },
        [&](uint8_t* l, const uint8_t* n, int w) { apply_line_by8_c<true>(l, n, w, t8); });
}

void apply_pix16_c_v0(img::img_descriptor img, const tonemapping_factors& factors, pow_lookup_table& table,
                      void* scratch, uint32_t scratch_size)
{
    if (scratch == nullptr || scratch_size < get_scratch_space_size(img)) {
        return;
    }
    update_pow_table(table, factors);
    const float F = factors.scale * 65535.0f;
    const float O = factors.offset * 65535.0f;
    auto as16 = [](const uint8_t* p) { return img_kernels::u16_line(p); };
    apply_bayer<uint16_t>(
        img, scratch, scratch_size,
        [&](uint8_t* l, const uint8_t* n, int w) {
            apply_line_values_c<false>(img_kernels::u16_line(l), as16(n), w, F, O, table);
        },
        [&](uint8_t* l, const uint8_t* n, int w) {
            apply_line_values_c<true>(img_kernels::u16_line(l), as16(n), w, F, O, table);
        });
}

}  // namespace detail

kernel_func_list::tonemapping_kernel get_transform_function_c(img::img_type type)
{
    const uint32_t c = type.fourcc;
    if (c == fourcc("Y800")) {
        return detail::apply_pix_mono8_c_v0;
    }
    if (c == fourcc("Y16 ")) {
        return detail::apply_pix_mono16_c_v0;
    }
    if (type.width <= 1 || type.height <= 1) {
        return nullptr;
    }
    if (c == fourcc("BA16") || c == fourcc("GB16") || c == fourcc("BG16") || c == fourcc("RG16")) {
        return detail::apply_pix16_c_v0;
    }
    if (c == fourcc("BA81") || c == fourcc("GRBG") || c == fourcc("RGGB") || c == fourcc("GBRG")) {
        return detail::apply_pix8_c_v0;
    }
    return nullptr;
}

}  // namespace img_filter::tonemapping
