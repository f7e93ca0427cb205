// Text overlay: box geometry, the per-format pixel writers and the built-in 8x8 font.
#include "pipeline/img_overlay.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace img_lib::overlay {
namespace {

using img::fourcc;
using rgba = img::pixel_type::R8G8B8A8;

// 256 glyphs of eight rows, row 0 at the top, bit 7 the leftmost pixel; generated at build
// time from Debian's console fonts (scripts/cp437_font.py).
constexpr uint8_t g_font_data[2048] = {
#include "img_overlay_font.inc"
};

// One colour as the bytes of one pixel of a plain format.
struct pixel_pattern {
    uint8_t bytes[8];
    bool draw;
};

// One colour in a packed YUV format.
struct yuv_colour {
    uint8_t y, u, v;
    bool draw;
};

uint8_t luma(rgba c)
{
    float l = float(c.g) * 0.587f;
    l = std::fmaf(float(c.r), 0.299f, l);
    l = std::fmaf(float(c.b), 0.114f, l);
    return uint8_t(std::min(l, 255.0f));
}

uint8_t clamp_byte(int v)
{
    return uint8_t(std::clamp(v, 0, 255));
}

yuv_colour to_yuv(rgba c)
{
    const int r = c.r, g = c.g, b = c.b;
    // White gives 254: the luma weights sum to 255/256 and nothing rounds.
    return {uint8_t((76 * r + 150 * g + 29 * b) >> 8), clamp_byte((131 * b - 86 * g - 44 * r + 32768) >> 8),
            clamp_byte((131 * r - 109 * g - 21 * b + 32768) >> 8), c.a != 0};
}

enum class plain_kind { bgr24, bgra32, bgra64, grey8, grey16 };

pixel_pattern to_pattern(rgba c, plain_kind kind)
{
    pixel_pattern p{{}, c.a != 0};
    switch (kind) {
    case plain_kind::bgr24:
        p.bytes[0] = c.b, p.bytes[1] = c.g, p.bytes[2] = c.r;
        break;
    case plain_kind::bgra32:
        p.bytes[0] = c.b, p.bytes[1] = c.g, p.bytes[2] = c.r, p.bytes[3] = c.a;
        break;
    case plain_kind::bgra64:
        // Little-endian 16-bit channels, each colour byte as the high byte; alpha is opaque.
        p.bytes[1] = c.b, p.bytes[3] = c.g, p.bytes[5] = c.r, p.bytes[6] = 0xFF, p.bytes[7] = 0xFF;
        break;
    case plain_kind::grey8:
        p.bytes[0] = luma(c);
        break;
    case plain_kind::grey16:
        p.bytes[1] = luma(c);
        break;
    }
    return p;
}

// Writes a run of pixels of a format with a fixed pattern of N bytes per pixel.
template <int N>
struct plain_writer {
    pixel_pattern colour[2];  // background, foreground

    void operator()(uint8_t* row, int64_t col, int64_t count, int which) const
    {
        const pixel_pattern& p = colour[which];
        if (!p.draw) {
            return;
        }
        uint8_t* d = row + col * N;
        if constexpr (N == 1) {
            std::memset(d, p.bytes[0], std::size_t(count));
        } else {
            for (int64_t i = 0; i < count; ++i, d += N) {
                std::memcpy(d, p.bytes, N);
            }
        }
    }
};

struct yuv_layout {
    int pixels;  // per group
    int bytes;   // per group
    int y[4];
    int u, v;
};

constexpr yuv_layout yuy2_layout{2, 4, {0, 2}, 1, 3};
constexpr yuv_layout uyvy_layout{2, 4, {1, 3}, 0, 2};
constexpr yuv_layout y411_layout{4, 6, {1, 2, 4, 5}, 0, 3};

// A pixel's own Y byte and its group's U and V bytes; bytes of a group that the line end
// cuts are not part of the image and stay unwritten.
struct yuv_writer {
    yuv_layout layout;
    int64_t line_bytes;
    yuv_colour colour[2];

    void put(uint8_t* row, int64_t offset, uint8_t value) const
    {
        if (offset < line_bytes) {
            row[offset] = value;
        }
    }

