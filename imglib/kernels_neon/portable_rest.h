// How a NEON kernel finishes what its whole vector blocks leave of a line, a narrow line being
// one they leave entirely: the portable kernel's row code takes those columns, so no NEON
// file carries a scalar copy of it. (Where a last vector block overlaps the one before and
// ends at the line's end, nothing is left.)
#pragma once

namespace neon_kernels {

// `row(from, to)` for the columns `done` .. `width` - 1, if there are any.
template <class Row> [[gnu::always_inline]] inline void portable_rest(int done, int width, Row&& row)
{
    if (done < width) {
        row(done, width);
    }
}

}  // namespace neon_kernels
