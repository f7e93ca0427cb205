// Matrix demosaics of the NEON module: a per-pixel model of their single-precision sequences
// (the 8-bit and the 16-bit order differ) on the worked values, and on NEON builds both kernels
// value for value against it over every Bayer code, destination, band flag with real lines
// beyond the view, the heights around the line-pair limits and the widths at each step edge;
// the sizes they hand to the portable kernel, and destinations they do not write. Elsewhere
// the getter declines everything.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "kernels_c/by_matrix_c.h"
#include "kernels_neon/neon_getters.h"
#include "kernels_neon/neon_kernels.h"
#include "neon_test_images.h"

namespace {

using by_matrix_impl::by_alg_options;
using by_matrix_impl::mul_factors_for_by;
using kvr_test::code_of;
using kvr_test::band_source;
using kvr_test::code_name;
using kvr_test::page_dst;
using kvr_test::test_image;

// Picks which of the kernels' two single-precision step sequences model_value follows; by8 for
// 8-bit sources and by16 for 16-bit ones.
enum class order { by8, by16 };

// The six neighbour sums S, H1, H2, V1, D, V2 of one pixel.
struct sums6 {
    // s is the centre sample, h1 its left and right neighbours, h2 the samples two columns away,
    // v1 those above and below, d the four diagonals and v2 the samples two lines above and below.
    float s, h1, h2, v1, d, v2;
};

// One output value in the kernel's own order of single-precision steps.
float model_value(const mul_factors_for_by& f, int k, const sums6& n, order o)
{
    // Each factor set holds six weights per output channel, in the order s, h1, h2, v1, d, v2,
    // followed by three offsets at indexes 18, 19 and 20.
    const float* w = f.f + 6 * k;
    float t;
    // Both sequences add the same terms, but each fused multiply-add rounds once, so a different
    // order can change the last bits and the model must follow each kernel's own order to match
    // value for value.
    if (o == order::by8) {
        t = w[3] * n.v1;
        t = std::fmaf(w[0], n.s, t);
        t = f.f[18 + k] + t;
        t = std::fmaf(w[5], n.v2, t);
        t = std::fmaf(w[1], n.h1, t);
        t = std::fmaf(w[2], n.h2, t);
        t = std::fmaf(w[4], n.d, t);
    } else {
        t = w[0] * n.s;
        t = f.f[18 + k] + t;
        t = std::fmaf(w[3], n.v1, t);
        t = std::fmaf(w[1], n.h1, t);
        t = std::fmaf(w[2], n.h2, t);
        t = std::fmaf(w[5], n.v2, t);
        t = std::fmaf(w[4], n.d, t);
    }
    return t;
}

// Cut toward zero to a saturated 32-bit integer (NaN 0), then clamped to 0..top.
int model_sample(float t, int top)
{
    if (std::isnan(t)) {
        return 0;
    }
    // The truncation is done in double and saturated to the 32-bit range before the clamp, so
    // 254.99 becomes 254, -10 becomes 0 and 1e12 becomes 2147483647 and then top.
    const double c = std::trunc(double(t));
    const double i = c < -2147483648.0 ? -2147483648.0 : (c > 2147483647.0 ? 2147483647.0 : c);
    return i < 0 ? 0 : (i > top ? top : int(i));
}

// Channels 0, 1, 2 of every pixel of the view, in source line order.
struct model_picture {
    // Pixels are stored line by line at y * w + x, each with channels 0, 1, 2.
    int w, h;
    std::vector<std::array<int, 3>> px;
    const std::array<int, 3>& at(int x, int y) const { return px[std::size_t(y) * w + x]; }
};

model_picture model_demosaic(const test_image& src, uint32_t code, uint32_t flags, const by_alg_options& opt,
                             uint32_t dst_code)
{
    const bool wide = src.sample() == 2;
    const int top = wide ? 65535 : 255;
    // The factor sets are built for the destination code with top as the full-scale value;
    // sets.pos is indexed by the Bayer position chosen below.
    const auto sets = by_matrix_impl::calc_by_mat_factors(opt, dst_code, float(top));
    const auto pats = img::by_transform::pattern_of(code);
    const int w = src.width(), h = src.height();
    model_picture out{w, h, std::vector<std::array<int, 3>>(std::size_t(w) * h)};
    for (int y = 0; y < h; ++y) {
        // A row the flags do not allow: distance 1 from the other side, distance 2 the line's own.
        int rows[5];
        for (int d = -2; d <= 2; ++d) {
            int r = y + d;
            if (r < 0 && !(flags & img::lines_above_valid)) {
                r = d == -1 ? y + 1 : y;
            }
            if (r >= h && !(flags & img::lines_below_valid)) {
                r = d == 1 ? y - 1 : y;
            }
            rows[d + 2] = r;
        }
        // Even and odd lines take their own pattern from pattern_of; on odd columns the low bit of
        // that pattern is flipped at the factor lookup.
        const int pattern = int(y % 2 == 0 ? pats.even : pats.odd);
        // Only columns 2 to w - 3 have a full 5x5 neighbourhood; the outer two columns on each
        // side are filled afterwards.
        for (int x = 2; x < w - 2; ++x) {
            auto p = [&](int r, int c) { return float(src.get(c, rows[r])); };
            const sums6 n{p(2, x),
                          p(2, x - 1) + p(2, x + 1),
                          p(2, x - 2) + p(2, x + 2),
                          p(1, x) + p(3, x),
                          p(1, x - 1) + p(1, x + 1) + p(3, x - 1) + p(3, x + 1),
                          p(0, x) + p(4, x)};
            const mul_factors_for_by& f = sets.pos[x % 2 == 0 ? pattern : pattern ^ 1];
            for (int k = 0; k < 3; ++k) {
                out.px[std::size_t(y) * w + x][k] = model_sample(model_value(f, k, n, wide ? order::by16 : order::by8), top);
            }
        }
        // Columns 0 and 1 repeat column 2, and the last two columns repeat column w - 3; for width
        // 20, columns 18 and 19 take column 17.
        for (int x : {0, 1}) {
            out.px[std::size_t(y) * w + x] = out.at(2, y);
        }
        for (int x : {w - 2, w - 1}) {
            out.px[std::size_t(y) * w + x] = out.at(w - 3, y);
        }
    }
    return out;
}

by_alg_options neutral()
{
    // The default colour matrix with the values 0, 0, 1, 0 that the uniform-source test uses as
    // its neutral options.
    return {img::default_color_matrix, false, 0.0f, 0.0f, 1.0f, 0.0f};
}

TEST(NeonByMatrixModel, ClampsAndCutsTowardZero)
{
    // A factor set of 1 at the centre of each channel copies the centre; all weights 0 with
    // offsets -10, 300 and 254.99 gives 0, 255 and 254.
    mul_factors_for_by copy{};
    // Indexes 0, 6 and 12 are the centre weights of channels 0, 1 and 2, so each channel returns
    // the centre sample 77.
    copy.f[0] = copy.f[6] = copy.f[12] = 1.0f;
    mul_factors_for_by offsets{};
    // With every weight 0, each channel returns its offset alone, so the clamp and truncation
    // decide the result.
    offsets.f[18] = -10.0f;
    offsets.f[19] = 300.0f;
    offsets.f[20] = 254.99f;
    for (order o : {order::by8, order::by16}) {
        const sums6 n{77, 500, 400, 300, 1000, 200};
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(model_sample(model_value(copy, k, n, o), 255), 77);
        }
        EXPECT_EQ(model_sample(model_value(offsets, 0, n, o), 255), 0);
        EXPECT_EQ(model_sample(model_value(offsets, 1, n, o), 255), 255);
        EXPECT_EQ(model_sample(model_value(offsets, 2, n, o), 255), 254);
    }
    mul_factors_for_by wide{};
    wide.f[18] = -1.0f;
    // 1e12 overflows any 16-bit sample and saturates before being clamped to 65535.
    wide.f[19] = 1e12f;
    wide.f[20] = 65534.99f;
    EXPECT_EQ(model_sample(model_value(wide, 0, {}, order::by16), 65535), 0);
    EXPECT_EQ(model_sample(model_value(wide, 1, {}, order::by16), 65535), 65535);
    EXPECT_EQ(model_sample(model_value(wide, 2, {}, order::by16), 65535), 65534);
}

