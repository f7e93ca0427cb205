// The drm_sys implementation of the appliance, straight calls into libdrm and libc,
// and the choice between it and an installed stand-in.
#include <atomic>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include "drm_sys.h"

namespace orvgx {

namespace {

// Each method hands its arguments to the libdrm or libc call of the same name unchanged and
// returns that call's result as is, so the return and errno rules stated on drm_sys come straight
// from those libraries.
class libdrm_forwarder final : public drm_sys {
public:
    int open(const char* path, int flags) override { return ::open(path, flags); }
    int close(int fd) override { return ::close(fd); }

    int set_client_cap(int fd, uint64_t c, uint64_t v) override { return drmSetClientCap(fd, c, v); }
    int get_cap(int fd, uint64_t c, uint64_t* v) override { return drmGetCap(fd, c, v); }
    drmVersionPtr get_version(int fd) override { return drmGetVersion(fd); }
    void free_version(drmVersionPtr v) override { drmFreeVersion(v); }

    drmModeResPtr get_resources(int fd) override { return drmModeGetResources(fd); }
    void free_resources(drmModeResPtr r) override { drmModeFreeResources(r); }
    drmModeConnectorPtr get_connector(int fd, uint32_t id) override { return drmModeGetConnector(fd, id); }
    void free_connector(drmModeConnectorPtr c) override { drmModeFreeConnector(c); }
    drmModeEncoderPtr get_encoder(int fd, uint32_t id) override { return drmModeGetEncoder(fd, id); }
    void free_encoder(drmModeEncoderPtr e) override { drmModeFreeEncoder(e); }
    drmModeCrtcPtr get_crtc(int fd, uint32_t id) override { return drmModeGetCrtc(fd, id); }
    void free_crtc(drmModeCrtcPtr c) override { drmModeFreeCrtc(c); }
    drmModePlaneResPtr get_plane_resources(int fd) override { return drmModeGetPlaneResources(fd); }
    void free_plane_resources(drmModePlaneResPtr r) override { drmModeFreePlaneResources(r); }
    drmModePlanePtr get_plane(int fd, uint32_t id) override { return drmModeGetPlane(fd, id); }
    void free_plane(drmModePlanePtr p) override { drmModeFreePlane(p); }
    drmModeObjectPropertiesPtr get_object_properties(int fd, uint32_t id, uint32_t type) override
    {
        return drmModeObjectGetProperties(fd, id, type);
    }
    void free_object_properties(drmModeObjectPropertiesPtr p) override { drmModeFreeObjectProperties(p); }
    drmModePropertyPtr get_property(int fd, uint32_t id) override { return drmModeGetProperty(fd, id); }
    void free_property(drmModePropertyPtr p) override { drmModeFreeProperty(p); }
    drmModePropertyBlobPtr get_property_blob(int fd, uint32_t id) override { return drmModeGetPropertyBlob(fd, id); }
    void free_property_blob(drmModePropertyBlobPtr b) override { drmModeFreePropertyBlob(b); }

    int set_crtc(int fd, uint32_t crtc_id, uint32_t fb_id, uint32_t x, uint32_t y, uint32_t* connectors, int count,
                 drmModeModeInfoPtr mode) override
    {
        return drmModeSetCrtc(fd, crtc_id, fb_id, x, y, connectors, count, mode);
    }
    int set_plane(int fd, uint32_t plane_id, uint32_t crtc_id, uint32_t fb_id, uint32_t flags, int32_t crtc_x,
                  int32_t crtc_y, uint32_t crtc_w, uint32_t crtc_h, uint32_t src_x, uint32_t src_y, uint32_t src_w,
                  uint32_t src_h) override
    {
        return drmModeSetPlane(fd, plane_id, crtc_id, fb_id, flags, crtc_x, crtc_y, crtc_w, crtc_h, src_x, src_y,
                               src_w, src_h);
    }
    int add_fb2(int fd, uint32_t width, uint32_t height, uint32_t format, const uint32_t handles[4],
                const uint32_t pitches[4], const uint32_t offsets[4], uint32_t* buf_id, uint32_t flags) override
    {
        return drmModeAddFB2(fd, width, height, format, handles, pitches, offsets, buf_id, flags);
    }
    int rm_fb(int fd, uint32_t fb_id) override { return drmModeRmFB(fd, fb_id); }

