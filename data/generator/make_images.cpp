// Build-time generator of the resource directory's images: make_images <dir> <name>... writes each named PNG.
// An image is a function that paints straight RGBA pixels; to add one, add it to `images`
// and its name to kvr_generated_images in data/CMakeLists.txt.
#include <stb_image_write.h>
#include <stb_truetype.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct rgba {
    uint8_t r = 0, g = 0, b = 0, a = 0;
};

class canvas {
public:
    canvas(int w, int h) : w_(w), h_(h), px_(static_cast<size_t>(w) * h) {}
    int width() const { return w_; }
    int height() const { return h_; }
    rgba& at(int x, int y) { return px_[static_cast<size_t>(y) * w_ + x]; }

    // Source over destination with straight alpha; `cover` (0..1) scales the source's alpha.
    void blend(int x, int y, rgba c, float cover)
    {
        if (x < 0 || y < 0 || x >= w_ || y >= h_ || cover <= 0.0f)
            return;
        rgba& d = at(x, y);
        const float sa = c.a / 255.0f * std::min(cover, 1.0f);
        const float da = d.a / 255.0f;
        const float oa = sa + da * (1.0f - sa);
        if (oa <= 0.0f)
            return;
        auto mix = [&](uint8_t s, uint8_t t) {
            return static_cast<uint8_t>(std::lround((s * sa + t * da * (1.0f - sa)) / oa));
        };
        d = rgba{mix(c.r, d.r), mix(c.g, d.g), mix(c.b, d.b), static_cast<uint8_t>(std::lround(oa * 255.0f))};
    }

    bool write_png(const std::string& path) const
    {
        return stbi_write_png(path.c_str(), w_, h_, 4, px_.data(), w_ * 4) != 0;
    }

private:
    int w_, h_;
    std::vector<rgba> px_;
};

struct point {
    float x, y;
};

bool inside(const std::vector<point>& poly, float x, float y)
{
    bool in = false;
    for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
        const point a = poly[i], b = poly[j];
        if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x)
            in = !in;
    }
    return in;
}

// Fills a polygon with 4 x 4 samples per pixel, so its edges are smooth.
void fill_polygon(canvas& c, const std::vector<point>& poly, rgba colour)
{
    constexpr int n = 4;
    for (int y = 0; y < c.height(); ++y) {
        for (int x = 0; x < c.width(); ++x) {
            int hits = 0;
            for (int sy = 0; sy < n; ++sy)
                for (int sx = 0; sx < n; ++sx)
                    hits += inside(poly, x + (sx + 0.5f) / n, y + (sy + 0.5f) / n) ? 1 : 0;
            c.blend(x, y, colour, static_cast<float>(hits) / (n * n));
        }
    }
}

// The mouse pointer: a white arrow with a dark outline, its tip at the top-left
// pixel, where the toolkit puts the mouse position.
canvas cursor()
{
    canvas c(14, 22);
    const std::vector<point> outline{{0, 0}, {0, 18.5f}, {4.6f, 14.3f}, {7.8f, 21.2f}, {10.6f, 20},
                                     {7.5f, 13.2f}, {13.2f, 13.2f}};
    const std::vector<point> body{{1.2f, 2.9f}, {1.2f, 15.8f}, {4.9f, 12.4f}, {8.4f, 19.6f}, {9.1f, 19.3f},
                                  {5.7f, 12}, {10.3f, 12}};
    fill_polygon(c, outline, rgba{20, 20, 20, 255});
    fill_polygon(c, body, rgba{255, 255, 255, 255});
    return c;
}

// A disc, as a polygon of 48 corners.
std::vector<point> disc(float cx, float cy, float r)
{
    std::vector<point> p;
    for (int i = 0; i < 48; ++i) {
        const float a = static_cast<float>(i) * 6.2831853f / 48.0f;
        p.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
    }
    return p;
}

std::vector<point> rect(float x, float y, float w, float h) { return {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}}; }

// The dialogs' title-bar icon: a small camera.
canvas icon()
{
    canvas c(20, 20);
    const rgba body{230, 230, 230, 255};
    fill_polygon(c, rect(1, 5, 18, 12), body);
    fill_polygon(c, rect(6, 3, 8, 3), body);
    fill_polygon(c, disc(10, 11, 4.6f), rgba{40, 60, 90, 255});
    fill_polygon(c, disc(10, 11, 2.2f), rgba{120, 170, 230, 255});
    return c;
}

