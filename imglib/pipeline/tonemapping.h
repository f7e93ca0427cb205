// Adaptive local tone mapping, all but the per-pixel kernels: the frame statistics and their
// smoothing over frames, the six factors, the table of the adaptation level sigma by luminance
// and the lookup tables derived from it. Each output is scale * v / (v + sigma(L)) + offset.
#pragma once

#include <cstdint>

#include "pipeline/img_types.h"

namespace img_filter::tonemapping {

// Six factors handed to the kernels; all zero means no tone mapping.
struct tonemapping_factors {
    float intensity;          // input: sigma is scaled by e^-intensity
    float global_brightness;  // input: weight of the frame mean in the adaptation level
    float luminance;          // mean luminance of the frame, 0..1
    float exponent;           // exponent of sigma
    float scale;              // 1 / (max - min) of the ratio
    float offset;             // -min / (max - min)
};

namespace detail {

// One row of the colour-8 table: 256 bytes indexed by luminance.
using pow_table_color8_lum_lut = uint8_t[256];
using pow_table_color8 = pow_table_color8_lum_lut[256];

enum precalc_kind { precalc_mono8 = 0, precalc_mono16 = 1, precalc_color8 = 2, precalc_color16 = 3 };

struct pow_lookup_table {
    // Key: the factors pow_table was last built for.
    float intensity;
    float global_brightness;
    float luminance;
    float exponent;
    float pow_table[65536];  // sigma by luminance index (0..65535 for 0..1)
    // The one derived table built last.
    union {
        uint8_t mono8[256];
        uint16_t mono16[65536];
        pow_table_color8 color8;  // [pixel value][luminance / 256]
        float color16[65536];
    } precalc;
    bool precalc_valid[4];  // mono8, mono16, color8, color16; at most one set
    // Scale and offset the derived table was built with: fixed factors may change them
    // while the key stays.
    float precalc_scale;
    float precalc_offset;
};

constexpr int history_length = 21;

struct alg_context {
    float exponent;
    float exponent_history[history_length];
    int32_t exponent_count;
    float formula_min;
    float min_history[history_length];
    int32_t min_count;
    float formula_max;
    float max_history[history_length];
    int32_t max_count;
    bool initialized;  // false: the next computation restarts the histories
    pow_lookup_table pow_lut;
};

// Factors of one frame after smoothing (inputs used unclamped).
tonemapping_factors calc_tonemapping_apply_factors(alg_context& ctx, const img::img_descriptor& img,
                                                   float intensity, float global_brightness);

struct img_factors {
    float exponent;   // 0 for an unsupported format
    float luminance;  // NaN when the image is too small to sample
};

// Exponent and mean luminance from every 8th pixel of every 8th line.
img_factors calc_img_factors_for_tonemapping(const img::img_descriptor& img);

struct formula_range {
    float min;
    float max;
};

// Smallest and largest ratio v / (v + sigma(L)) over every 8th pixel of every 8th line.
formula_range calc_min_and_max_for_formula(const img::img_descriptor& img, const pow_lookup_table& table);

// Rebuilds pow_table from the four values; key and flags stay as they are.
void generate_pow_table_c(pow_lookup_table& table, float intensity, float exponent, float global_brightness,
                          float luminance);

// Rebuilds pow_table (and invalidates the derived table) when the factors' key differs.
void update_pow_table(pow_lookup_table& table, const tonemapping_factors& factors);

// Derived tables, each built when its key, scale or offset changed. The colour-16 table
// (sigma times 65535) depends on the key only.
const uint8_t* get_pow_precalc_mono8(pow_lookup_table& table, const tonemapping_factors& factors);
const uint16_t* get_pow_precalc_mono16(pow_lookup_table& table, const tonemapping_factors& factors);
const pow_table_color8& get_pow_precalc_color8(pow_lookup_table& table, const tonemapping_factors& factors);
const float* get_pow_precalc_color16(pow_lookup_table& table, const tonemapping_factors& factors);

// Appends value to a history of N; a full history drops its oldest entry and yields the median
// of the N values, otherwise value itself.
template <int N> float add_to_list_and_get_median(float value, float (&list)[N], int& count);

extern template float add_to_list_and_get_median<history_length>(float, float (&)[history_length], int&);

}  // namespace detail

void mark_reset_context(detail::alg_context& ctx);

// Scratch bytes a tone-mapping kernel needs: two lines for mosaics, none for mono.
uint32_t get_scratch_space_size(img::img_type img);
uint32_t get_scratch_space_size(const img::img_descriptor& img);

// The formats the kernels take: 8- and 16-bit Bayer, "Y800", "Y16 ".
bool can_apply_tonemapping(img::img_type img);
// Those and the packed 10/12-bit formats, read pixel by pixel.
bool can_calc_tonemapping_factors(img::img_type img);

// Intensity clamped to -8..8 and global brightness to 0..1 (NaN becomes 8 and 1).
tonemapping_factors calc_tonemapping_factors(img::img_descriptor img, detail::alg_context& ctx,
                                             float intensity, float global_brightness);

}  // namespace img_filter::tonemapping
