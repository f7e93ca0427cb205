// The display object: one HDMI output through DRM/KMS with a video, an overlay and a cursor plane.
#pragma once

#include "drm_sys.h"
#include "drm_util.h"
#include "font.h"
#include "gfx_mode.h"
#include "graphics.h"
#include "img_helper.h"
#include "pixel_format.h"
#include "plane_coordinates.h"
#include "thread_tools.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace orvgx {

class drmGraphics;

// The process's one display (later calls return the first object and ignore
// their arguments). The caller owns it; deleting it lets a later call make a new one.
drmGraphics* create_graphics(int width, int height, int refresh, bool, bool);

// Modes of the connected monitor offered to the user: landscape only, no repeats.
std::vector<gfx_mode> get_gfx_modes();
// The connected monitor's display id, "invalid_display_id" when it cannot be read.
std::string get_display_id();

// The one renderer: drawing goes in software into the overlay buffer chosen by
// begin_render; flip commits it, reads the input and paces the main loop.
class drmGraphics : public Graphics {
public:
    drmGraphics(int width, int height, int refresh, bool);
    ~drmGraphics() override;
    drmGraphics(const drmGraphics&) = delete;
    drmGraphics& operator=(const drmGraphics&) = delete;

    // Graphics, in slot order.
    std::shared_ptr<Image> loadImage(std::wstring file) override;
    std::unique_ptr<Image> createImage_unique(int w, int h, PixelFormat format, TextureFlags flags) override;
    std::shared_ptr<Image> createImage(int w, int h, PixelFormat format, TextureFlags flags) override;
    std::shared_ptr<Shader> createShader(std::wstring, std::wstring) override { return nullptr; }
    std::shared_ptr<ImageFont> createFont(const std::string& file, unsigned size) override;
    bool isValid() override { return display_valid && !drm_system().session_ended(); }
    void flip(bool) override;
    void clear(int r, int g, int b) override;
    void clear(float r, float g, float b) override;
    void setTarget(Image*) override {}
    void setViewport(int x, int y, int w, int h) override { viewport = {x, y, w, h}; }
    void setScissor(int x, int y, int w, int h) override;
    Rect scissor() const override { return {clip.x, clip.y, clip.x + clip.w, clip.y + clip.h}; }
    Transform2d transform() const override { return current_transform; }
    int width() const override { return mode_width; }
    int height() const override { return mode_height; }
    void setFont(std::shared_ptr<ImageFont> f) override { font = std::move(f); }
    std::shared_ptr<ImageFont> getFont() const override { return font; }
    void setShader(Shader*) override {}
    void setShader(std::shared_ptr<Shader>) override {}
    void setFilter(FilterMode) override {}
    void setBlend(BlendMode) override {}
    void setAlpha(float a) override { alpha = a; }
    void setColor(float r, float g, float b) override;
    void setColor(Color c) override { color = {c.r, c.g, c.b, 255}; }
    void flush() override;
    void drawRectangle(const Rect& rect) override;
    void drawRectangle(int x, int y, int w, int h) override;
    void drawRectangle(float x, float y, float w, float h) override;
    void drawImage(Image* image, float x, float y) override;
    void drawImage(std::shared_ptr<Image> image, float x, float y) override;
    void drawImage(std::shared_ptr<Image> image, float x, float y, float, float, float) override;
    void drawImage(std::shared_ptr<Image> image, float x, float y, float, float, float, float) override;
    void drawString(const std::wstring& text, int x, int y) override;
    void drawString(const std::wstring& text, float x, float y) override;
    void drawString(const std::wstring& text, Vec2<float> position) override;

    // The overlay plane (main thread): drawing goes between begin_render and end_render.
    void begin_render();
    void end_render();
    void clear(int r, int g, int b, int a);
    void set_overlay_dst_rect(int x, int y, int w, int h);
    void set_overlay_src_rect(int x, int y, int w, int h);
    void set_overlay_enabled(bool on);
    bool get_overlay_enabled();

    // The cursor plane (main thread): a 256 x 256 ARGB image scaled to its rectangle.
    void set_cursor_dst(int x, int y, int w, int h);
    void set_cursor_data(unsigned char* argb, int width, int height, int pitch);
    void set_cursor_enabled(bool on);
    bool get_cursor_enabled() const { return cursor_enabled; }

    // Shows one frame on the primary plane; called on the camera's thread per
    // frame. The data need only stay valid during the call.
    void set_plane_data(unsigned char* data, int width, int height, int pitch, PixelFormat format);

    // Placement of the video (main thread).
    void set_zoom(float factor);
    void scroll(float dx, float dy);
    void setAsyncPlaneUpdateEnabled(bool on);

    // Display modes.
    gfx_mode get_gfx_mode() const;
    void set_gfx_mode(gfx_mode m);
    void set_drm_mode(drm_connector& connector, drmModeModeInfo new_mode);

    // Called with every written frame, on the frame's thread under the plane
    // lock; it must not call back into the primary-plane operations.
    std::function<void(unsigned char* data, int width, int height, int pitch, PixelFormat format)> plane_data_written;

private:
    friend struct drm_graphics_probe;  // tests

