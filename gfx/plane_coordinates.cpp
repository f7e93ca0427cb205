// Plane placement of the primary (video) plane.
#include "plane_coordinates.h"

#include <algorithm>
#include <cmath>

namespace orvgx {
namespace {

// Offset of a crop of `crop` pixels out of `full`, centred and shifted by
// `scroll`, kept inside [0, full - crop]. Compared as float before the
// conversion so a scroll sum of any size stays defined; anything that truncates
// below 0 is 0.
int crop_offset(int full, int crop, float scroll)
{
    const float offset = static_cast<float>(full / 2 - crop / 2) + scroll;
    if (!(offset > -1.0f))
        return 0;
    if (offset >= static_cast<float>(full - crop))
        return full - crop;
    return static_cast<int>(offset);
}

void crop_for_zoom(plane_coordinates& c, const view_placement& v, int bw, int bh)
{
    const float z = v.zoom;
    const int w = v.display_width;
    const int h = v.display_height;
    if (w > h) {
        c.src_w = static_cast<int>(static_cast<float>(bw) / z);
        c.src_h = static_cast<int>(0.5 + c.src_w * (static_cast<float>(h) / static_cast<float>(w)));
    } else if (w < h) {
        c.src_h = static_cast<int>(static_cast<float>(bh) / z);
        c.src_w = static_cast<int>(0.5 + c.src_h * (static_cast<float>(w) / static_cast<float>(h)));
    } else {
        c.src_w = static_cast<int>(static_cast<float>(bw) / z);
        c.src_h = static_cast<int>(static_cast<float>(bh) / z);
    }
    // At small zooms a crop of the display's shape can be wider or taller than a
    // frame of another shape (a 16:9 frame on a 5:4 monitor at 1.41), and the
    // device refuses a source outside its buffer: cut it to the frame. The
    // offset below then keeps it centred, and a crop inside the frame is unchanged.
    c.src_w = std::min(c.src_w, bw);
    c.src_h = std::min(c.src_h, bh);
    c.src_x = crop_offset(bw, c.src_w, v.scroll_x);
    c.src_y = crop_offset(bh, c.src_h, v.scroll_y);
}

}  // namespace

plane_coordinates compute_plane_coordinates(const view_placement& v, int bw, int bh)
{
    plane_coordinates c;
    if (v.zoom > 1.0f) {
        crop_for_zoom(c, v, bw, bh);
    } else {
        c.src_w = bw;
        c.src_h = bh;
    }
    // A zero-sized source would divide by zero below; place nothing.
    if (c.src_w <= 0 || c.src_h <= 0 || v.display_width <= 0 || v.display_height <= 0)
        return c;

    const float w = static_cast<float>(v.display_width);
    const float h = static_cast<float>(v.display_height);
    const float s = std::min(w / static_cast<float>(c.src_w), h / static_cast<float>(c.src_h));
    c.dst_w = std::trunc(s * static_cast<float>(c.src_w));
    c.dst_h = std::trunc(s * static_cast<float>(c.src_h));
    c.dst_x = std::trunc((w - c.dst_w) * 0.5f);
    c.dst_y = std::trunc((h - c.dst_h) * 0.5f);
    return c;
}

}  // namespace orvgx
