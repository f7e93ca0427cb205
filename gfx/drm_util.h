// Small owning classes over the DRM/KMS objects: device, connector, encoder, plane and buffers.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <xf86drm.h>
#include <xf86drmMode.h>

#include "drm_sys.h"

namespace orvgx {

extern const char* const raspi_device_name;            // "/dev/dri/card1", tried first
extern const char* const raspi_device_fallback__name;  // "/dev/dri/card0"

// Bits per pixel asked for a dumb buffer of a DRM FOURCC.
uint32_t drm_format_bpp(uint32_t fourcc);

// Turns one 13-byte EDID descriptor text into a string of at most 12 characters.
void edid_parse_string(const unsigned char* src, char* dst);

class drm_device;
class drm_connector;

class drm_encoder {
public:
    drm_encoder(int fd, uint32_t encoder_id);
    drm_encoder(drm_device& device, uint32_t encoder_id);

    uint32_t crtc_id() const;

private:
    drm_ptr<drmModeEncoder> encoder;
};

class drm_plane {
public:
    explicit drm_plane(drm_ptr<drmModePlane> plane);

    uint32_t plane_id() const { return plane->plane_id; }
    uint32_t possible_crtcs() const { return plane->possible_crtcs; }
    const drmModePlane* get() const { return plane.get(); }

private:
    drm_ptr<drmModePlane> plane;
};

// A kernel dumb buffer the CPU maps and fills; a mapping still held is undone with it.
class drm_dump_buffer {
public:
    drm_dump_buffer(drm_device& device, int width, int height, uint32_t fourcc);
    ~drm_dump_buffer();
    drm_dump_buffer(const drm_dump_buffer&) = delete;
    drm_dump_buffer& operator=(const drm_dump_buffer&) = delete;

    void* map();
    void* ptr() const { return mapped; }
    void unmap();
    int fd() const;

    uint32_t get_size() const { return size; }
    uint32_t get_width() const { return width; }
    uint32_t get_height() const { return height; }
    uint32_t get_pitch() const { return pitch; }
    uint32_t get_handle() const { return handle; }
    uint32_t get_bpp() const { return bpp; }

private:
    drm_device* device;
    void* mapped = nullptr;
    uint32_t size = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t pitch = 0;
    uint32_t handle = 0;
    uint32_t bpp = 0;
};

// A dumb buffer with a framebuffer, ready for a plane or a CRTC.
class drm_buffer {
public:
    drm_buffer(drm_device& device, int width, int height, uint32_t fourcc);
    ~drm_buffer();
    drm_buffer(const drm_buffer&) = delete;
    drm_buffer& operator=(const drm_buffer&) = delete;

    drm_dump_buffer dump;
    uint32_t fb_id = 0;

    uint32_t width() const { return dump.get_width(); }
    uint32_t height() const { return dump.get_height(); }
    uint32_t pitch() const { return dump.get_pitch(); }
};

// The first connected output of the card: a snapshot of its modes and properties.
class drm_connector {
public:
    explicit drm_connector(int fd);

    std::vector<drmModeModeInfo> modes() const;
    std::optional<drmModeModeInfo> find_mode(int width, int height, int refresh) const;
    drmModeModeInfo find_highest_bandwidth_mode() const;
    void dump_all_modes() const;
    std::string name() const;
    drm_encoder encoder() const;
    int find_crtc_index(uint32_t crtc_id) const;

    uint32_t connector_id() const { return connector->connector_id; }
    uint32_t mm_width() const { return connector->mmWidth; }
    uint32_t mm_height() const { return connector->mmHeight; }
    int get_index() const { return index; }

private:
    int fd;
    drm_ptr<drmModeRes> resources;
    drm_ptr<drmModeConnector> connector;
    int index = -1;
};

// The opened DRM card.
class drm_device {
public:
    drm_device();
    explicit drm_device(std::string path);
    ~drm_device();
    drm_device(const drm_device&) = delete;
    drm_device& operator=(const drm_device&) = delete;

    void open_device(std::string path);
    void close_device();
    int get_fd() const { return fd; }

    // Driver name, description and "major.minor".
    std::tuple<std::string, std::string, std::string> version_info() const;
    drm_connector connector();
    drm_encoder find_encoder(uint32_t encoder_id);
    drm_ptr<drmModeCrtc> get_crtc(uint32_t crtc_id);  // null when unreadable
    void set_crtc(uint32_t crtc_id, drm_connector& connector, drmModeModeInfo mode);
    void set_crtc_info(const drmModeCrtc* saved, uint32_t connector_id);
    std::unique_ptr<drm_buffer> create_buffer(uint16_t width, uint16_t height, uint32_t fourcc);
    std::unique_ptr<drm_plane> get_plane(int crtc_index, uint32_t type);

private:
    int fd = -1;
    std::unique_ptr<drm_buffer> crtc_buffer;
};

}  // namespace orvgx
