// Where a frame buffer is shown on the screen: fit, zoom and scroll.
#pragma once

namespace orvgx {

struct plane_coordinates {
    // Part of the buffer shown, in buffer pixels.
    int src_x = 0;
    int src_y = 0;
    int src_w = 0;
    int src_h = 0;
    // Where it is shown, in display pixels (whole numbers).
    float dst_x = 0;
    float dst_y = 0;
    float dst_w = 0;
    float dst_h = 0;
};

struct view_placement {
    int display_width = 0;
    int display_height = 0;
    float zoom = 1.0f;
    float scroll_x = 0;
    float scroll_y = 0;
};

// The buffer fitted to the display with its aspect ratio kept and centred; with a
// zoom above 1 a crop of the display's shape around the centre, moved by the
// scroll offsets and kept inside the buffer. Where that shape does not fit in
// the buffer, the crop is cut to the buffer and fitted like a whole frame. An
// empty source or display gives an empty destination (nothing to place).
plane_coordinates compute_plane_coordinates(const view_placement& view, int buffer_width, int buffer_height);

}  // namespace orvgx
