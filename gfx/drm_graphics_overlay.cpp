// The overlay plane (double-buffered GUI pixels) and the cursor plane (the crosshair image).
#include "drm_graphics.h"

#include "drawing.h"

#include <drm_fourcc.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace orvgx {

void drmGraphics::begin_render()
{
    std::lock_guard lock(overlay_mutex);
    // Takes whichever buffer is not in front; before the first end_render the front is null, so
    // buffer 0 is used.
    draw_buffer = overlay_front == overlay_buffers[0].get() ? overlay_buffers[1].get() : overlay_buffers[0].get();
}

void drmGraphics::end_render()
{
    std::lock_guard lock(overlay_mutex);
    if (!draw_buffer)
        return;
    // Swapping is only a pointer change; overlay_dirty tells the commit path the front changed,
    // and commit_overlay resets it.
    overlay_front = draw_buffer;
    overlay_dirty = 1;
}

void drmGraphics::clear(int r, int g, int b, int a)
{
    // Packs the word as alpha, red, green, blue from the top byte down, e.g. (255, 0, 0, 128)
    // gives 0x80FF0000.
    drawing::fill(drawing::surface_of(draw_buffer), static_cast<uint32_t>(a) << 24 | static_cast<uint32_t>(r) << 16 |
                                                        static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(b));
}

void drmGraphics::set_overlay_dst_rect(int x, int y, int w, int h)
{
    std::lock_guard lock(overlay_mutex);
    // Stored as corners, so width() and height() give back w and h.
    overlay_dst = {x, y, x + w, y + h};
}

void drmGraphics::set_overlay_src_rect(int x, int y, int w, int h)
{
    std::lock_guard lock(overlay_mutex);
    overlay_src = {x, y, x + w, y + h};
}

void drmGraphics::set_overlay_enabled(bool on)
{
    std::lock_guard lock(overlay_mutex);
    overlay_enabled = on;
}

bool drmGraphics::get_overlay_enabled()
{
    std::lock_guard lock(overlay_mutex);
    return overlay_enabled;
}

// A switched-off plane is not disabled but moved its own width left of the screen.
void drmGraphics::commit_overlay()
{
    std::lock_guard lock(overlay_mutex);
    overlay_dirty = 0;
    const Rect& d = overlay_dst;
    const Rect& s = overlay_src;
    // Example: an 800-wide overlay switched off gets crtc_x -800, passed through unsigned and
    // signed again in set_plane_buffer.
    const int x = overlay_enabled ? d.x1 : -d.width();
    set_plane_buffer(overlay_plane.get(), overlay_front, static_cast<unsigned>(x), static_cast<unsigned>(d.y1),
                     static_cast<unsigned>(d.width()), static_cast<unsigned>(d.height()),
                     static_cast<unsigned>(s.x1), static_cast<unsigned>(s.y1), static_cast<unsigned>(s.width()),
                     static_cast<unsigned>(s.height()));
}

// No lock and no plane request; the rectangle takes effect at the next place_cursor_plane.
void drmGraphics::set_cursor_dst(int x, int y, int w, int h) { cursor_rect = {x, y, x + w, y + h}; }

void drmGraphics::update_cursor_buffer(int width, int height)
{
    // A buffer of the same size is reused, keeping its contents.
    if (cursor_buffer && static_cast<int>(cursor_buffer->width()) == width &&
        static_cast<int>(cursor_buffer->height()) == height)
        return;
    // The plane stops scanning the old buffer before it is freed.
    if (cursor_enabled)
        disable_plane(cursor_plane.get());
    cursor_buffer.reset();
    // create_buffer takes 16-bit sizes; after a throw here cursor_buffer stays null, so
    // set_cursor_enabled only records the flag.
    if (width <= 0 || height <= 0 || width > UINT16_MAX || height > UINT16_MAX)
        throw std::runtime_error("cursor size " + std::to_string(width) + "x" + std::to_string(height) +
                                 " does not fit a DRM buffer");
    cursor_buffer = device.create_buffer(static_cast<uint16_t>(width), static_cast<uint16_t>(height),
                                         DRM_FORMAT_ARGB8888);
}

namespace {
// The plane's source rectangle is always this square, whatever size the buffer has.
constexpr unsigned cursor_image_size = 256;
}

void drmGraphics::set_cursor_data(unsigned char* argb, int width, int height, int pitch)
{
    update_cursor_buffer(width, height);
    if (!cursor_buffer)
        return;
    // Without data the buffer is left as it is but still placed.
    if (argb && pitch > 0) {
        // Only what both the image and the buffer hold: a caller's image of
        // another size is cut, never read or written past.
        auto* dst = static_cast<unsigned char*>(cursor_buffer->dump.map());
        const size_t dst_pitch = cursor_buffer->pitch();
        const int rows = std::min(height, static_cast<int>(cursor_buffer->height()));
        // Example: a 300-row image with pitch 1200 into a buffer of 256 rows and pitch 1024 copies
        // 256 rows of 1024 bytes.
        const size_t row = std::min(static_cast<size_t>(pitch), dst_pitch);
        for (int y = 0; y < rows; ++y)
            std::memcpy(dst + y * dst_pitch, argb + static_cast<ptrdiff_t>(y) * pitch, row);
        cursor_buffer->dump.unmap();
    }
    place_cursor_plane();
}

void drmGraphics::set_cursor_enabled(bool on)
{
    // Recorded even with no buffer and applied by the next set_cursor_data.
    cursor_enabled = on;
    if (!cursor_buffer)
        return;
    place_cursor_plane();
}

void drmGraphics::place_cursor_plane()
{
    const Rect& r = cursor_rect;
    const int x = cursor_enabled ? r.x1 : -r.width();
    set_plane_buffer(cursor_plane.get(), cursor_buffer.get(), static_cast<unsigned>(x), static_cast<unsigned>(r.y1),
                     static_cast<unsigned>(r.width()), static_cast<unsigned>(r.height()), 0, 0, cursor_image_size,
                     cursor_image_size);
}

}  // namespace orvgx
