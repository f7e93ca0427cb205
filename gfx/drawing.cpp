// Software drawing: every blend is 8-bit fixed point, (c*a + (255-a)*d) >> 8 per byte, in 16-bit lanes.
#include "drawing.h"

#include "drm_util.h"
#include "font.h"
#include "graphics.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace orvgx::drawing {
namespace {

// Portable vectors (SSE2 here, NEON on the board); loads and stores go through
// memcpy, so any alignment and any buffer type is fine.
using u8x16 = uint8_t __attribute__((vector_size(16)));
using u16x16 = uint16_t __attribute__((vector_size(32)));
using u32x4 = uint32_t __attribute__((vector_size(16)));
using i32x4 = int32_t __attribute__((vector_size(16)));
using f32x4 = float __attribute__((vector_size(16)));

inline u8x16 load16(const uint8_t* p)
{
    u8x16 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void store16(uint8_t* p, u8x16 v) { std::memcpy(p, &v, sizeof v); }

inline u16x16 widen(u8x16 v) { return __builtin_convertvector(v, u16x16); }
inline u8x16 narrow(u16x16 v) { return __builtin_convertvector(v, u8x16); }

// Four pixels' bytes each as one 16-bit lane, from one value per byte position.
inline u16x16 byte_pattern(const uint16_t (&per_byte)[4])
{
    // Lane i takes per_byte[i & 3], so lanes 0..3, 4..7 and so on each repeat the same four byte
    // values, one run per pixel.
    u16x16 v;
    for (int i = 0; i < 16; ++i)
        v[i] = per_byte[i & 3];
    return v;
}

inline uint8_t* pixel_at(const surface& s, int x, int y)
{
    // Rows are `pitch` bytes apart and pixels 4 bytes apart. The ptrdiff_t products keep large
    // offsets from overflowing int.
    return s.pixels + static_cast<ptrdiff_t>(y) * s.pitch + static_cast<ptrdiff_t>(x) * 4;
}

inline int64_t clamp64(int64_t v, int64_t lo, int64_t hi) { return std::max(std::min(v, hi), lo); }

// Color bytes in memory order of a pixel: blue, green, red, alpha.
inline void color_bytes(Color c, uint16_t (&out)[4])
{
    // This is the same byte order as the word drawRectangle builds, with blue in the lowest byte.
    out[0] = c.b;
    out[1] = c.g;
    out[2] = c.r;
    out[3] = c.a;
}

// Rows [y0, y1) of columns [x0, x1) blended towards a constant: d = (ca + inv*d) >> 8.
void blend_constant(const surface& s, int x0, int x1, int y0, int y1, const uint16_t (&ca)[4], uint16_t inv)
{
    // ca holds colour times A and inv is 255 - A, so each result is at most 255 * 255 and fits a
    // 16-bit lane. For example c = 200, A = 128 and d = 100 give (25600 + 127 * 100) >> 8 = 149.
    const u16x16 ca16 = byte_pattern(ca);
    const int n = x1 - x0;
    for (int y = y0; y < y1; ++y) {
        uint8_t* p = pixel_at(s, x0, y);
        int i = 0;
        // Four pixels (16 bytes) are blended per vector step; the loop below handles the last one
        // to three pixels byte by byte.
        for (; i + 4 <= n; i += 4, p += 16)
            store16(p, narrow((ca16 + widen(load16(p)) * inv) >> 8));
        for (; i < n; ++i, p += 4)
            for (int k = 0; k < 4; ++k)
                p[k] = static_cast<uint8_t>((ca[k] + inv * p[k]) >> 8);
    }
}

void fill_span(uint8_t* p, size_t n, uint32_t word)
{
    // `word` is copied as raw bytes, so each pixel receives the word's in-memory byte order.
    const u32x4 w4 = {word, word, word, word};
    u8x16 w16;
    std::memcpy(&w16, &w4, sizeof w16);
    size_t i = 0;
    // Sixteen pixels (64 bytes) are written per step, then groups of four, then single pixels.
    for (; i + 16 <= n; i += 16, p += 64) {
        store16(p, w16);
        store16(p + 16, w16);
        store16(p + 32, w16);
        store16(p + 48, w16);
    }
    for (; i + 4 <= n; i += 4, p += 16)
        store16(p, w16);
    for (; i < n; ++i, p += 4)
        std::memcpy(p, &word, 4);
}

void fill_rows(const surface& s, int x0, int x1, int y0, int y1, uint32_t word)
{
    const size_t n = static_cast<size_t>(x1 - x0);
    // A pitch equal to the span's byte width is only possible when x0 is 0 and the span covers the
    // full row. Consecutive rows are then contiguous and can be filled as one run.
    if (static_cast<size_t>(s.pitch) == n * 4) {  // whole rows without padding: one span
        fill_span(pixel_at(s, x0, y0), n * static_cast<size_t>(y1 - y0), word);
        return;
    }
    for (int y = y0; y < y1; ++y)
        fill_span(pixel_at(s, x0, y), n, word);
}

// The part of [lo, hi) that lies in the clip's [c0, c0 + len) and the target's [0, size).
struct span {
    int lo = 0;
    int hi = 0;
    bool empty() const { return hi <= lo; }
};

span visible(int64_t lo, int64_t hi, int c0, int len, int size)
{
    // The bounds are computed in 64 bits so c0 + len cannot overflow. For example lo = -5, hi =
    // 10, c0 = 0, len = 8 and size = 20 give [0, 8).
    const int64_t a = std::max<int64_t>({lo, c0, 0});
    const int64_t b = std::min<int64_t>({hi, static_cast<int64_t>(c0) + len, size});
    return b <= a ? span{} : span{static_cast<int>(a), static_cast<int>(b)};
}

}  // namespace

uint32_t to_unsigned(float v)
{
    // NaN, zero and negative values give 0, and values of 2^32 or more saturate. Anything else is
    // truncated, so 127.9 gives 127.
    if (!(v > 0.0f))
        return 0;
    if (v >= 4294967296.0f)
        return std::numeric_limits<uint32_t>::max();
    return static_cast<uint32_t>(v);
}

int to_int(float v)
{
    // The conversion truncates toward zero and saturates at the int limits, so an out-of-range
    // float never reaches an undefined cast.
    if (std::isnan(v))
        return 0;
    if (v >= 2147483648.0f)
        return std::numeric_limits<int>::max();
    if (v <= -2147483648.0f)
        return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

surface surface_of(drm_buffer* buffer)
{
    // A null buffer, or one without mapped memory, gives a default surface.
    if (!buffer || !buffer->dump.ptr())
        return {};
    return {static_cast<uint8_t*>(buffer->dump.ptr()), static_cast<int>(buffer->width()),
            static_cast<int>(buffer->height()), static_cast<int>(buffer->pitch())};
}

void fill(const surface& target, uint32_t word)
{
    if (target.empty())
        return;
    fill_rows(target, 0, target.width, 0, target.height, word);
}

void drawRectangle(int x, int y, int w, int h, const surface& target, Transform2d transform, Viewport clip,
                   Color color, float alpha)
{
    if (target.empty())
        return;
    // Clamped to the clip first, as drawn; then to the target, which the clip may exceed.
    const int64_t cx0 = clip.x, cx1 = static_cast<int64_t>(clip.x) + clip.w;
    const int64_t cy0 = clip.y, cy1 = static_cast<int64_t>(clip.y) + clip.h;
    // Only the transform's translation is applied; the rectangle is never scaled.
    const int64_t X0 = to_int(static_cast<float>(x) + transform.tx);
    const int64_t Y0 = to_int(static_cast<float>(y) + transform.ty);
    // A negative w or h makes x1 < x0 or y1 < y0, and visible() then returns an empty span. For
    // example x = -10 and w = 30 with clip [0, 100) on a 50-wide target give columns [0, 20).
    const int64_t x0 = clamp64(X0, cx0, cx1), x1 = clamp64(X0 + w, cx0, cx1);
    const int64_t y0 = clamp64(Y0, cy0, cy1), y1 = clamp64(Y0 + h, cy0, cy1);
    const span cols = visible(x0, x1, 0, target.width, target.width);
    const span rows = visible(y0, y1, 0, target.height, target.height);
    if (cols.empty() || rows.empty())
        return;

    // At full alpha the colour bytes, alpha byte included, overwrite the pixels without blending.
    if (alpha >= 1.0f) {
        const uint32_t word = static_cast<uint32_t>(color.b) | static_cast<uint32_t>(color.g) << 8 |
                              static_cast<uint32_t>(color.r) << 16 | static_cast<uint32_t>(color.a) << 24;
        fill_rows(target, cols.lo, cols.hi, rows.lo, rows.hi, word);
        return;
    }
    // A is the truncated alpha * 255, so 0.5 gives 127.
    const uint32_t A = to_unsigned(alpha * 255.0f);
    uint16_t c[4];
    color_bytes(color, c);
    uint16_t ca[4];
    for (int k = 0; k < 4; ++k)
        ca[k] = static_cast<uint16_t>(c[k] * A);
    blend_constant(target, cols.lo, cols.hi, rows.lo, rows.hi, ca, static_cast<uint16_t>(255 - A));
}

void drawRectangle(int x, int y, int w, int h, drm_buffer* buffer, Transform2d transform, Viewport clip, Color color,
                   float alpha)
{
    drawRectangle(x, y, w, h, surface_of(buffer), transform, clip, color, alpha);
}

void drawImage(Image* image, float x, float y, const surface& target, Transform2d transform, Viewport clip, Color,
               float alpha)
{
    // Only drmImage pixels can be read, so any other Image draws nothing.
    auto* img = dynamic_cast<drmImage*>(image);
    if (!img || target.empty())
        return;
    const Vec2<int> size = img->size();
    // Pixels are read as 32-bit words, rows width * 4 bytes apart.
    if (size.x <= 0 || size.y <= 0 || img->size_bytes() < static_cast<size_t>(size.x) * size.y * 4)
        return;
    const Vec2<float> handle = img->handle();
    // The image's handle point is placed at (x, y) plus the translation.
    const int64_t dx = to_int((transform.tx - handle.x) + x);
    const int64_t dy = to_int((transform.ty - handle.y) + y);
    const span cols = visible(dx, dx + size.x, clip.x, clip.w, target.width);
    const span rows = visible(dy, dy + size.y, clip.y, clip.h, target.height);
    if (cols.empty() || rows.empty())
        return;

    // A per source alpha byte: (float)s3 * alpha truncated, low 8 bits kept.
    uint8_t weight[256];
    for (int s = 0; s < 256; ++s)
        weight[s] = static_cast<uint8_t>(to_unsigned(static_cast<float>(s) * alpha));
    // In this range the vector conversion truncates exactly as to_unsigned does.
    const bool vector_weights = alpha >= 0.0f && alpha <= 1.0e6f;
    const f32x4 alpha4 = {alpha, alpha, alpha, alpha};

    const uint8_t* src = img->data();
    const size_t src_pitch = static_cast<size_t>(size.x) * 4;
    const int n = cols.hi - cols.lo;
    for (int Y = rows.lo; Y < rows.hi; ++Y) {
        const uint8_t* s = src + static_cast<size_t>(Y - dy) * src_pitch + static_cast<size_t>(cols.lo - dx) * 4;
        uint8_t* d = pixel_at(target, cols.lo, Y);
        int i = 0;
        for (; i + 4 <= n; i += 4, s += 16, d += 16) {
            u32x4 a;
            if (vector_weights) {
                u32x4 sw;
                std::memcpy(&sw, s, sizeof sw);
                // Shifting each word right by 24 takes its top byte, the alpha byte of the source
                // pixel.
                const f32x4 f = __builtin_convertvector(reinterpret_cast<i32x4>(sw >> 24), f32x4) * alpha4;
                a = __builtin_convertvector(__builtin_convertvector(f, i32x4), u32x4) & 0xFF;
            } else {
                a = u32x4{weight[s[3]], weight[s[7]], weight[s[11]], weight[s[15]]};
            }
            uint64_t halves[2];
            std::memcpy(halves, &a, sizeof halves);
            if ((halves[0] | halves[1]) == 0)
                continue;  // four transparent pixels
            u8x16 a8;
            // Each weight is at most 255, so multiplying by 0x01010101 copies it into all four
            // bytes of its pixel.
            const u32x4 spread = a * 0x01010101u;
            std::memcpy(&a8, &spread, sizeof a8);
            const u16x16 A = widen(a8);
            const u8x16 dv = load16(d);
            // s*A + (255-A)*d = 255*d + A*(s-d): the sum lies in [0, 65025], so
            // 16-bit lanes that wrap in between still end on the exact value.
            const u16x16 d16 = widen(dv);
            // For example d = 100, s = 200 and A = 128 give 25500 + 12800 = 38300, and 38300 >> 8
            // = 149. The alpha byte is blended like the colour bytes.
            const u8x16 blended = narrow(((d16 << 8) - d16 + A * (widen(load16(s)) - d16)) >> 8);
            // A pixel of weight 0 is left as it is.
            u8x16 keep;
            // Lanes where a == 0 compare to all ones. Without this mask such a pixel would become
            // (255 * d) >> 8, turning 100 into 99, whereas the scalar loop leaves it untouched.
            const u32x4 zero = (a == 0);
            std::memcpy(&keep, &zero, sizeof keep);
            store16(d, (blended & ~keep) | (dv & keep));
        }
        for (; i < n; ++i, s += 4, d += 4) {
            // The tail always weighs pixels through the table, whichever path the groups used.
            const unsigned A = weight[s[3]];
            if (A == 0)
                continue;
            for (int k = 0; k < 4; ++k)
                d[k] = static_cast<uint8_t>((s[k] * A + (255 - A) * d[k]) >> 8);
        }
    }
}

void drawImage(Image* image, float x, float y, drm_buffer* buffer, Transform2d transform, Viewport clip, Color color,
               float alpha)
{
    drawImage(image, x, y, surface_of(buffer), transform, clip, color, alpha);
}

namespace {

// One row of a glyph box: `texels` are atlas words whose bytes hold the coverage.
// Groups of four weigh every byte by (t*A) >> 8 and write every pixel; the last
// one to three pixels weigh by the alpha byte times `alpha` and skip weight 0.
void glyph_row(const surface& s, int y, int ox, const uint8_t* texels, int cols, const uint16_t (&c)[4], uint16_t A,
               float alpha)
{
    const u16x16 c16 = byte_pattern(c);
    const u16x16 full = byte_pattern({255, 255, 255, 255});
    // groups is cols rounded down to a multiple of four.
    const int groups = cols & ~3;
    uint8_t* row = pixel_at(s, 0, y);
    int j = 0;
    for (; j < groups; j += 4) {
        const int X = ox + j;
        // Only groups lying wholly on the target use the vector path; groups that cross an edge
        // are drawn pixel by pixel, skipping columns outside the target.
        if (X >= 0 && X + 4 <= s.width) {
            uint8_t* d = row + static_cast<ptrdiff_t>(X) * 4;
            // Every coverage byte of a texel is weighed separately, not only its alpha byte.
            const u16x16 a = (widen(load16(texels + j * 4)) * A) >> 8;
            store16(d, narrow((c16 * a + (full - a) * widen(load16(d))) >> 8));
            continue;
        }
        for (int q = 0; q < 4; ++q) {
            if (X + q < 0 || X + q >= s.width)
                continue;
            uint8_t* d = row + static_cast<ptrdiff_t>(X + q) * 4;
            const uint8_t* t = texels + (j + q) * 4;
            for (int k = 0; k < 4; ++k) {
                // The uint16_t casts make this path wrap exactly as the 16-bit vector lanes do, so
                // a group gives the same bytes whichever path draws it.
                const uint16_t a = static_cast<uint16_t>(static_cast<uint16_t>(t[k] * A) >> 8);
                d[k] = static_cast<uint8_t>(static_cast<uint16_t>(c[k] * a + static_cast<uint16_t>(255 - a) * d[k]) >> 8);
            }
        }
    }
    for (; j < cols; ++j) {
        const int X = ox + j;
        if (X < 0 || X >= s.width)
            continue;
        // For example a texel alpha of 200 with alpha = 0.5 gives K = 100.
        const uint32_t K = to_unsigned(static_cast<float>(texels[j * 4 + 3]) * alpha) & 0xFF;
        if (K == 0)
            continue;
        uint8_t* d = row + static_cast<ptrdiff_t>(X) * 4;
        for (int k = 0; k < 4; ++k)
            d[k] = static_cast<uint8_t>((c[k] * K + (255 - K) * d[k]) >> 8);
    }
}

}  // namespace

void drawString(const std::wstring& text, float x, float y, Graphics* graphics, const surface& target,
                Transform2d transform, Viewport clip, Color color, float alpha, std::shared_ptr<ImageFont> font)
{
    if (!font || target.empty())
        return;
    const uint16_t A = static_cast<uint16_t>(to_unsigned(alpha * 255.0f));
    // Adding 0.5001 before truncation rounds a non-negative baseline to the nearest row, so 10.5
    // gives 11 and 10.49 gives 10.
    const int Yb = to_int(y + 0.5001f);
    uint16_t c[4];
    color_bytes(color, c);
    // Rows are clipped; the target bounds every write as well.
    const int64_t top = std::max<int64_t>(clip.y, 0);
    const int64_t bottom = std::min<int64_t>(static_cast<int64_t>(clip.y) + clip.h, target.height);

    float pen = x;
    for (const wchar_t ch : text) {
        Glyph* g = font->getGlyph(graphics, ch);
        // A character without a glyph is skipped and does not move the pen.
        if (!g)
            continue;
        auto* page = dynamic_cast<drmImage*>(font->getGlyphPage(graphics, g));
        if (!page) {
            pen += g->advance;
            continue;
        }
        const int X = to_int(pen + 0.5001f);
        const int64_t ox = static_cast<int64_t>(to_int(transform.tx + g->offset_x)) + X;
        const float oy = static_cast<float>(Yb) + transform.ty + g->offset_y;
        const Vec2<int> size = page->size();
        // The glyph box is the texture rectangle times the atlas size, truncated. For example
        // tex_left 0.25 and tex_right 0.5 on a 64-wide atlas give col0 = 16 and cols = 16.
        const int cols = to_int((g->tex_right - g->tex_left) * static_cast<float>(size.x));
        const int col0 = to_int(static_cast<float>(size.x) * g->tex_left);
        const int rows = to_int((g->tex_bottom - g->tex_top) * static_cast<float>(size.y));
        const int row0 = to_int(static_cast<float>(size.y) * g->tex_top);
        // A box outside the atlas, or an atlas with too few bytes, is not drawn, but the pen still
        // advances past it.
        const bool inside_atlas = cols > 0 && rows > 0 && col0 >= 0 && row0 >= 0 && col0 + cols <= size.x &&
                                  row0 + rows <= size.y &&
                                  page->size_bytes() >= static_cast<size_t>(size.x) * size.y * 4;
        // This rejects glyphs lying wholly left or right of the target. It also keeps ox within
        // int range for the cast below.
        if (inside_atlas && ox < target.width && ox + cols > 0) {
            const uint8_t* atlas = page->data();
            for (int i = 0; i < rows; ++i) {
                const int64_t Y = to_int(static_cast<float>(i) + oy);
                // Y grows with i, so rows above `top` are skipped and the first row at or below
                // `bottom` ends the glyph.
                if (Y < top)
                    continue;
                if (Y >= bottom)
                    break;
                const uint8_t* texels =
                    atlas + (static_cast<size_t>(row0 + i) * size.x + static_cast<size_t>(col0)) * 4;
                glyph_row(target, static_cast<int>(Y), static_cast<int>(ox), texels, cols, c, A, alpha);
            }
        }
        pen += g->advance;
    }
}

void drawString(const std::wstring& text, float x, float y, Graphics* graphics, drm_buffer* buffer,
                Transform2d transform, Viewport clip, Color color, float alpha, std::shared_ptr<ImageFont> font)
{
    drawString(text, x, y, graphics, surface_of(buffer), transform, clip, color, alpha, std::move(font));
}

}  // namespace orvgx::drawing
