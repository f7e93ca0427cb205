// Rendering of the simulated camera's test scene (see sim_scene.h for the scene itself).
#include "sim_scene.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace camsim {
namespace {

// Each bar's channels are 0 or 1 in bar_rgb, and multiplying by this level gives the 8-bit scene
// levels.
constexpr int bar_level = 192;
constexpr std::uint8_t bar_rgb[8][3] = {
    {1, 1, 1}, {1, 1, 0}, {0, 1, 1}, {0, 1, 0}, {1, 0, 1}, {1, 0, 0}, {0, 0, 1}, {0, 0, 0},
};

// 3x5 digits, one row per entry, bit 2 = leftmost pixel.
constexpr std::uint8_t font[10][5] = {
    {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7}, {5, 5, 7, 1, 1},
    {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 1, 1}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7},
};

// Any letter other than 'r' or 'g' maps to blue; layout_for admits only the four rggb-style cells.
int channel_of(char letter)
{
    return letter == 'r' ? 0 : letter == 'g' ? 1 : 2;
}

} // namespace

// A Bayer format is four letters (8-bit) or four letters plus "16" (16-bit little-endian):
// "grbg16" gives bayer16 with 2 bytes, while "grbg8" is refused. The pattern is copied before the
// cell check, but l is dropped on failure.
std::optional<pixel_layout> layout_for(const std::string& media, const std::string& format)
{
    pixel_layout l;
    if (media == "video/x-bayer") {
        if (format.size() != 4 && !(format.size() == 6 && format.compare(4, 2, "16") == 0))
            return std::nullopt;
        for (int i = 0; i < 4; ++i)
            l.pattern[i] = format[i];
        const std::string cell = format.substr(0, 4);
        if (cell != "rggb" && cell != "grbg" && cell != "gbrg" && cell != "bggr")
            return std::nullopt;
        l.type = format.size() == 4 ? pixel_layout::kind::bayer8 : pixel_layout::kind::bayer16;
        l.bytes_per_pixel = format.size() == 4 ? 1 : 2;
        return l;
    }
    if (media != "video/x-raw")
        return std::nullopt;
    if (format == "GRAY8")
        l = {pixel_layout::kind::gray8, 1, {}};
    else if (format == "BGR")
        l = {pixel_layout::kind::bgr, 3, {}};
    else if (format == "BGRx")
        l = {pixel_layout::kind::bgrx, 4, {}};
    else
        return std::nullopt;
    return l;
}

// The pitch is width times bytes per pixel, for example 640 BGRx gives 2560. All eight rows are
// resized, and set_params(params_) rebuilds them for the new geometry, so configure must come
// before render.
void scene::configure(const pixel_layout& layout, int width, int height)
{
    layout_ = layout;
    width_ = width;
    height_ = height;
    pitch_ = static_cast<std::size_t>(width) * layout.bytes_per_pixel;
    for (auto& r : rows_)
        r.assign(pitch_, 0);
    set_params(params_);
}

// For gain 1, gamma 1 and level 192: 192/255*65535 = 49344, whose 8-bit value is 192. Gain
// saturates at 1 before gamma.
void scene::set_params(const scene_params& params)
{
    params_ = params;
    for (int c = 0; c < 3; ++c) {
        for (int v = 0; v < 256; ++v) {
            double x = std::min(1.0, v / 255.0 * params.channel_gain[c]);
            x = std::pow(std::max(0.0, x), 1.0 / params.gamma);
            if (params.invert)
                x = 1.0 - x;
            lut_[c][v] = static_cast<std::uint16_t>(std::lround(x * 65535.0));
        }
    }
    // Each colour keeps two rows, one per row parity, because a Bayer pattern picks its channel by
    // row; for the other layouts the two rows are identical.
    for (int c = 0; c < colour_count; ++c)
        for (int parity = 0; parity < 2; ++parity)
            build_row(static_cast<colour>(c), parity);
}

// reverse_x is baked into the row, so output column x shows scene column W-1-x. Black falls
// through with level 0. For the ramp, W=640 and sx=320 give level 128.
void scene::build_row(colour c, int parity)
{
    std::uint8_t* out = rows_[c * 2 + parity].data();
    for (int x = 0; x < width_; ++x) {
        const int sx = params_.reverse_x ? width_ - 1 - x : x;
        int level[3] = {0, 0, 0};
        if (c == bars) {
            const auto& bar = bar_rgb[static_cast<long>(sx) * 8 / width_];
            for (int i = 0; i < 3; ++i)
                level[i] = bar[i] * bar_level;
        } else if (c == ramp) {
            level[0] = level[1] = level[2] = static_cast<int>(static_cast<long>(sx) * 256 / width_);
        } else if (c == white) {
            level[0] = level[1] = level[2] = 255;
        }
        const std::uint16_t rgb[3] = {lut_[0][level[0]], lut_[1][level[1]], lut_[2][level[2]]};
        put_pixel(out + static_cast<std::size_t>(x) * layout_.bytes_per_pixel, x, parity, rgb);
    }
}