// The save animation's icon, 32 x 32: an arrow into a tray.
canvas icon_save()
{
    canvas c(32, 32);
    fill_polygon(c, disc(16, 16, 15.5f), rgba{30, 30, 30, 200});
    const rgba white{255, 255, 255, 255};
    fill_polygon(c, rect(13.5f, 6, 5, 10), white);
    fill_polygon(c, {{8, 15}, {24, 15}, {16, 22}}, white);
    fill_polygon(c, {{7, 20}, {9, 20}, {9, 24}, {23, 24}, {23, 20}, {25, 20}, {25, 26}, {7, 26}}, white);
    return c;
}

// Text in the font file at `px` pixels, centred on cx with its baseline at y.
void draw_text(canvas& c, const std::vector<unsigned char>& ttf, const std::string& text, float px, float cx,
               float y, rgba colour)
{
    stbtt_fontinfo font;
    if (ttf.empty() || !stbtt_InitFont(&font, ttf.data(), stbtt_GetFontOffsetForIndex(ttf.data(), 0)))
        throw std::runtime_error("make_images: unreadable font");
    const float scale = stbtt_ScaleForPixelHeight(&font, px);
    float width = 0.0f;
    for (char ch : text) {
        int advance = 0, bearing = 0;
        stbtt_GetCodepointHMetrics(&font, ch, &advance, &bearing);
        width += static_cast<float>(advance) * scale;
    }
    float pen = cx - width / 2.0f;
    for (char ch : text) {
        int w = 0, h = 0, xoff = 0, yoff = 0;
        unsigned char* bitmap = stbtt_GetCodepointBitmap(&font, scale, scale, ch, &w, &h, &xoff, &yoff);
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i)
                c.blend(static_cast<int>(pen) + xoff + i, static_cast<int>(y) + yoff + j, colour,
                        static_cast<float>(bitmap[j * w + i]) / 255.0f);
        stbtt_FreeBitmap(bitmap, nullptr);
        int advance = 0, bearing = 0;
        stbtt_GetCodepointHMetrics(&font, ch, &advance, &bearing);
        pen += static_cast<float>(advance) * scale;
    }
}

// Shown on the video plane while no camera delivers: the product's name on a dark field. The
// display scales it to the screen.
canvas splash(const std::string& dir)
{
    canvas c(960, 540);
    for (int y = 0; y < c.height(); ++y) {
        const auto shade = static_cast<uint8_t>(28 + 24 * y / c.height());
        for (int x = 0; x < c.width(); ++x)
            c.at(x, y) = rgba{shade, static_cast<uint8_t>(shade + 6), static_cast<uint8_t>(shade + 18), 255};
    }
    std::ifstream in(dir + "/OpenSans-Regular.ttf", std::ios::binary);
    const std::vector<unsigned char> ttf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    fill_polygon(c, rect(330, 300, 300, 3), rgba{90, 160, 230, 255});
    draw_text(c, ttf, "KVR Lyvant", 96.0f, 480.0f, 270.0f, rgba{255, 255, 255, 255});
    draw_text(c, ttf, "Camera viewer", 32.0f, 480.0f, 350.0f, rgba{190, 200, 215, 255});
    return c;
}

// ---- crosshair masks: 256 x 256, white, only their alpha counts; centred on (128, 128) ----

// A shape as its signed distance (negative inside) at a point, in pixels.
using distance_fn = std::function<float(float x, float y)>;

// Each pixel covered by how far its centre lies inside the edge: edges on whole pixels stay crisp,
// slanted and curved ones get one pixel of anti-aliasing.
canvas mask(const distance_fn& shape)
{
    canvas c(256, 256);
    for (int y = 0; y < c.height(); ++y)
        for (int x = 0; x < c.width(); ++x)
            c.blend(x, y, rgba{255, 255, 255, 255}, std::clamp(0.5f - shape(x + 0.5f, y + 0.5f), 0.0f, 1.0f));
    return c;
}

distance_fn box(float x1, float y1, float x2, float y2)
{
    return [=](float x, float y) {
        const float dx = std::max(x1 - x, x - x2), dy = std::max(y1 - y, y - y2);
        const float ox = std::max(dx, 0.0f), oy = std::max(dy, 0.0f);
        return std::sqrt(ox * ox + oy * oy) + std::min(std::max(dx, dy), 0.0f);
    };
}

distance_fn round_dot(float cx, float cy, float r)
{
    return [=](float x, float y) { return std::hypot(x - cx, y - cy) - r; };
}

distance_fn ring(float cx, float cy, float r, float thickness)
{
    return [=](float x, float y) { return std::abs(std::hypot(x - cx, y - cy) - r) - thickness / 2.0f; };
}

