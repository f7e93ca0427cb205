// The DRM device layer: every call goes through the drm_sys seam.
#include "drm_util.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/mman.h>

#include <drm_fourcc.h>
#include <spdlog/spdlog.h>


namespace orvgx {

// The default constructor tries this path first; any exception it raises, not only a missing file,
// sends it to the fallback path.
const char* const raspi_device_name = "/dev/dri/card1";
const char* const raspi_device_fallback__name = "/dev/dri/card0";

namespace {

// strerror's text is copied into the std::string at once, before another call can overwrite
// strerror's buffer.
std::string errno_text(int err) { return std::strerror(err); }

// libdrm's mode calls return -errno, older ones -1 with errno set.
int call_errno(int ret) { return ret < -1 ? -ret : errno; }

}  // namespace

// Only these formats get a width other than 32; XRGB8888, which set_crtc asks for, falls to the
// default.
uint32_t drm_format_bpp(uint32_t fourcc)
{
    switch (fourcc) {
    case DRM_FORMAT_YUV420:  // "YU12"
    case DRM_FORMAT_BGR565:  // "BG16"
    case DRM_FORMAT_RGB565:  // "RG16"
    case DRM_FORMAT_YUV422:  // "YU16"
    case fourcc_code('Y', 'U', '0', '8'):
    case DRM_FORMAT_YVYU:
        return 16;
    // NV12 is a full luma plane plus a half-size interleaved chroma plane, 8 + 4 bits per pixel on
    // average.
    case DRM_FORMAT_NV12:
        return 12;
    case DRM_FORMAT_BGR888:  // "BG24"
    case DRM_FORMAT_RGB888:  // "RG24"
        return 24;
    default:
        return 32;
    }
}

// ---- drm_device ----

drm_device::drm_device()
{
    // If card1 fails, card0 is tried; an exception from the second attempt leaves the constructor,
    // so the device is never built half-open.
    try {
        open_device(raspi_device_name);
    } catch (...) {
        open_device(raspi_device_fallback__name);
    }
}

drm_device::drm_device(std::string path) { open_device(std::move(path)); }

drm_device::~drm_device()
{
    // The framebuffer and dumb buffer are freed first, because their destructors call rm_fb and
    // destroy_dumb on fd, which must still be open.
    crtc_buffer.reset();
    close_device();
}

void drm_device::open_device(std::string path)
{
    drm_sys& sys = drm_system();
    // O_CLOEXEC keeps the card from being inherited by child processes across exec.
    int new_fd = sys.open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (new_fd < 0)
        throw std::runtime_error(fmt::format("Could not open drm device, due to={}", errno_text(errno)));
    // A card that fails a check is closed at once, so the fallback starts clean.
    auto fail = [&](const char* text) {
        sys.close(new_fd);
        throw std::runtime_error(text);
    };
    // The checks run in this order and the first failing one ends the attempt; universal planes
    // must be enabled for primary and cursor planes to be listed by get_plane.
    if (sys.set_client_cap(new_fd, DRM_CLIENT_CAP_UNIVERSAL_PLANES, 1) != 0)
        fail("failed to activate DRM_CLIENT_CAP_UNIVERSAL_PLANES");
    if (sys.set_client_cap(new_fd, DRM_CLIENT_CAP_ATOMIC, 1) != 0)
        fail("failed to activate DRM_CLIENT_CAP_ATOMIC.");
    uint64_t value = 0;
    // value is reset before each query so that a call which fails to write it still counts as
    // unsupported.
    if (sys.get_cap(new_fd, DRM_CAP_DUMB_BUFFER, &value) != 0 || value == 0)
        fail("drm device does not support dump buffers.");
    value = 0;
    if (sys.get_cap(new_fd, DRM_CAP_CRTC_IN_VBLANK_EVENT, &value) != 0 || value == 0)
        fail("drm device does not support atomic KMS.");
    // The resource record is only a probe: it is freed as soon as the condition has been checked.
    if (!drm_own(sys, sys.get_resources(new_fd)))
        fail("drmModeGetResources failed.");
    // Only once every check has passed is the previous card, if any, closed, so a failed
    // open_device leaves the old fd in place.
    close_device();
    fd = new_fd;
}

// Safe to call repeatedly: fd is -1 after the first call and nothing more is closed.
void drm_device::close_device()
{
    if (fd >= 0)
        drm_system().close(fd);
    fd = -1;
}

// On failure all three strings are empty; the lengths from the record are used because name and
// desc need not be null-terminated.
std::tuple<std::string, std::string, std::string> drm_device::version_info() const
{
    drm_sys& sys = drm_system();
    const drm_ptr<drmVersion> v = drm_own(sys, sys.get_version(fd));
    if (!v) {
        spdlog::error("could not get DRM driver information.");
        return {};
    }
    std::tuple<std::string, std::string, std::string> result{
        std::string(v->name ? v->name : "", v->name ? v->name_len : 0),
        std::string(v->desc ? v->desc : "", v->desc ? v->desc_len : 0),
        fmt::format("{}.{}", v->version_major, v->version_minor)};
    return result;
}

drm_connector drm_device::connector() { return drm_connector(fd); }

drm_encoder drm_device::find_encoder(uint32_t encoder_id) { return drm_encoder(fd, encoder_id); }

// The record returned remembers its implementation, so it can outlive a scoped_drm_system.
drm_ptr<drmModeCrtc> drm_device::get_crtc(uint32_t crtc_id)
{
    drm_sys& sys = drm_system();
    return drm_own(sys, sys.get_crtc(fd, crtc_id));
}

void drm_device::set_crtc(uint32_t crtc_id, drm_connector& connector, drmModeModeInfo mode)
{
    // Made before the old one goes: removing the framebuffer on screen turns
    // the CRTC off, so a refused buffer must leave the old picture in place.
    crtc_buffer = create_buffer(mode.hdisplay, mode.vdisplay, DRM_FORMAT_XRGB8888);
    // Copied into a local because set_crtc takes a non-const array; here it holds one connector,
    // matching the count of 1.
    uint32_t connector_id = connector.connector_id();
    // The new buffer is scanned out from its top-left corner, at offset 0, 0.
    if (drm_system().set_crtc(fd, crtc_id, crtc_buffer->fb_id, 0, 0, &connector_id, 1, &mode) != 0)
        throw std::runtime_error("drmModeSetCrtc failed.");
}

// Meant for putting back a CRTC saved by get_crtc; failures are only logged, so teardown goes on.
void drm_device::set_crtc_info(const drmModeCrtc* saved, uint32_t connector_id)
{
    if (saved == nullptr) {
        spdlog::warn("drmModeSetCrtc() restore original crtc failed.");
        return;
    }
    // The saved record's buffer, offset and mode are handed back as they were read; the mode is
    // copied because the call takes a non-const pointer.
    drmModeModeInfo mode = saved->mode;
    if (drm_system().set_crtc(fd, saved->crtc_id, saved->buffer_id, saved->x, saved->y, &connector_id, 1, &mode) !=
        0)
        spdlog::warn("drmModeSetCrtc() restore original crtc failed.");
}

// Width and height are 16-bit, so at most 65535 each.
std::unique_ptr<drm_buffer> drm_device::create_buffer(uint16_t width, uint16_t height, uint32_t fourcc)
{
    return std::make_unique<drm_buffer>(*this, width, height, fourcc);
}

namespace {

// Whether the plane's "type" property has the wanted value; false when unreadable.
bool plane_has_type(drm_sys& sys, int fd, uint32_t plane_id, uint32_t type)
{
    // Each property record is freed at the end of its loop turn; one that cannot be read is
    // skipped, not treated as a mismatch.
    const auto props = drm_own(sys, sys.get_object_properties(fd, plane_id, DRM_MODE_OBJECT_PLANE));
    if (!props)
        return false;
    for (uint32_t i = 0; i < props->count_props; ++i) {
        const auto prop = drm_own(sys, sys.get_property(fd, props->props[i]));
        if (prop && std::strcmp(prop->name, "type") == 0 && props->prop_values[i] == type)
            return true;
    }
    return false;
}

}  // namespace

// Returns null only when the plane list can't be read; when no plane fits, it throws.
std::unique_ptr<drm_plane> drm_device::get_plane(int crtc_index, uint32_t type)
{
    drm_sys& sys = drm_system();
    const auto res = drm_own(sys, sys.get_plane_resources(fd));
    if (!res) {
        spdlog::error("drmModeGetPlaneResources failed with '{}'.", errno_text(errno));
        return nullptr;
    }
    // A plane fits a CRTC when the CRTC's index bit is set in possible_crtcs: index 2 gives 0b100;
    // an index outside 0..31 gives 0, so no plane fits and the call throws.
    const uint32_t crtc_bit = crtc_index >= 0 && crtc_index < 32 ? 1u << crtc_index : 0u;
    // Planes are checked in the order the kernel lists them; the first one that fits both the CRTC
    // and the type wins.
    for (uint32_t i = 0; i < res->count_planes; ++i) {
        auto plane = drm_own(sys, sys.get_plane(fd, res->planes[i]));
        if (plane && (plane->possible_crtcs & crtc_bit) != 0 && plane_has_type(sys, fd, plane->plane_id, type))
            return std::make_unique<drm_plane>(std::move(plane));
    }
    throw std::runtime_error("Failed to find plane: " + std::to_string(type));
}

// ---- drm_encoder ----

drm_encoder::drm_encoder(int fd, uint32_t encoder_id)
{
    // Throws when the resource list can't be read, even for an id that could be looked up
    // directly.
    drm_sys& sys = drm_system();
    const auto res = drm_own(sys, sys.get_resources(fd));
    if (!res)
        throw std::runtime_error("drmModeGetResources failed.");
    // An id of 0 means no encoder, so the lookup is skipped and the constructor throws.
    if (encoder_id != 0) {
        encoder = drm_own(sys, sys.get_encoder(fd, encoder_id));
        // The scan over the card's encoder list runs only if the direct lookup failed, and stops
        // at the first record whose id matches.
        for (int i = 0; !encoder && i < res->count_encoders; ++i) {
            auto e = drm_own(sys, sys.get_encoder(fd, res->encoders[i]));
            if (e && e->encoder_id == encoder_id)
                encoder = std::move(e);
        }
    }
    if (!encoder)
        throw std::runtime_error("Failed to find connected connector.");
}

drm_encoder::drm_encoder(drm_device& device, uint32_t encoder_id) : drm_encoder(device.get_fd(), encoder_id) {}

uint32_t drm_encoder::crtc_id() const { return encoder->crtc_id; }

// ---- drm_plane ----

drm_plane::drm_plane(drm_ptr<drmModePlane> p) : plane(std::move(p)) {}

// ---- drm_dump_buffer ----

drm_dump_buffer::drm_dump_buffer(drm_device& dev, int w, int h, uint32_t fourcc) : device(&dev)
{
    // Only width, height and bpp are inputs; the kernel fills in handle, pitch and size, and may
    // pad them.
    drm_mode_create_dumb create{};
    create.width = static_cast<uint32_t>(w);
    create.height = static_cast<uint32_t>(h);
    create.bpp = drm_format_bpp(fourcc);
    create.flags = 0;
    // For 1920x1080 XRGB8888, bpp is 32, so pitch is at least 1920 * 4 = 7680 bytes and size at
    // least 7680 * 1080 = 8294400.
    if (drm_system().create_dumb(dev.get_fd(), &create) != 0)
        throw std::runtime_error("Failed to create dumb buffer object." + errno_text(errno));
    handle = create.handle;
    pitch = create.pitch;
    // The kernel reports size as 64 bits; it is kept in 32 bits here, and map and unmap use this
    // value.
    size = static_cast<uint32_t>(create.size);
    width = create.width;
    height = create.height;
    bpp = create.bpp;
}

drm_dump_buffer::~drm_dump_buffer()
{
    // The mapping is removed before the buffer object is destroyed; a destroy failure is only
    // logged because a destructor may not throw.
    unmap();
    drm_mode_destroy_dumb destroy{};
    destroy.handle = handle;
    // fd() reads through device, so the drm_device must outlive every buffer made from it.
    if (drm_system().destroy_dumb(fd(), &destroy) != 0)
        spdlog::error("Failed to destroy dumb buffer object");
}

// The kernel's map offsets are 64-bit and lie above 4 GiB under a 64-bit kernel: a 32-bit
// off_t would cut them and map the wrong memory or none.
static_assert(sizeof(off_t) == sizeof(uint64_t), "build with _FILE_OFFSET_BITS=64");

// map_dumb yields an offset into the card's fd, not an address; mmap at that offset with
// MAP_SHARED makes CPU writes land in the buffer the display reads.
void* drm_dump_buffer::map()
{
    drm_sys& sys = drm_system();
    drm_mode_map_dumb request{};
    request.handle = handle;
    if (sys.map_dumb(fd(), &request) != 0)
        throw std::runtime_error("Failed to map dumb buffer object");
    void* p = sys.mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd(), static_cast<off_t>(request.offset));
    if (p == MAP_FAILED)
        throw std::runtime_error("Failed to map dumb buffer object");
    // mapped is set only after both steps have succeeded, so a failed map leaves it as it was.
    mapped = p;
    return mapped;
}

