// Primary plane presentation: placement, plane requests and the primary-plane update thread.
#include "drm_graphics.h"

#include "display_settings.h"
#include "drm_sys.h"
#include "helper.h"

#include <spdlog/spdlog.h>

#include <cstring>

namespace orvgx {

plane_coordinates drmGraphics::CreatePlaneCoordinates(int buffer_width, int buffer_height) const
{
    const view_placement view{mode_width, mode_height, zoom, scroll_x, scroll_y};
    return compute_plane_coordinates(view, buffer_width, buffer_height);
}

void drmGraphics::place_primary(drm_buffer& buffer)
{
    const plane_coordinates c =
        CreatePlaneCoordinates(static_cast<int>(buffer.width()), static_cast<int>(buffer.height()));
    if (c.dst_w <= 0 || c.dst_h <= 0)
        return;  // nothing to place (empty source or no mode)
    set_plane_buffer(primary_plane.get(), &buffer, static_cast<unsigned>(c.dst_x), static_cast<unsigned>(c.dst_y),
                     static_cast<unsigned>(c.dst_w), static_cast<unsigned>(c.dst_h), c.src_x, c.src_y, c.src_w,
                     c.src_h);
}

void drmGraphics::set_zoom(float factor)
{
    zoom = factor;
    std::lock_guard lock(plane_mutex);
    if (current_buffer)
        place_primary(*current_buffer);
}

void drmGraphics::scroll(float dx, float dy)
{
    scroll_x.fetch_add(dx);
    scroll_y.fetch_add(dy);
    std::lock_guard lock(plane_mutex);
    if (current_buffer)
        place_primary(*current_buffer);
}

void drmGraphics::update_primary_plane(std::shared_ptr<drm_buffer> buffer)
{
    place_primary(*buffer);
    if (shown_buffer)
        return_to_pool(std::move(shown_buffer));
    shown_buffer = std::move(buffer);
}

void drmGraphics::set_plane_buffer(drm_plane* plane, drm_buffer* buffer, unsigned crtc_x, unsigned crtc_y,
                                   unsigned crtc_w, unsigned crtc_h, unsigned src_x, unsigned src_y, unsigned src_w,
                                   unsigned src_h)
{
    // crtc_x/crtc_y go out signed: a value made from a negative number places
    // the plane left of or above the screen.
    const int rc = drm_system().set_plane(device.get_fd(), plane->plane_id(), crtc_id, buffer->fb_id, 0,
                                          static_cast<int32_t>(crtc_x), static_cast<int32_t>(crtc_y), crtc_w, crtc_h,
                                          src_x << 16, src_y << 16, src_w << 16, src_h << 16);
    if (rc != 0)
        spdlog::error("failed to update plane: {}", std::strerror(-rc));
}

void drmGraphics::disable_plane(drm_plane* plane)
{
    const int rc = drm_system().set_plane(device.get_fd(), plane->plane_id(), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    if (rc != 0)
        spdlog::error("failed to disable plane: {}", std::strerror(-rc));
}

void drmGraphics::hand_to_plane_thread(std::shared_ptr<drm_buffer> buffer)
{
    std::shared_ptr<drm_buffer> skipped;
    {
        std::lock_guard lock(pending_mutex);
        skipped = std::exchange(pending_buffer, std::move(buffer));
    }
    if (skipped)
        return_to_pool(std::move(skipped));
    std::lock_guard lock(plane_thread_mutex);
    plane_thread_wake = true;
    plane_thread_cv.notify_all();
}

std::shared_ptr<drm_buffer> drmGraphics::take_pending_buffer()
{
    std::lock_guard lock(pending_mutex);
    return std::exchange(pending_buffer, nullptr);
}

void drmGraphics::non_atomic_thread_func()
{
    while (plane_thread_running) {
        // One failed turn must not end the thread: the next frame may show.
        try {
            {
                std::unique_lock lock(plane_thread_mutex);
                plane_thread_cv.wait(lock, [this] { return plane_thread_wake; });
                plane_thread_wake = false;
            }
            if (auto buffer = take_pending_buffer())
                update_primary_plane(std::move(buffer));
        } catch (const std::exception& e) {
            spdlog::error("error in primPlaneUpdatethread_: {}\n", e.what());
        }
    }
    // A frame handed over while the thread was stopping is still shown.
    try {
        if (auto buffer = take_pending_buffer())
            update_primary_plane(std::move(buffer));
    } catch (const std::exception& e) {
        spdlog::error("error in primPlaneUpdatethread_: {}\n", e.what());
    }
}

void drmGraphics::start_primary_plane_update_thread()
{
    if (plane_thread_running)
        return;
    plane_thread_running = true;
    plane_thread = std::thread([this] { non_atomic_thread_func(); });
}

void drmGraphics::stop_primary_plane_update_thread()
{
    if (!plane_thread_running)
        return;
    {
        std::lock_guard lock(plane_thread_mutex);
        plane_thread_running = false;
        plane_thread_wake = true;
        plane_thread_cv.notify_all();
    }
    if (plane_thread.joinable())
        plane_thread.join();
}

void drmGraphics::setAsyncPlaneUpdateEnabled(bool on)
{
    if (on == async_plane_update_enabled)
        return;
    {
        // A frame that remakes the buffers stops and restarts the thread under
        // this lock; switching outside it could start a second thread over the
        // first (std::terminate) or join one twice.
        std::lock_guard lock(plane_mutex);
        if (on)
            start_primary_plane_update_thread();
        else
            stop_primary_plane_update_thread();
        async_plane_update_enabled = on;
        if (!on)
            settle_pending_after_async_off();
    }
    try {
        helper::save_propstore_text_file(async_plane_update_file, on ? "1" : "0");
    } catch (const std::exception&) {
        spdlog::warn("drmGraphics::setAsyncPlaneUpdateEnabled: Failed to save 'async-primary-plane-update.txt'.");
    }
}

// A buffer left pending when the update goes off would stay outside the pool:
// show it when it is the newest, else return it. Called under plane_mutex.
void drmGraphics::settle_pending_after_async_off()
{
    std::shared_ptr<drm_buffer> buffer = take_pending_buffer();
    if (!buffer)
        return;
    if (buffer == current_buffer)
        update_primary_plane(std::move(buffer));
    else
        return_to_pool(std::move(buffer));
}

}  // namespace orvgx
