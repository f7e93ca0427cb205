// The connected output: its modes, the best of them, and the monitor's identifier from the EDID.
#include <cctype>
#include <cstring>
#include <stdexcept>

#include <spdlog/spdlog.h>

#include "drm_sys.h"
#include "drm_util.h"

namespace orvgx {

namespace {

// Size of one EDID block; every byte the descriptor scan reads falls inside it, the last at 108 +
// 5 + 11.
constexpr size_t edid_block_size = 128;
constexpr size_t edid_descriptor_offsets[] = {54, 72, 90, 108};
constexpr int edid_text_max = 12;

// The identifier in one EDID block: the serial text descriptor, else the serial number.
std::string edid_identifier(const unsigned char* edid, size_t length)
{
    // Only the first two header bytes are checked, and anything shorter than one block gives an
    // empty identifier.
    if (length < edid_block_size || edid[0] != 0x00 || edid[1] != 0xFF)
        return {};
    // Bytes 12 to 15 form the serial number, low byte first: bytes 01 02 00 00 give 513, and 0
    // gives no text.
    const uint32_t serial = uint32_t(edid[12]) | uint32_t(edid[13]) << 8 | uint32_t(edid[14]) << 16 |
                            uint32_t(edid[15]) << 24;
    std::string result = serial != 0 ? std::to_string(serial) : std::string();
    // A later serial text descriptor overrides both an earlier one and the number, and a text that
    // edid_parse_string empties leaves the result empty.
    for (size_t offset : edid_descriptor_offsets) {
        const unsigned char* d = edid + offset;
        if (d[0] == 0 && d[2] == 0 && d[3] == 0xFF) {
            // edid_parse_string writes through index 12, so the buffer needs 13 bytes.
            char text[edid_text_max + 1];
            edid_parse_string(d + 5, text);
            result = text;
        }
    }
    return result;
}

}  // namespace

// Copies at most 12 bytes, stopping at a NUL, cuts the text at its first CR or LF, and turns each
// unprintable byte into '-'; with more than four replaced the whole text is emptied, so five
// control bytes give "".
void edid_parse_string(const unsigned char* src, char* dst)
{
    int n = 0;
    for (; n < edid_text_max && src[n] != 0; ++n)
        dst[n] = static_cast<char>(src[n]);
    // Zeroes from the end of the copy through dst[12], so the text is always terminated; a full
    // 12-byte copy clears only dst[12].
    std::memset(dst + n, 0, static_cast<size_t>(edid_text_max + 1 - n));
    if (dst[0] == 0)
        return;
    // With no CR or LF, strcspn returns the length and this rewrites the existing terminator.
    dst[std::strcspn(dst, "\r\n")] = 0;
    if (dst[0] == 0)
        return;
    int replaced = 0;
    for (char* p = dst; *p != 0; ++p) {
        // Plain char is signed here and unsigned on ARM: classify the byte, not the char.
        if (!std::isprint(static_cast<unsigned char>(*p))) {
            *p = '-';
            ++replaced;
        }
    }
    if (replaced > 4)
        dst[0] = 0;
}

// The first connector reported connected is kept; resources stay held for find_crtc_index, and
// both failures throw.
drm_connector::drm_connector(int fd_) : fd(fd_)
{
    drm_sys& sys = drm_system();
    resources = drm_own(sys, sys.get_resources(fd));
    if (!resources)
        throw std::runtime_error("drmModeGetResources failed.");
    for (int i = 0; i < resources->count_connectors; ++i) {
        auto c = drm_own(sys, sys.get_connector(fd, resources->connectors[i]));
        if (c && c->connection == DRM_MODE_CONNECTED) {
            connector = std::move(c);
            index = i;
            return;
        }
    }
    throw std::runtime_error("Failed to find connected connector.");
}

std::vector<drmModeModeInfo> drm_connector::modes() const
{
    return std::vector<drmModeModeInfo>(connector->modes, connector->modes + connector->count_modes);
}

std::optional<drmModeModeInfo> drm_connector::find_mode(int width, int height, int refresh) const
{
    for (int i = 0; i < connector->count_modes; ++i) {
        const drmModeModeInfo& m = connector->modes[i];
        if (m.hdisplay == width && m.vdisplay == height && static_cast<int>(m.vrefresh) == refresh)
            return m;
    }
    return std::nullopt;
}

// A preferred mode returns at once. Otherwise only landscape modes above 30 and up to 60 Hz count,
// and one replaces the best only if both area and area times refresh are larger: after
// 1920x1080@60 (124,416,000), 2560x1440@32 (117,964,800) is not taken.
drmModeModeInfo drm_connector::find_highest_bandwidth_mode() const
{
    if (connector->count_modes <= 0)
        throw std::runtime_error("Failed to fetch any modes from connector");
    const drmModeModeInfo* best = nullptr;
    uint32_t best_area = 0;
    uint32_t best_bandwidth = 0;
    for (int i = 0; i < connector->count_modes; ++i) {
        const drmModeModeInfo& m = connector->modes[i];
        if ((m.type & DRM_MODE_TYPE_PREFERRED) != 0)
            return m;
        if (!(m.vrefresh > 30 && m.vrefresh <= 60 && m.hdisplay > m.vdisplay))
            continue;
        const uint32_t area = uint32_t(m.hdisplay) * m.vdisplay;
        const uint32_t bandwidth = area * m.vrefresh;
        if (area > best_area && bandwidth > best_bandwidth) {
            best = &m;
            best_area = area;
            best_bandwidth = bandwidth;
        }
    }
    if (best != nullptr)
        return *best;
    spdlog::error("drm_find_mode: Failed to find a preferred display mode");
    // With no mode passing the filter, the first listed mode is used.
    return connector->modes[0];
}

void drm_connector::dump_all_modes() const
{
    spdlog::info("drm_find_mode dump list:");
    for (int i = 0; i < connector->count_modes; ++i) {
        const drmModeModeInfo& m = connector->modes[i];
        spdlog::info("[{:2}] clock={}\n  hdisplay={:4} hsync_start={:4} hsync_end={:4} htotal={} hskew={}\n"
                     "  vdisplay={:4} vsync_start={:4} vsync_end={:4} vtotal={} vscan={}\n  vrefresh={}\n"
                     "  flags={:x} type={}",
                     i, m.clock, m.hdisplay, m.hsync_start, m.hsync_end, m.htotal, m.hskew, m.vdisplay,
                     m.vsync_start, m.vsync_end, m.vtotal, m.vscan, m.vrefresh, m.flags, m.type);
    }
}

std::string drm_connector::name() const
{
    drm_sys& sys = drm_system();
    // The first EDID property whose blob can be read decides; an unreadable blob moves on to later
    // properties.
    for (int i = 0; i < connector->count_props; ++i) {
        const auto prop = drm_own(sys, sys.get_property(fd, connector->props[i]));
        if (!prop || std::strcmp(prop->name, "EDID") != 0)
            continue;
        const auto blob = drm_own(sys, sys.get_property_blob(fd, static_cast<uint32_t>(connector->prop_values[i])));
        if (!blob) {
            spdlog::info("Failed to find EDID blob, connector-id={}, prop-index={}", connector->connector_id, i);
            continue;
        }
        return edid_identifier(static_cast<const unsigned char*>(blob->data), blob->length);
    }
    return {};
}

drm_encoder drm_connector::encoder() const { return drm_encoder(fd, connector->encoder_id); }

int drm_connector::find_crtc_index(uint32_t crtc_id) const
{
    for (int i = 0; i < resources->count_crtcs; ++i) {
        if (resources->crtcs[i] == crtc_id)
            return i;
    }
    // An unlisted CRTC id gives 0, the same as the first CRTC.
    return 0;
}

}  // namespace orvgx
