// A virtual DRM/KMS card: answers the DRM layer's calls in memory and composes its planes into a picture.
#pragma once

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "drm_sys.h"

namespace kvr_sim {

// A mode with plausible timings; `preferred` sets DRM_MODE_TYPE_PREFERRED.
drmModeModeInfo make_mode(int width, int height, int refresh, bool preferred = false);
// 1920x1080@60 (preferred), 1920x1080@50, 1280x720@60, 1280x1024@75, 1024x768@60, 640x480@60, 320x240@60.
std::vector<drmModeModeInfo> default_modes();
// A valid 128-byte EDID block with the serial number and, when not empty, a serial text descriptor.
std::vector<uint8_t> make_edid(const std::string& serial_text, uint32_t serial_number = 0);

// One device node. A node that is present answers the capability checks as
// configured; every present node leads to the same display.
struct card_config {
    bool present = true;
    int open_errno = ENOENT;                     // errno of open() when not present
    std::vector<uint64_t> refused_client_caps;   // set_client_cap fails with EINVAL
    std::map<uint64_t, uint64_t> caps = {{DRM_CAP_DUMB_BUFFER, 1}, {DRM_CAP_CRTC_IN_VBLANK_EVENT, 1}};  // a missing cap fails with EINVAL
    bool resources_fail = false;                 // drmModeGetResources answers null

    static card_config missing();
};

// The monitor on the one connector.
struct monitor_config {
    bool connected = true;
    std::vector<drmModeModeInfo> modes = default_modes();  // kernel order
    uint32_t mm_width = 527;
    uint32_t mm_height = 296;
    std::vector<uint8_t> edid = make_edid("KVR0001");     // empty: the connector has no EDID property
    bool edid_blob_fails = false;                         // the property is there, its blob unreadable
};

std::map<std::string, card_config> default_cards();  // card1 a full KMS card, card0 missing

struct device_config {
    std::map<std::string, card_config> cards = default_cards();
    std::string driver_name = "kvr_virtual";
    std::string driver_desc = "Virtual KMS display";
    int version_major = 1;
    int version_minor = 0;
    bool version_fails = false;
    bool plane_resources_fail = false;
    bool encoder_by_id_fails = false;            // only a walk of the encoder list finds it
    uint32_t pitch_align = 1;                    // dumb buffer rows are rounded up to this many bytes
    int create_dumb_errno = 0;                   // non-zero: dumb buffer creation fails with it
    int set_plane_errno = 0;                     // non-zero: set-plane requests showing a framebuffer fail with it
    bool map_dumb_fails = false;
    bool destroy_dumb_fails = false;
    monitor_config monitor;
    std::filesystem::path output_dir;            // where presented pictures go; empty: none
    unsigned png_every = 0;                      // write every N-th presentation (0: never)
    bool png_series = false;                     // keep numbered copies beside screen.png
    bool png_wait = false;                       // no picture of the primary plane is dropped (see presented)
    uint64_t stop_after = 0;                     // the session ends after this many presentations (0: never)
};

// What a plane shows; source values in 16.16 fixed point, as the kernel keeps them.
struct plane_state {
    uint32_t id = 0;
    uint32_t type = 0;  // 0 overlay, 1 primary, 2 cursor
    uint32_t possible_crtcs = 0;
    uint32_t crtc_id = 0;
    uint32_t fb_id = 0;
    int32_t crtc_x = 0, crtc_y = 0;
    uint32_t crtc_w = 0, crtc_h = 0;
    uint32_t src_x = 0, src_y = 0, src_w = 0, src_h = 0;
    uint64_t updates = 0;  // accepted set-plane requests
};

struct crtc_state {
    uint32_t id = 0;
    uint32_t fb_id = 0;
    uint32_t x = 0, y = 0;
    bool mode_valid = false;
    drmModeModeInfo mode{};
    uint64_t updates = 0;  // accepted set-crtc requests
};

struct framebuffer_info {
    uint32_t id = 0, width = 0, height = 0, format = 0, pitch = 0;
};

// An 8-bit RGB picture, rows packed.
struct rgb_image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
    const uint8_t* at(int x, int y) const { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
};

class png_writer;

class virtual_drm final : public orvgx::drm_sys {
public:
    static constexpr uint32_t connector_id = 50;
    static constexpr uint32_t encoder_id = 45;
    static constexpr uint32_t crtc_ids[2] = {90, 91};
    static constexpr uint32_t active_crtc = 91;   // the encoder's CRTC, index 1
    static constexpr uint32_t console_fb = 1;      // what the CRTC shows before anyone sets it
    static constexpr uint32_t plane_ids[5] = {31, 32, 41, 42, 43};

    explicit virtual_drm(device_config config = {});
    ~virtual_drm() override;
    virtual_drm(const virtual_drm&) = delete;
    virtual_drm& operator=(const virtual_drm&) = delete;

    // Test API.
    void set_monitor(monitor_config monitor);  // hot-plug: another monitor, or none
    void set_card(const std::string& path, card_config card);
    void set_pitch_align(uint32_t bytes);
    void set_create_dumb_errno(int err);      // non-zero: dumb buffer creation fails from now on
    void refuse_set_plane(int err);           // non-zero: set-plane requests showing a framebuffer fail from now on
    plane_state plane(uint32_t plane_id) const;
    std::optional<plane_state> plane_of_type(uint32_t type, uint32_t crtc_id = active_crtc) const;
    crtc_state crtc(uint32_t crtc_id = active_crtc) const;
    std::optional<framebuffer_info> framebuffer(uint32_t fb_id) const;
    size_t open_fds() const;
    size_t framebuffers() const;   // without the console framebuffer
    size_t dumb_buffers() const;
    size_t mappings() const;       // mmap calls not yet unmapped
    size_t records() const;        // records handed out by get_* calls and not yet freed
    size_t foreign_frees() const;  // free_* calls for records not handed out, or freed before
    uint64_t presentations() const;
    rgb_image compose() const;     // the screen as the monitor sees it now
    bool write_png(const std::filesystem::path& path) const;