// The kernel on this build (the model elsewhere) over a uniform image.
std::array<int, 4> uniform_pixel(const char* src_code, const char* dst_code, int value, const by_alg_options& opt)
{
    // A third character of '1' marks the 16-bit codes, such as BA16 and RG16.
    const bool wide = src_code[2] == '1';
    const int w = 24, h = 4, sample = wide ? 2 : 1;
    test_image src = band_source(w, h, sample, 0, 1);
    // Lines -2 and -1 and the lines below the view are filled too, so any neighbour a kernel reads
    // holds the same value.
    for (int y = -2; y < h + src.lines_below(); ++y) {
        for (int x = 0; x < w; ++x) {
            src.set(x, y, value);
        }
    }
#if defined(__ARM_NEON)
    // The destination has four samples per pixel, read back below with the alpha sample last.
    test_image dst = page_dst(w, h, sample, 1, 4);
    auto k = neon_get_transform_by_matrix_func({code_of(dst_code), w, h, 0}, {code_of(src_code), w, h, 0});
    k(dst.view_as(code_of(dst_code)), src.view_as(code_of(src_code)), opt);
    return {dst.get(4 * 5 + 2, 1), dst.get(4 * 5 + 1, 1), dst.get(4 * 5, 1), dst.get(4 * 5 + 3, 1)};
#else
    const auto m = model_demosaic(src, code_of(src_code), 0, opt, code_of(dst_code));
    const auto& c = m.at(5, 1);
    // The model has no fourth channel, so the full value is returned for it.
    return {c[0], c[1], c[2], wide ? 65535 : 255};
#endif
}

