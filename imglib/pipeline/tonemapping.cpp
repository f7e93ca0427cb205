// Tone mapping: frame statistics, their smoothing, the sigma table and its derived tables.
#include "pipeline/tonemapping.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <iterator>

#include "kernels_c/fcc1x_packed_c.h"

namespace img_filter::tonemapping {
namespace {

using img::fourcc;

// Reciprocals of the 8-bit and 16-bit full scales, used to bring sample values to 0..1.
constexpr float inv255 = 0.003921569f;
constexpr float inv65535 = 0.000015259022f;

// How the statistics read a format.
enum class layout { none, mono8, mono16, packed_mono, bayer8, bayer16, packed_bayer };

// The kind decides how pixel_reader fetches a sample; packed is set only for the two packed kinds,
// and the reader calls it for any kind other than the four 8- and 16-bit ones.
struct format_info {
    layout kind = layout::none;
    fcc1x_packed_internal::pixel_func packed = nullptr;
};

// Exact fourcc matches are tried before the packed lookup. A packed code counts as Bayer when
// by_transform::decoded_fourcc gives a nonzero code for it. Unknown codes give layout::none, which
// every caller checks before reading pixels.
format_info info_of(uint32_t code)
{
    if (code == fourcc("Y800")) {
        return {layout::mono8};
    }
    if (code == fourcc("Y16 ")) {
        return {layout::mono16};
    }
    if (code == fourcc("BA81") || code == fourcc("GRBG") || code == fourcc("RGGB") || code == fourcc("GBRG")) {
        return {layout::bayer8};
    }
    if (code == fourcc("BA16") || code == fourcc("GB16") || code == fourcc("BG16") || code == fourcc("RG16")) {
        return {layout::bayer16};
    }
    if (const auto packed = fcc1x_packed_internal::pixel_func_of(code)) {
        const bool bayer = img::by_transform::decoded_fourcc(code) != 0;
        return {bayer ? layout::packed_bayer : layout::packed_mono, packed};
    }
    return {};
}

// Pixel (x, y) of an 8-bit, 16-bit or packed image as its (unpacked) value.
struct pixel_reader {
    // Held by reference, so a reader must not outlive the descriptor it was built from; both users
    // build it on the stack next to the descriptor.
    const img::img_descriptor& img;
    format_info info;

    // The pitch is multiplied in ptrdiff_t so that large or negative pitches do not overflow int
    // arithmetic.
    const uint8_t* line(int y) const { return img.data + std::ptrdiff_t(y) * img.pitch; }

