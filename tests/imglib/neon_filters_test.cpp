// In-place filters of the NEON module: white balance, 2x2 smoothing, and brightness/contrast
// and saturation/hue on planar YUV. Models of their integer rules check the worked values
// everywhere; on NEON builds each kernel is compared with its model or its portable twin over
// the widths at each block edge, and the calls that must not write are run on read-only pages.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "debayer_reference.h"
#include "kernels_c/lut_c.h"
#include "kernels_c/whitebalance_c.h"
#include "kernels_c/yuv_planar_c.h"
#include "kernels_neon/neon_getters.h"
#include "kernels_neon/neon_kernels.h"
#include "neon_test_images.h"

namespace {

using img_filter::yuv_planar::detail::uv_factors_fixed;
using img_filter::yuv_planar::detail::y_factors_fixed;
using kvr_test::code_of;

// Where the halving rule of the NEON smoothing ends, for widths of at least 32.
int halving_end(int w)
{
    // For widths up to 32 the rule covers columns 0 to 7; past that it grows by 16 columns each
    // time w passes 33 + 16k: w = 48 gives 16 * 0 + 24 = 24, and w = 49 gives 16 * 1 + 24 = 40.
    return w < 33 ? 8 : 16 * ((w - 33) / 16) + 24;
}

// The exact 2x2 mean from column e on, the mean of the two rounded vertical means before it.
std::vector<uint8_t> model_smooth(std::vector<uint8_t> p, int w, int h)
{
    // Computed once from the width, so every line switches rules at the same column.
    const int e = halving_end(w);
    // Lines go top-down and each reads only itself and the line below, which is still unwritten,
    // so working in place gives the same result as working on a copy; the last line is never
    // written.
    for (int y = 0; y + 1 < h; ++y) {
        uint8_t* cur = p.data() + std::size_t(y) * w;
        const uint8_t* below = cur + w;
        // Within a line, x reads only columns x and x + 1, and x + 1 is not yet written; the last
        // column keeps its input value.
        for (int x = 0; x + 1 < w; ++x) {
            const int a = cur[x], b = cur[x + 1], c = below[x], d = below[x + 1];
            // Each halving step rounds up. For example, a = 0, c = 1, b = d = 0 gives ((1 + 1) >>
            // 1 = 1, (0 + 1) >> 1 = 0, (1 + 0 + 1) >> 1 = 1) under the halving rule, but (1 + 2)
            // >> 2 = 0 under the exact mean.
            cur[x] = uint8_t(x < e ? (((a + c + 1) >> 1) + ((b + d + 1) >> 1) + 1) >> 1 : (a + b + c + d + 2) >> 2);
        }
    }
    // The vector came in by value, so the caller's copy stays as the unchanged input the tests
    // compare against.
    return p;
}

// Y' = clamp(((Y g) >> 6) + o); U' = clamp(((A U) >> s) + ((B V) >> s) + K), separately shifted.
int model_y(int y, int g, int o, int top)
{
    // The gain is in 64ths, so g = 64 leaves Y as it was before the offset; the result is clamped
    // to [0, top].
    return std::clamp(((y * g) >> 6) + o, 0, top);
}

// own is the channel being written and other is the opposite one: (U, V) gives U' and (V, U) gives
// V' from the same three factors. Flooring each product on its own can differ from flooring the
// sum once.
int model_uv(int own, int other, int a, int b, int k, int s, int top)
{
    return std::clamp(((a * own) >> s) + ((b * other) >> s) + k, 0, top);
}

TEST(NeonFilterModels, WorkedValues)
{
    // Pins both jumps of the rule: 32 to 33 moves the end from 8 to 24, and 48 to 49 moves it from
    // 24 to 40.
    EXPECT_EQ(halving_end(32), 8);
    EXPECT_EQ(halving_end(33), 24);
    EXPECT_EQ(halving_end(48), 24);
    EXPECT_EQ(halving_end(49), 40);

    struct y_case {
        float brightness, contrast;
        int in, out;
    };
    // Two cases end on the clamp's top of 255. With brightness 1.0, Y = 0 gives (0 * g) >> 6 = 0,
    // so an output of 255 means the offset alone reaches 255.
    for (const y_case c : {y_case{0.25f, 0, 100, 164}, {0.25f, 0, 200, 255}, {0, 0.5f, 100, 86}, {0, 0.5f, 200, 236},
                           {1.0f, 0, 0, 255}}) {
        // The third argument is false for 8-bit factors; the 16-bit checks below pass true.
        const auto f = y_factors_fixed(c.brightness, c.contrast, false);
        EXPECT_EQ(model_y(c.in, f.gain, f.offset, 255), c.out) << c.brightness << " " << c.contrast << " " << c.in;
    }
    struct uv_case {
        float saturation, hue;
        int u, v, u_out, v_out;
    };
    // Saturation 0 sends any chroma to 128. Saturation 1 with hue 0.5 swaps U and V (30, 200
    // becomes 200, 30). Mid-grey 128 comes out as 125 under both 0.3 and 3.99999.
    for (const uv_case c : {uv_case{0.5f, 0, 228, 128, 178, 128}, {0.3f, 0, 128, 128, 125, 125},
                            {3.99999f, 0, 128, 128, 125, 125}, {0, 0.7f, 17, 240, 128, 128},
                            {1.0f, 0.5f, 30, 200, 200, 30}}) {
        const auto f = uv_factors_fixed(c.saturation, c.hue, false);
        EXPECT_EQ(model_uv(c.u, c.v, f.direct, f.cross, f.offset, 5, 255), c.u_out) << c.saturation << " " << c.hue;
        EXPECT_EQ(model_uv(c.v, c.u, f.direct, f.cross, f.offset, 5, 255), c.v_out) << c.saturation << " " << c.hue;
    }
    // With 16-bit factors, shift 6 and top 65535, saturation 0 sends even far-apart inputs to
    // 32768.
    const auto grey16 = uv_factors_fixed(0, 0.3f, true);
    EXPECT_EQ(model_uv(1000, 60000, grey16.direct, grey16.cross, grey16.offset, 6, 65535), 32768);

    // a = 0, c = 1, b = d = 0: 1 under the halving rule, 0 under the exact mean.
    std::vector<uint8_t> p(2 * 32, 0);
    for (int x = 0; x < 32; x += 2) {
        p[32 + x] = 1;
        p[32 + x + 1] = 0;
    }
    const auto s = model_smooth(p, 32, 2);
    // Column 7 is the last one below halving_end(32) = 8, and column 8 is the first one past it.
    EXPECT_EQ(s[7], 1);
    EXPECT_EQ(s[8], 0);
}

TEST(NeonFilterGetters, DeclineWhatTheyDoNotServe)
{
    using namespace img_filter;
    // The img_type fields are fourcc, width, height and a zero last field. Widths 7 and 3 are
    // below what the getters accept for these codes.
    const img::img_type y800_7{code_of("Y800"), 7, 4, 0}, yugp_3{code_of("YUGp"), 3, 4, 0};
    const img::img_type rggb_15{code_of("RGGB"), 15, 4, 0}, y800{code_of("Y800"), 64, 4, 0};
    // Width 15 is declined here, while width 16 is served under NEON below. Y800 gets no white
    // balance kernel at any width.
    EXPECT_EQ(whitebalance::get_apply_img_neon(rggb_15), nullptr);
    EXPECT_EQ(whitebalance::get_apply_img_neon(y800), nullptr);
    EXPECT_EQ(yuv_planar::get_apply_y_params_neon(y800_7), nullptr);
    EXPECT_EQ(yuv_planar::get_apply_y_params_neon(yugp_3), nullptr);
    // YU8p is declined at width 7 but served at width 8. 16-bit YUGp is declined at width 3 but
    // served at width 4.
    EXPECT_EQ(yuv_planar::get_apply_uv_params_neon({code_of("YU8p"), 7, 4, 0}), nullptr);
    EXPECT_EQ(yuv_planar::get_apply_uv_params_neon(yugp_3), nullptr);
    EXPECT_EQ(yuv_planar::get_apply_uv_params_neon(y800), nullptr);
    EXPECT_EQ(yuv_planar::get_apply_y_params_neon({code_of("BGR4"), 64, 4, 0}), nullptr);
#if defined(__ARM_NEON)
    // 8-bit Bayer codes get the by8 kernel and 16-bit ones the by16 kernel. Heights 0 and 1 do not
    // stop the getters from serving.
    EXPECT_EQ(whitebalance::get_apply_img_neon({code_of("RGGB"), 16, 1, 0}), whitebalance::detail::apply_wb_by8_neon);
    EXPECT_EQ(whitebalance::get_apply_img_neon({code_of("BG16"), 16, 1, 0}), whitebalance::detail::apply_wb_by16_neon);
    EXPECT_EQ(yuv_planar::get_apply_y_params_neon({code_of("Y800"), 8, 0, 0}), yuv_planar::detail::apply_y_params_y8_neon);
    EXPECT_EQ(yuv_planar::get_apply_y_params_neon({code_of("YU8p"), 8, 1, 0}), yuv_planar::detail::apply_y_params_y8_neon);
    EXPECT_EQ(yuv_planar::get_apply_y_params_neon({code_of("Y16 "), 4, 1, 0}), yuv_planar::detail::apply_y_params_y16_neon);
    EXPECT_EQ(yuv_planar::get_apply_y_params_neon({code_of("YUGp"), 4, 1, 0}), yuv_planar::detail::apply_y_params_y16_neon);
    EXPECT_EQ(yuv_planar::get_apply_uv_params_neon({code_of("YU8p"), 8, 1, 0}), yuv_planar::detail::apply_uv_params_y8_neon);
    EXPECT_EQ(yuv_planar::get_apply_uv_params_neon({code_of("YUGp"), 4, 1, 0}), yuv_planar::detail::apply_uv_params_y16_neon);
    // The smoothing getter returned the same kernel for each type tried, including BGR3 and an
    // all-zero type.
    for (const img::img_type t : {y800, img::img_type{code_of("BGR3"), 8, 8, 0}, img::img_type{0, 0, 0, 0}}) {
        EXPECT_EQ(neon_get_apply_2x2_smooth_y8_func(t), smooth_2x2::apply_y8_neon);
    }
#else
    // Without NEON every getter returns null, so the pipeline falls back to the portable module.
    EXPECT_EQ(whitebalance::get_apply_img_neon({code_of("RGGB"), 64, 4, 0}), nullptr);
    EXPECT_EQ(yuv_planar::get_apply_y_params_neon(y800), nullptr);
    EXPECT_EQ(neon_get_apply_2x2_smooth_y8_func(y800), nullptr);
#endif
}

#if defined(__ARM_NEON)

// Pages that fault on any write: a kernel that must not write runs on them.
class read_only_pages {
public:
    // The size is rounded up to whole pages so that mmap and mprotect cover the same range.
    explicit read_only_pages(std::size_t size, unsigned seed) : size_(round_up(size))
    {
        base_ = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        kvr_test::fill_random(data(), size_, seed);
        // The fill must come before this call. After it, any store into the range faults, so a
        // kernel that writes ends the process with a signal instead of a failed expectation.
        mprotect(base_, size_, PROT_READ);
    }
    ~read_only_pages() { munmap(base_, size_); }
    uint8_t* data() { return static_cast<uint8_t*>(base_); }

private:
    static std::size_t round_up(std::size_t n)
    {
        // With 4096-byte pages, the 720 bytes asked for below round up to one page of 4096.
        const std::size_t page = std::size_t(sysconf(_SC_PAGESIZE));
        return (n + page - 1) / page * page;
    }
    std::size_t size_;
    void* base_;
};

// An image of `planes` planes of h lines of w samples, random bytes, ending at an inaccessible
// page.
kvr_test::test_image random_planes(int w, int h, int sample, int planes, unsigned seed)
{
    kvr_test::test_image img(0u, w, h,
                             {.sample = sample, .planes = planes, .memory = kvr_test::image_memory::page_end});
    // The tests make two images from the same seed and count on them holding equal bytes, so the
    // NEON and the portable kernel start from the same input.
    img.fill_random(seed);
    return img;
}

struct gains {
    uint8_t r, gr, b, gb;
};

TEST(NeonWhiteBalance, EqualsThePortableKernel)
{
    // The gain sets include zero, values just either side of 64, all 255, and a set that differs
    // from 64 in one gain only.
    const gains sets[] = {{80, 64, 96, 72}, {0, 63, 65, 255}, {255, 255, 255, 255}, {64, 64, 64, 65}};
    int n = 0;
    for (const char* code : {"BA81", "GRBG", "RGGB", "GBRG", "BG16", "GB16", "BA16", "RG16"}) {
        // The third character decides the sample size: the '1' of "BG16", "GB16", "BA16" and
        // "RG16" gives 2 bytes; "BA81" and the letter codes give 1.
        const int sample = code[2] == '1' ? 2 : 1;
        // 16 and 32 are whole blocks, 17 and 31 leave a tail on either side of a block edge, and
        // height 0 is the empty image.
        for (int w : {16, 17, 31, 32, 1920}) {
            for (int h : {0, 1, 2, 3}) {
                for (const gains& g : sets) {
                    SCOPED_TRACE(testing::Message() << code << " " << w << "x" << h << " gains " << int(g.r) << " "
                                                    << int(g.gr) << " " << int(g.b) << " " << int(g.gb));
                    kvr_test::test_image neon = random_planes(w, h, sample, 1, unsigned(++n));
                    kvr_test::test_image portable = random_planes(w, h, sample, 1, unsigned(n));
                    auto k = img_filter::whitebalance::get_apply_img_neon({code_of(code), w, h, 0});
                    ASSERT_NE(k, nullptr);
                    k(neon.view_as(code_of(code)), g.r, g.gr, g.b, g.gb);
                    auto c = sample == 1 ? img_filter::whitebalance::detail::apply_wb_by8_c
                                         : img_filter::whitebalance::detail::apply_wb_by16_c;
                    c(portable.view_as(code_of(code)), g.r, g.gr, g.b, g.gb);
                    // The whole buffer must match byte for byte, tails included.
                    ASSERT_EQ(neon.bytes(), portable.bytes());
                }
            }
        }
    }
}

TEST(NeonWhiteBalance, StatedValuesAndSites)
{
    // "RGGB" width 17, height 3: the last block starts at x = 1 with the odd phase; line 2
    // takes the even-line gains again.
    kvr_test::test_image img = random_planes(17, 3, 1, 1, 1);
    // Overwrites the random fill, so every site starts at 200 except the first two samples.
    std::memset(img.buffer(), 200, img.size());
    img.buffer()[0] = 255;
    img.buffer()[1] = 3;
    // Gains are in 64ths: 200 * 65 / 64 = 203.1 gives 203, 3 * 63 / 64 = 2.95 truncates to 2, 200
    // * 80 / 64 = 250, 200 * 32 / 64 = 100, and 255 * 65 / 64 saturates at 255.
    img_filter::whitebalance::detail::apply_wb_by8_neon(img.view_as(code_of("RGGB")), 65, 63, 80, 32);
    EXPECT_EQ(img.get(0), 255);          // red, saturated
    EXPECT_EQ(img.get(1), 2);            // green on red line, truncated
    EXPECT_EQ(img.get(16), 203);         // red at x = 16
    EXPECT_EQ(img.get(17 + 1), 250);     // blue
    EXPECT_EQ(img.get(17 + 0), 100);     // green on blue line
    EXPECT_EQ(img.get(34 + 16), 203);    // line 2: red again
    kvr_test::test_image wide = random_planes(16, 1, 2, 1, 2);
    const uint16_t v[2] = {65535, 1000};
    std::memcpy(wide.buffer(), v, sizeof v);
    // 1000 * 32 / 64 = 500 on the green site, while red at 65535 with gain 65 saturates at 65535.
    img_filter::whitebalance::detail::apply_wb_by16_neon(wide.view_as(code_of("RG16")), 65, 32, 64, 64);
    EXPECT_EQ(wide.get(0), 65535);
    EXPECT_EQ(wide.get(1), 500);
}

TEST(NeonSmooth2x2, EqualsTheModelAndThePortableKernelFromTheExactPart)
{
    int n = 0;
    for (int w : {31, 32, 33, 48, 49, 1920}) {
        for (int h : {1, 2, 3, 5}) {
            SCOPED_TRACE(testing::Message() << w << "x" << h);
            kvr_test::test_image neon = random_planes(w, h, 1, 1, unsigned(++n));
            kvr_test::test_image portable = random_planes(w, h, 1, 1, unsigned(n));
            // Taken before the in-place kernel runs, as input for the model.
            const auto input = neon.bytes();
            neon_get_apply_2x2_smooth_y8_func({code_of("Y800"), w, h, 0})(neon.view_as(code_of("Y800")));
            img_filter::smooth_2x2::apply_y8_c(portable.view_as(code_of("Y800")));
            const auto got = neon.bytes(), exact = portable.bytes();
            // Below 32 columns the NEON result equals the portable kernel's exactly.
            if (w < 32) {
                ASSERT_EQ(got, exact);
                continue;
            }
            // From 32 columns on, the result matches the model at every pixel; against the
            // portable kernel it may be 1 higher only before halving_end.
            ASSERT_EQ(got, model_smooth(input, w, h));
            for (int i = 0; i < w * h; ++i) {
                const int d = got[i] - exact[i];
                ASSERT_TRUE(i % w >= halving_end(w) ? d == 0 : d == 0 || d == 1) << "pixel " << i;
            }
        }
    }
}

TEST(NeonSmooth2x2, HalvingRuleEndsWhereStated)
{
    for (int w : {32, 49}) {
        kvr_test::test_image img = random_planes(w, 2, 1, 1, 1);
        std::memset(img.buffer(), 0, img.size());
        for (int x = 0; x < w; x += 2) {
            img.buffer()[w + x] = 1;
        }
        img_filter::smooth_2x2::apply_y8_neon(img.view_as(code_of("Y800")));
        for (int x = 0; x < w; ++x) {
            EXPECT_EQ(img.get(x), x < halving_end(w) ? 1 : 0) << w << " " << x;
        }
    }
}

struct y_setting {
    float brightness, contrast;
};
struct uv_setting {
    float saturation, hue;
};
// Several settings lie outside [-1, 1], so the kernels also meet the factors those give.
const y_setting y_settings[] = {{0.25f, 0}, {0, 0.5f}, {-0.3f, -0.7f}, {1.0f, 0}, {1.5f, 3.0f}, {-1.5f, -3.0f}, {0.1f, 2.0f}};
// 3.99999 sits just below 4, and 5.0 lies beyond it.
const uv_setting uv_settings[] = {{0.5f, 0.1f}, {0, 0.7f}, {3.99999f, 0}, {5.0f, -1.5f},
                                  {1.0f, 0.5f}, {0.3f, -0.4f}, {2.0f, 1.0f}};

TEST(NeonYuvParams, LumaEqualsThePortableKernel)
{
    int n = 0;
    for (const char* code : {"Y800", "YU8p", "Y16 ", "YUGp"}) {
        // "Y800" has '8' second and "YU8p" has it third, so they get 1 byte; "Y16 " and "YUGp" get
        // 2.
        const int sample = code[1] == '8' || code[2] == '8' ? 1 : 2;
        // 8 one-byte or 4 two-byte samples fill 8 bytes. One more leaves a single-sample tail, and
        // 37 leaves a tail in both cases.
        for (int w : sample == 1 ? std::vector<int>{8, 9, 37} : std::vector<int>{4, 5, 37}) {
            for (const y_setting s : y_settings) {
                SCOPED_TRACE(testing::Message() << code << " width " << w << " " << s.brightness << " " << s.contrast);
                // Every byte of all three planes is compared, so the luma kernel must also leave
                // the chroma planes as they were.
                const int planes = code[3] == 'p' ? 3 : 1;
                kvr_test::test_image neon = random_planes(w, 3, sample, planes, unsigned(++n));
                kvr_test::test_image portable = random_planes(w, 3, sample, planes, unsigned(n));
                auto k = img_filter::yuv_planar::get_apply_y_params_neon({code_of(code), w, 3, 0});
                ASSERT_NE(k, nullptr);
                k(neon.view_as(code_of(code)), s.brightness, s.contrast);
                auto c = sample == 1 ? img_filter::yuv_planar::detail::apply_y_params_y8_c
                                     : img_filter::yuv_planar::detail::apply_y_params_y16_c;
                c(portable.view_as(code_of(code)), s.brightness, s.contrast);
                ASSERT_EQ(neon.bytes(), portable.bytes());
            }
        }
    }
}

TEST(NeonYuvParams, ChromaEqualsTheModelAndStaysWithinTwoOfThePortableKernel)
{
    int n = 0;
    for (const char* code : {"YU8p", "YUGp"}) {
        const int sample = code[2] == '8' ? 1 : 2;
        // The shift matches the one the model checks used: 5 for 8-bit samples and 6 for 16-bit.
        const int top = sample == 1 ? 255 : 65535, shift = sample == 1 ? 5 : 6;
        for (int w : sample == 1 ? std::vector<int>{8, 9, 37} : std::vector<int>{4, 5, 37}) {
            for (const uv_setting s : uv_settings) {
                SCOPED_TRACE(testing::Message() << code << " width " << w << " " << s.saturation << " " << s.hue);
                const int h = 3, count = w * h;
                kvr_test::test_image neon = random_planes(w, h, sample, 3, unsigned(++n));
                kvr_test::test_image portable = random_planes(w, h, sample, 3, unsigned(n));
                // Read before the portable kernel writes into it. get(i) runs through the planes
                // in order, Y then U then V, count values each.
                const kvr_test::test_image& input = portable;
                std::vector<int> u(count), v(count), y(count);
                for (int i = 0; i < count; ++i) {
                    y[i] = input.get(i);
                    u[i] = input.get(count + i);
                    v[i] = input.get(2 * count + i);
                }
                auto k = img_filter::yuv_planar::get_apply_uv_params_neon({code_of(code), w, h, 0});
                ASSERT_NE(k, nullptr);
                k(neon.view_as(code_of(code)), s.saturation, s.hue);
                auto c = sample == 1 ? img_filter::yuv_planar::detail::apply_uv_params_y8_c
                                     : img_filter::yuv_planar::detail::apply_uv_params_y16_c;
                c(portable.view_as(code_of(code)), s.saturation, s.hue);
                const auto f = uv_factors_fixed(s.saturation, s.hue, sample == 2);
                for (int i = 0; i < count; ++i) {
                    // The Y plane must stay as it was.
                    ASSERT_EQ(neon.get(i), y[i]);
                    // The NEON output equals the model exactly, yet may be up to 2 away from the
                    // portable kernel.
                    ASSERT_EQ(neon.get(count + i), model_uv(u[i], v[i], f.direct, f.cross, f.offset, shift, top)) << i;
                    ASSERT_EQ(neon.get(2 * count + i), model_uv(v[i], u[i], f.direct, f.cross, f.offset, shift, top)) << i;
                    ASSERT_LE(std::abs(neon.get(count + i) - portable.get(count + i)), 2) << i;
                    ASSERT_LE(std::abs(neon.get(2 * count + i) - portable.get(2 * count + i)), 2) << i;
                }
            }
        }
    }
}

TEST(NeonFilters, NeutralSettingsDoNotWrite)
{
    const int w = 40, h = 3;
    // 720 bytes hold three planes of 40 x 3 two-byte samples, the largest view made below.
    read_only_pages pages(std::size_t(w) * h * 2 * 3, 9);
    auto view = [&](const char* code, int sample) {
        // The planes are laid end to end, w * h * sample bytes apart.
        img::img_descriptor d = img::make_view(code_of(code), w, h, pages.data(), w * sample);
        d.plane_stride = w * h * sample;
        return d;
    };
    // All gains at 64 and neutral brightness, contrast, saturation and hue: each call must leave
    // the pages unwritten.
    img_filter::whitebalance::detail::apply_wb_by8_neon(view("RGGB", 1), 64, 64, 64, 64);
    img_filter::whitebalance::detail::apply_wb_by16_neon(view("RG16", 2), 64, 64, 64, 64);
    img_filter::yuv_planar::detail::apply_y_params_y8_neon(view("YU8p", 1), 0, 0);
    img_filter::yuv_planar::detail::apply_y_params_y16_neon(view("YUGp", 2), 0, 0);
    img_filter::yuv_planar::detail::apply_uv_params_y8_neon(view("YU8p", 1), 1, 0);
    img_filter::yuv_planar::detail::apply_uv_params_y16_neon(view("YUGp", 2), 1, 0);
    // These gains are not neutral, but the calls name codes this test expects the kernels to leave
    // alone; a write here would fault.
    img_filter::whitebalance::detail::apply_wb_by8_neon(view("Y800", 1), 80, 64, 64, 64);
    img_filter::whitebalance::detail::apply_wb_by16_neon(view("BA81", 2), 80, 64, 64, 64);
    // Reaching this line means no call wrote to the read-only pages.
    SUCCEED();
}

#endif  // __ARM_NEON

}  // namespace