    // drm_sys
    int open(const char* path, int flags) override;
    int close(int fd) override;
    int set_client_cap(int fd, uint64_t capability, uint64_t value) override;
    int get_cap(int fd, uint64_t capability, uint64_t* value) override;
    drmVersionPtr get_version(int fd) override;
    void free_version(drmVersionPtr v) override;
    drmModeResPtr get_resources(int fd) override;
    void free_resources(drmModeResPtr r) override;
    drmModeConnectorPtr get_connector(int fd, uint32_t id) override;
    void free_connector(drmModeConnectorPtr c) override;
    drmModeEncoderPtr get_encoder(int fd, uint32_t id) override;
    void free_encoder(drmModeEncoderPtr e) override;
    drmModeCrtcPtr get_crtc(int fd, uint32_t id) override;
    void free_crtc(drmModeCrtcPtr c) override;
    drmModePlaneResPtr get_plane_resources(int fd) override;
    void free_plane_resources(drmModePlaneResPtr r) override;
    drmModePlanePtr get_plane(int fd, uint32_t id) override;
    void free_plane(drmModePlanePtr p) override;
    drmModeObjectPropertiesPtr get_object_properties(int fd, uint32_t id, uint32_t type) override;
    void free_object_properties(drmModeObjectPropertiesPtr p) override;
    drmModePropertyPtr get_property(int fd, uint32_t id) override;
    void free_property(drmModePropertyPtr p) override;
    drmModePropertyBlobPtr get_property_blob(int fd, uint32_t id) override;
    void free_property_blob(drmModePropertyBlobPtr b) override;
    int set_crtc(int fd, uint32_t crtc_id, uint32_t fb_id, uint32_t x, uint32_t y, uint32_t* connectors, int count,
                 drmModeModeInfoPtr mode) override;
    int set_plane(int fd, uint32_t plane_id, uint32_t crtc_id, uint32_t fb_id, uint32_t flags, int32_t crtc_x,
                  int32_t crtc_y, uint32_t crtc_w, uint32_t crtc_h, uint32_t src_x, uint32_t src_y, uint32_t src_w,
                  uint32_t src_h) override;
    int add_fb2(int fd, uint32_t width, uint32_t height, uint32_t format, const uint32_t handles[4],
                const uint32_t pitches[4], const uint32_t offsets[4], uint32_t* buf_id, uint32_t flags) override;
    int rm_fb(int fd, uint32_t fb_id) override;
    int create_dumb(int fd, drm_mode_create_dumb* arg) override;
    int map_dumb(int fd, drm_mode_map_dumb* arg) override;
    int destroy_dumb(int fd, drm_mode_destroy_dumb* arg) override;
    void* mmap(void* addr, size_t length, int prot, int flags, int fd, off_t offset) override;
    int munmap(void* addr, size_t length) override;
    bool session_ended() override;  // stop_after presentations were made

    struct storage;  // the memory of one dumb buffer
    struct fb_record {
        framebuffer_info info;
        int owner_fd = -1;
        std::shared_ptr<storage> memory;
        uint32_t memory_offset = 0;
    };

private:
    struct dumb {
        int owner_fd = -1;
        uint64_t map_offset = 0;
        std::shared_ptr<storage> memory;
    };
    struct open_file {
        std::string path;
    };

    const card_config* card_of(int fd) const;  // null when fd is not ours
    // The dumb buffer `handle` of file `fd`: 0 and `out` set, or EBADF/ENOENT as the kernel answers.
    int owned_dumb(int fd, uint32_t handle, std::map<uint32_t, dumb>::iterator& out);
    void drop_file_objects(int fd);
    void disable_planes_showing(uint32_t fb_id);
    // Counts a presentation and hands its picture to the writer. With png_wait a picture of the
    // primary plane (a new video frame) is kept, and the caller waits, out of the lock, until the
    // writer has taken the one kept before; others may still be replaced, so a GUI that changes
    // every pass is not held by the writer.
    void presented(std::unique_lock<std::mutex>& lock, bool primary);
    // Under mutex_: remembers a record handed out. take_back forgets it again and is false,
    // counted and leaving the memory alone, for a record that is not out.
    template <class T> T* handed_out(T* record)
    {
        if (record != nullptr)
            records_.insert(record);
        return record;
    }
    bool take_back(const void* record);
    static void* map_guarded(size_t length, int prot, int flags, int memfd);
    static int unmap_guarded(void* addr, size_t length);
    rgb_image compose_locked() const;

    mutable std::mutex mutex_;
    device_config config_;
    std::map<int, open_file> files_;
    std::map<uint32_t, dumb> dumbs_;
    std::map<uint32_t, fb_record> fbs_;
    std::map<uint32_t, plane_state> planes_;
    std::map<uint32_t, crtc_state> crtcs_;
    std::map<void*, size_t> mappings_;
    std::set<const void*> records_;
    size_t foreign_frees_ = 0;
    uint32_t next_handle_ = 1;
    uint32_t next_fb_ = 100;
    uint32_t edid_blob_id_ = 0;
    uint64_t presentations_ = 0;
    std::unique_ptr<png_writer> writer_;
};

}  // namespace kvr_sim