    int operator()(int x, int y) const
    {
        switch (info.kind) {
        case layout::mono8:
        case layout::bayer8:
            return line(y)[x];
        case layout::mono16:
        case layout::bayer16: {
            uint16_t v;
            // memcpy reads the sample in host byte order without needing a 2-byte aligned address.
            std::memcpy(&v, line(y) + 2 * std::ptrdiff_t(x), 2);
            return v;
        }
        default:
            return info.packed(line(y), x);
        }
    }
};

// Smoothing of one statistic: the first frame after a reset is taken as it is, the next 20 are
// averaged in with weight 0.2, and from then on the median of the last 21 is.
void smooth(float x, float& state, float (&history)[detail::history_length], int32_t& count)
{
    // After a reset the count is 0, so the first frame sets the state outright and seeds
    // history[0].
    if (count == 0) {
        state = x;
        history[0] = x;
        count = 1;
        return;
    }
    const float v = detail::add_to_list_and_get_median(x, history, count);
    // The state moves a fifth of the way toward the list's answer: state 1.0 and value 2.0 give
    // 1.2.
    state = std::fmaf(v - state, 0.2f, state);
}

bool same_key(const detail::pow_lookup_table& t, const tonemapping_factors& f)
{
    // Exact float equality: a NaN in any key value never matches, so such factors rebuild the
    // table on every call.
    return t.intensity == f.intensity && t.global_brightness == f.global_brightness && t.luminance == f.luminance &&
           t.exponent == f.exponent;
}

void set_key(detail::pow_lookup_table& t, const tonemapping_factors& f)
{
    t.intensity = f.intensity;
    t.global_brightness = f.global_brightness;
    t.luminance = f.luminance;
    t.exponent = f.exponent;
}

void clear_precalc(detail::pow_lookup_table& t)
{
    // Only the flags are cleared; the union keeps its bytes, which are then treated as stale.
    std::fill(std::begin(t.precalc_valid), std::end(t.precalc_valid), false);
}

// True when the derived table of `kind` holds what the factors ask for. Updates pow_table first.
bool precalc_current(detail::pow_lookup_table& t, const tonemapping_factors& f, detail::precalc_kind kind)
{
    // Updating first means a changed key has already cleared every flag, so the test below fails
    // and the caller rebuilds.
    detail::update_pow_table(t, f);
    if (!t.precalc_valid[kind]) {
        return false;
    }
    // The colour-16 table is sigma times 65535 only, so scale and offset are not compared for it.
    return kind == detail::precalc_color16 || (t.precalc_scale == f.scale && t.precalc_offset == f.offset);
}

void mark_precalc(detail::pow_lookup_table& t, const tonemapping_factors& f, detail::precalc_kind kind)
{
    // The four derived tables share one union, so marking one clears the flags of the other three.
    clear_precalc(t);
    t.precalc_valid[kind] = true;
    t.precalc_scale = f.scale;
    t.precalc_offset = f.offset;
}

// NaN and negative values give 0; the float is clamped before it becomes an integer.
template <int Top> int clamp_entry(float x)
{
    // Written as a negated comparison so that NaN takes this branch along with zero and negative
    // values.
    if (!(x > 0.0f)) {
        return 0;
    }
    // Truncates toward zero: clamp_entry<255>(12.9) is 12 and clamp_entry<255>(300.7) is 255.
    return x >= float(Top) ? Top : int(x);
}

}  // namespace

namespace detail {

template <int N> float add_to_list_and_get_median(float value, float (&list)[N], int& count)
{
    if (count < N) {
        list[count] = value;
        ++count;
        return value;
    }
    // A full list shifts left by one, dropping list[0], so entries stay in arrival order.
    std::copy(list + 1, list + N, list);
    list[N - 1] = value;
    float sorted[N];
    // The median is taken from a sorted copy so that the history itself stays unsorted. With N =
    // 21, sorted[10] is the middle value.
    std::copy(list, list + N, sorted);
    std::sort(sorted, sorted + N);
    return sorted[N / 2];
}

// Only N = history_length is instantiated, matching the extern template declaration in the header.
template float add_to_list_and_get_median<history_length>(float, float (&)[history_length], int&);

img_factors calc_img_factors_for_tonemapping(const img::img_descriptor& img)
{
    const format_info info = info_of(img.fourcc);
    if (info.kind == layout::none) {
        return {0.0f, 0.0f};
    }
    const pixel_reader p{img, info};
    const bool mono = info.kind == layout::mono8 || info.kind == layout::mono16 || info.kind == layout::packed_mono;
    int64_t S = 0;
    int32_t N = 0;
    // Sampling starts at (2, 2) in steps of 8. The bounds leave room for the reads at y + 1 and x
    // + 2.
    for (int y = 2; y < img.height - 1; y += 8) {
        for (int x = 2; x < img.width - 2; x += 8) {
            if (mono) {
                // Mono samples add two neighbours, and the total is halved below. Bayer samples
                // weigh five pixels with weights summing to 6.
                S += p(x, y) + p(x + 1, y);
            } else {
                S += p(x, y) + 2 * p(x + 1, y) + p(x + 2, y) + p(x, y + 1) + p(x + 1, y + 1);
            }
            ++N;
        }
    }
    float lum = 0.0f;
    switch (info.kind) {
    case layout::mono8:
        // An all-255 mono8 image gives S = 510 N, and S >> 1 = 255 N, so lum is 1.0.
        lum = float(S >> 1) * inv255 / float(N);
        break;
    case layout::mono16:
    case layout::packed_mono:
        lum = float(S >> 1) * inv65535 / float(N);
        break;
    case layout::bayer8:
        // The divisor is 6 * 255, and below it is 6 * 65535, matching the Bayer weights. The
        // default case covers bayer16 and packed_bayer.
        lum = float(S) * 0.00065359485f / float(N);  // 1/1530
        break;
    default:
        lum = float(S) * 0.0000025431705f / float(N);  // 1/393210
        break;
    }
    // The sum cannot be negative. When the image is too small for any sample, N is 0 and lum is
    // NaN, which fails this test and is returned.
    if (lum < 0.0f) {
        return {0.0f, 0.0f};
    }
    // Every supported format gets the same exponent, 0.3. Zero is left to mean an unsupported
    // format.
    return {0.3f, lum};
}

formula_range calc_min_and_max_for_formula(const img::img_descriptor& img, const pow_lookup_table& table)
{
    const format_info info = info_of(img.fourcc);
    if (info.kind == layout::none) {
        return {0.0f, 0.0f};
    }
    const pixel_reader p{img, info};
    const uint32_t code = img.fourcc;
    // Which pixel of the line below completes the three colours of the 2x2 cell.
    const bool right_below = code == fourcc("BA81") || code == fourcc("RGGB") || code == fourcc("BG16") ||
                             code == fourcc("RG16");
    // The packed kinds are normalised on the 16-bit scale, like mono16 and bayer16.
    const float norm = (info.kind == layout::mono8 || info.kind == layout::bayer8) ? inv255 : inv65535;
    // These sentinels come back unchanged when no pixel is sampled.
    float mn = 1000000.0f;
    float mx = -1000000.0f;
    // Sampling starts at (0, 0) in steps of 8 and reads the 2x2 cell at each sample.
    for (int y = 0; y < img.height - 1; y += 8) {
        for (int x = 0; x < img.width - 2; x += 8) {
            const int c = p(x, y);
            const float v = float(c) * norm;
            float l = 0.0f;
            switch (info.kind) {
            case layout::mono8:
            case layout::mono16:
            case layout::packed_mono:
                l = v * 65535.0f;
                break;
            case layout::bayer8:
                // 85.66667 is 65535 / (3 * 255), so three full 8-bit samples give index 65535. The
                // 16-bit case averages the three samples directly.
                l = float(c + p(x + 1, y) + (right_below ? p(x + 1, y + 1) : p(x, y + 1))) * 85.66667f;
                break;
            case layout::bayer16:
                l = float(c + p(x + 1, y) + (right_below ? p(x + 1, y + 1) : p(x, y + 1))) * 0.33333334f;
                break;
            default:
                // The packed kinds average all four pixels of the 2x2 cell.
                l = float(c + p(x + 1, y) + p(x, y + 1) + p(x + 1, y + 1)) * 0.25f;
                break;
            }
            const int L = std::clamp(int(l), 0, 65535);
            // fmin and fmax return the other operand when one is NaN, so a NaN ratio never becomes
            // the minimum or maximum.
            const float F = v / (v + table.pow_table[L]);
            mn = std::fmin(mn, F);
            mx = std::fmax(mx, F);
        }
    }
    return {mn, mx};
}

void generate_pow_table_c(pow_lookup_table& table, float intensity, float exponent, float global_brightness,
                          float luminance)
{
    // sigma(k) = (A + k * B)^exponent. This blends the frame mean (weight G) with the local
    // luminance k / 65535 (weight 1 - G), both scaled by e^-intensity.
    const float E = ::expf(-intensity);
    const float A = (global_brightness * luminance) * E;
    const float B = ((1.0f - global_brightness) * inv65535) * E;
    for (int k = 1; k < 65536; ++k) {
        table.pow_table[k] = ::powf(std::fmaf(float(k), B, A), exponent);
    }
    // Entry 0 is copied from entry 1 rather than computed from k = 0.
    table.pow_table[0] = table.pow_table[1];
}

void update_pow_table(pow_lookup_table& table, const tonemapping_factors& factors)
{
    if (same_key(table, factors)) {
        return;
    }
    // The flags are cleared before the rebuild and the key is written after it.
    clear_precalc(table);
    generate_pow_table_c(table, factors.intensity, factors.exponent, factors.global_brightness, factors.luminance);
    set_key(table, factors);
}

const uint8_t* get_pow_precalc_mono8(pow_lookup_table& table, const tonemapping_factors& factors)
{
    if (!precalc_current(table, factors, precalc_mono8)) {
        const float* T = table.pow_table;
        for (int p = 0; p < 256; ++p) {
            const float fp = float(p);
            // Index 256 * p takes the 8-bit value to the 16-bit luminance scale. fp / (fp + 255
            // sigma) equals v / (v + sigma) with v = p / 255. With scale 1, offset 0, sigma 0.5
            // and p = 255, the ratio is 2/3 and x is about 170.7, stored as 170.
            const float x = 256.0f * std::fmaf(factors.scale, fp / std::fmaf(255.0f, T[256 * p], fp), factors.offset);
            table.precalc.mono8[p] = uint8_t(clamp_entry<255>(x));
        }
        mark_precalc(table, factors, precalc_mono8);
    }
    return table.precalc.mono8;
}

const uint16_t* get_pow_precalc_mono16(pow_lookup_table& table, const tonemapping_factors& factors)
{
    if (!precalc_current(table, factors, precalc_mono16)) {
        const float* T = table.pow_table;
        for (int p = 0; p < 65536; ++p) {
            const float fp = float(p);
            // Here p is the luminance index itself, and fp / (fp + 65535 sigma) equals v / (v +
            // sigma) with v = p / 65535.
            const float x = 65535.0f * std::fmaf(factors.scale, fp / std::fmaf(65535.0f, T[p], fp), factors.offset);
            table.precalc.mono16[p] = uint16_t(clamp_entry<65535>(x));
        }
        mark_precalc(table, factors, precalc_mono16);
    }
    return table.precalc.mono16;
}

const pow_table_color8& get_pow_precalc_color8(pow_lookup_table& table, const tonemapping_factors& factors)
{
    if (!precalc_current(table, factors, precalc_color8)) {
        const float* T = table.pow_table;
        for (int p = 0; p < 256; ++p) {
            const float v = float(p) * inv255;
            for (int L = 0; L < 256; ++L) {
                // Row p is the pixel value and column L is the 8-bit luminance, read from sigma at
                // 256 * L; 65536 entries are built per rebuild.
                const float x = 255.0f * std::fmaf(factors.scale, v / (v + T[256 * L]), factors.offset);
                table.precalc.color8[p][L] = uint8_t(clamp_entry<255>(x));
            }
        }
        mark_precalc(table, factors, precalc_color8);
    }
    return table.precalc.color8;
}

const float* get_pow_precalc_color16(pow_lookup_table& table, const tonemapping_factors& factors)
{
    if (!precalc_current(table, factors, precalc_color16)) {
        for (int k = 0; k < 65536; ++k) {
            table.precalc.color16[k] = table.pow_table[k] * 65535.0f;
        }
        mark_precalc(table, factors, precalc_color16);
    }
    return table.precalc.color16;
}

tonemapping_factors calc_tonemapping_apply_factors(alg_context& ctx, const img::img_descriptor& img, float intensity,
                                                   float global_brightness)
{
    // With the counts back at 0, each of the three histories restarts with the first frame that
    // reaches smooth.
    if (!ctx.initialized) {
        ctx.exponent_count = 0;
        ctx.min_count = 0;
        ctx.max_count = 0;
        ctx.initialized = true;
    }
    const img_factors measured = calc_img_factors_for_tonemapping(img);
    // An unsupported format returns all-zero factors and leaves the histories untouched.
    if (measured.exponent == 0.0f) {
        return {};
    }
    smooth(measured.exponent, ctx.exponent, ctx.exponent_history, ctx.exponent_count);
    // The table uses the smoothed exponent but this frame's unsmoothed luminance.
    tonemapping_factors f{intensity, global_brightness, measured.luminance, ctx.exponent, 0.0f, 0.0f};
    // The table matches (I, G, luminance, exponent) from here on, and no derived table does.
    update_pow_table(ctx.pow_lut, f);
    clear_precalc(ctx.pow_lut);
    const formula_range range = calc_min_and_max_for_formula(img, ctx.pow_lut);
    // The range is measured with the table just built, then smoothed in its own history. Max and
    // min keep separate histories, so their order does not matter.
    smooth(range.max, ctx.formula_max, ctx.max_history, ctx.max_count);
    smooth(range.min, ctx.formula_min, ctx.min_history, ctx.min_count);
    const float r = ctx.formula_max - ctx.formula_min;
    // A zero, negative or NaN spread gives all-zero factors, although all three histories have
    // already advanced.
    if (!(r > 0.0f)) {
        return {};
    }
    f.scale = 1.0f / r;
    // This maps [min, max] onto [0, 1]. For min 0.2 and max 0.7, scale is 2 and offset is -0.4, so
    // 0.7 becomes 1.0.
    f.offset = -(ctx.formula_min / r);
    return f;
}

}  // namespace detail

void mark_reset_context(detail::alg_context& ctx)
{
    // Only the flag is cleared. The histories restart at the next computation, and the sigma table
    // and its key are kept.
    ctx.initialized = false;
}

uint32_t get_scratch_space_size(img::img_type img)
{
    if (img.fourcc == img::fourcc("Y800") || img.fourcc == img::fourcc("Y16 ")) {
        return 0;
    }
    // A negative width counts as 0. At 640 pixels and 16 bits per pixel, one line is 1280 bytes
    // and the result is 2560; the result is capped at UINT32_MAX.
    const int64_t line = int64_t(std::max(img.width, 0)) * img::get_bits_per_pixel(img.fourcc) / 8;
    return uint32_t(std::min<int64_t>(2 * line, UINT32_MAX));
}

uint32_t get_scratch_space_size(const img::img_descriptor& img)
{
    return get_scratch_space_size(img::img_type(img));
}

bool can_apply_tonemapping(img::img_type img)
{
    const layout k = info_of(img.fourcc).kind;
    // The packed formats are excluded here, although can_calc_tonemapping_factors accepts them.
    return k == layout::mono8 || k == layout::mono16 || k == layout::bayer8 || k == layout::bayer16;
}

bool can_calc_tonemapping_factors(img::img_type img)
{
    return info_of(img.fourcc).kind != layout::none;
}

tonemapping_factors calc_tonemapping_factors(img::img_descriptor img, detail::alg_context& ctx, float intensity,
                                             float global_brightness)
{
    intensity = std::fmax(std::fmin(intensity, 8.0f), -8.0f);
    global_brightness = std::fmax(std::fmin(global_brightness, 1.0f), 0.0f);
    return detail::calc_tonemapping_apply_factors(ctx, img, intensity, global_brightness);
}

}  // namespace img_filter::tonemapping
