// White balance of raw Bayer images in place: each pixel times the gain of its site (64 = 1.0).
#pragma once

#include <cstdint>

#include "pipeline/img_types.h"
#include "pipeline/kernel_func_list.h"

namespace img_filter::whitebalance {

// apply_wb_by8_c for the four 8-bit Bayer codes, apply_wb_by16_c for the four 16-bit ones,
// null for any other code; no size condition.
kernel_func_list::whitebalance_kernel get_apply_img_c(img::img_type type);

namespace detail {

// Gains in cell order: line 0 even x, line 0 odd x, line 1 even x, line 1 odd x.
struct cell_gains {
    unsigned g00, g01, g10, g11;
};

// The gains of the cell positions by fourcc (of the 8- or 16-bit codes); false for other codes.
bool place_gains(uint32_t code, bool sixteen, uint8_t r, uint8_t gr, uint8_t b, uint8_t gb, cell_gains& out);

bool all_neutral(uint8_t r, uint8_t gr, uint8_t b, uint8_t gb);

// Gains by site: r red, gr green on red lines, b blue, gb green on blue lines. Each checks its
// fourcc again and leaves any other image unchanged; all four gains 64 change nothing.
void apply_wb_by8_c(const img::img_descriptor& img, uint8_t r, uint8_t gr, uint8_t b, uint8_t gb);
void apply_wb_by16_c(const img::img_descriptor& img, uint8_t r, uint8_t gr, uint8_t b, uint8_t gb);

}  // namespace detail

}  // namespace img_filter::whitebalance