TEST(NeonByMatrix, UniformSourcesWithNeutralAndExtremeBrightness)
{
    // Neutral: red weights sum to slightly more than 1, green to slightly less.
    for (int v = 1; v <= 255; v += 1) {
        const auto p = uniform_pixel("RGGB", "BGR4", v, neutral());
        ASSERT_EQ(p[0], v) << v;
        ASSERT_EQ(p[1], v - 1) << v;
        ASSERT_EQ(p[3], 255);
    }
    // At 16 bits the same factors show: red up to 0.2 % above the value, green below it.
    for (int v : {1, 1000, 32768, 65000, 65535}) {
        const auto p = uniform_pixel("BA16", "RGB6", v, neutral());
        EXPECT_GE(p[0], v) << v;
        EXPECT_LE(p[0], std::min(65535, int(v * 1.002))) << v;
        EXPECT_LE(p[1], v) << v;
        EXPECT_GE(p[1], int(v * 0.998) - 1) << v;
        EXPECT_EQ(p[3], 65535);
    }
    // Brightness of +1 or -1 is expected to drive every channel to full scale or to 0 for both
    // 8-bit destinations and at 16 bits.
    by_alg_options white = neutral(), black = neutral();
    white.brightness = 1.0f;
    black.brightness = -1.0f;
    for (const char* dst : {"BGR3", "BGR4"}) {
        const auto w = uniform_pixel("GBRG", dst, 90, white), b = uniform_pixel("GBRG", dst, 90, black);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(w[k], 255) << dst;
            EXPECT_EQ(b[k], 0) << dst;
        }
    }
    const auto w16 = uniform_pixel("RG16", "RGB6", 1234, white);
    EXPECT_EQ(w16[0], 65535);
    EXPECT_EQ(w16[1], 65535);
    EXPECT_EQ(w16[2], 65535);
}