// The gray8 weights sum to 256, so the luma stays on the 16-bit scale before the final >>8. For
// Bayer, the index is parity*2 + (x & 1), where x is the output column: with rggb, an odd row and
// odd column give index 3, 'b'.
void scene::put_pixel(std::uint8_t* p, int x, int parity, const std::uint16_t rgb[3]) const
{
    switch (layout_.type) {
    case pixel_layout::kind::gray8:
        p[0] = static_cast<std::uint8_t>(((77u * rgb[0] + 150u * rgb[1] + 29u * rgb[2] + 128u) >> 8) >> 8);
        break;
    case pixel_layout::kind::bayer8:
        p[0] = static_cast<std::uint8_t>(rgb[channel_of(layout_.pattern[parity * 2 + (x & 1)])] >> 8);
        break;
    case pixel_layout::kind::bayer16: {
        const std::uint16_t v = rgb[channel_of(layout_.pattern[parity * 2 + (x & 1)])];
        p[0] = static_cast<std::uint8_t>(v & 0xff); // little-endian
        p[1] = static_cast<std::uint8_t>(v >> 8);
        break;
    }
    case pixel_layout::kind::bgr:
    case pixel_layout::kind::bgrx:
        p[0] = static_cast<std::uint8_t>(rgb[2] >> 8);
        p[1] = static_cast<std::uint8_t>(rgb[1] >> 8);
        p[2] = static_cast<std::uint8_t>(rgb[0] >> 8);
        if (layout_.type == pixel_layout::kind::bgrx)
            p[3] = 0xff;
        break;
    }
}

// Copies the colour's pre-rendered pixels into a scene rectangle, mirrored as asked.
void scene::fill_scene_rect(std::uint8_t* dst, int sx, int sy, int w, int h, colour c) const
{
    // The rectangle is clipped to the frame and skipped if nothing is left. The rows are already
    // mirrored, so with reverse_x the source and destination offset is W-x1: on W=640, the scene
    // columns 0..10 land at 630.
    const int x0 = std::max(0, sx), x1 = std::min(width_, sx + w);
    const int y0 = std::max(0, sy), y1 = std::min(height_, sy + h);
    if (x0 >= x1 || y0 >= y1)
        return;
    const int ox = params_.reverse_x ? width_ - x1 : x0;
    const std::size_t offset = static_cast<std::size_t>(ox) * layout_.bytes_per_pixel;
    const std::size_t bytes = static_cast<std::size_t>(x1 - x0) * layout_.bytes_per_pixel;
    for (int y = y0; y < y1; ++y) {
        const int oy = params_.reverse_y ? height_ - 1 - y : y;
        // The row parity comes from the output row oy, so the Bayer phase matches the delivered
        // frame.
        std::memcpy(dst + oy * pitch_ + offset, row(c, oy & 1) + offset, bytes);
    }
}

void scene::draw_counter(std::uint8_t* dst, std::uint64_t n) const
{
    // The box spans c..34c. The eight digits at a 4c pitch from 2c end at 33c, leaving a c margin.
    const int c = std::max(1, height_ / 96);
    fill_scene_rect(dst, c, c, 33 * c, 7 * c, black);
    std::uint64_t rest = n % 100000000u;
    // The least significant digit is drawn first at k=7, so k=0 is the leftmost digit; leading
    // zeros are drawn.
    for (int k = 7; k >= 0; --k, rest /= 10) {
        const auto& glyph = font[rest % 10];
        for (int gy = 0; gy < 5; ++gy)
            for (int gx = 0; gx < 3; ++gx)
                if (glyph[gy] & (4 >> gx))
                    fill_scene_rect(dst, 2 * c + 4 * k * c + gx * c, 2 * c + gy * c, c, c, white);
    }
}

void scene::render(std::uint8_t* dst, std::uint64_t n) const
{
    // Bars or ramp are chosen by the mirrored scene row sy, while the parity comes from the output
    // row y. For 640x480: side 60, top 150, travel 580, step 10, so frame 100 gives left 1000 %
    // 580 = 420. The block is drawn before the counter, so the counter stays on top.
    const int split = height_ * 3 / 4;
    for (int y = 0; y < height_; ++y) {
        const int sy = params_.reverse_y ? height_ - 1 - y : y;
        std::memcpy(dst + y * pitch_, row(sy < split ? bars : ramp, y & 1), pitch_);
    }
    const int side = std::max(2, std::min(height_ / 8 & ~1, width_));
    const int top = std::max(0, (split - side) / 2) & ~1;
    const int travel = width_ - side;
    const std::uint64_t step = static_cast<std::uint64_t>(std::max(2, width_ / 64 & ~1));
    const int left = travel > 0 ? static_cast<int>((n * step) % static_cast<std::uint64_t>(travel)) & ~1 : 0;
    fill_scene_rect(dst, left, top, side, side, white);
    draw_counter(dst, n);
}

} // namespace camsim
