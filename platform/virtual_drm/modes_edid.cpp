// Display modes and EDID blocks for the virtual monitor.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include <drm_fourcc.h>

#include "virtual_drm.h"

namespace kvr_sim {

drmModeModeInfo make_mode(int width, int height, int refresh, bool preferred)
{
    drmModeModeInfo m{};
    m.hdisplay = static_cast<uint16_t>(width);
    m.hsync_start = static_cast<uint16_t>(width + 88);
    m.hsync_end = static_cast<uint16_t>(width + 132);
    m.htotal = static_cast<uint16_t>(width + 280);
    m.vdisplay = static_cast<uint16_t>(height);
    m.vsync_start = static_cast<uint16_t>(height + 4);
    m.vsync_end = static_cast<uint16_t>(height + 9);
    m.vtotal = static_cast<uint16_t>(height + 45);
    m.vrefresh = static_cast<uint32_t>(refresh);
    // Pixel clock in kHz from the totals: 1920x1080 at 60 has htotal 2200 and vtotal 1125, giving
    // 2200 * 1125 * 60 / 1000 = 148500.
    m.clock = static_cast<uint32_t>(uint64_t(m.htotal) * m.vtotal * static_cast<uint32_t>(refresh) / 1000);
    m.flags = DRM_MODE_FLAG_PHSYNC | DRM_MODE_FLAG_PVSYNC;
    m.type = DRM_MODE_TYPE_DRIVER | (preferred ? DRM_MODE_TYPE_PREFERRED : 0);
    std::snprintf(m.name, sizeof m.name, "%dx%d", width, height);
    return m;
}

std::vector<drmModeModeInfo> default_modes()
{
    // Only the first mode is marked preferred, and the virtual_drm constructor also puts its
    // console framebuffer in whichever mode comes first.
    return {make_mode(1920, 1080, 60, true), make_mode(1920, 1080, 50), make_mode(1280, 720, 60),
            make_mode(1280, 1024, 75),       make_mode(1024, 768, 60),  make_mode(640, 480, 60),
            make_mode(320, 240, 60)};
}

std::vector<uint8_t> make_edid(const std::string& serial_text, uint32_t serial_number)
{
    std::vector<uint8_t> e(128, 0);
    const uint8_t header[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
    std::memcpy(e.data(), header, sizeof header);
    e[8] = 0x2C;  // manufacturer "KVR"
    e[9] = 0xD2;
    for (int i = 0; i < 4; ++i)
        e[12 + i] = static_cast<uint8_t>(serial_number >> (8 * i));
    e[18] = 1;  // EDID 1.4
    e[19] = 4;
    // Descriptor 1: monitor name; descriptor 2: serial text when given.
    uint8_t* name = &e[54];
    name[3] = 0xFC;
    std::memcpy(name + 5, "VIRTUAL\n     ", 13);
    if (!serial_text.empty()) {
        uint8_t* serial = &e[72];
        serial[3] = 0xFF;
        std::memset(serial + 5, ' ', 13);
        // Serial text longer than 13 bytes is cut; a shorter one ends in a newline and the rest of
        // the field stays space-padded.
        std::memcpy(serial + 5, serial_text.data(), std::min<size_t>(serial_text.size(), 13));
        if (serial_text.size() < 13)
            serial[5 + serial_text.size()] = '\n';
    }
    uint8_t sum = 0;
    for (int i = 0; i < 127; ++i)
        sum = static_cast<uint8_t>(sum + e[i]);
    // Makes all 128 bytes add up to zero modulo 256; when the first 127 already do, 0x100 narrows
    // to 0.
    e[127] = static_cast<uint8_t>(0x100 - sum);
    return e;
}

card_config card_config::missing()
{
    card_config c;
    c.present = false;
    return c;
}

std::map<std::string, card_config> default_cards()
{
    // One present card and one listed but absent, so opening card0 fails with that card's
    // open_errno while card1 opens.
    return {{"/dev/dri/card1", card_config{}}, {"/dev/dri/card0", card_config::missing()}};
}

}  // namespace kvr_sim