    void operator()(uint8_t* row, int64_t col, int64_t count, int which) const
    {
        const yuv_colour& c = colour[which];
        if (!c.draw) {
            return;
        }
        for (int64_t x = col; x < col + count; ++x) {
            const int64_t group = x / layout.pixels * layout.bytes;
            put(row, group + layout.y[x % layout.pixels], c.y);
            put(row, group + layout.u, c.u);
            put(row, group + layout.v, c.v);
        }
    }
};

// The box, already placed and clipped: columns [x, x_end), rows [y, y_end).
struct box {
    int64_t x, x_end, y, y_end;
};

constexpr int background = 0;
constexpr int foreground = 1;

// One glyph row k of the text: left border, each glyph's bits `scale` wide, a gap after each.
template <typename Writer>
void draw_glyph_row(const Writer& fill, uint8_t* row, const box& b, int64_t scale, const uint8_t* text, unsigned len,
                    int k)
{
    int64_t c = b.x;
    fill(row, c++, 1, background);
    for (unsigned i = 0; i < len && c < b.x_end; ++i) {
        const uint8_t bits = g_font_data[text[i] * 8 + k];
        for (int bit = 7; bit >= 0 && c < b.x_end; --bit) {
            const int64_t n = std::min(scale, b.x_end - c);
            fill(row, c, n, (bits >> bit) & 1 ? foreground : background);
            c += n;
        }
        if (c < b.x_end) {
            fill(row, c++, 1, background);
        }
    }
}

template <typename Writer>
void draw_box(const Writer& fill, const img::img_descriptor& img, bool bottom_up, const box& b, int64_t scale,
              const uint8_t* text, unsigned len)
{
    const int64_t last_row = b.y + 8 * scale + 1;
    for (int64_t r = b.y; r < b.y_end; ++r) {
        const int64_t line = bottom_up ? img.height - 1 - r : r;
        uint8_t* row = img.data + line * int64_t(img.pitch);
        if (r == b.y || r == last_row) {
            fill(row, b.x, b.x_end - b.x, background);
        } else {
            draw_glyph_row(fill, row, b, scale, text, len, int((r - b.y - 1) / scale));
        }
    }
}

// 1 + len * (8 * scale + 1), saturated: only its comparison with the image width matters.
int64_t box_width(unsigned len, int64_t scale)
{
    int64_t w = 0;
    if (__builtin_mul_overflow(int64_t(len), 8 * scale + 1, &w) || w == INT64_MAX) {
        return INT64_MAX;
    }
    return w + 1;
}

bool place_box(const img::img_descriptor& img, img::point pos, int64_t scale, unsigned len, box& b)
{
    const int64_t width = img.width, height = img.height;
    if (width <= 0 || height <= 0 || pos.x < -1 || pos.y < -1) {
        return false;
    }
    const int64_t w = box_width(len, scale);
    const int64_t h = 8 * scale + 2;
    const int64_t x = pos.x != -1 ? pos.x : w < width ? (width - w) / 2 : 0;
    const int64_t y = pos.y != -1 ? pos.y : h < height ? (height - h) / 2 : 0;
    if (x >= width || y >= height) {
        return false;
    }
    b = {x, x + std::min(w, width - x), y, y + std::min(h, height - y)};
    return true;
}

template <int N>
plain_writer<N> make_plain(plain_kind kind, rgba fg, rgba bg)
{
    return {{to_pattern(bg, kind), to_pattern(fg, kind)}};
}

yuv_writer make_yuv(const yuv_layout& layout, const img::img_descriptor& img, rgba fg, rgba bg)
{
    const int64_t line_bytes = int64_t(img.width) * img::get_bits_per_pixel(img.fourcc) / 8;
    return {layout, line_bytes, {to_yuv(bg), to_yuv(fg)}};
}

bool is_one_of(uint32_t code, std::initializer_list<const char*> codes)
{
    return std::any_of(codes.begin(), codes.end(),
                       [code](const char* c) { return code == img::make_fourcc(c[0], c[1], c[2], c[3]); });
}

}  // namespace

void render_text(const img::img_descriptor& img, img::point pos, int scale, const char* text, unsigned len,
                 img::pixel_type::R8G8B8A8 fg, img::pixel_type::R8G8B8A8 bg)
{
    box b{};
    if (len == 0 || text == nullptr || scale < 1 || img.data == nullptr || !place_box(img, pos, scale, len, b)) {
        return;
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(text);
    const uint32_t code = img.fourcc;
    if (code == fourcc("BGR3")) {
        draw_box(make_plain<3>(plain_kind::bgr24, fg, bg), img, true, b, scale, bytes, len);
    } else if (code == fourcc("BGR4")) {
        draw_box(make_plain<4>(plain_kind::bgra32, fg, bg), img, true, b, scale, bytes, len);
    } else if (code == fourcc("RGB6")) {
        draw_box(make_plain<8>(plain_kind::bgra64, fg, bg), img, true, b, scale, bytes, len);
    } else if (is_one_of(code, {"Y800", "YU8p", "I420", "YV16", "RGGB", "GRBG", "GBRG", "BA81"})) {
        draw_box(make_plain<1>(plain_kind::grey8, fg, bg), img, false, b, scale, bytes, len);
    } else if (is_one_of(code, {"Y16 ", "YUGp", "BG16", "BA16", "GB16", "RG16"})) {
        draw_box(make_plain<2>(plain_kind::grey16, fg, bg), img, false, b, scale, bytes, len);
    } else if (code == fourcc("YUY2")) {
        draw_box(make_yuv(yuy2_layout, img, fg, bg), img, false, b, scale, bytes, len);
    } else if (code == fourcc("UYVY")) {
        draw_box(make_yuv(uyvy_layout, img, fg, bg), img, false, b, scale, bytes, len);
    } else if (code == fourcc("Y411") || code == fourcc("IYU1")) {
        draw_box(make_yuv(y411_layout, img, fg, bg), img, false, b, scale, bytes, len);
    }
}

}  // namespace img_lib::overlay

namespace img_pipe {
namespace {

img::pixel_type::R8G8B8A8 to_rgba(overlay_color color)
{
    switch (color) {
    case overlay_color::black: return {0, 0, 0, 255};
    case overlay_color::white:
    case overlay_color::white_too: return {255, 255, 255, 255};
    case overlay_color::yellow: return {255, 255, 0, 255};
    case overlay_color::green: return {0, 255, 0, 255};
    case overlay_color::magenta: return {255, 0, 255, 255};
    case overlay_color::red: return {255, 0, 0, 255};
    case overlay_color::blue: return {0, 0, 255, 255};
    case overlay_color::grey: return {128, 128, 128, 255};
    }
    return {0, 0, 0, 0};
}

}  // namespace

void render_overlay_text(const img::img_descriptor& img, img::point pos, int scale, const char* text, unsigned len,
                         overlay_color foreground, overlay_color background)
{
    img_lib::overlay::render_text(img, pos, scale, text, len, to_rgba(foreground), to_rgba(background));
}

}  // namespace img_pipe
