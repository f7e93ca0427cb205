// k520 pixel fix: scratch sizing, sampling of 2x4 cells and the gain table.
#include "pipeline/k520_pixelfix_internal.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <iterator>

namespace img_filter::k520_pixelfix {

// For example, 10x9 gives ceil(10/4) = 3 cells by ceil(9/8) = 2 rows, so 4 * (6 + 2212) = 8872
// bytes. Negative sizes count as 0.
uint32_t get_scratch_space_size(img::img_type img)
{
    constexpr uint64_t fixed_words = 2212;
    const uint64_t w = uint64_t(std::max(img.width, 0));
    const uint64_t h = uint64_t(std::max(img.height, 0));
    return uint32_t(std::min<uint64_t>(4 * ((w + 3) / 4 * ((h + 7) / 8) + fixed_words), UINT32_MAX));
}

}  // namespace img_filter::k520_pixelfix

namespace k520_pixelfix_internal {

// Keeps the cell means, which cell_mean() places right after the struct, inside the words reserved
// for the state by the size above.
static_assert(sizeof(pixelfix_state_int) <= 4 * 2212, "the fixed state must fit the reserved words");

namespace {

// Each cell 4 wide and 8 high is sampled by its first two columns in its first four lines, as
// px[2r + c] for line r and column c. The eight-pixel sum gives the cell's level 0..255 by
// mean_shift (sum/8 for 8 bits, sum/2048 for 16 bits). Sums below threshold add to class sum >>
// class_shift, which is 0..7: for 8 bits, 1919 >> 8 is 7, so cells averaging 240 or more join no
// class. Class sums only add, so they build up until the state is cleared.
template <typename T, uint64_t threshold, int class_shift, int mean_shift>
void calc_brightness(const img::img_descriptor& img, pixelfix_state_int& state)
{
    if (img.width <= 0 || img.height <= 0) return;
    const int cells = (img.width + 3) / 4;
    int32_t* means = cell_mean(state);
    for (int y = 0, j = 0; y < img.height; y += 8, ++j) {
        const uint8_t* base = img.data + std::ptrdiff_t(y) * img.pitch;
        for (int i = 0; i < cells; ++i) {
            uint64_t px[8];
            for (int r = 0; r < 4; ++r) {
                const T* line = reinterpret_cast<const T*>(base + std::ptrdiff_t(r) * img.pitch) + 4 * i;
                px[2 * r] = line[0];
                px[2 * r + 1] = line[1];
            }
            uint64_t s = 0;
            for (uint64_t v : px) s += v;
            means[j * cells + i] = int32_t(s >> mean_shift);
            if (s < threshold) {
                pixelfix_class_stats& c = state.class_stats[s >> class_shift];
                for (int k = 0; k < 8; ++k) c.sum[k] += px[k];
                ++c.count;
            }
        }
    }
}

// Works in blocks of 4 lines by 2 columns; each block takes the gain row of the level its 4x8 cell
// got when sampled. Gain g[2r + c] matches the sampling position, and the product is clamped to
// max_value and truncated on conversion.
template <typename T, int max_value>
void apply_gains(const img::img_descriptor& img, pixelfix_state_int& state)
{
    const int cells = (img.width + 3) / 4;
    const int32_t* means = cell_mean(state);
    constexpr float top = float(max_value);
    for (int y = 0; y < img.height; y += 4) {
        uint8_t* base = img.data + std::ptrdiff_t(y) * img.pitch;
        const int32_t* row = means + (y >> 3) * cells;
        for (int x = 0; x < img.width; x += 2) {
            const float* g = state.gain_table[row[x >> 2]];
            for (int r = 0; r < 4; ++r) {
                T* p = reinterpret_cast<T*>(base + std::ptrdiff_t(r) * img.pitch) + x;
                p[0] = T(std::min(float(p[0]) * g[2 * r], top));
                p[1] = T(std::min(float(p[1]) * g[2 * r + 1], top));
            }
        }
    }
}

}  // namespace

// Zeroes the sums, counts and valid flags of all nine entries, totals included, and must run
// before sampling because sampling only adds; the gain table is left for the build step.
void pixelfix_clear_and_setup_state(pixelfix_state_int& state)
{
    for (auto& c : state.class_stats) {
        std::fill(std::begin(c.sum), std::end(c.sum), 0);
        c.count = 0;
        c.valid = 0;
    }
}

void pixelfix_calc_brightness_y8(img::img_descriptor img, pixelfix_state_int& state)
{
    calc_brightness<uint8_t, 1920, 8, 3>(img, state);
}

void pixelfix_calc_brightness_y16(img::img_descriptor img, pixelfix_state_int& state)
{
    calc_brightness<uint16_t, 1920 * 256, 16, 11>(img, state);
}

void pixelfix_build_precalc_table(pixelfix_state_int& state)
{
    auto& cs = state.class_stats;
    // The totals are summed from classes 0..7 before any class is turned into means.
    auto& total = cs[8];
    for (int k = 0; k < 8; ++k) {
        total.sum[k] = 0;
        for (int c = 0; c < 8; ++c) total.sum[k] += cs[c].sum[k];
    }
    total.count = 0;
    for (int c = 0; c < 8; ++c) total.count += cs[c].count;

    for (int c = 0; c < 7; ++c) {
        // A class with more than 4096 cells becomes per-position means. Class 0 is judged here too
        // but is replaced below.
        cs[c].valid = cs[c].count > 4096;
        if (cs[c].valid) {
            for (auto& s : cs[c].sum) s /= cs[c].count;
        }
    }
    for (int k = 0; k < 8; ++k) {
        // Classes 0 and 7 always take the overall means, or 255 at every position when nothing was
        // sampled, and count as valid.
        total.sum[k] = total.count == 0 ? 255 : total.sum[k] / total.count;
        cs[0].sum[k] = cs[7].sum[k] = total.sum[k];
    }
    cs[0].valid = cs[7].valid = 1;

    float gain[8][8] = {};
    for (int c = 0; c < 8; ++c) {
        if (!cs[c].valid) continue;
        // Each position's gain lifts it to the brightest position of its class: means of 100 and
        // 125 give 1.25 for the first. A mean of 0 gives a gain of 0.
        const float w = float(*std::max_element(std::begin(cs[c].sum), std::end(cs[c].sum)));
        for (int k = 0; k < 8; ++k) gain[c][k] = cs[c].sum[k] != 0 ? w / float(cs[c].sum[k]) : 0.0f;
    }
    for (int i = 1; i < 7; ++i) {
        if (cs[i].valid) continue;
        int a = -1, d = 8;
        for (int c = i - 1; c >= 1; --c) {
            if (cs[c].valid) {
                a = c;
                break;
            }
        }
        for (int c = i + 1; c <= 6; ++c) {
            if (cs[c].valid) {
                d = c;
                break;
            }
        }
        // A class without enough cells mixes the nearest valid class below (searched down to 1,
        // else class 0) and the nearest valid class above (searched up to 6, else class 7) by
        // distance. For example, i = 3 with only a = 1 valid below and none above (d = 8) weighs
        // class 1 by 5/7 and class 7 by 2/7.
        const float* ga = gain[a < 0 ? 0 : a];
        const float* gd = gain[d > 7 ? 7 : d];
        const float wa = float((d - a) - (i - a)) / float(d - a);
        const float wd = float((d - a) - (d - i)) / float(d - a);
        for (int k = 0; k < 8; ++k) gain[i][k] = std::fma(wa, ga[k], wd * gd[k]);
    }

    std::memset(state.gain_table, 0, sizeof state.gain_table);
    for (int v = 0; v < 256; ++v) {
        // A level v sits at v/32 between classes, with weights 1 - f and f, where f is the
        // fraction. So v = 80 mixes classes 2 and 3 equally, and any v from 224 up uses class 7
        // alone.
        const float h = float(v) * 0.03125f;
        const int lo = int(h);
        const int up = std::min(lo + 1, 7);
        const float f = h - float(lo);
        for (int k = 0; k < 8; ++k)
            state.gain_table[v][k] = std::fma(gain[lo][k], (1.0f - h) + float(lo), f * gain[up][k]);
    }
}

void pixelfix_apply_gains(img::img_descriptor img, pixelfix_state_int& state)
{
    // Empty images are skipped, and codes other than "Y16 " and "Y800" are left untouched.
    if (img.width <= 0 || img.height <= 0) return;
    if (img.fourcc == img::fourcc("Y16 ")) {
        apply_gains<uint16_t, 65535>(img, state);
    } else if (img.fourcc == img::fourcc("Y800")) {
        apply_gains<uint8_t, 255>(img, state);
    }
}

}  // namespace k520_pixelfix_internal
