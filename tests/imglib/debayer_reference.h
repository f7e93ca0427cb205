// Deliberately plain per-pixel edge-sensing debayers and image helpers for the kernel tests.
// Two rule sets: the portable kernel's truncating means and the NEON kernel's rounded ones.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "pipeline/img_types.h"
#include "pipeline/kernel_func_list.h"
#include "test_image.h"

namespace kvr_test {

enum class site_colour { red, green, blue };

// Colour of column x on a line of the given pattern.
inline site_colour colour_at(img::by_transform::by_pattern p, int x)
{
    using img::by_transform::by_pattern;
    const bool even = (x % 2) == 0;
    switch (p) {
    case by_pattern::bg: return even ? site_colour::blue : site_colour::green;
    case by_pattern::gb: return even ? site_colour::green : site_colour::blue;
    case by_pattern::gr: return even ? site_colour::green : site_colour::red;
    case by_pattern::rg: return even ? site_colour::red : site_colour::green;
    }
    return site_colour::green;
}

struct rgb {
    int r, g, b;
};

// portable: truncated sums ((a + b) >> 1, (a + b + c + d) >> 2, the smoothing's >> 3), matrix
// sums in 32 bits cut toward zero. neon: rounded means avg(a, b) = (a + b + 1) >> 1, nested for
// four values, matrix sums wrapping in 16 bits and rounded by (s + 32) >> 6.
enum class debayer_rules { portable, neon };

// The rules the pipeline's edge debayer follows on this build for even sizes of at least 32.
#if defined(__ARM_NEON)
constexpr debayer_rules pipeline_rules = debayer_rules::neon;
#else
constexpr debayer_rules pipeline_rules = debayer_rules::portable;
#endif

inline int avg(int a, int b)
{
    return (a + b + 1) >> 1;
}

inline int mean2(int a, int b, debayer_rules rules)
{
    return rules == debayer_rules::neon ? avg(a, b) : (a + b) >> 1;
}

// (a, b) and (c, d) are the pairs the rounded rule averages first.
inline int mean4(int a, int b, int c, int d, debayer_rules rules)
{
    return rules == debayer_rules::neon ? avg(avg(a, b), avg(c, d)) : (a + b + c + d) >> 2;
}

// Site rules straight from their definition, one pixel at a time; prev/cur/next are lines.
inline rgb reference_site(const uint8_t* prev, const uint8_t* cur, const uint8_t* next,
                          img::by_transform::by_pattern pattern, int x, bool smooth_green,
                          debayer_rules rules = debayer_rules::portable)
{
    const site_colour own = colour_at(pattern, x);
    const int l = cur[x - 1], r_ = cur[x + 1], u = prev[x], d = next[x];
    const int ul = prev[x - 1], ur = prev[x + 1], dl = next[x - 1], dr = next[x + 1];
    int r = 0, g = 0, b = 0;
    if (own != site_colour::green) {
        const int dh = std::abs(l - r_);
        const int dv = std::abs(u - d);
        if (dh < dv) {
            g = mean2(l, r_, rules);
        } else if (dv < dh) {
            g = mean2(u, d, rules);
        } else {
            g = mean4(l, r_, u, d, rules);
        }
        const int cross = mean4(ul, ur, dl, dr, rules);
        (own == site_colour::red ? r : b) = cur[x];
        (own == site_colour::red ? b : r) = cross;
        return {r, g, b};
    }
    g = cur[x];
    if (smooth_green && std::abs(ul - ur) <= 6 && std::abs(ul - dl) <= 6) {
        g = rules == debayer_rules::neon ? avg(cur[x], mean4(ul, ur, dl, dr, rules))
                                         : (ul + ur + dl + dr + 4 * cur[x]) >> 3;
    }
    const int line = mean2(l, r_, rules);
    const int cross = mean2(u, d, rules);
    const bool line_red = colour_at(pattern, x - 1) == site_colour::red;
    (line_red ? r : b) = line;
    (line_red ? b : r) = cross;
    return {r, g, b};
}

inline int reference_matrix_channel(const int16_t* row, const rgb& v,
                                    debayer_rules rules = debayer_rules::portable)
{
    const int sum = row[0] * v.r + row[1] * v.g + row[2] * v.b;
    if (rules == debayer_rules::neon) {
        const int s = int16_t(uint16_t(sum));  // products and sums modulo 2^16, read as signed
        const int out = (s + 32) >> 6;
        return out < 0 ? 0 : (out > 255 ? 255 : out);
    }
    if (sum < 0) {
        return 0;
    }
    return sum / 64 > 255 ? 255 : sum / 64;
}

// The whole band, top-down in source line order, `bytes` per pixel (3 or 4). The source view
// may read one line above/below when the band's flags allow it. Border columns repeat their
// inner neighbour; an odd last column or line repeats the one before it.
inline std::vector<uint8_t> reference_debayer(const img::img_descriptor& src,
                                              const img_filter::transform::by_edge::options& opt,
                                              int bytes, debayer_rules rules = debayer_rules::portable)
{
    const int w = src.width;
    const int h = src.height;
    const auto pats = img::by_transform::pattern_of(src.fourcc);
    auto line = [&](int y) { return src.data + std::ptrdiff_t(y) * src.pitch; };
    std::vector<uint8_t> out(std::size_t(w) * h * bytes);
    for (int y = 0; y < h; ++y) {
        const int yc = (h % 2 == 1 && y == h - 1) ? h - 2 : y;
        const auto pattern = yc % 2 == 0 ? pats.even : pats.odd;
        const bool has_above = yc > 0 || (src.flags & img::lines_above_valid);
        const bool has_below = yc < h - 1 || (src.flags & img::lines_below_valid);
        const uint8_t* prev = has_above ? line(yc - 1) : line(yc + 1);
        const uint8_t* next = has_below ? line(yc + 1) : line(yc - 1);
        for (int x = 0; x < w; ++x) {
            const int xc = x == 0 ? 1 : (x == w - 1 ? w - 2 : x);
            rgb v = reference_site(prev, line(yc), next, pattern, xc, opt.smooth_green, rules);
            if (opt.apply_color_matrix) {
                const int16_t* m = opt.color_matrix.m;
                v = {reference_matrix_channel(m, v, rules), reference_matrix_channel(m + 3, v, rules),
                     reference_matrix_channel(m + 6, v, rules)};
            }
            uint8_t* px = &out[(std::size_t(y) * w + x) * bytes];
            px[0] = uint8_t(v.b);
            px[1] = uint8_t(v.g);
            px[2] = uint8_t(v.r);
            if (bytes == 4) {
                px[3] = 255;
            }
        }
    }
    return out;
}

// Reads `lines` destination lines of `bytes_per_line` into a top-down vector, following
// the picture's order: line y at data + y * pitch.
inline std::vector<uint8_t> read_lines(const uint8_t* data, std::ptrdiff_t pitch, int lines,
                                       int bytes_per_line)
{
    std::vector<uint8_t> out;
    out.reserve(std::size_t(lines) * bytes_per_line);
    for (int y = 0; y < lines; ++y) {
        const uint8_t* p = data + y * pitch;
        out.insert(out.end(), p, p + bytes_per_line);
    }
    return out;
}

// Byte equality that reports the first difference instead of printing whole images.
inline testing::AssertionResult same_bytes(const std::vector<uint8_t>& actual,
                                           const std::vector<uint8_t>& expected)
{
    if (actual.size() != expected.size()) {
        return testing::AssertionFailure() << "sizes " << actual.size() << " and " << expected.size();
    }
    for (std::size_t i = 0; i < actual.size(); ++i) {
        if (actual[i] != expected[i]) {
            return testing::AssertionFailure() << "first difference at byte " << i << ": "
                                               << int(actual[i]) << " instead of " << int(expected[i]);
        }
    }
    return testing::AssertionSuccess();
}

// Mostly flat with small noise, sharp edges and a few extremes: reaches every branch of the
// gradient test and both sides of the smoothing thresholds.
inline void fill_structured(uint8_t* p, int w, int h, std::ptrdiff_t pitch, unsigned seed)
{
    std::mt19937 rng(seed);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            int v = ((x / 5 + y / 7) % 2) ? 200 : 60;
            v += int(rng() % 15) - 7;
            if (rng() % 97 == 0) {
                v = (rng() % 2) ? 0 : 255;
            }
            p[y * pitch + x] = uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v));
        }
    }
}

}  // namespace kvr_test
