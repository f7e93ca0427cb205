// Coarse sampling: at most 2000 Bayer cells or RGB pixels, or one mono pixel per grid point.
#include "pipeline/auto_alg.h"

#include <algorithm>
#include <cstddef>

#include "kernels_c/fcc1x_packed_c.h"

namespace auto_alg {
namespace {

using img::fourcc;

// True when code equals the fourcc built from the first four characters of any listed string;
// every string given here has exactly four. An empty list gives false.
bool one_of(uint32_t code, std::initializer_list<const char*> codes)
{
    for (const char* c : codes)
        if (code == img::make_fourcc(c[0], c[1], c[2], c[3])) return true;
    return false;
}

enum site { s_r, s_gr, s_b, s_gb };

// The sites of the 2x2 cell at an even column of an even line, and the block offset that
// puts the sample's first pixel on the green of the blue line.
struct pattern {
    // Indexed by the parity of the absolute line and column, not the offset within the block, so a
    // block starting on an odd coordinate still finds each site.
    site at[2][2];  // [line & 1][column & 1]
    int ox, oy;
};

pattern pattern_of(uint32_t code)
{
    if (one_of(code, {"BA81", "BG16", "CBY3", "BGCP", "BGCp", "BGDP", "BGAp"}))
        return {{{s_b, s_gb}, {s_gr, s_r}}, 1, 0};
    if (one_of(code, {"RGGB", "RG16", "CBY1", "RGCP", "RGCp", "RGDP", "RGAp"}))
        return {{{s_r, s_gr}, {s_gb, s_b}}, 0, 1};
    if (one_of(code, {"GRBG", "BA16", "CBY0", "GRCP", "GRCp", "GRDP", "GRAp"}))
        return {{{s_gr, s_r}, {s_b, s_gb}}, 1, 1};
    // Any code not listed above, the GB codes and unknown ones alike, gets the layout with blue
    // and green on even lines and offset 0, 0.
    return {{{s_gb, s_b}, {s_r, s_gr}}, 0, 0};
}

// Visits the Bayer grid; read(line, x) gives a 16-bit value with its top at bit 15 for the
// packed and 16-bit readers, or a byte (shift 0) for 8-bit images.
template <typename Read>
void sample_bayer(const img::img_descriptor& img, auto_sample_points& pts, Read read, int shift)
{
    pts.count = 0;
    // Grid steps: a 640x480 image gives sx = 15 and sy = 15, so x runs 15..630 (42 points) and y
    // runs 15..465 (31 lines), 1302 samples in all.
    const int sx = img.width / 41, sy = img.height / 31;
    // Images narrower than 41 or lower than 31 pixels have a zero step and return with no samples.
    if (sx == 0 || sy == 0) return;
    const pattern p = pattern_of(img.fourcc);
    // Stopping two short of the edge keeps y + oy + 1 and x + ox + 1 inside the image, since each
    // offset is 0 or 1.
    for (int y = sy; y < img.height - 2; y += sy) {
        for (int x = sx; x < img.width - 2; x += sx) {
            // The cap can be reached: an 81x61 image has steps of 1 and 1 and 78 x 58 grid points,
            // so only its first lines are sampled.
            if (pts.count >= auto_sample_points::max_points) return;
            int v[4] = {};
            for (int dy = 0; dy < 2; ++dy) {
                const int ly = y + p.oy + dy;
                const uint8_t* line = img.data + std::ptrdiff_t(ly) * img.pitch;
                for (int dx = 0; dx < 2; ++dx) {
                    const int lx = x + p.ox + dx;
                    // Each of the block's four pixels has a distinct parity pair, so each site's
                    // slot is written exactly once per sample.
                    v[p.at[ly & 1][lx & 1]] = read(line, lx);
                }
            }
            auto& out = pts.points[pts.count++];
            out.r = uint8_t(v[s_r] >> shift);
            out.gr = uint8_t(v[s_gr] >> shift);
            out.b = uint8_t(v[s_b] >> shift);
            out.gb = uint8_t(v[s_gb] >> shift);
            // The greens are summed before the shift, so the mean keeps their low bits: 8-bit
            // greens of 100 and 103 give 203 >> 1 = 101.
            out.g = uint8_t((v[s_gr] + v[s_gb]) >> (shift + 1));
        }
    }
}

void sample_rgb(const img::img_descriptor& img, auto_sample_points& pts, int bytes)
{
    pts.count = 0;
    const int sx = img.width / 41, sy = img.height / 31;
    if (sx == 0 || sy == 0) return;
    for (int y = sy; y < img.height; y += sy) {
        for (int x = sx; x < img.width - 2; x += sx) {
            if (pts.count >= auto_sample_points::max_points) return;
            const uint8_t* px = img.data + std::ptrdiff_t(y) * img.pitch + std::ptrdiff_t(x) * bytes;
            // The pixel's bytes are read as blue, green, red, and green fills gr, gb and g alike.
            // Unlike the Bayer walk, the lines run to the last grid line below the height.
            pts.points[pts.count++] = {px[2], px[1], px[0], px[1], px[1]};
        }
    }
}

template <typename T>
void sample_mono(const img::img_descriptor& img, int& brightness, float* ratio, unsigned bright_above, int start,
                 int shift)
{
    brightness = start;
    const int sx = img.width / 41, sy = img.height / 31;
    if (sx == 0 || sy == 0) return;
    uint64_t sum = 0, n = 0, bright = 0;
    for (int y = sy; y < img.height; y += sy) {
        const T* line = reinterpret_cast<const T*>(img.data + std::ptrdiff_t(y) * img.pitch);
        for (int x = sx; x < img.width; x += sx) {
            sum += line[x];
            bright += line[x] > bright_above;
            ++n;
        }
    }
    if (n == 0) return;
    // The mean is taken at full depth and then shifted, so 16-bit images report on an 8-bit scale:
    // a mean of 51200 gives 200.
    brightness = int((sum / n) >> shift);
    if (ratio) *ratio = float(bright) / float(n);
}

struct rgb {
    int r, g, b;
};

rgb channels(const auto_sample_points::pixel& p, const color_matrix_params* cm)
{
    rgb c{p.r, p.g, p.b};
    if (cm && cm->enabled) apply_color_matrix_c(cm->matrix, c.r, c.g, c.b);
    return c;
}

int luma(const rgb& c)
{
    // The weights add to 255: grey 240 gives 61200, under the 240 * 256 threshold below, while
    // grey 241 gives 61455, above it.
    return 76 * c.r + 150 * c.g + 29 * c.b;
}

int brightness_of(const auto_sample_points& pts, const color_matrix_params* cm)
{
    if (pts.count <= 0) return 128;
    int64_t r = 0, g = 0, b = 0;
    for (int i = 0; i < pts.count; ++i) {
        const rgb c = channels(pts.points[i], cm);
        r += c.r;
        g += c.g;
        b += c.b;
    }
    const int64_t n = pts.count;
    // Each channel is averaged with truncation before weighting, so means of 100 each give 25500
    // >> 8 = 99.
    return int(((r / n) * 76 + (g / n) * 150 + (b / n) * 29) >> 8);
}

void brightness_params(int& brightness, float& ratio, const auto_sample_points& pts, const color_matrix_params* cm,
                       const rgb_tripel* wb)
{
    brightness = 128;
    ratio = -1.0f;
    if (pts.count < 1) return;
    int64_t sum = 0, bright = 0;
    for (int i = 0; i < pts.count; ++i) {
        rgb c = channels(pts.points[i], cm);
        // Gains are in 64ths, with 64 = 1.0. Here the scaled channels are not clamped, unlike in
        // vgt240.
        if (wb) c = {c.r * wb->r / 64, c.g * wb->g / 64, c.b * wb->b / 64};
        const int y = luma(c);
        // Each sample's luma is truncated to 8 bits before summing, and the mean of those values
        // is the brightness.
        sum += y >> 8;
        bright += y >= 240 * 256;
    }
    brightness = int(sum / pts.count);
    ratio = float(bright) / float(pts.count);
}

float vgt240(const auto_sample_points& pts, const color_matrix_params& cm, const rgb_tripel* wb)
{
    if (pts.count < 1) return -1.0f;
    int bright = 0;
    for (int i = 0; i < pts.count; ++i) {
        rgb c = channels(pts.points[i], &cm);
        if (wb) {
            // Each scaled channel is clamped to 0..255 before luma, so a strong gain cannot push a
            // channel above white.
            c = {std::clamp(c.r * wb->r / 64, 0, 255), std::clamp(c.g * wb->g / 64, 0, 255),
                 std::clamp(c.b * wb->b / 64, 0, 255)};
        }
        bright += luma(c) >= 240 * 256;
    }
    return float(bright) / float(pts.count);
}

}  // namespace

void auto_sample_by8img(const img::img_descriptor& img, auto_sample_points& pts)
{
    sample_bayer(img, pts, [](const uint8_t* line, int x) { return int(line[x]); }, 0);
}

void auto_sample_by16img(const img::img_descriptor& img, auto_sample_points& pts)
{
    // Only the byte at 2 * x + 1 of each 16-bit sample is read. It is placed at bits 8..15 as
    // sample_bayer expects and brought back to 8 bits by the shift of 8.
    sample_bayer(img, pts, [](const uint8_t* line, int x) { return int(line[2 * x + 1]) << 8; }, 8);
}

void auto_sample_by12pa_img(const img::img_descriptor& img, auto_sample_points& pts)
{
    using namespace fcc1x_packed_internal;
    const uint32_t c = img.fourcc;
    // The reader is chosen by the code's family. Any code not in the three lists, including BGCp,
    // RGCp, GBCp and GRCp, uses calc_by12_spacked_pix.
    if (one_of(c, {"Y12P", "GBCP", "BGCP", "RGCP", "GRCP"})) {
        sample_bayer(img, pts, calc_by12_packed_pix, 8);
    } else if (one_of(c, {"Y1DP", "GBDP", "BGDP", "RGDP", "GRDP"})) {
        sample_bayer(img, pts, calc_by12_packed_mipi_pix, 8);
    } else if (one_of(c, {"Y10p", "GBAp", "BGAp", "RGAp", "GRAp"})) {
        sample_bayer(img, pts, calc_fcc10_packed_pix, 8);
    } else {
        sample_bayer(img, pts, calc_by12_spacked_pix, 8);
    }
}

void auto_sample_by_img(const img::img_descriptor& img, auto_sample_points& pts)
{
    const uint32_t c = img.fourcc;
    // Only the codes listed here are sampled. Any other code, including the Ap codes that
    // auto_sample_by12pa_img knows, leaves count at 0.
    if (one_of(c, {"BA81", "RGGB", "GRBG", "GBRG"})) {
        auto_sample_by8img(img, pts);
    } else if (one_of(c, {"BG16", "BA16", "GB16", "RG16"})) {
        auto_sample_by16img(img, pts);
    } else if (one_of(c, {"BGCP", "RGCP", "GBCP", "GRCP", "BGDP", "RGDP", "GBDP", "GRDP", "BGCp", "RGCp", "GBCp",
                          "GRCp"})) {
        auto_sample_by12pa_img(img, pts);
    } else if (c == fourcc("BGR3") || c == fourcc("BGR4")) {
        sample_rgb(img, pts, c == fourcc("BGR3") ? 3 : 4);
    } else {
        pts.count = 0;
    }
}

void auto_sample_y8img(const img::img_descriptor& img, int& brightness)
{
    sample_mono<uint8_t>(img, brightness, nullptr, 239, 128, 0);
}

void auto_sample_y8img(const img::img_descriptor& img, int& brightness, float& ratio)
{
    sample_mono<uint8_t>(img, brightness, &ratio, 239, 128, 0);
}

void auto_sample_y16img(const img::img_descriptor& img, int& brightness)
{
    sample_mono<uint16_t>(img, brightness, nullptr, 61439, 32768, 8);
}

void auto_sample_y16img(const img::img_descriptor& img, int& brightness, float& ratio)
{
    sample_mono<uint16_t>(img, brightness, &ratio, 61439, 32768, 8);
}

void auto_sample_mono_img(const img::img_descriptor& img, int& brightness, float& ratio)
{
    if (img.fourcc == fourcc("Y16 ")) {
        auto_sample_y16img(img, brightness, ratio);
    } else if (img.fourcc == fourcc("Y800")) {
        auto_sample_y8img(img, brightness, ratio);
    }
}

int calc_resulting_brightness(const auto_sample_points& pts)
{
    return brightness_of(pts, nullptr);
}

int calc_resulting_brightness(const auto_sample_points& pts, const color_matrix_params& cm)
{
    return brightness_of(pts, &cm);
}

void calc_resulting_brightness_params(int& brightness, float& ratio, const auto_sample_points& pts)
{
    brightness_params(brightness, ratio, pts, nullptr, nullptr);
}

void calc_resulting_brightness_params(int& brightness, float& ratio, const auto_sample_points& pts,
                                      const color_matrix_params& cm)
{
    brightness_params(brightness, ratio, pts, &cm, nullptr);
}

void calc_resulting_brightness_params(int& brightness, float& ratio, const auto_sample_points& pts,
                                      const color_matrix_params& cm, const rgb_tripel& wb)
{
    brightness_params(brightness, ratio, pts, &cm, &wb);
}

float calc_adjusted_y_vgt240(const auto_sample_points& pts, const color_matrix_params& cm)
{
    return vgt240(pts, cm, nullptr);
}

float calc_adjusted_y_vgt240(const auto_sample_points& pts, const color_matrix_params& cm, const rgb_tripel& wb)
{
    return vgt240(pts, cm, &wb);
}

void apply_color_matrix_c(const img::color_matrix& m, int& r, int& g, int& b)
{
    // The inputs are copied first, so the green and blue rows see the original red and green
    // rather than the updated ones.
    const int in[3] = {r, g, b};
    int out[3];
    for (int row = 0; row < 3; ++row) {
        const int s = m.at(row, 0) * in[0] + m.at(row, 1) * in[1] + m.at(row, 2) * in[2];
        // Factors are in 64ths: a row of 64, 0, 0 keeps the channel, and a row sum of 20000 gives
        // 312, which is clamped to 255.
        out[row] = std::clamp(s / 64, 0, 255);
    }
    r = out[0];
    g = out[1];
    b = out[2];
}

void apply_color_matrix_c(const img::color_matrix& m, auto_sample_points::pixel& p)
{
    int r = p.r, g = p.g, b = p.b;
    apply_color_matrix_c(m, r, g, b);
    p.r = uint8_t(r);
    p.g = uint8_t(g);
    p.b = uint8_t(b);
}

}  // namespace auto_alg