// Does nothing when not mapped, so the destructor can always call it.
void drm_dump_buffer::unmap()
{
    if (mapped == nullptr)
        return;
    drm_system().munmap(mapped, size);
    mapped = nullptr;
}

int drm_dump_buffer::fd() const { return device->get_fd(); }

// ---- drm_buffer ----

drm_buffer::drm_buffer(drm_device& device, int w, int h, uint32_t fourcc) : dump(device, w, h, fourcc)
{
    // One plane only: the dumb buffer's handle and pitch go in slot 0 and the unused slots stay
    // zero.
    const uint32_t handles[4] = {dump.get_handle(), 0, 0, 0};
    const uint32_t pitches[4] = {dump.get_pitch(), 0, 0, 0};
    const uint32_t offsets[4] = {0, 0, 0, 0};
    // The kernel writes the new framebuffer id into fb_id; call_errno copes with either failure
    // convention.
    int ret = drm_system().add_fb2(device.get_fd(), static_cast<uint32_t>(w), static_cast<uint32_t>(h), fourcc,
                                   handles, pitches, offsets, &fb_id, 0);
    // On a throw `dump` is destroyed here, which frees the dumb buffer.
    if (ret != 0)
        throw std::runtime_error("failed to add fb." + errno_text(call_errno(ret)));
}

// The body runs before member `dump` is destroyed, so the framebuffer is removed before the dumb
// buffer behind it is freed.
drm_buffer::~drm_buffer() { drm_system().rm_fb(dump.fd(), fb_id); }

}  // namespace orvgx