// The getter chooses by the source code and bit depth alone: the same kernel comes back for Y800
// and BGR3 destinations and for sizes as small as 4x1 and 2x3.
TEST(NeonByMatrixGetter, LooksAtTheSourceOnly)
{
    const img::img_type ba81{code_of("BA81"), 64, 8, 0}, rg16{code_of("RG16"), 64, 8, 0};
    const img::img_type y800{code_of("Y800"), 64, 8, 0}, bgr3{code_of("BGR3"), 64, 8, 0};
#if defined(__ARM_NEON)
    using namespace img_filter::transform::by_matrix::functions;
    for (const char* c : {"BA81", "GRBG", "RGGB", "GBRG"}) {
        EXPECT_EQ(neon_get_transform_by_matrix_func(y800, {code_of(c), 4, 1, 0}), transform_by8_to_dest_by_mtx_neonv8_v0);
    }
    for (const char* c : {"BA16", "GB16", "BG16", "RG16"}) {
        EXPECT_EQ(neon_get_transform_by_matrix_func(bgr3, {code_of(c), 2, 3, 0}), transform_by16_to_dest_by_mtx_neonv8_v0);
    }
    EXPECT_EQ(neon_get_transform_by_matrix_func(bgr3, ba81), transform_by8_to_dest_by_mtx_neonv8_v0);
    EXPECT_EQ(neon_get_transform_by_matrix_func(y800, ba81), transform_by8_to_dest_by_mtx_neonv8_v0);
    EXPECT_EQ(neon_get_transform_by_matrix_func(bgr3, rg16), transform_by16_to_dest_by_mtx_neonv8_v0);
#else
    EXPECT_EQ(neon_get_transform_by_matrix_func(bgr3, ba81), nullptr);
    EXPECT_EQ(neon_get_transform_by_matrix_func(bgr3, rg16), nullptr);
#endif
    // A non-Bayer source and the BA10 code get no kernel on any build.
    EXPECT_EQ(neon_get_transform_by_matrix_func(bgr3, y800), nullptr);
    EXPECT_EQ(neon_get_transform_by_matrix_func(bgr3, {code_of("BA10"), 64, 8, 0}), nullptr);
}

#if defined(__ARM_NEON)

// planar marks one plane per channel; sample is bytes per sample, pixel is bytes per pixel within
// a plane, and channels is samples per pixel.
struct layout {
    bool planar;
    int sample, pixel, channels;
};

layout layout_of(const std::string& dst)
{
    if (dst == "BGR3") return {false, 1, 3, 3};
    if (dst == "BGR4") return {false, 1, 4, 4};
    if (dst == "RGB6") return {false, 2, 8, 4};
    if (dst == "YU8p") return {true, 1, 1, 1};
    // Every other code is treated as the 16-bit planar layout.
    return {true, 2, 2, 1};
}

// Options that reach the combined paths: the colour matrix, every adjustment, and the clamps.
by_alg_options option_set(int i)
{
    const img::color_matrix m{{120, -40, -16, -30, 100, -6, 8, -60, 116}};
    // check_table passes a counter that grows by one per case, so consecutive cases cycle through
    // all four option sets.
    switch (i % 4) {
    case 0: return {img::default_color_matrix, false, 0.0f, 0.0f, 1.0f, 0.1f};
    case 1: return {m, true, 0.3f, -0.1f, 1.6f, 0.3f};
    case 2: return {img::default_color_matrix, false, -0.5f, 0.2f, 0.4f, -0.7f};
    default: return {m, true, 1.5f, 0.0f, 3.0f, 1.0f};
    }
}

// The destination of one call read back as channel values of the model's layout.
model_picture read_back(const test_image& dst, const std::string& code, int w, int h)
{
    const layout l = layout_of(code);
    model_picture out{w, h, std::vector<std::array<int, 3>>(std::size_t(w) * h)};
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            auto& px = out.px[std::size_t(y) * w + x];
            for (int k = 0; k < 3; ++k) {
                // A planar destination keeps channel k in plane k; a packed one keeps it at sample
                // x * channels + 2 - k, matching the order the model uses.
                px[k] = l.planar ? dst.get(k, x, y) : dst.get(x * l.channels + 2 - k, y);
            }
        }
    }
    return out;
}

bool alpha_is_full(const test_image& dst, const std::string& code, int w, int h)
{
    const layout l = layout_of(code);
    // Only four-channel destinations have an alpha sample; each one must hold 255, or 65535 for
    // 16-bit samples.
    if (l.channels != 4) {
        return true;
    }
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (dst.get(4 * x + 3, y) != (l.sample == 2 ? 65535 : 255)) {
                return false;
            }
        }
    }
    return true;
}

// Reports only the first differing pixel, with both channel triples.
testing::AssertionResult same_picture(const model_picture& got, const model_picture& want)
{
    for (int y = 0; y < want.h; ++y) {
        for (int x = 0; x < want.w; ++x) {
            if (got.at(x, y) != want.at(x, y)) {
                const auto& g = got.at(x, y);
                const auto& e = want.at(x, y);
                return testing::AssertionFailure() << "pixel (" << x << ", " << y << "): " << g[0] << " " << g[1]
                                                   << " " << g[2] << " instead of " << e[0] << " " << e[1] << " "
                                                   << e[2];
            }
        }
    }
    return testing::AssertionSuccess();
}