distance_fn join(std::vector<distance_fn> parts)
{
    return [parts = std::move(parts)](float x, float y) {
        float d = parts.front()(x, y);
        for (size_t i = 1; i < parts.size(); ++i)
            d = std::min(d, parts[i](x, y));
        return d;
    };
}

constexpr float mid = 128.0f;

// A horizontal and a vertical bar of `thickness` through the centre, from `from` to `to` pixels
// away from it on each of the four sides.
std::vector<distance_fn> arms(float from, float to, float thickness)
{
    const float t = thickness / 2.0f;
    return {box(mid - to, mid - t, mid - from, mid + t), box(mid + from, mid - t, mid + to, mid + t),
            box(mid - t, mid - to, mid + t, mid - from), box(mid - t, mid + from, mid + t, mid + to)};
}

std::vector<distance_fn> operator+(std::vector<distance_fn> a, const std::vector<distance_fn>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Shapes: a ring and a square frame near the edge.
canvas shape_circle() { return mask(ring(mid, mid, 116.0f, 4.0f)); }
canvas shape_rect()
{
    const distance_fn outer = box(12, 12, 244, 244), inner = box(16, 16, 240, 240);
    return mask([=](float x, float y) { return std::max(outer(x, y), -inner(x, y)); });
}

// Variations. Fine: one thin cross over the whole picture.
canvas variation_fine() { return mask(join(arms(0, mid, 2))); }
// Duplex: thick outer arms, thin inner ones.
canvas variation_duplex() { return mask(join(arms(0, 56, 2) + arms(56, mid, 6))); }
// Mil-dot: the thin cross with a dot every 20 pixels along each arm.
canvas variation_mildot()
{
    std::vector<distance_fn> parts = arms(0, mid, 2);
    for (float d = 20; d < mid - 4; d += 20)
        for (const auto& [dx, dy] : {std::pair{d, 0.0f}, std::pair{-d, 0.0f}, std::pair{0.0f, d}, std::pair{0.0f, -d}})
            parts.push_back(round_dot(mid + dx, mid + dy, 4.0f));
    return mask(join(parts));
}
// Target dot: the arms stop short of a filled dot in the centre.
canvas variation_targetdot() { return mask(join(arms(24, mid, 2) + std::vector{round_dot(mid, mid, 8.0f)})); }
// Circle: a small ring around the centre.
canvas variation_circle() { return mask(ring(mid, mid, 48.0f, 3.0f)); }
// The picture the crosshair is composed into; its pixels are replaced before it is shown.
canvas crosshair_test() { return mask(join(arms(0, mid, 2) + std::vector{ring(mid, mid, 116.0f, 4.0f)})); }

struct image_maker {
    const char* name;
    std::function<canvas(const std::string& dir)> make;
};

const std::vector<image_maker> images{
    {"cursor.png", [](const std::string&) { return cursor(); }},
    {"icon.png", [](const std::string&) { return icon(); }},
    {"icon_save.png", [](const std::string&) { return icon_save(); }},
    {"splash.png", splash},
    {"crosshair_test.png", [](const std::string&) { return crosshair_test(); }},
    {"shape_circle_2x.png", [](const std::string&) { return shape_circle(); }},
    {"shape_rect_2x.png", [](const std::string&) { return shape_rect(); }},
    {"variation_fine_2x.png", [](const std::string&) { return variation_fine(); }},
    {"variation_duplex_2x.png", [](const std::string&) { return variation_duplex(); }},
    {"variation_mildot_2x.png", [](const std::string&) { return variation_mildot(); }},
    {"variation_targetdot_2x.png", [](const std::string&) { return variation_targetdot(); }},
    {"variation_circle_2x.png", [](const std::string&) { return variation_circle(); }},
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: make_images <output dir> <name>...\n");
        return 2;
    }
    const std::string dir = argv[1];
    for (int i = 2; i < argc; ++i) {
        const std::string name = argv[i];
        const auto it = std::find_if(images.begin(), images.end(), [&](const image_maker& m) { return name == m.name; });
        if (it == images.end()) {
            std::fprintf(stderr, "make_images: no image named %s\n", name.c_str());
            return 1;
        }
        const std::string path = dir + "/" + name;
        try {
            if (!it->make(dir).write_png(path)) {
                std::fprintf(stderr, "make_images: cannot write %s\n", path.c_str());
                return 1;
            }
        } catch (const std::exception& e) {
            std::fprintf(stderr, "make_images: %s: %s\n", name.c_str(), e.what());
            return 1;
        }
    }
    return 0;
}
