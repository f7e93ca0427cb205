// Build-time generator of the resource directory's images: make_images <dir> <name>... writes each named PNG.
// An image is a function that paints straight RGBA pixels; to add one, add it to `images`
// and its name to kvr_generated_images in data/CMakeLists.txt.
#include <stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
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

struct image_maker {
    const char* name;
    std::function<canvas()> make;
};

const std::vector<image_maker> images{
    {"cursor.png", cursor},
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
        if (!it->make().write_png(path)) {
            std::fprintf(stderr, "make_images: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