// Sizes the line-pair loop serves; the kernels hand every other size to the portable kernel.
bool served(int w, int h, uint32_t flags, int min_width)
{
    // Widths and heights must be even, the width at least min_width, and the height at least 4
    // lines, or 2 once either band flag is set; with flags 0, heights 2 and 3 go to the portable
    // kernel.
    return w >= min_width && w % 2 == 0 && h % 2 == 0 && h >= ((flags & 3) ? 2 : 4);
}

struct table_row {
    std::vector<const char*> sources, destinations;
    std::vector<int> widths;
    int min_width;
};

void check_table(const table_row& t)
{
    int n = 0;
    for (const char* s : t.sources) {
        for (const char* d : t.destinations) {
            for (uint32_t flags = 0; flags < 4; ++flags) {
                for (int h = 2; h <= 5; ++h) {
                    for (int w : t.widths) {
                        SCOPED_TRACE(testing::Message() << s << " -> " << d << " " << w << "x" << h << " flags " << flags);
                        const layout l = layout_of(d);
                        const int sample = s[2] == '1' ? 2 : 1;
                        // The growing counter gives each case its own source seed and option set.
                        test_image src = band_source(w, h, sample, flags, unsigned(++n));
                        const by_alg_options opt = option_set(n);
                        test_image got = page_dst(w, h, l.sample, l.planar ? 3 : 1, l.channels);
                        auto k = neon_get_transform_by_matrix_func({code_of(d), w, h, 0}, {code_of(s), w, h, 0});
                        ASSERT_NE(k, nullptr);
                        const img::img_descriptor sv = src.view_as(code_of(s), flags);
                        k(got.view_as(code_of(d)), sv, opt);
                        // Served sizes are compared with the model; every other size must give
                        // exactly the bytes of the portable kernel called on the same view.
                        if (served(w, h, flags, t.min_width)) {
                            const auto want = model_demosaic(src, sv.fourcc, flags, opt, code_of(d));
                            ASSERT_TRUE(same_picture(read_back(got, d, w, h), want));
                            ASSERT_TRUE(alpha_is_full(got, d, w, h));
                        } else {
                            // Unchanged to the portable kernel: its bytes exactly.
                            test_image portable = page_dst(w, h, l.sample, l.planar ? 3 : 1, l.channels, 0xa5);
                            auto c = sample == 1 ? img_filter::transform::by_matrix::functions::transform_by8_to_dest_by_mtx_c
                                                 : img_filter::transform::by_matrix::functions::transform_by16_to_dest_by_mtx_c;
                            c(portable.view_as(code_of(d)), sv, opt);
                            ASSERT_EQ(got.bytes(), portable.bytes());
                        }
                    }
                }
            }
        }
    }
}

TEST(NeonByMatrix, EightBitEqualsTheModelAtEveryStepEdge)
{
    // 20: one step; 22: a second one ending at w - 3; 34: steps at 2 and 16; 52: 2, 18, 34.
    // 18 and the odd width go to the portable kernel, as do odd heights and 2 lines unflagged.
    check_table({{"BA81", "GRBG", "RGGB", "GBRG"}, {"BGR3", "BGR4", "YU8p"}, {18, 20, 21, 22, 34, 52}, 20});
}

TEST(NeonByMatrix, SixteenBitEqualsTheModelAtEveryStepEdge)
{
    // 12: one step; 14: a second one; 30: steps at 2, 10, 18 and 20. 10 and 13 go to the
    // portable kernel.
    check_table({{"BA16", "GB16", "BG16", "RG16"}, {"RGB6", "YUGp"}, {10, 12, 13, 14, 30}, 12});
}

