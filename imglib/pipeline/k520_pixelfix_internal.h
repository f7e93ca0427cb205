// k520 pixel fix: per-frame statistics of the eight positions of every 2x4 block, by
// brightness class, and the gain table the kernel corrects with.
#pragma once

#include <cstdint>

#include "pipeline/img_types.h"

namespace img_filter::k520_pixelfix {

// 4 * (ceil(w/4) * ceil(h/8) + 2212): the fixed state, then one word per 4x8 cell. The
// fourcc is not consulted. Saturates at UINT32_MAX instead of wrapping.
uint32_t get_scratch_space_size(img::img_type img);

}  // namespace img_filter::k520_pixelfix

namespace k520_pixelfix_internal {

struct pixelfix_class_stats {
    uint64_t sum[8];  // per position: pixel sums while sampling, means once the table is built
    uint32_t count;   // cells added
    uint8_t valid;
};

// Lives at the start of the scratch; the cell means follow it (see cell_mean()).
struct pixelfix_state_int {
    pixelfix_class_stats class_stats[9];  // classes 0..7, then the totals
    float gain_table[256][8];
};

// One brightness level (0..255) per sampled cell, ceil(width/4) per row.
inline int32_t* cell_mean(pixelfix_state_int& state)
{
    return reinterpret_cast<int32_t*>(&state + 1);
}

void pixelfix_clear_and_setup_state(pixelfix_state_int& state);
void pixelfix_calc_brightness_y8(img::img_descriptor img, pixelfix_state_int& state);
void pixelfix_calc_brightness_y16(img::img_descriptor img, pixelfix_state_int& state);
void pixelfix_build_precalc_table(pixelfix_state_int& state);
// Every pixel times the gain of its block position at its cell's level; "Y800" and "Y16 ".
void pixelfix_apply_gains(img::img_descriptor img, pixelfix_state_int& state);

}  // namespace k520_pixelfix_internal
