// The virtual card's answers to the read requests, as records shaped like libdrm's.
#include <algorithm>
#include <cstring>

#include <drm_fourcc.h>

#include "virtual_drm_storage.h"

namespace kvr_sim {

namespace {

// Property ids of the virtual card.
constexpr uint32_t prop_type = 10;
constexpr uint32_t prop_fb_id = 11;
constexpr uint32_t prop_crtc_id = 12;
constexpr uint32_t prop_dpms = 20;
constexpr uint32_t prop_edid = 21;

template <class T>
T* copy_array(const T* data, size_t n)
{
    // Empty arrays come back as null, and delete[] on null in the free functions does nothing.
    if (n == 0)
        return nullptr;
    T* p = new T[n];
    std::copy(data, data + n, p);
    return p;
}

char* copy_string(const std::string& s)
{
    char* p = new char[s.size() + 1];
    std::memcpy(p, s.c_str(), s.size() + 1);
    return p;
}

}  // namespace

drmVersionPtr virtual_drm::get_version(int fd)
{
    std::lock_guard lock(mutex_);
    // An unknown fd gives EBADF before version_fails is looked at; either failure hands out no
    // record.
    if (card_of(fd) == nullptr || config_.version_fails) {
        errno = card_of(fd) == nullptr ? EBADF : EINVAL;
        return nullptr;
    }
    auto* v = new drmVersion{};
    v->version_major = config_.version_major;
    v->version_minor = config_.version_minor;
    // The lengths leave out the terminating zero that copy_string adds.
    v->name_len = static_cast<int>(config_.driver_name.size());
    v->name = copy_string(config_.driver_name);
    v->date_len = 8;
    v->date = copy_string("20260101");
    v->desc_len = static_cast<int>(config_.driver_desc.size());
    v->desc = copy_string(config_.driver_desc);
    return handed_out(v);
}

void virtual_drm::free_version(drmVersionPtr v)
{
    // Every free function deletes only after take_back accepts the pointer, so a record freed
    // twice or made elsewhere is never deleted here.
    if (!take_back(v))
        return;
    delete[] v->name;
    delete[] v->date;
    delete[] v->desc;
    delete v;
}

drmModeResPtr virtual_drm::get_resources(int fd)
{
    std::lock_guard lock(mutex_);
    const card_config* card = card_of(fd);
    // resources_fail belongs to the card file's path, unlike version_fails and
    // plane_resources_fail, which hold for the whole device.
    if (card == nullptr || card->resources_fail) {
        errno = card == nullptr ? EBADF : EINVAL;
        return nullptr;
    }
    auto* r = new drmModeRes{};
    std::vector<uint32_t> fb_ids;
    // Only framebuffers made through this fd are listed.
    for (auto& [id, fb] : fbs_)
        if (fb.owner_fd == fd)
            fb_ids.push_back(id);
    r->count_fbs = static_cast<int>(fb_ids.size());
    r->fbs = copy_array(fb_ids.data(), fb_ids.size());
    r->count_crtcs = 2;
    // Both CRTCs are always listed, whatever the card config says.
    r->crtcs = copy_array(crtc_ids, 2);
    r->count_connectors = 1;
    r->connectors = copy_array(&connector_id, 1);
    r->count_encoders = 1;
    r->encoders = copy_array(&encoder_id, 1);
    r->min_width = r->min_height = 1;
    r->max_width = r->max_height = 4096;
    return handed_out(r);
}

void virtual_drm::free_resources(drmModeResPtr r)
{
    if (!take_back(r))
        return;
    delete[] r->fbs;
    delete[] r->crtcs;
    delete[] r->connectors;
    delete[] r->encoders;
    delete r;
}

drmModeConnectorPtr virtual_drm::get_connector(int fd, uint32_t id)
{
    std::lock_guard lock(mutex_);
    if (card_of(fd) == nullptr || id != connector_id) {
        errno = card_of(fd) == nullptr ? EBADF : ENOENT;
        return nullptr;
    }
    const monitor_config& mon = config_.monitor;
    auto* c = new drmModeConnector{};
    c->connector_id = connector_id;
    c->encoder_id = encoder_id;
    c->connector_type = DRM_MODE_CONNECTOR_HDMIA;
    c->connector_type_id = 1;
    // A disconnected monitor reports no modes and no size, and its EDID property, if an EDID is
    // set, carries blob id 0, which get_property_blob refuses.
    c->connection = mon.connected ? DRM_MODE_CONNECTED : DRM_MODE_DISCONNECTED;
    c->mmWidth = mon.connected ? mon.mm_width : 0;
    c->mmHeight = mon.connected ? mon.mm_height : 0;
    c->subpixel = DRM_MODE_SUBPIXEL_UNKNOWN;
    const size_t n_modes = mon.connected ? mon.modes.size() : 0;
    c->count_modes = static_cast<int>(n_modes);
    c->modes = copy_array(mon.modes.data(), n_modes);
    // The EDID property comes second, so its position in the list is visible in the log.
    std::vector<uint32_t> props{prop_dpms};
    std::vector<uint64_t> values{0};
    if (!mon.edid.empty()) {
        props.push_back(prop_edid);
        values.push_back(mon.connected ? edid_blob_id_ : 0);
    }
    c->count_props = static_cast<int>(props.size());
    c->props = copy_array(props.data(), props.size());
    c->prop_values = copy_array(values.data(), values.size());
    c->count_encoders = 1;
    c->encoders = copy_array(&encoder_id, 1);
    return handed_out(c);
}

void virtual_drm::free_connector(drmModeConnectorPtr c)
{
    if (!take_back(c))
        return;
    delete[] c->modes;
    delete[] c->props;
    delete[] c->prop_values;
    delete[] c->encoders;
    delete c;
}

drmModeEncoderPtr virtual_drm::get_encoder(int fd, uint32_t id)
{
    std::lock_guard lock(mutex_);
    if (card_of(fd) == nullptr || id != encoder_id || config_.encoder_by_id_fails) {
        // With encoder_by_id_fails set, a known fd asking for the right id also gets ENOENT.
        errno = card_of(fd) == nullptr ? EBADF : ENOENT;
        // The flag breaks only the first look-up of a pair, so a walk of the list still finds it.
        if (config_.encoder_by_id_fails && id == encoder_id)
            config_.encoder_by_id_fails = false;
        return nullptr;
    }
    auto* e = new drmModeEncoder{};
    e->encoder_id = encoder_id;
    e->encoder_type = DRM_MODE_ENCODER_TMDS;
    // The encoder always reports active_crtc as its CRTC, and 0x3 lets it drive either of the two
    // CRTCs.
    e->crtc_id = active_crtc;
    e->possible_crtcs = 0x3;
    return handed_out(e);
}

void virtual_drm::free_encoder(drmModeEncoderPtr e)
{
    if (take_back(e))
        delete e;
}

drmModeCrtcPtr virtual_drm::get_crtc(int fd, uint32_t id)
{
    std::lock_guard lock(mutex_);
    auto it = crtcs_.find(id);
    if (card_of(fd) == nullptr || it == crtcs_.end()) {
        errno = card_of(fd) == nullptr ? EBADF : ENOENT;
        return nullptr;
    }
    const crtc_state& s = it->second;
    auto* c = new drmModeCrtc{};
    // Reports the CRTC as set_crtc or disable_planes_showing left it; its update count is not part
    // of the record.
    c->crtc_id = s.id;
    c->buffer_id = s.fb_id;
    c->x = s.x;
    c->y = s.y;
    c->mode_valid = s.mode_valid ? 1 : 0;
    c->mode = s.mode;
    // Without a valid mode, width and height read as zero even when a mode is still stored.
    c->width = s.mode_valid ? s.mode.hdisplay : 0;
    c->height = s.mode_valid ? s.mode.vdisplay : 0;
    c->gamma_size = 256;
    return handed_out(c);
}

void virtual_drm::free_crtc(drmModeCrtcPtr c)
{
    if (take_back(c))
        delete c;
}

drmModePlaneResPtr virtual_drm::get_plane_resources(int fd)
{
    std::lock_guard lock(mutex_);
    if (card_of(fd) == nullptr || config_.plane_resources_fail) {
        errno = card_of(fd) == nullptr ? EBADF : EINVAL;
        return nullptr;
    }
    auto* r = new drmModePlaneRes{};
    // All five planes, whichever CRTC they may use; a client filters them by possible_crtcs from
    // get_plane.
    r->count_planes = 5;
    r->planes = copy_array(plane_ids, 5);
    return handed_out(r);
}

void virtual_drm::free_plane_resources(drmModePlaneResPtr r)
{
    if (!take_back(r))
        return;
    delete[] r->planes;
    delete r;
}

drmModePlanePtr virtual_drm::get_plane(int fd, uint32_t id)
{
    std::lock_guard lock(mutex_);
    auto it = planes_.find(id);
    if (card_of(fd) == nullptr || it == planes_.end()) {
        errno = card_of(fd) == nullptr ? EBADF : ENOENT;
        return nullptr;
    }
    const plane_state& s = it->second;
    static const uint32_t formats[] = {DRM_FORMAT_RGB888, DRM_FORMAT_XRGB8888, DRM_FORMAT_ARGB8888};
    auto* p = new drmModePlane{};
    p->count_formats = 3;
    // The same three formats that add_fb2 accepts and compose reads.
    p->formats = copy_array(formats, 3);
    p->plane_id = s.id;
    p->crtc_id = s.crtc_id;
    p->fb_id = s.fb_id;
    // A negative position comes out as its two's-complement unsigned value in these uint32_t
    // fields.
    p->crtc_x = static_cast<uint32_t>(s.crtc_x);
    p->crtc_y = static_cast<uint32_t>(s.crtc_y);
    p->possible_crtcs = s.possible_crtcs;
    return handed_out(p);
}

void virtual_drm::free_plane(drmModePlanePtr p)
{
    if (!take_back(p))
        return;
    delete[] p->formats;
    delete p;
}

drmModeObjectPropertiesPtr virtual_drm::get_object_properties(int fd, uint32_t id, uint32_t type)
{
    std::lock_guard lock(mutex_);
    auto it = planes_.find(id);
    // Only planes have properties here; a CRTC or connector object gets ENOENT.
    if (card_of(fd) == nullptr || type != DRM_MODE_OBJECT_PLANE || it == planes_.end()) {
        errno = card_of(fd) == nullptr ? EBADF : ENOENT;
        return nullptr;
    }
    // "type" last, so a reader has to walk the list to find it.
    const uint32_t props[3] = {prop_fb_id, prop_crtc_id, prop_type};
    // The type value uses the numbering compose orders by: 1 at the bottom, then 0, then 2 on top.
    const uint64_t values[3] = {it->second.fb_id, it->second.crtc_id, it->second.type};
    auto* p = new drmModeObjectProperties{};
    p->count_props = 3;
    p->props = copy_array(props, 3);
    p->prop_values = copy_array(values, 3);
    return handed_out(p);
}

void virtual_drm::free_object_properties(drmModeObjectPropertiesPtr p)
{
    if (!take_back(p))
        return;
    delete[] p->props;
    delete[] p->prop_values;
    delete p;
}

drmModePropertyPtr virtual_drm::get_property(int fd, uint32_t id)
{
    std::lock_guard lock(mutex_);
    static const std::pair<uint32_t, const char*> names[] = {
        {prop_type, "type"}, {prop_fb_id, "FB_ID"}, {prop_crtc_id, "CRTC_ID"}, {prop_dpms, "DPMS"}, {prop_edid, "EDID"}};
    auto it = std::find_if(std::begin(names), std::end(names), [id](const auto& n) { return n.first == id; });
    if (card_of(fd) == nullptr || it == std::end(names)) {
        errno = card_of(fd) == nullptr ? EBADF : ENOENT;
        return nullptr;
    }
    auto* p = new drmModePropertyRes{};
    p->prop_id = id;
    // Only EDID is a blob; every other property is a range with no values or enums filled in.
    p->flags = id == prop_edid ? DRM_MODE_PROP_BLOB | DRM_MODE_PROP_IMMUTABLE : DRM_MODE_PROP_RANGE;
    // The record is zeroed at creation and at most DRM_PROP_NAME_LEN - 1 bytes are copied, so the
    // name stays terminated.
    std::strncpy(p->name, it->second, DRM_PROP_NAME_LEN - 1);
    return handed_out(p);
}

void virtual_drm::free_property(drmModePropertyPtr p)
{
    if (take_back(p))
        delete p;
}

drmModePropertyBlobPtr virtual_drm::get_property_blob(int fd, uint32_t id)
{
    std::lock_guard lock(mutex_);
    const auto& edid = config_.monitor.edid;
    // The id must equal the current edid_blob_id_, which set_monitor raises, so an id read before
    // a monitor change fails with ENOENT afterwards; id 0 never names a blob.
    if (card_of(fd) == nullptr || id == 0 || id != edid_blob_id_ || edid.empty() || !config_.monitor.connected ||
        config_.monitor.edid_blob_fails) {
        errno = card_of(fd) == nullptr ? EBADF : ENOENT;
        return nullptr;
    }
    auto* b = new drmModePropertyBlobRes{};
    b->id = id;
    b->length = static_cast<uint32_t>(edid.size());
    b->data = copy_array(edid.data(), edid.size());
    return handed_out(b);
}

void virtual_drm::free_property_blob(drmModePropertyBlobPtr b)
{
    if (!take_back(b))
        return;
    // data is a void pointer; casting it back to uint8_t* matches the new uint8_t[] that
    // copy_array made from the EDID bytes.
    delete[] static_cast<uint8_t*>(b->data);
    delete b;
}

}  // namespace kvr_sim
