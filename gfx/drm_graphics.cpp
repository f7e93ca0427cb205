// The display object: creation, construction and teardown, and the video path of every camera frame.
#include "drm_graphics.h"

#include "display_settings.h"
#include "drm_sys.h"
#include "helper.h"
#include "input_manager.h"

#include <drm_fourcc.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <stdexcept>

namespace orvgx {
namespace {

// The input manager always exists before the display and lives until process exit.
std::unique_ptr<input_manager> input_;
drmGraphics* gfx_ = nullptr;
std::mutex gfx_mutex;

constexpr int primary_buffer_count = 5;
constexpr int overlay_size = 800;

}  // namespace

namespace {

// The keyboard scan runs on its own thread and logs; at exit it must end before the
// logger and the input devices' statics, which are destroyed before input_ would be.
void stop_input_at_exit()
{
    std::lock_guard lock(gfx_mutex);
    input_.reset();
}

}  // namespace

drmGraphics* create_graphics(int width, int height, int refresh, bool, bool b5)
{
    std::lock_guard lock(gfx_mutex);
    if (!input_) {
        spdlog::default_logger_raw();  // the logger's registry exists before the exit handler is registered
        input_ = create_input_manager(width, height);
        std::atexit(stop_input_at_exit);
    }
    if (gfx_)
        return gfx_;
    gfx_ = new drmGraphics(width, height, refresh, b5);
    return gfx_;
}

drmGraphics::drmGraphics(int width, int height, int refresh, bool)
{
    if (!img_helper.usable())
        spdlog::error("Failed to allocate the image transform state; grey and Bayer frames cannot be shown");

    drm_connector connector = device.connector();
    const auto [name, description, version] = device.version_info();
    spdlog::info("DRM Name: {}", name);
    spdlog::info("DRM Description: {}", description);
    spdlog::info("DRM Version: {}", version);
    spdlog::info("Display Identifier: {}", connector.name());
    connector.dump_all_modes();

    choose_startup_mode(connector, width, height, refresh);
    setup_output(connector);
    find_planes(connector);
    create_overlay_buffers();
    viewport = clip = Viewport{0, 0, mode_width, mode_height};

    display_valid = true;
    start_display_hotplug_thread();
    load_async_setting();
}

void drmGraphics::flip(bool)
{
    if (overlay_dirty)
        commit_overlay();
    if (input_)
        input_->update();
    // Paces the main loop to about 60 passes a second; a signal does not cut it short.
    timespec rest{0, 16'666'000};
    while (nanosleep(&rest, &rest) == -1 && errno == EINTR) {
    }
}

void drmGraphics::choose_startup_mode(drm_connector& connector, int width, int height, int refresh)
{
    const std::string id = connector.name();
    const gfx_mode wanted = startup_display_mode(gfx_mode{width, height, refresh}, id);
    const auto found = connector.find_mode(wanted.width, wanted.height, wanted.refresh);
    std::lock_guard lock(mode_mutex);
    store_mode(found ? *found : connector.find_highest_bandwidth_mode());
    display_id = id;
}

void drmGraphics::setup_output(drm_connector& connector)
{
    const drm_encoder encoder = connector.encoder();
    saved_crtc = device.get_crtc(encoder.crtc_id());
    connector_id = connector.connector_id();
    crtc_id = encoder.crtc_id();
    device.set_crtc(crtc_id, connector, mode);
}

void drmGraphics::find_planes(drm_connector& connector)
{
    const int crtc_index = connector.find_crtc_index(crtc_id);
    // The display cannot work without its three planes; an unreadable plane
    // list is reported like a missing plane.
    auto plane_of = [&](uint32_t type) {
        auto plane = device.get_plane(crtc_index, type);
        if (!plane)
            throw std::runtime_error("Failed to find plane: " + std::to_string(type));
        return plane;
    };
    primary_plane = plane_of(1);
    overlay_plane = plane_of(0);
    cursor_plane = plane_of(2);
}

void drmGraphics::create_overlay_buffers()
{
    for (auto& buffer : overlay_buffers) {
        buffer = device.create_buffer(overlay_size, overlay_size, DRM_FORMAT_ARGB8888);
        buffer->dump.map();
    }
    overlay_front = overlay_buffers[0].get();
}

void drmGraphics::load_async_setting()
{
    bool on = false;
    try {
        on = parse_async_flag(helper::load_propstore_text_file(async_plane_update_file));
    } catch (const std::exception&) {
        spdlog::warn("drmGraphics::drmGraphics: Failed to load async-primary-plane-update.txt");
        return;
    }
    if (!on)
        return;
    start_primary_plane_update_thread();
    async_plane_update_enabled = true;
}

drmGraphics::~drmGraphics()
{
    hotplug_thread.stop();
    {
        std::lock_guard lock(plane_mutex);
        stop_primary_plane_update_thread();
        release_primary_plane_buffers();
        display_valid = false;
        restore_output();
    }
    plane_data_written = nullptr;
    {
        std::lock_guard lock(gfx_mutex);
        if (gfx_ == this)
            gfx_ = nullptr;
    }
}

void drmGraphics::restore_output()
{
    // No CRTC state could be read at construction: nothing to restore.
    if (!saved_crtc)
        return;
    device.set_crtc_info(saved_crtc.get(), connector_id);
    saved_crtc.reset();
}

namespace {

// A frame whose rows do not fit its pitch would be read past its end, and the
// image library describes a picture's bytes in an int. The products are taken
// in 64 bits: a hostile width, height or pitch must not overflow them.
bool frame_is_readable(const unsigned char* data, int width, int height, int pitch, PixelFormat format)
{
    const int bpp = bytes_per_pixel(format);
    if (bpp == 0)
        return true;  // unknown formats are refused by the buffer set-up
    const int64_t row = int64_t{width} * bpp;
    const int64_t bytes = int64_t{height} * pitch;
    if (data && width > 0 && height > 0 && pitch >= row && bytes <= INT32_MAX)
        return true;
    spdlog::error("Dropped frame {}x{} with pitch {}: its rows do not fit", width, height, pitch);
    return false;
}

std::runtime_error unfit_frame(int width, int height)
{
    return std::runtime_error("frame size " + std::to_string(width) + "x" + std::to_string(height) +
                              " does not fit a DRM buffer");
}

bool needs_conversion(PixelFormat format)
{
    return format == PixelFormat::Y800 || is_bayer8(format);
}

}  // namespace

void drmGraphics::set_plane_data(unsigned char* data, int width, int height, int pitch, PixelFormat format)
{
    if (!frame_is_readable(data, width, height, pitch, format))
        return;
    if (needs_conversion(format) && !img_helper.usable())
        return;  // reported once at construction
    std::lock_guard lock(plane_mutex);
    recreate_primary_buffers_if_needed(width, height, format);
    std::shared_ptr<drm_buffer> buffer = take_free_buffer();
    if (!buffer)
        return;  // pool empty or no buffers: drop the frame, never wait
    current_buffer = std::move(buffer);
    write_frame(data, width, height, pitch, format);
    if (async_plane_update_enabled)
        hand_to_plane_thread(current_buffer);
    else
        update_primary_plane(current_buffer);
}

std::shared_ptr<drm_buffer> drmGraphics::take_free_buffer()
{
    std::lock_guard lock(pool_mutex);
    if (free_buffers.empty())
        return nullptr;
    std::shared_ptr<drm_buffer> buffer = std::move(free_buffers.front());
    free_buffers.pop_front();
    return buffer;
}

void drmGraphics::return_to_pool(std::shared_ptr<drm_buffer> buffer)
{
    std::lock_guard lock(pool_mutex);
    free_buffers.push_back(std::move(buffer));
}

void drmGraphics::recreate_primary_buffers_if_needed(int width, int height, PixelFormat format)
{
    if (current_buffer && static_cast<int>(current_buffer->width()) == width &&
        static_cast<int>(current_buffer->height()) == height && format == primary_format)
        return;
    if (async_plane_update_enabled && plane_thread_running)
        stop_primary_plane_update_thread();
    try {
        release_primary_plane_buffers();
        disable_plane(primary_plane.get());
        const uint32_t drm_format = pixelformat_to_drm_format(format);
        // The converters describe the whole buffer to the image library in an int.
        const int64_t buffer_bytes = int64_t{width} * height * (drm_format_bpp(drm_format) / 8);
        if (width <= 0 || height <= 0 || width > UINT16_MAX || height > UINT16_MAX || buffer_bytes > INT32_MAX)
            throw unfit_frame(width, height);
        for (int i = 0; i < primary_buffer_count; ++i)
            return_to_pool(create_primary_buffer(width, height, drm_format));
        primary_format = format;
    } catch (const std::runtime_error& e) {
        release_primary_plane_buffers();
        spdlog::error("Failed to create buffer. Exception: {}", e.what());
    }
    if (async_plane_update_enabled && !plane_thread_running)
        start_primary_plane_update_thread();
}

// Primary buffers stay mapped for their lifetime: mapping a dumb buffer per
// frame faults in every page of it again, which costs more than the conversion.
std::shared_ptr<drm_buffer> drmGraphics::create_primary_buffer(int width, int height, uint32_t drm_format)
{
    std::unique_ptr<drm_buffer> buffer = device.create_buffer(width, height, drm_format);
    if (int64_t{buffer->pitch()} * height > INT32_MAX)  // rows padded past what the converters describe
        throw unfit_frame(width, height);
    buffer->dump.map();
    return buffer;
}

void drmGraphics::release_primary_plane_buffers()
{
    {
        std::lock_guard lock(pending_mutex);
        pending_buffer.reset();
    }
    current_buffer.reset();
    shown_buffer.reset();
    std::lock_guard lock(pool_mutex);
    free_buffers.clear();
}

void drmGraphics::write_frame(unsigned char* data, int width, int height, int pitch, PixelFormat format)
{
    if (is_bayer8(primary_format))
        update_background_bayer_to_rbg24(data, width, height, pitch, format);
    else if (format == PixelFormat::Y800)
        update_background_y800_to_rbg24(data, width, height, pitch);
    else
        copy_frame(data, width, height, pitch, format);
}

namespace {

constexpr uint32_t fourcc_bgr3 = img::fourcc("BGR3");
constexpr uint32_t fourcc_y800 = img::fourcc("Y800");

}  // namespace

// The buffer is described top-down with its own pitch; the converter turns the
// bottom-up "BGR3" view around, so pixels land blue, green, red ("RG24").
void drmGraphics::update_background_y800_to_rbg24(unsigned char* data, int width, int height, int pitch)
{
    auto* mapped = static_cast<unsigned char*>(current_buffer->dump.ptr());
    const int dst_pitch = static_cast<int>(current_buffer->pitch());
    img_helper.transform(img::make_view(fourcc_bgr3, width, height, mapped, dst_pitch),
                         img::make_view(fourcc_y800, width, height, data, pitch));
    if (plane_data_written)
        plane_data_written(data, width, height, pitch, PixelFormat::Y800);
}

void drmGraphics::update_background_bayer_to_rbg24(unsigned char* data, int width, int height, int pitch,
                                                   PixelFormat format)
{
    if (!is_bayer8(format))
        throw std::runtime_error("Invalid Pixelformat passed to conversion function");
    auto* mapped = static_cast<unsigned char*>(current_buffer->dump.ptr());
    const int dst_pitch = static_cast<int>(current_buffer->pitch());
    img_helper.transform(img::make_view(fourcc_bgr3, width, height, mapped, dst_pitch),
                         img::make_view(bayer8_fourcc(format), width, height, data, pitch));
    if (plane_data_written)
        plane_data_written(mapped, width, height, dst_pitch, PixelFormat::RGB24);
}

// Rows are copied with each side's own pitch, so a buffer whose rows the
// kernel padded shows the picture unsheared and nothing is written past it.
void drmGraphics::copy_frame(unsigned char* data, int width, int height, int pitch, PixelFormat format)
{
    auto* mapped = static_cast<unsigned char*>(current_buffer->dump.ptr());
    const size_t dst_pitch = current_buffer->pitch();
    const size_t row = std::min(static_cast<size_t>(width) * bytes_per_pixel(format), dst_pitch);
    for (int y = 0; y < height; ++y)
        std::memcpy(mapped + y * dst_pitch, data + static_cast<ptrdiff_t>(y) * pitch, row);
    if (plane_data_written)
        plane_data_written(mapped, width, height, static_cast<int>(dst_pitch), format);
}

}  // namespace orvgx
