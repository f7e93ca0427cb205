// Lookup tables, the gamma table and 2x2 smoothing.
#include "kernels_c/lut_c.h"

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace {

static_assert(std::endian::native == std::endian::little, "mapped bytes are stored as LE words");

// Two pixels per 32-bit store, then a last single pixel alone.
void map_y16_run(uint8_t* p, std::size_t count, const uint16_t* table)
{
    std::size_t i = 0;
    for (; i + 2 <= count; i += 2) {
        uint16_t v[2];
        std::memcpy(v, p + 2 * i, 4);
        const uint32_t out = uint32_t(table[v[0]]) | (uint32_t(table[v[1]]) << 16);
        std::memcpy(p + 2 * i, &out, 4);
    }
    if (i < count) {
        uint16_t v;
        std::memcpy(&v, p + 2 * i, 2);
        v = table[v];
        std::memcpy(p + 2 * i, &v, 2);
    }
}

// NaN gives 0; the float is clamped before it becomes an integer.
template <int Top> int table_entry(float y)
{
    if (!(y > 0.0f)) {
        return 0;
    }
    return y >= float(Top) ? Top : int(y);
}

}  // namespace

void apply_y8_lut_c_v1(void* data, int width, int height, int pitch, const uint8_t* table)
{
    if (width <= 0 || height <= 0) {
        return;
    }
    const int quads = width & ~3;
    for (int y = 0; y < height; ++y) {
        uint8_t* line = static_cast<uint8_t*>(data) + std::ptrdiff_t(y) * pitch;
        // Eight bytes per 64-bit store: the same four-at-a-time mapping, twice per store.
        int x = 0;
        for (; x + 8 <= quads; x += 8) {
            uint64_t out = 0;
            for (int k = 0; k < 8; ++k) {
                out |= uint64_t(table[line[x + k]]) << (8 * k);
            }
            std::memcpy(line + x, &out, 8);
        }
        for (; x < quads; x += 4) {
            const uint32_t out = uint32_t(table[line[x]]) | (uint32_t(table[line[x + 1]]) << 8) |
                                 (uint32_t(table[line[x + 2]]) << 16) | (uint32_t(table[line[x + 3]]) << 24);
            std::memcpy(line + x, &out, 4);
        }
        for (; x < width; ++x) {
            line[x] = table[line[x]];
        }
    }
}

namespace img_filter::lut {

void apply_y8(const img::img_descriptor& img, const uint8_t* table)
{
    apply_y8_lut_c_v1(img.data, img.width, img.height, img.pitch, table);
}

void apply_y16(const img::img_descriptor& img, const uint16_t* table)
{
    if (img.width <= 0 || img.height <= 0) {
        return;
    }
    if (img.pitch == 2 * img.width) {
        map_y16_run(img.data, std::size_t(img.width) * std::size_t(img.height), table);
        return;
    }
    for (int y = 0; y < img.height; ++y) {
        map_y16_run(img.data + std::ptrdiff_t(y) * img.pitch, std::size_t(img.width), table);
    }
}

void apply_lut(const img::img_descriptor& img, const img::single_channel_lut& lut)
{
    const uint32_t code = img.fourcc;
    if (code == img::fourcc("Y16 ") || code == img::fourcc("YUGp")) {
        apply_y16(img, lut.lut16);
    } else if (code == img::fourcc("Y800") || code == img::fourcc("YU8p")) {
        apply_y8(img, lut.lut8);
    }
}

}  // namespace img_filter::lut

namespace img_filter::gamma {

void fill_gamma_lut_table(img::single_channel_lut& lut, float gamma)
{
    // powf(1, NaN) is 1, which would leave a single white entry in a table of a broken value.
    if (std::isnan(gamma)) {
        std::memset(&lut, 0, sizeof lut);
        return;
    }
    for (int i = 0; i < 256; ++i) {
        const float x = float(i) * 0.003921569f;
        lut.lut8[i] = uint8_t(table_entry<255>(powf(x, gamma) * 255.0f));
    }
    for (int i = 0; i < 65536; ++i) {
        const float x = float(i) * (1.0f / 65536.0f);
        lut.lut16[i] = uint16_t(table_entry<65535>(powf(x, gamma) * 65280.0f));
    }
}

}  // namespace img_filter::gamma

namespace img_filter::smooth_2x2 {

namespace {

// The right neighbour and the line below are read before they are written, so the pass
// in place equals the formula on the input values.
void smooth_line(uint8_t* cur, const uint8_t* __restrict below, int n)
{
    for (int x = 0; x < n; ++x) {
        const unsigned s = unsigned(cur[x]) + cur[x + 1] + below[x] + below[x + 1] + 2u;
        cur[x] = uint8_t(s >> 2);
    }
}

}  // namespace

void apply_y8_c(img::img_descriptor img)
{
    if (img.width < 2 || img.height < 2) {
        return;
    }
    for (int y = 0; y + 1 < img.height; ++y) {
        uint8_t* cur = img.data + std::ptrdiff_t(y) * img.pitch;
        smooth_line(cur, cur + img.pitch, img.width - 1);
    }
}

}  // namespace img_filter::smooth_2x2
