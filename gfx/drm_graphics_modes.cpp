// Display modes: the modes offered, the user's choice per monitor, and the hot-plug poll.
#include "drm_graphics.h"

#include "display_settings.h"

#include <pthread.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <exception>

namespace orvgx {
namespace {

// Only width, height and refresh are compared; modes that differ only in timings or flags count as
// the same, so whichever comes first in the connector's list is the one chosen.
bool same_mode(const drmModeModeInfo& m, const gfx_mode& g)
{
    return m.hdisplay == g.width && m.vdisplay == g.height && static_cast<int>(m.vrefresh) == g.refresh;
}

gfx_mode as_gfx_mode(const drmModeModeInfo& m)
{
    return gfx_mode{m.hdisplay, m.vdisplay, static_cast<int>(m.vrefresh)};
}

}  // namespace

// A mode is kept only if it is wider than tall and its size and refresh are not already in the
// list, so the first of two 1920x1080@60 entries wins and 1080x1920 is dropped; the order is the
// connector's.
std::vector<gfx_mode> get_gfx_modes()
{
    std::vector<gfx_mode> result;
    try {
        // A separate device is opened per call, so this works without any drmGraphics object.
        drm_device device;
        const drm_connector connector = device.connector();
        for (const drmModeModeInfo& m : connector.modes()) {
            const gfx_mode g = as_gfx_mode(m);
            if (g.height >= g.width || std::find(result.begin(), result.end(), g) != result.end())
                continue;
            result.push_back(g);
        }
    } catch (const std::exception&) {
        // What was collected stands; no device or monitor gives no modes.
    }
    return result;
}

std::string get_display_id()
{
    try {
        drm_device device;
        // The connector's name serves as the display id, the same key save_current_mode and the
        // hot-plug poll use.
        return device.connector().name();
    } catch (const std::exception&) {
        return "invalid_display_id";
    }
}

// Callers hold mode_mutex; the three atomics are written here so width(), height() and
// get_gfx_mode can read them without that lock.
void drmGraphics::store_mode(const drmModeModeInfo& m)
{
    mode = m;
    mode_width = m.hdisplay;
    mode_height = m.vdisplay;
    mode_refresh = static_cast<int>(m.vrefresh);
}

gfx_mode drmGraphics::get_gfx_mode() const
{
    return gfx_mode{mode_width, mode_height, mode_refresh};
}

void drmGraphics::set_gfx_mode(gfx_mode m)
{
    // Stopping the poll first keeps the hot-plug thread from switching modes at the same time, and
    // isValid reports false meanwhile.
    display_valid = false;
    hotplug_thread.stop();
    try {
        drm_connector connector = device.connector();
        for (const drmModeModeInfo& candidate : connector.modes()) {
            if (same_mode(candidate, m)) {
                set_drm_mode(connector, candidate);
                break;
            }
        }
        // Runs even when no mode matched, saving the unchanged current mode for this monitor.
        save_current_mode();
    } catch (const std::exception& e) {
        spdlog::error("Failed to set new gfx mode. what(): {}", e.what());
    }
    // Restored and restarted whether or not the change succeeded.
    display_valid = true;
    start_display_hotplug_thread();
}

void drmGraphics::save_current_mode()
{
    // An exception from reading the connector leaves this method; set_gfx_mode catches it.
    const std::string id = device.connector().name();
    if (id.empty()) {
        spdlog::error("Failed to save display mode because the EDID was empty.");
        return;
    }
    try {
        save_display_mode(id, get_gfx_mode());
    } catch (const std::exception& e) {
        spdlog::error("Failed to save display mode due to: {}", e.what());
    }
}

void drmGraphics::set_drm_mode(drm_connector&, drmModeModeInfo new_mode)
{
    // The passed connector is not used: a fresh one is read while mode, plane and overlay updates
    // are all locked out during the CRTC change.
    std::scoped_lock lock(mode_mutex, plane_mutex, overlay_mutex);
    drm_connector fresh = device.connector();
    const uint32_t crtc = fresh.encoder().crtc_id();
    device.set_crtc(crtc, fresh, new_mode);
    store_mode(new_mode);
    display_id = device.connector().name();
    spdlog::info("Changed gfx mode to dim=({}/{})", new_mode.hdisplay, new_mode.vdisplay);
}

void drmGraphics::start_display_hotplug_thread()
{
    hotplug_thread.start([this] { return display_hotplug_poll_func(); }, std::chrono::milliseconds(1000));
}

helper::polling_thread::result drmGraphics::display_hotplug_poll_func()
{
    // Thread names hold 15 characters.
    pthread_setname_np(pthread_self(), "display_hotplug");
    try {
        poll_display_once();
        // Cleared on success so that a later run of failures is logged again.
        hotplug_failing = false;
    } catch (const std::exception& e) {
        // No monitor, unreadable resources or a damaged display-info file: keep
        // the mode and try again next round, reporting only the first failure.
        if (!hotplug_failing)
            spdlog::error("Display hot-plug poll failed: {}", e.what());
        hotplug_failing = true;
    }
    return helper::polling_thread::result::continue_polling;
}

void drmGraphics::poll_display_once()
{
    std::string old_id;
    gfx_mode current;
    {
        // The snapshot is taken and the lock released before set_drm_mode, which locks mode_mutex
        // again.
        std::lock_guard lock(mode_mutex);
        old_id = display_id;
        current = as_gfx_mode(mode);
    }
    drm_connector connector = device.connector();
    const std::string new_id = connector.name();

    std::optional<gfx_mode> target;
    // A zero physical width or an unchanged id keeps the current mode instead of the one saved for
    // the monitor.
    if (connector.mm_width() == 0 || new_id == old_id)
        target = current;
    else
        target = load_display_mode(new_id);

    std::optional<drmModeModeInfo> candidate;
    if (target)
        candidate = connector.find_mode(target->width, target->height, target->refresh);
    // Fallback chain, e.g. a new monitor with no saved mode: load_display_mode gives nothing, so
    // its highest-bandwidth mode is set.
    if (!candidate)
        candidate = connector.find_highest_bandwidth_mode();
    // Same monitor, same mode: no mode set is done.
    if (new_id == old_id && same_mode(*candidate, current))
        return;
    try {
        set_drm_mode(connector, *candidate);
    } catch (const std::exception& e) {
        spdlog::error("Failed to set new  drm mode. what(): {}", e.what());
    }
}

}  // namespace orvgx
