// The system calls the DRM layer makes, behind one interface so a virtual device can answer them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <sys/types.h>

#include <drm_mode.h>
#include <xf86drm.h>
#include <xf86drmMode.h>

namespace orvgx {

// Mirrors libdrm and libc one to one: same arguments, same results, errno set on
// failure. Records returned by a get_* call are released with the matching free_*
// call of the same implementation; drm_own below does that.
class drm_sys {
public:
    virtual ~drm_sys() = default;

    virtual int open(const char* path, int flags) = 0;
    virtual int close(int fd) = 0;

    virtual int set_client_cap(int fd, uint64_t capability, uint64_t value) = 0;
    virtual int get_cap(int fd, uint64_t capability, uint64_t* value) = 0;
    virtual drmVersionPtr get_version(int fd) = 0;
    virtual void free_version(drmVersionPtr v) = 0;

    virtual drmModeResPtr get_resources(int fd) = 0;
    virtual void free_resources(drmModeResPtr r) = 0;
    virtual drmModeConnectorPtr get_connector(int fd, uint32_t connector_id) = 0;
    virtual void free_connector(drmModeConnectorPtr c) = 0;
    virtual drmModeEncoderPtr get_encoder(int fd, uint32_t encoder_id) = 0;
    virtual void free_encoder(drmModeEncoderPtr e) = 0;
    virtual drmModeCrtcPtr get_crtc(int fd, uint32_t crtc_id) = 0;
    virtual void free_crtc(drmModeCrtcPtr c) = 0;
    virtual drmModePlaneResPtr get_plane_resources(int fd) = 0;
    virtual void free_plane_resources(drmModePlaneResPtr r) = 0;
    virtual drmModePlanePtr get_plane(int fd, uint32_t plane_id) = 0;
    virtual void free_plane(drmModePlanePtr p) = 0;
    virtual drmModeObjectPropertiesPtr get_object_properties(int fd, uint32_t object_id, uint32_t object_type) = 0;
    virtual void free_object_properties(drmModeObjectPropertiesPtr p) = 0;
    virtual drmModePropertyPtr get_property(int fd, uint32_t property_id) = 0;
    virtual void free_property(drmModePropertyPtr p) = 0;
    virtual drmModePropertyBlobPtr get_property_blob(int fd, uint32_t blob_id) = 0;
    virtual void free_property_blob(drmModePropertyBlobPtr b) = 0;

    // Like libdrm's mode calls: 0 on success, a negative errno (errno set too) on failure.
    virtual int set_crtc(int fd, uint32_t crtc_id, uint32_t fb_id, uint32_t x, uint32_t y,
                         uint32_t* connectors, int count, drmModeModeInfoPtr mode) = 0;
    virtual int set_plane(int fd, uint32_t plane_id, uint32_t crtc_id, uint32_t fb_id, uint32_t flags,
                          int32_t crtc_x, int32_t crtc_y, uint32_t crtc_w, uint32_t crtc_h,
                          uint32_t src_x, uint32_t src_y, uint32_t src_w, uint32_t src_h) = 0;
    virtual int add_fb2(int fd, uint32_t width, uint32_t height, uint32_t pixel_format,
                        const uint32_t handles[4], const uint32_t pitches[4], const uint32_t offsets[4],
                        uint32_t* buf_id, uint32_t flags) = 0;
    virtual int rm_fb(int fd, uint32_t fb_id) = 0;

    // The dumb-buffer ioctls: 0 on success, -1 with errno on failure.
    virtual int create_dumb(int fd, drm_mode_create_dumb* arg) = 0;
    virtual int map_dumb(int fd, drm_mode_map_dumb* arg) = 0;
    virtual int destroy_dumb(int fd, drm_mode_destroy_dumb* arg) = 0;

    virtual void* mmap(void* addr, size_t length, int prot, int flags, int fd, off_t offset) = 0;
    virtual int munmap(void* addr, size_t length) = 0;

    // Not a libdrm call: a stand-in's run may end (a display that stops after so many
    // pictures), after which the display reports itself invalid. A real device never ends.
    virtual bool session_ended() { return false; }
};

// The implementation that forwards to libdrm and libc.
drm_sys& libdrm_sys();

// The implementation in use: the installed one, else libdrm's.
drm_sys& drm_system();

// Makes `sys` the implementation in use for the rest of the process; it must
// outlive every DRM call. A program's stand-in selection calls this before the
// display opens.
void install_drm_system(drm_sys& sys);

// Test hook: every DRM call goes to `sys` while the guard lives.
class scoped_drm_system {
public:
    explicit scoped_drm_system(drm_sys& sys);
    ~scoped_drm_system();
    scoped_drm_system(const scoped_drm_system&) = delete;
    scoped_drm_system& operator=(const scoped_drm_system&) = delete;

private:
    drm_sys* previous_;
};

// Frees a libdrm record with the matching free_* call of `sys`.
void drm_release(drm_sys& sys, drmVersion* r);
void drm_release(drm_sys& sys, drmModeRes* r);
void drm_release(drm_sys& sys, drmModeConnector* r);
void drm_release(drm_sys& sys, drmModeEncoder* r);
void drm_release(drm_sys& sys, drmModeCrtc* r);
void drm_release(drm_sys& sys, drmModePlaneRes* r);
void drm_release(drm_sys& sys, drmModePlane* r);
void drm_release(drm_sys& sys, drmModeObjectProperties* r);
void drm_release(drm_sys& sys, drmModePropertyRes* r);
void drm_release(drm_sys& sys, drmModePropertyBlobRes* r);

// Remembers the implementation that handed a record out, so a record outliving a
// scoped_drm_system still goes back where it came from.
template <class T>
class drm_free {
public:
    drm_free() = default;
    explicit drm_free(drm_sys& sys) : sys_(&sys) {}
    void operator()(T* record) const
    {
        if (record != nullptr && sys_ != nullptr)
            drm_release(*sys_, record);
    }

private:
    drm_sys* sys_ = nullptr;
};

// One libdrm record and its owner; null when the get_* call failed (errno set).
template <class T>
using drm_ptr = std::unique_ptr<T, drm_free<T>>;

// Takes `record`, just returned by a get_* call of `sys`, into an owner.
template <class T>
drm_ptr<T> drm_own(drm_sys& sys, T* record)
{
    return drm_ptr<T>(record, drm_free<T>(sys));
}

}  // namespace orvgx
