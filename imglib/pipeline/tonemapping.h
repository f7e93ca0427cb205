// Tone-mapping factors, the per-state tone-mapping context and its power tables.
#pragma once

#include <cstdint>

#include "pipeline/img_types.h"

namespace img_filter::tonemapping {

// Six factors handed to the kernels; all zero means no tone mapping.
struct tonemapping_factors {
    float intensity;
    float global_brightness;
    float luminance;
    float exponent;
    float scale;
    float offset;
};

namespace detail {

// One row of the colour-8 table: 256 bytes indexed by luminance.
using pow_table_color8_lum_lut = uint8_t[256];

struct pow_lookup_table {
    // Key: the factors pow_table was last built for.
    float intensity;
    float global_brightness;
    float luminance;
    float exponent;
    float pow_table[65536];
    // The one derived table built last (mono8, mono16, color8 or color16 layout).
    alignas(16) uint8_t precalc[65536 * sizeof(float)];
    bool precalc_valid[4];  // mono8, mono16, color8, color16; at most one set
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

}  // namespace detail

void mark_reset_context(detail::alg_context& ctx);

// Scratch bytes a tone-mapping kernel needs: two lines for mosaics, none for mono.
uint32_t get_scratch_space_size(img::img_type img);
uint32_t get_scratch_space_size(const img::img_descriptor& img);

tonemapping_factors calc_tonemapping_factors(img::img_descriptor img, detail::alg_context& ctx,
                                             float intensity, float global_brightness);

}  // namespace img_filter::tonemapping