    // Construction steps.
    void choose_startup_mode(drm_connector& connector, int width, int height, int refresh);
    void setup_output(drm_connector& connector);
    void find_planes(drm_connector& connector);
    void create_overlay_buffers();
    void load_async_setting();
    void restore_output();

    // Overlay and cursor.
    void commit_overlay();
    void update_cursor_buffer(int width, int height);
    // Puts the cursor buffer on its plane at cursor_rect, or left of the screen while disabled.
    void place_cursor_plane();

    // Video path.
    void recreate_primary_buffers_if_needed(int width, int height, PixelFormat format);
    std::shared_ptr<drm_buffer> create_primary_buffer(int width, int height, uint32_t drm_format);
    void release_primary_plane_buffers();
    std::shared_ptr<drm_buffer> take_free_buffer();
    void return_to_pool(std::shared_ptr<drm_buffer> buffer);
    void write_frame(unsigned char* data, int width, int height, int pitch, PixelFormat format);
    void update_background_y800_to_rbg24(unsigned char* data, int width, int height, int pitch);
    void update_background_bayer_to_rbg24(unsigned char* data, int width, int height, int pitch, PixelFormat format);
    void copy_frame(unsigned char* data, int width, int height, int pitch, PixelFormat format);

    // Presentation.
    plane_coordinates CreatePlaneCoordinates(int buffer_width, int buffer_height) const;
    void place_primary(drm_buffer& buffer);
    void update_primary_plane(std::shared_ptr<drm_buffer> buffer);
    void set_plane_buffer(drm_plane* plane, drm_buffer* buffer, unsigned crtc_x, unsigned crtc_y, unsigned crtc_w,
                          unsigned crtc_h, unsigned src_x, unsigned src_y, unsigned src_w, unsigned src_h);
    void disable_plane(drm_plane* plane);
    void hand_to_plane_thread(std::shared_ptr<drm_buffer> buffer);
    std::shared_ptr<drm_buffer> take_pending_buffer();
    void settle_pending_after_async_off();
    void start_primary_plane_update_thread();
    void stop_primary_plane_update_thread();
    void non_atomic_thread_func();

    // Modes and hot-plug.
    void store_mode(const drmModeModeInfo& m);
    void start_display_hotplug_thread();
    helper::polling_thread::result display_hotplug_poll_func();
    void poll_display_once();
    void save_current_mode();

    helper::polling_thread hotplug_thread;
    std::atomic<bool> display_valid{false};
    bool cursor_enabled = false;

public:
    // Read by the service dialog.
    std::atomic<bool> async_plane_update_enabled{false};

private:
    drm_device device;
    FreeTypeFontLoader font_loader;
    drm_ptr<drmModeCrtc> saved_crtc;
    mutable std::mutex mode_mutex;
    drmModeModeInfo mode{};
    // The mode's size and refresh for readers that take no lock.
    std::atomic<int> mode_width{0};
    std::atomic<int> mode_height{0};
    std::atomic<int> mode_refresh{0};
    uint32_t connector_id = 0;
    uint32_t crtc_id = 0;
    std::string display_id;
    std::atomic<int> overlay_dirty{0};
    std::unique_ptr<drm_plane> primary_plane;
    std::mutex pending_mutex;
    std::shared_ptr<drm_buffer> pending_buffer;
    std::shared_ptr<drm_buffer> shown_buffer;
    std::shared_ptr<drm_buffer> current_buffer;
    PixelFormat primary_format = PixelFormat::Y800;
    std::deque<std::shared_ptr<drm_buffer>> free_buffers;
    std::mutex pool_mutex;

    std::unique_ptr<drm_plane> overlay_plane;
    std::unique_ptr<drm_buffer> overlay_buffers[2];
    drm_buffer* overlay_front = nullptr;
    drm_buffer* draw_buffer = nullptr;
    std::unique_ptr<drm_plane> cursor_plane;
    std::unique_ptr<drm_buffer> cursor_buffer;
    Rect cursor_rect{0, 0, 256, 256};

    std::thread plane_thread;
    std::mutex plane_thread_mutex;
    std::condition_variable plane_thread_cv;
    bool plane_thread_wake = false;
    std::atomic<bool> plane_thread_running{false};

    bool overlay_enabled = true;
    Rect overlay_dst{0, 0, 800, 600};
    Rect overlay_src{0, 0, 800, 600};
    std::mutex plane_mutex;
    std::mutex overlay_mutex;
    std::atomic<float> zoom{1.0f};
    std::atomic<float> scroll_x{0.0f};
    std::atomic<float> scroll_y{0.0f};
    mipos_img_helper img_helper;

    // Renderer state; drawing reads it on the main thread without a lock.
    std::shared_ptr<ImageFont> font;
    Viewport viewport;  // stored only
    Viewport clip;
    Color color{255, 255, 255, 255};
    float alpha = 1.0f;

    // Only the hot-plug thread touches this: a failing poll is reported once, not every second.
    bool hotplug_failing = false;
};

}  // namespace orvgx