    // drmIoctl retries the ioctl while it fails with EINTR or EAGAIN, so a signal arriving
    // mid-call does not surface as a failed buffer operation.
    int create_dumb(int fd, drm_mode_create_dumb* arg) override { return drmIoctl(fd, DRM_IOCTL_MODE_CREATE_DUMB, arg); }
    int map_dumb(int fd, drm_mode_map_dumb* arg) override { return drmIoctl(fd, DRM_IOCTL_MODE_MAP_DUMB, arg); }
    int destroy_dumb(int fd, drm_mode_destroy_dumb* arg) override
    {
        return drmIoctl(fd, DRM_IOCTL_MODE_DESTROY_DUMB, arg);
    }

    // The global-scope qualifier is needed here because the unqualified name would resolve to this
    // member and recurse.
    void* mmap(void* addr, size_t length, int prot, int flags, int fd, off_t offset) override
    {
        return ::mmap(addr, length, prot, flags, fd, offset);
    }
    int munmap(void* addr, size_t length) override { return ::munmap(addr, length); }
};

}  // namespace

// The function-local static is built on first use, with thread-safe initialisation, and lives
// until the process exits, so the reference returned stays valid for every later call.
drm_sys& libdrm_sys()
{
    static libdrm_forwarder instance;
    return instance;
}

namespace {

// Null means nothing is installed and drm_system falls through to libdrm; atomic so that
// installing on one thread and calling on another never tears the pointer.
std::atomic<drm_sys*> installed{nullptr};

}  // namespace

// The pointer is read anew on every call, so a swap affects only later calls; records already
// taken into a drm_ptr keep the implementation that made them through their drm_free.
drm_sys& drm_system()
{
    if (drm_sys* sys = installed.load())
        return *sys;
    return libdrm_sys();
}

// Overwrites whatever is installed; a scoped_drm_system that is still alive will put its saved
// pointer back when it ends, undoing this.
void install_drm_system(drm_sys& sys) { installed.store(&sys); }

// exchange swaps the new pointer in and returns the old one in a single step, so no other call can
// slip in between the read and the write.
scoped_drm_system::scoped_drm_system(drm_sys& sys) : previous_(installed.exchange(&sys)) {}

// Guards must end in reverse order of creation: with A installed, then guard B, then guard C,
// ending C restores B and ending B restores A; ending them out of order would leave B in place.
scoped_drm_system::~scoped_drm_system() { installed.store(previous_); }

// Overloads picked at compile time by record type, letting drm_free<T> call drm_release without
// knowing which free_* call applies.
void drm_release(drm_sys& sys, drmVersion* r) { sys.free_version(r); }
void drm_release(drm_sys& sys, drmModeRes* r) { sys.free_resources(r); }
void drm_release(drm_sys& sys, drmModeConnector* r) { sys.free_connector(r); }
void drm_release(drm_sys& sys, drmModeEncoder* r) { sys.free_encoder(r); }
void drm_release(drm_sys& sys, drmModeCrtc* r) { sys.free_crtc(r); }
void drm_release(drm_sys& sys, drmModePlaneRes* r) { sys.free_plane_resources(r); }
void drm_release(drm_sys& sys, drmModePlane* r) { sys.free_plane(r); }
void drm_release(drm_sys& sys, drmModeObjectProperties* r) { sys.free_object_properties(r); }
void drm_release(drm_sys& sys, drmModePropertyRes* r) { sys.free_property(r); }
void drm_release(drm_sys& sys, drmModePropertyBlobRes* r) { sys.free_property_blob(r); }

}  // namespace orvgx
