// What the 8- and 16-bit NEON matrix demosaics share: the phase blocks of factors and the
// line-pair image loop with its substitution of the rows outside the view.
#pragma once

#include <arm_neon.h>

#include <cstddef>
#include <cstring>

#include "pipeline/by_transform_matrix_internal.h"
#include "pipeline/img_types.h"

namespace by_matrix_impl {

// Vector i holds entry i of two factor sets: lanes 0 and 2 the set of the even columns of a
// line, lanes 1 and 3 that of its odd columns. Block k serves a line of by_pattern k.
struct by_matrix_factors_neon {
    float32x4_t f[21];
};

inline void make_phase_blocks(const mul_factors_for_by_arr& sets, by_matrix_factors_neon (&blocks)[4])
{
    for (int k = 0; k < 4; ++k) {
        const mul_factors_for_by& even = sets.pos[k];
        const mul_factors_for_by& odd = sets.pos[neighbour_position(k)];
        for (int i = 0; i < 21; ++i) {
            const float lanes[4] = {even.f[i], odd.f[i], even.f[i], odd.f[i]};
            blocks[k].f[i] = vld1q_f32(lanes);
        }
    }
}

// Sizes the line-pair loop serves: even width and height, a width of at least `min_width`, and
// enough lines that every substituted row lies in the view (4, or 2 with a band flag).
inline bool neon_by_mtx_size_ok(const img::img_descriptor& src, int min_width)
{
    const bool flagged = (src.flags & (img::lines_above_valid | img::lines_below_valid)) != 0;
    return src.width >= min_width && src.width % 2 == 0 && src.height % 2 == 0 &&
           src.height >= (flagged ? 2 : 4);
}

// Columns 0 and 1 repeat column 2, columns w - 2 and w - 1 column w - 3: whole pixels of
// `bytes` each (one plane of a planar destination at a time).
inline void copy_border_columns(uint8_t* line, int width, std::size_t bytes)
{
    std::memcpy(line, line + 2 * bytes, bytes);
    std::memcpy(line + bytes, line + 2 * bytes, bytes);
    std::memcpy(line + std::size_t(width - 2) * bytes, line + std::size_t(width - 3) * bytes, bytes);
    std::memcpy(line + std::size_t(width - 1) * bytes, line + std::size_t(width - 3) * bytes, bytes);
}

// Calls `at(x)` for the steps of `Step` columns that cover columns 2 .. width - 3, from column
// 2; the last step ends at column width - 3 and may recompute columns of the one before with
// the same values. A step reads two columns either side of its own, so nothing outside
// columns 0 .. width - 1 is read.
template <int Step, class At> inline void for_each_line_step(int width, At&& at)
{
    int x = 2;
    for (; x + Step <= width - 2; x += Step)
        at(x);
    if (x < width - 2)
        at(width - 2 - Step);
}

// Runs `line(params, block)` for every line of the view, in pairs from the top, even lines with
// the block of the source's even-line pattern. A row the band flags do not allow is replaced by
// the row two further inward, which has the same colour order.
template <class Line>
void by_mtx_image_loop(const img::img_descriptor& dst, const img::img_descriptor& src,
                       const by_matrix_factors_neon (&blocks)[4], Line&& line)
{
    const int h = src.height;
    const img::by_transform::pattern_pair pats = img::by_transform::pattern_of(src.fourcc);
    const by_matrix_factors_neon& even = blocks[int(pats.even) & 3];
    const by_matrix_factors_neon& odd = blocks[int(pats.odd) & 3];
    auto run = [&](int y, int r0, int r1, int r2, int r3, int r4, const by_matrix_factors_neon& block) {
        transform_line_params p;
        const int rows[5] = {r0, r1, r2, r3, r4};
        for (int i = 0; i < 5; ++i) {
            p.lines[i] = src.data + std::ptrdiff_t(rows[i]) * src.pitch;
        }
        p.dst_line = dst.data + std::ptrdiff_t(y) * dst.pitch;
        p.plane_stride = dst.plane_stride;
        line(p, block);
    };
    int y = 0;
    if ((src.flags & img::lines_above_valid) == 0) {
        run(0, 0, 1, 0, 1, 2, even);
        run(1, 1, 0, 1, 2, 3, odd);
        y = 2;
    }
    const bool below = (src.flags & img::lines_below_valid) != 0;
    const int end = below ? h : h - 2;
    for (; y < end; y += 2) {
        run(y, y - 2, y - 1, y, y + 1, y + 2, even);
        run(y + 1, y - 1, y, y + 1, y + 2, y + 3, odd);
    }
    if (!below) {
        run(h - 2, h - 4, h - 3, h - 2, h - 1, h - 2, even);
        run(h - 1, h - 3, h - 2, h - 1, h - 2, h - 1, odd);
    }
}

}  // namespace by_matrix_impl
