// The line walk of the NEON parameter kernels: whole blocks from the start, then one block
// ending at the line's end whose inputs are loaded before the first store.
#pragma once

namespace img_filter::yuv_planar::detail {

// `load(x)` gives the inputs of the block at x, `store(x, in)` computes and writes it; the
// width is at least `block`.
template <int block, class Load, class Store> inline void walk_line(int width, Load&& load, Store&& store)
{
    const int last = width - block;
    const auto tail = load(last);
    int x = 0;
    for (; x + block <= width; x += block) {
        store(x, load(x));
    }
    if (x < width) {
        store(last, tail);
    }
}

}  // namespace img_filter::yuv_planar::detail
