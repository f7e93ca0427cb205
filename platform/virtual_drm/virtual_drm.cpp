// The virtual card's state and the requests that change it: open, buffers, framebuffers, CRTC and planes.
#include "virtual_drm.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <unistd.h>

#include <drm_fourcc.h>

#include "virtual_drm_storage.h"

namespace kvr_sim {

namespace {

int fail(int err)
{
    errno = err;
    return -1;
}

// libdrm's mode calls answer -errno.
int fail_mode(int err)
{
    errno = err;
    // A caller checking either the return value or errno sees the same error.
    return -err;
}

uint32_t bytes_per_pixel(uint32_t format)
{
    switch (format) {
    case DRM_FORMAT_RGB888:
        return 3;
    case DRM_FORMAT_XRGB8888:
    case DRM_FORMAT_ARGB8888:
        return 4;
    default:
        return 0;  // the virtual scan-out takes nothing else
    }
}

// Compares every byte, name and type flags included, so set_crtc takes a mode only if it is
// exactly one of the monitor's list.
bool same_mode(const drmModeModeInfo& a, const drmModeModeInfo& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

virtual_drm::virtual_drm(device_config config) : config_(std::move(config))
{
    // Plane i gets types[i] and masks[i]: each CRTC has its own type 1 and type 2 plane, while the
    // one type 0 plane may go on either (mask 0x3).
    const uint32_t types[5] = {1, 2, 0, 1, 2};
    const uint32_t masks[5] = {0x1, 0x1, 0x3, 0x2, 0x2};
    for (int i = 0; i < 5; ++i) {
        plane_state p;
        p.id = plane_ids[i];
        p.type = types[i];
        p.possible_crtcs = masks[i];
        planes_[p.id] = p;
    }
    for (uint32_t id : crtc_ids)
        crtcs_[id] = crtc_state{id};
    // Like a console left on screen: the active CRTC shows a black framebuffer
    // in the first mode, which the display saves and restores.
    if (!config_.monitor.modes.empty()) {
        const drmModeModeInfo& m = config_.monitor.modes.front();
        fb_record fb;
        // With 1920x1080 first, the console framebuffer has pitch 7680 and 8294400 bytes; only the
        // CRTC, not its primary plane, is pointed at it.
        fb.info = {console_fb, m.hdisplay, m.vdisplay, DRM_FORMAT_XRGB8888, m.hdisplay * 4u};
        fb.memory = storage::create(size_t(fb.info.pitch) * m.vdisplay);
        if (fb.memory) {
            fbs_[console_fb] = fb;
            crtc_state& c = crtcs_[active_crtc];
            c.fb_id = console_fb;
            c.mode_valid = true;
            c.mode = m;
        }
    }
    // EDID blob ids start at 200 and rise by one with each set_monitor.
    edid_blob_id_ = 200;
    // Pictures are written only with an output directory and png_every above zero; without
    // writer_, presented only counts.
    if (!config_.output_dir.empty() && config_.png_every > 0)
        writer_ = std::make_unique<png_writer>(config_.output_dir, config_.png_series);
}

virtual_drm::~virtual_drm()
{
    // Resetting the writer first joins its thread after it has written every queued picture.
    writer_.reset();
    // Descriptors and guarded mappings the program left open are released here.
    for (auto& [fd, file] : files_)
        ::close(fd);
    for (auto& [addr, len] : mappings_)
        unmap_guarded(addr, len);
}

// ---- test API ----

void virtual_drm::set_monitor(monitor_config monitor)
{
    std::lock_guard lock(mutex_);
    config_.monitor = std::move(monitor);
    ++edid_blob_id_;  // the kernel makes a new blob for a new EDID
}

void virtual_drm::set_card(const std::string& path, card_config card)
{
    std::lock_guard lock(mutex_);
    config_.cards[path] = std::move(card);
}

void virtual_drm::set_pitch_align(uint32_t bytes)
{
    std::lock_guard lock(mutex_);
    // A zero alignment is stored as 1.
    config_.pitch_align = std::max(1u, bytes);
}

void virtual_drm::set_create_dumb_errno(int err)
{
    std::lock_guard lock(mutex_);
    config_.create_dumb_errno = err;
}

void virtual_drm::refuse_set_plane(int err)
{
    std::lock_guard lock(mutex_);
    config_.set_plane_errno = err;
}

plane_state virtual_drm::plane(uint32_t plane_id) const
{
    std::lock_guard lock(mutex_);
    auto it = planes_.find(plane_id);
    // An unknown id yields a default plane_state rather than an error.
    return it == planes_.end() ? plane_state{} : it->second;
}

std::optional<plane_state> virtual_drm::plane_of_type(uint32_t type, uint32_t crtc_id) const
{
    std::lock_guard lock(mutex_);
    const auto crtc_it = std::find(std::begin(crtc_ids), std::end(crtc_ids), crtc_id);
    if (crtc_it == std::end(crtc_ids))
        return std::nullopt;
    // The CRTC's bit is its position in crtc_ids, the numbering possible_crtcs uses; the first
    // matching plane in id order wins.
    const uint32_t bit = 1u << (crtc_it - std::begin(crtc_ids));
    for (auto& [id, p] : planes_) {
        if (p.type == type && (p.possible_crtcs & bit) != 0)
            return p;
    }
    return std::nullopt;
}

crtc_state virtual_drm::crtc(uint32_t crtc_id) const
{
    std::lock_guard lock(mutex_);
    auto it = crtcs_.find(crtc_id);
    return it == crtcs_.end() ? crtc_state{} : it->second;
}

std::optional<framebuffer_info> virtual_drm::framebuffer(uint32_t fb_id) const
{
    std::lock_guard lock(mutex_);
    auto it = fbs_.find(fb_id);
    if (it == fbs_.end())
        return std::nullopt;
    return it->second.info;
}

size_t virtual_drm::open_fds() const
{
    std::lock_guard lock(mutex_);
    return files_.size();
}

size_t virtual_drm::framebuffers() const
{
    std::lock_guard lock(mutex_);
    // The constructor's console framebuffer is not counted, so a test sees only framebuffers the
    // program made.
    return fbs_.size() - fbs_.count(console_fb);
}

size_t virtual_drm::dumb_buffers() const
{
    std::lock_guard lock(mutex_);
    return dumbs_.size();
}

size_t virtual_drm::mappings() const
{
    std::lock_guard lock(mutex_);
    return mappings_.size();
}

size_t virtual_drm::records() const
{
    std::lock_guard lock(mutex_);
    return records_.size();
}

size_t virtual_drm::foreign_frees() const
{
    std::lock_guard lock(mutex_);
    return foreign_frees_;
}

bool virtual_drm::take_back(const void* record)
{
    // A null pointer is ignored and not counted.
    if (record == nullptr)
        return false;
    std::lock_guard lock(mutex_);
    if (records_.erase(record) == 1)
        return true;
    // A pointer never handed out or already taken back is only counted, for foreign_frees to
    // report.
    ++foreign_frees_;
    return false;
}

uint64_t virtual_drm::presentations() const
{
    std::lock_guard lock(mutex_);
    return presentations_;
}

rgb_image virtual_drm::compose() const
{
    std::lock_guard lock(mutex_);
    return compose_locked();
}

bool virtual_drm::write_png(const std::filesystem::path& path) const
{
    return write_png_file(compose(), path);
}

// ---- files and capabilities ----

const card_config* virtual_drm::card_of(int fd) const
{
    // Callers hold mutex_; an fd not opened through open, or whose path is no longer in
    // config_.cards, has no card.
    auto it = files_.find(fd);
    if (it == files_.end())
        return nullptr;
    auto card = config_.cards.find(it->second.path);
    return card == config_.cards.end() ? nullptr : &card->second;
}

int virtual_drm::open(const char* path, int flags)
{
    std::lock_guard lock(mutex_);
    auto card = config_.cards.find(path);
    // An unknown path fails with ENOENT, a listed but absent card with that card's open_errno.
    if (card == config_.cards.end() || !card->second.present)
        return fail(card == config_.cards.end() ? ENOENT : card->second.open_errno);
    // A real descriptor, so that closing it twice or leaking it shows up like a real one.
    int fd = ::eventfd(0, (flags & O_CLOEXEC) != 0 ? EFD_CLOEXEC : 0);
    if (fd < 0)
        return -1;
    // Only the path is kept, and later calls look the card up through it, so set_card affects fds
    // that are already open.
    files_[fd] = open_file{path};
    return fd;
}

int virtual_drm::close(int fd)
{
    std::lock_guard lock(mutex_);
    // An fd not in files_ is refused before ::close, so a descriptor the program got elsewhere is
    // not closed here.
    if (files_.erase(fd) == 0)
        return fail(EBADF);
    drop_file_objects(fd);
    return ::close(fd);
}

// Closing a card file releases what it made, as the kernel does.
void virtual_drm::drop_file_objects(int fd)
{
    for (auto it = fbs_.begin(); it != fbs_.end();) {
        if (it->second.owner_fd != fd) {
            ++it;
            continue;
        }
        disable_planes_showing(it->first);
        it = fbs_.erase(it);
    }
    // The fd's dumb handles go too; mappings_ entries are untouched, so a mapping stays in place
    // until munmap.
    std::erase_if(dumbs_, [fd](const auto& d) { return d.second.owner_fd == fd; });
}

int virtual_drm::set_client_cap(int fd, uint64_t capability, uint64_t)
{
    std::lock_guard lock(mutex_);
    const card_config* card = card_of(fd);
    if (card == nullptr)
        return fail(EBADF);
    const auto& refused = card->refused_client_caps;
    // Every capability is accepted, with its value ignored, unless the card lists it as refused.
    if (std::find(refused.begin(), refused.end(), capability) != refused.end())
        return fail(EINVAL);
    return 0;
}

int virtual_drm::get_cap(int fd, uint64_t capability, uint64_t* value)
{
    std::lock_guard lock(mutex_);
    const card_config* card = card_of(fd);
    if (card == nullptr)
        return fail(EBADF);
    auto it = card->caps.find(capability);
    // A capability missing from the card's map gives EINVAL and leaves *value as it was.
    if (it == card->caps.end())
        return fail(EINVAL);
    *value = it->second;
    return 0;
}

// ---- dumb buffers and mappings ----

int virtual_drm::create_dumb(int fd, drm_mode_create_dumb* arg)
{
    std::lock_guard lock(mutex_);
    if (card_of(fd) == nullptr)
        return fail(EBADF);
    if (config_.create_dumb_errno != 0)
        return fail(config_.create_dumb_errno);
    if (arg->width == 0 || arg->height == 0 || arg->bpp == 0 || arg->flags != 0)
        return fail(EINVAL);
    // Bits per row round up to bytes, the pitch up to pitch_align and the size up to whole pages:
    // width 1366 at 24 bpp with alignment 64 gives row 4098, pitch 4160, and for 768 rows 3194880
    // bytes, exactly 780 pages of 4096.
    const uint64_t row = (uint64_t(arg->width) * arg->bpp + 7) / 8;
    const uint64_t align = std::max(1u, config_.pitch_align);
    const uint64_t pitch = (row + align - 1) / align * align;
    const uint64_t page = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
    const uint64_t size = (pitch * arg->height + page - 1) / page * page;
    // A pitch or size past 32 bits is refused with EINVAL.
    if (pitch > UINT32_MAX || size > UINT32_MAX)
        return fail(EINVAL);
    auto memory = storage::create(size);
    if (!memory)
        return fail(ENOMEM);
    const uint32_t handle = next_handle_++;
    // Offsets above 4 GiB, as a 64-bit kernel hands them to 32-bit programs too.
    dumbs_[handle] = dumb{fd, (uint64_t{1} << 32) + (uint64_t(handle) << 24), std::move(memory)};
    arg->handle = handle;
    arg->pitch = static_cast<uint32_t>(pitch);
    arg->size = size;
    return 0;
}

// Returns an errno value instead of setting errno, so each caller picks fail or fail_mode; a
// handle belonging to another fd reads as ENOENT.
int virtual_drm::owned_dumb(int fd, uint32_t handle, std::map<uint32_t, dumb>::iterator& out)
{
    if (card_of(fd) == nullptr)
        return EBADF;
    out = dumbs_.find(handle);
    if (out == dumbs_.end() || out->second.owner_fd != fd)
        return ENOENT;
    return 0;
}

int virtual_drm::map_dumb(int fd, drm_mode_map_dumb* arg)
{
    std::lock_guard lock(mutex_);
    std::map<uint32_t, dumb>::iterator it;
    if (const int err = owned_dumb(fd, arg->handle, it))
        return fail(err);
    if (config_.map_dumb_fails)
        return fail(EINVAL);
    // A handle gets the same offset on every call.
    arg->offset = it->second.map_offset;
    return 0;
}

int virtual_drm::destroy_dumb(int fd, drm_mode_destroy_dumb* arg)
{
    std::lock_guard lock(mutex_);
    std::map<uint32_t, dumb>::iterator it;
    if (const int err = owned_dumb(fd, arg->handle, it))
        return fail(err);
    if (config_.destroy_dumb_fails)
        return fail(EINVAL);
    // Framebuffers and mappings keep the memory alive, as GEM references do.
    dumbs_.erase(it);
    return 0;
}

namespace {

size_t page_size() { return static_cast<size_t>(::sysconf(_SC_PAGESIZE)); }
size_t round_to_pages(size_t n) { return (n + page_size() - 1) / page_size() * page_size(); }

}  // namespace

// A mapping sits between two inaccessible pages, so a caller that reads or
// writes past either end of its buffer faults at once instead of touching
// memory it does not own (sanitizers do not watch mapped buffers).
void* virtual_drm::map_guarded(size_t length, int prot, int flags, int memfd)
{
    const size_t page = page_size();
    const size_t reserved = round_to_pages(length) + 2 * page;
    void* base = ::mmap(nullptr, reserved, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED)
        return MAP_FAILED;
    // The buffer sits one page into the reservation, and MAP_FIXED replaces that part of the
    // PROT_NONE range: with length 5000 and 4096-byte pages, 16384 bytes are reserved, the
    // buffer's two pages run from 4096 to 12287, and only access from 12288 on, or below 4096,
    // faults.
    void* p = ::mmap(static_cast<uint8_t*>(base) + page, length, prot, flags | MAP_FIXED, memfd, 0);
    if (p == MAP_FAILED) {
        // errno is saved around the cleanup so the caller sees the mapping's own error.
        const int err = errno;
        ::munmap(base, reserved);
        errno = err;
    }
    return p;
}

int virtual_drm::unmap_guarded(void* addr, size_t length)
{
    const size_t page = page_size();
    // Undoes map_guarded's whole reservation, guards included, and needs the length the mapping
    // was made with.
    return ::munmap(static_cast<uint8_t*>(addr) - page, round_to_pages(length) + 2 * page);
}

void* virtual_drm::mmap(void* addr, size_t length, int prot, int flags, int fd, off_t offset)
{
    std::lock_guard lock(mutex_);
    if (card_of(fd) == nullptr) {
        errno = EBADF;
        return MAP_FAILED;
    }
    auto it = std::find_if(dumbs_.begin(), dumbs_.end(), [&](const auto& d) {
        // A mapping is found by the fd and the exact offset map_dumb gave; an offset inside a
        // buffer does not match.
        return d.second.owner_fd == fd && d.second.map_offset == static_cast<uint64_t>(offset);
    });
    if (it == dumbs_.end() || length == 0 || length > it->second.memory->size) {
        errno = EINVAL;
        return MAP_FAILED;
    }
    // Mappings the caller places itself get no guards and are not recorded, so munmap hands them
    // straight to ::munmap.
    if (addr != nullptr || (flags & MAP_FIXED) != 0)
        return ::mmap(addr, length, prot, flags, it->second.memory->memfd, 0);  // the caller places it
    void* p = map_guarded(length, prot, flags, it->second.memory->memfd);
    if (p != MAP_FAILED)
        mappings_[p] = length;
    return p;
}

int virtual_drm::munmap(void* addr, size_t length)
{
    std::lock_guard lock(mutex_);
    const auto it = mappings_.find(addr);
    if (it == mappings_.end())
        return ::munmap(addr, length);
    const size_t mapped = it->second;
    mappings_.erase(it);
    // The recorded length is used, not the caller's, so the whole reservation goes even when the
    // caller passes a shorter length.
    return unmap_guarded(addr, mapped);
}

// ---- framebuffers ----

int virtual_drm::add_fb2(int fd, uint32_t width, uint32_t height, uint32_t format, const uint32_t handles[4],
                         const uint32_t pitches[4], const uint32_t offsets[4], uint32_t* buf_id, uint32_t flags)
{
    std::lock_guard lock(mutex_);
    std::map<uint32_t, dumb>::iterator it;
    // Only the first entry of handles, pitches and offsets is read, and that buffer must belong to
    // this fd.
    if (const int err = owned_dumb(fd, handles[0], it))
        return fail_mode(err);
    const uint32_t cpp = bytes_per_pixel(format);
    if (cpp == 0 || flags != 0 || width == 0 || height == 0)
        return fail_mode(EINVAL);
    const uint64_t row = uint64_t(width) * cpp;
    // The last row needs only its pixels, not a full pitch: 1920x1080 XRGB8888 with pitch 7680 at
    // offset 0 ends at 7680 * 1079 + 7680 = 8294400, which must not pass the buffer's size.
    const uint64_t end = uint64_t(offsets[0]) + uint64_t(pitches[0]) * (height - 1) + row;
    if (pitches[0] < row || end > it->second.memory->size)
        return fail_mode(EINVAL);
    fb_record fb;
    fb.info = {next_fb_++, width, height, format, pitches[0]};
    fb.owner_fd = fd;
    // The framebuffer shares the buffer's memory, so a later destroy_dumb leaves the picture
    // readable.
    fb.memory = it->second.memory;
    fb.memory_offset = offsets[0];
    fbs_[fb.info.id] = fb;
    *buf_id = fb.info.id;
    return 0;
}

int virtual_drm::rm_fb(int fd, uint32_t fb_id)
{
    std::lock_guard lock(mutex_);
    if (card_of(fd) == nullptr)
        return fail_mode(EBADF);
    auto it = fbs_.find(fb_id);
    // Another fd's framebuffer reads as ENOENT.
    if (it == fbs_.end() || it->second.owner_fd != fd)
        return fail_mode(ENOENT);
    disable_planes_showing(fb_id);
    fbs_.erase(it);
    return 0;
}

// Removing a framebuffer that is on screen switches its plane (and CRTC) off.
void virtual_drm::disable_planes_showing(uint32_t fb_id)
{
    for (auto& [id, p] : planes_) {
        if (p.fb_id == fb_id) {
            p.fb_id = 0;
            p.crtc_id = 0;
        }
    }
    for (auto& [id, c] : crtcs_) {
        if (c.fb_id == fb_id) {
            c.fb_id = 0;
            // A CRTC scanning out the removed framebuffer loses its mode too, so compose then
            // gives an empty picture.
            c.mode_valid = false;
        }
    }
}

// ---- mode setting and planes ----

int virtual_drm::set_crtc(int fd, uint32_t crtc_id, uint32_t fb_id, uint32_t x, uint32_t y, uint32_t* connectors,
                          int count, drmModeModeInfoPtr mode)
{
    std::unique_lock lock(mutex_);
    if (card_of(fd) == nullptr)
        return fail_mode(EBADF);
    auto crtc_it = crtcs_.find(crtc_id);
    if (crtc_it == crtcs_.end())
        return fail_mode(EINVAL);
    auto primary = std::find_if(planes_.begin(), planes_.end(), [&](const auto& p) {
        // The primary is the type 1 plane whose mask is exactly this CRTC's bit, counted from
        // crtc_ids[0].
        return p.second.type == 1 && p.second.possible_crtcs == 1u << (crtc_id - crtc_ids[0]);
    });
    if (primary == planes_.end())
        return fail_mode(EINVAL);
    if (mode == nullptr) {
        if (fb_id != 0)
            return fail_mode(EINVAL);
        // Switching off clears position, framebuffer and mode, still raises the update count and
        // empties the primary plane; it is not counted as a presentation.
        crtc_it->second = crtc_state{crtc_id, 0, 0, 0, false, {}, crtc_it->second.updates + 1};
        primary->second.fb_id = primary->second.crtc_id = 0;
        return 0;
    }
    if (count != 1 || connectors == nullptr || connectors[0] != connector_id)
        return fail_mode(EINVAL);
    const auto& modes = config_.monitor.modes;
    // The mode must be byte for byte one of the monitor's modes.
    if (std::none_of(modes.begin(), modes.end(), [&](const auto& m) { return same_mode(m, *mode); }))
        return fail_mode(EINVAL);
    auto fb = fbs_.find(fb_id);
    // The framebuffer must cover the scan-out window from (x, y): x + hdisplay up to its width and
    // y + vdisplay up to its height.
    if (fb == fbs_.end() || uint64_t(x) + mode->hdisplay > fb->second.info.width ||
        uint64_t(y) + mode->vdisplay > fb->second.info.height)
        return fail_mode(EINVAL);
    crtc_state& c = crtc_it->second;
    c = crtc_state{crtc_id, fb_id, x, y, true, *mode, c.updates + 1};
    plane_state& p = primary->second;
    p.crtc_id = crtc_id;
    p.fb_id = fb_id;
    p.crtc_x = p.crtc_y = 0;
    p.crtc_w = mode->hdisplay;
    p.crtc_h = mode->vdisplay;
    // Source coordinates are 16.16 fixed point, so x = 10 becomes 655360.
    p.src_x = x << 16;
    p.src_y = y << 16;
    p.src_w = uint32_t(mode->hdisplay) << 16;
    p.src_h = uint32_t(mode->vdisplay) << 16;
    presented(lock, true);
    return 0;
}

int virtual_drm::set_plane(int fd, uint32_t plane_id, uint32_t crtc_id, uint32_t fb_id, uint32_t flags,
                           int32_t crtc_x, int32_t crtc_y, uint32_t crtc_w, uint32_t crtc_h, uint32_t src_x,
                           uint32_t src_y, uint32_t src_w, uint32_t src_h)
{
    std::unique_lock lock(mutex_);
    if (card_of(fd) == nullptr)
        return fail_mode(EBADF);
    auto plane_it = planes_.find(plane_id);
    if (plane_it == planes_.end() || flags != 0)
        return fail_mode(EINVAL);
    plane_state& p = plane_it->second;
    if (fb_id == 0) {
        // Switching a plane off works even while set_plane_errno is set, since that check comes
        // later, and it still counts as a presentation.
        p.fb_id = p.crtc_id = 0;
        ++p.updates;
        presented(lock, p.type == 1);
        return 0;
    }
    if (config_.set_plane_errno != 0)
        return fail_mode(config_.set_plane_errno);
    const auto crtc_pos = std::find(std::begin(crtc_ids), std::end(crtc_ids), crtc_id);
    if (crtc_pos == std::end(crtc_ids) || (p.possible_crtcs & (1u << (crtc_pos - std::begin(crtc_ids)))) == 0)
        return fail_mode(EINVAL);
    auto fb = fbs_.find(fb_id);
    if (fb == fbs_.end())
        return fail_mode(EINVAL);
    const uint64_t fb_w = uint64_t(fb->second.info.width) << 16;
    const uint64_t fb_h = uint64_t(fb->second.info.height) << 16;
    // The framebuffer size is shifted into 16.16 for the comparison: a 1920-wide framebuffer
    // allows src_x + src_w up to 125829120.
    if (uint64_t(src_x) + src_w > fb_w || uint64_t(src_y) + src_h > fb_h)
        return fail_mode(EINVAL);
    // Destinations whose end passes INT_MAX are refused; negative positions are allowed and
    // clipped when composed.
    if (crtc_w > INT_MAX || crtc_h > INT_MAX || int64_t(crtc_x) + crtc_w > INT_MAX ||
        int64_t(crtc_y) + crtc_h > INT_MAX)
        return fail_mode(EINVAL);
    p.crtc_id = crtc_id;
    p.fb_id = fb_id;
    p.crtc_x = crtc_x;
    p.crtc_y = crtc_y;
    p.crtc_w = crtc_w;
    p.crtc_h = crtc_h;
    p.src_x = src_x;
    p.src_y = src_y;
    p.src_w = src_w;
    p.src_h = src_h;
    ++p.updates;
    presented(lock, p.type == 1);
    return 0;
}

bool virtual_drm::session_ended()
{
    std::lock_guard lock(mutex_);
    // A stop_after of zero never ends the session.
    return config_.stop_after > 0 && presentations_ >= config_.stop_after;
}

void virtual_drm::presented(std::unique_lock<std::mutex>& lock, bool primary)
{
    ++presentations_;
    // Every png_every-th presentation is composed and queued: with png_every 3, presentations 3, 6
    // and 9 are.
    if (!writer_ || config_.png_every == 0 || presentations_ % config_.png_every != 0)
        return;
    // Only primary-plane changes wait for the disk, and only with png_wait set; other queued
    // pictures may be replaced by newer ones.
    const bool keep = config_.png_wait && primary;
    writer_->submit(compose_locked(), presentations_, keep);
    if (!keep)
        return;
    // mutex_ is released before waiting so other card calls go on meanwhile; the caller's lock
    // comes back unlocked, which its destructor accepts.
    lock.unlock();
    writer_->wait_for_kept();
}

}  // namespace kvr_sim
