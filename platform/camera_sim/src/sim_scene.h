// The simulated camera's picture: a fixed test scene rendered into one frame of the negotiated format.
//
// Scene (colour, 8-bit levels, before the camera's processing), for a W x H frame and frame
// number n (0 for the first frame after start):
// - rows y < 3H/4: eight vertical bars, bar i = x * 8 / W, coloured (R, G, B) with L = 192:
//   white (L,L,L), yellow (L,L,0), cyan (0,L,L), green (0,L,0), magenta (L,0,L), red (L,0,0),
//   blue (0,0,L), black (0,0,0);
// - rows y >= 3H/4: a grey ramp, level x * 256 / W;
// - a white (255) square block, side s = max(2, H/8 rounded down to even), top at
//   ((3H/4 - s) / 2) rounded down to even, left at (n * step mod (W - s)) rounded down to
//   even, step = max(2, W/64 rounded down to even);
// - the frame counter: n mod 10^8 as eight decimal digits in a 3x5 pixel font scaled by
//   c = max(1, H/96), white on a black box of (33c x 7c) at (c, c); digit k's top-left
//   font pixel is at (2c + 4kc, 2c).
// Processing per channel (red, green, blue) with gain k: x = min(1, level / 255 * k),
// x = x ^ (1 / gamma), inverted (1 - x) when asked; 16-bit value round(x * 65535), 8-bit
// value the 16-bit one >> 8. Reverse X / Y mirror the processed scene: output (x, y) shows
// scene (W-1-x, y) / (x, H-1-y).
// Output: Bayer formats keep in each pixel the channel the pattern names at (x & 1, y & 1)
// of the delivered frame (8-bit, or 16-bit little-endian); GRAY8 is the luma
// (77 R + 150 G + 29 B + 128) >> 8 of the 16-bit channels, then >> 8; BGR and BGRx are
// blue, green, red (and 0xFF) bytes.
#pragma once

#include "sim_camera.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace camsim {

struct pixel_layout {
    enum class kind { gray8, bayer8, bayer16, bgr, bgrx } type = kind::gray8;
    int bytes_per_pixel = 1;
    char pattern[4] = {}; // Bayer: channel letters of the 2x2 cell, row by row
};

// The layout of a GStreamer format this camera can stream; nullopt for any other.
std::optional<pixel_layout> layout_for(const std::string& media, const std::string& format);

class scene {
public:
    // Sets the frame geometry; allocates everything rendering needs.
    void configure(const pixel_layout& layout, int width, int height);
    // Re-derives the pre-rendered rows after a property change.
    void set_params(const scene_params& params);

    std::size_t frame_size() const { return pitch_ * static_cast<std::size_t>(height_); }
    // Writes frame n into dst (frame_size() bytes); allocates nothing.
    void render(std::uint8_t* dst, std::uint64_t n) const;

private:
    enum colour { bars, ramp, white, black, colour_count };

    void build_row(colour c, int parity);
    void put_pixel(std::uint8_t* p, int x, int parity, const std::uint16_t rgb[3]) const;
    void fill_scene_rect(std::uint8_t* dst, int sx, int sy, int w, int h, colour c) const;
    void draw_counter(std::uint8_t* dst, std::uint64_t n) const;
    const std::uint8_t* row(colour c, int parity) const
    {
        return rows_[c * 2 + parity].data();
    }

    pixel_layout layout_;
    int width_ = 0, height_ = 0;
    std::size_t pitch_ = 0;
    scene_params params_;
    std::array<std::array<std::uint16_t, 256>, 3> lut_{};
    std::array<std::vector<std::uint8_t>, colour_count * 2> rows_;
};

} // namespace camsim