TEST(NeonByMatrix, FullHdWidthEqualsTheModel)
{
    const int w = 1920, h = 6;
    struct line_case {
        const char* src;
        const char* dst;
        uint32_t flags;
    };
    // One case per destination code, covering each of the four band flag values.
    const line_case cases[] = {{"RGGB", "BGR3", 0}, {"GBRG", "BGR4", 3}, {"BA81", "YU8p", 1},
                               {"BG16", "YUGp", 2}, {"GB16", "RGB6", 0}};
    for (const line_case& c : cases) {
        SCOPED_TRACE(std::string(c.src) + " -> " + c.dst);
        const layout l = layout_of(c.dst);
        test_image src = band_source(w, h, c.src[2] == '1' ? 2 : 1, c.flags, 7);
        const uint32_t code = code_of(c.src);
        test_image got = page_dst(w, h, l.sample, l.planar ? 3 : 1, l.channels);
        neon_get_transform_by_matrix_func({code_of(c.dst), w, h, 0}, {code, w, h, 0})(
            got.view_as(code_of(c.dst)), src.view_as(code, c.flags), option_set(1));
        EXPECT_TRUE(same_picture(read_back(got, c.dst, w, h),
                                 model_demosaic(src, code, c.flags, option_set(1), code_of(c.dst))));
    }
}

TEST(NeonByMatrix, LinesAboveAndBelowTheViewAreReadOnlyWhenFlagged)
{
    for (uint32_t flags : {0u, 1u, 2u, 3u}) {
        // b equals a inside the view, with every line outside it inverted, so only the output
        // lines that read those lines may differ.
        test_image a = band_source(20, 4, 1, flags, 3), b = band_source(20, 4, 1, flags, 3);
        for (int x = 0; x < 20; ++x) {
            for (int y : {-2, -1}) {
                b.set(x, y, 255 - a.get(x, y));
            }
            for (int y = 4; y < 4 + a.lines_below(); ++y) {
                b.set(x, y, 255 - a.get(x, y));
            }
        }
        test_image da = page_dst(20, 4, 1, 1, 3), db = page_dst(20, 4, 1, 1, 3);
        auto k = img_filter::transform::by_matrix::functions::transform_by8_to_dest_by_mtx_neonv8_v0;
        k(da.view_as(code_of("BGR3")), a.view_as(code_of("BA81"), flags), neutral());
        k(db.view_as(code_of("BGR3")), b.view_as(code_of("BA81"), flags), neutral());
        const auto pa = da.bytes(), pb = db.bytes();
        for (int y = 0; y < 4; ++y) {
            // The top two output lines may reach lines above only with bit 1 set, and the bottom
            // two lines below only with bit 2; each BGR3 line of 20 pixels is 60 bytes.
            const bool reach = ((flags & 1) && y < 2) || ((flags & 2) && y >= 2);
            const bool same = std::equal(pa.begin() + 60 * y, pa.begin() + 60 * (y + 1), pb.begin() + 60 * y);
            EXPECT_EQ(same, !reach) << "flags " << flags << " line " << y;
        }
    }
}

TEST(NeonByMatrix, DestinationsItDoesNotWriteStayUntouched)
{
    struct untouched_case {
        const char* src;
        const char* dst;
    };
    // Each pairing is a destination that kernel does not write: Y800, a 16-bit destination for an
    // 8-bit source, or an 8-bit destination for a 16-bit source.
    for (const auto& c : {untouched_case{"BA81", "Y800"}, untouched_case{"GRBG", "RGB6"}, untouched_case{"BA16", "BGR4"},
                          untouched_case{"RG16", "YU8p"}}) {
        const int w = 32, h = 4;
        test_image src = band_source(w, h, c.src[2] == '1' ? 2 : 1, 0, 5);
        // Lines of w * 8 bytes hold the widest layout, so any write would change a 0x3c byte or a
        // guard.
        test_image dst(c.dst, w, h, {.line_bytes = w * 8, .fill = 0x3c});
        const uint32_t code = code_of(c.src);
        neon_get_transform_by_matrix_func({code_of(c.dst), w, h, 0}, {code, w, h, 0})(dst.view(), src.view_as(code),
                                                                                       option_set(1));
        EXPECT_TRUE(dst.intact()) << c.src << " -> " << c.dst;
        EXPECT_TRUE(std::all_of(dst.data(), dst.data() + dst.size(), [](uint8_t b) { return b == 0x3c; }))
            << c.src << " -> " << c.dst;
    }
}

#endif  // __ARM_NEON

}  // namespace
