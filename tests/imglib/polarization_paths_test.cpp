// Polarization sources through the transform pipe: every display mode against per-cell values
// converted by the portable kernels, raw copies and unpacking, the colour accumulation on a
// mosaic that is flat per colour, and the pairs and sizes that must leave the destination alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "kernels_c/by_matrix_c.h"
#include "kernels_c/dll_export_c.h"
#include "kernels_c/polarization_c.h"
#include "pipe_paths.h"
#include "pipeline/img_overlay.h"

namespace {

using img::fourcc;
using image = kvr_test::test_image;
using kvr_test::pipe_image;
using Helper = img_filter::polarization::PolarizationToADIHelper;

// The four samples of one 2 x 2 cell of the raw mosaic.
struct cell {
    int i0, i45, i90, i135;
};

// The values each display mode draws for one cell.
struct cell_values {
    int angle, dolp, intensity, minimum, reflection;
};

// Uses the helper formulas, not the tables: for {255, 128, 0, 128}, S0 = 255, S1 = 255, S2 = 0,
// linearity 180 and dolp 180 * 255 / 255 = 180; the intensity (255 + 1) >> 1 = 128 rounds half of
// S0 up, and the reflection is 128 - 180 * 128 / 255 = 128 - 90 = 38.
cell_values values_of(const cell& c)
{
    const int s0 = c.i0 + c.i90, s1 = c.i0 - c.i90, s2 = c.i45 - c.i135;
    const int dolp = Helper::computeNormalizedLinearity(Helper::computeLinearity(s1, s2), s0);
    const int intensity = (s0 + 1) >> 1;
    return {Helper::computeAngle(s1, s2), dolp, intensity, std::min({c.i0, c.i45, c.i90, c.i135}),
            intensity - dolp * intensity / 255};
}

// A raw image of cw x ch cells with `bytes` per sample; cell_at(j, i) gives each cell.
template <typename F> image raw(const char* code, int cw, int ch, int bytes, F cell_at)
{
    // Two spare bytes end each line, so a kernel that takes the width as the pitch reads the wrong
    // samples.
    const int w = 2 * cw, h = 2 * ch, pitch = w * bytes + 2;
    image out = pipe_image(code, w, h, pitch);
    // Little-endian; the high byte is written only for 2-byte samples.
    auto set = [&](int x, int y, int v) {
        uint8_t* p = out.data() + std::ptrdiff_t(y) * pitch + x * bytes;
        p[0] = uint8_t(v);
        if (bytes == 2) {
            p[1] = uint8_t(v >> 8);
        }
    };
    // In each cell i90 sits top-left, i45 top-right, i135 bottom-left and i0 bottom-right.
    for (int i = 0; i < ch; ++i) {
        for (int j = 0; j < cw; ++j) {
            const cell c = cell_at(j, i);
            set(2 * j + 1, 2 * i + 1, c.i0);
            set(2 * j + 1, 2 * i, c.i45);
            set(2 * j, 2 * i, c.i90);
            set(2 * j, 2 * i + 1, c.i135);
        }
    }
    return out;
}

// Reads an 8-bit image back into cells with the same placement that raw writes, one byte per
// sample.
cell cell_of(const image& src, int j, int i)
{
    const uint8_t* top = src.data() + std::ptrdiff_t(2 * i) * src.pitch();
    const uint8_t* bottom = top + src.pitch();
    return {bottom[2 * j + 1], top[2 * j + 1], top[2 * j], bottom[2 * j]};
}

// The top-down "BGR4" picture the portable kernels make of a half-size "Y800", "HSV4" or "BA81".
std::vector<uint8_t> bgr4_of(const image& content)
{
    // The pitch is exactly four bytes a pixel, so the returned bytes hold no padding and compare
    // directly with the picture of the destination.
    image out = pipe_image("BGR4", content.width(), content.height(), 4 * content.width());
    const img::img_descriptor ov = out.view("BGR4", img::line_order_fixed), cv = content.view();
    // A Bayer content goes through the Bayer kernel with the default colour matrix; every other
    // content goes through the general portable chain.
    if (content.code() == fourcc("BA81")) {
        const img_filter::transform::by_matrix::by_alg_options defaults{img::default_color_matrix, false, 0.0f, 0.0f,
                                                                        1.0f, 0.0f};
        img_filter::transform::by_matrix::get_transform_bayer_to_dst_c(ov, cv)(ov, cv, defaults);
    } else {
        c_func_get_image_transform_func(ov, cv)(ov, cv);
    }
    return out.bytes();
}

// A colour source in mode 5 gets only the notice, drawn over what `before` held.
std::vector<uint8_t> notice_over(const image& before)
{
    // The drawing starts from a copy of the destination's earlier bytes, so it shows what the
    // notice leaves in place around it.
    image out = before;
    img_pipe::render_overlay_text(out.view(), img::point{-1, -1}, 3, "Not intended for Color cameras", 30,
                                  img_pipe::overlay_color::white, img_pipe::overlay_color::red);
    return out.bytes();
}

// What the display modes show of a "P180" (mono) or "P280" (colour) source.
std::vector<uint8_t> expected_picture(const image& src, int mode)
{
    const bool colour = src.code() == fourcc("P280");
    const int w = src.width() / 2, h = src.height() / 2;
    // Modes 2 and 5 build a four-byte HSV picture; the other modes use one byte per pixel, as a
    // Bayer mosaic for the colour source and as grey for the mono one.
    const bool hsv = mode == 2 || mode == 5;
    image content = pipe_image(hsv ? "HSV4" : (colour ? "BA81" : "Y800"), w, h, hsv ? 4 * w : w);
    for (int i = 0; i < h; ++i) {
        for (int j = 0; j < w; ++j) {
            const cell_values v = values_of(cell_of(src, j, i));
            uint8_t* p = content.data() + std::ptrdiff_t(i) * content.pitch();
            if (hsv) {
                // Hue is the angle and saturation the dolp; the value is 255 in mode 2 and the
                // intensity in mode 5.
                const uint8_t px[4] = {uint8_t(v.angle), uint8_t(v.dolp), uint8_t(mode == 2 ? 255 : v.intensity), 0};
                std::memcpy(p + 4 * j, px, 4);
                continue;
            }
            // Indexed by mode for modes 0, 1, 3 and 4; entry 2 is never read because mode 2
            // returns through the HSV branch above.
            const int by_mode[5] = {v.intensity, v.dolp, 0, v.minimum, v.reflection};
            p[j] = uint8_t(by_mode[mode]);
        }
    }
    return bgr4_of(content);
}

class PolarizationPaths : public kvr_test::pipe_paths_test {
protected:
    // Every sample is a uniform 8-bit value from the seeded generator, so a given seed always
    // yields the same image.
    static image random_raw(const char* code, int cw, int ch, unsigned seed)
    {
        std::mt19937 rng(seed);
        return raw(code, cw, ch, 1, [&](int, int) {
            return cell{int(rng() % 256), int(rng() % 256), int(rng() % 256), int(rng() % 256)};
        });
    }
};

TEST_F(PolarizationPaths, DisplayModesClampAndShowTheirValues)
{
    for (const char* code : {"P180", "P280"}) {
        const image src = random_raw(code, 12, 6, 3);
        // Modes outside 0..5 are expected to act as the nearest mode inside that range: -3 as 0
        // and 7 as 5.
        for (int mode = -3; mode <= 7; ++mode) {
            const int shown = std::clamp(mode, 0, 5);
            // 12 x 6 pixels is half of the 24 x 12 source.
            image dst = pipe_image("BGR4", 12, 6, 48);
            const image before = dst;
            params.polarization_mode = mode;
            const auto route = convert(dst, src);
            const std::string at = std::string(code) + " mode " + std::to_string(mode);
            EXPECT_TRUE(has(route, "transform_polarization_img_to_XX")) << at;
            // The second letter is '2' only for "P280", the colour source.
            if (code[1] == '2' && shown == 5) {
                EXPECT_TRUE(kvr_test::same_bytes(dst.bytes(), notice_over(before))) << at;
                continue;
            }
            EXPECT_TRUE(kvr_test::same_bytes(dst.picture(48), expected_picture(src, shown))) << at;
            // Only the colour source in modes 0 and 1 takes the path through the per-colour
            // planes.
            EXPECT_EQ(has(route, "transform_polarization_bayerXX_to_ADI_planes"), code[1] == '2' && shown <= 1) << at;
        }
    }
}

// The notice's box (one background pixel around 30 glyphs of 24 x 24 and between them) is
// centred; every byte inside it changes, every byte around it stays, half size or not.
TEST_F(PolarizationPaths, ColourModeFiveDrawsTheNoticeOnly)
{
    // 800 x 20 cells is 1600 x 40 pixels; the 800-wide destination is half the source and the
    // 799-wide one is not.
    const image src = random_raw("P280", 800, 20, 7);
    for (const int dst_w : {800, 799}) {
        const int h = 40;
        image dst = pipe_image("BGR4", dst_w, h, 4 * dst_w);
        const image before = dst;
        params.polarization_mode = 5;
        convert(dst, src);
        EXPECT_TRUE(kvr_test::same_bytes(dst.bytes(), notice_over(before))) << dst_w;
        // 30 glyphs of 24 pixels with one background pixel between and around them: 1 + 30 * 25 =
        // 751 wide and 1 + 24 + 1 = 26 high.
        const int box_w = 1 + 30 * 25, box_h = 26;
        // Both widths give x0 = 24 (49 / 2 and 48 / 2), and y0 = (40 - 26) / 2 = 7.
        const int x0 = (dst_w - box_w) / 2, y0 = (h - box_h) / 2;
        const std::vector<uint8_t> picture = dst.picture(4 * dst_w);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < dst_w; ++x) {
                const bool in_box = x >= x0 && x < x0 + box_w && y >= y0 && y < y0 + box_h;
                for (int c = 0; c < 4; ++c) {
                    // Every byte outside the box keeps the 0x5a that pipe_image filled in, and
                    // every byte inside it differs from it.
                    ASSERT_EQ(picture[std::size_t(y) * 4 * dst_w + 4 * x + c] != 0x5a, in_box)
                        << dst_w << " wide, pixel " << x << "," << y;
                }
            }
        }
    }
}

TEST_F(PolarizationPaths, UnpolarizedLightIsBlackInModeOne)
{
    // All four samples equal, so S1 = S2 = 0 and the dolp is 0, while the intensity (2v + 1) >> 1
    // is v itself.
    const image src = raw("P180", 10, 4, 1, [](int j, int) { return cell{20 + j, 20 + j, 20 + j, 20 + j}; });
    for (const int mode : {1, 0}) {
        image dst = pipe_image("BGR4", 10, 4, 40);
        params.polarization_mode = mode;
        convert(dst, src);
        const std::vector<uint8_t> picture = dst.picture(40);
        for (int i = 0; i < 4; ++i) {
            for (int j = 0; j < 10; ++j) {
                const int grey = mode == 1 ? 0 : 20 + j;
                const uint8_t* p = picture.data() + 40 * i + 4 * j;
                // Each BGR4 pixel repeats the grey three times with an alpha of 255.
                ASSERT_EQ(std::vector<int>(p, p + 4), (std::vector<int>{grey, grey, grey, 255})) << "mode " << mode;
            }
        }
    }
}

TEST_F(PolarizationPaths, RawCopies)
{
    struct row {
        const char* src;
        const char* dst;
        int dst_bytes;
    };
    // Each row gives the destination buffer size in bytes: "P280" gets seven bytes more than the
    // source holds and "P216" five bytes fewer.
    for (const row r : {row{"P180", "Y800", 20 * 8}, row{"P280", "Y800", 20 * 8 + 7}, row{"P116", "Y16 ", 40 * 8},
                        row{"P216", "Y16 ", 40 * 8 - 5}, row{"P180", "Y16 ", 40 * 8}}) {
        // Only codes ending in "16" carry two-byte samples.
        const int bytes = r.src[2] == '1' && r.src[3] == '6' ? 2 : 1;
        image src = pipe_image(r.src, 20, 8, 20 * bytes);
        src.fill_random(4);
        // r.dst_bytes of memory behind a view of 20 x 8 bytes.
        image dst(r.dst, 20, 8, {.line_bytes = 20, .gap = r.dst_bytes - 20 * 8, .fill = 0x5a});
        img::img_descriptor dv = dst.view();
        dv.buffer_size = r.dst_bytes;
        convert(dv, src.view());
        // The copy stops at the smaller of the two buffers, including the "P180" to "Y16 " row,
        // where the 160 source bytes go over unchanged into a buffer of 320.
        const std::size_t n = std::min(src.size(), dst.size());
        EXPECT_TRUE(std::equal(src.buffer(), src.buffer() + std::ptrdiff_t(n), dst.buffer()))
            << r.src << " to " << r.dst;
        EXPECT_TRUE(std::all_of(dst.buffer() + std::ptrdiff_t(n), dst.buffer() + dst.size(), [](uint8_t b) { return b == 0x5a; }))
            << r.src << " to " << r.dst << ": bytes beyond the source keep their value";
    }
    // A bottom-up view's data is its last line: the bytes are still taken from the lowest one.
    image src = pipe_image("P180", 20, 8, 20);
    src.fill_random(5);
    // The bottom-up view's data points at its last line, yet the copy is expected to start from
    // the first line in memory.
    const img::img_descriptor bottom_up = img::upside_down(src.view());
    image dst = pipe_image("Y800", 20, 8, 20);
    convert(dst.view(), bottom_up);
    EXPECT_TRUE(kvr_test::same_bytes(dst.bytes(), src.bytes()));
}

// The packed codes are unpacked as the 12-bit layout their fourth letter names.
TEST_F(PolarizationPaths, PackedSourcesUnpackByTheirLabel)
{
    std::vector<int> v(24 * 6);
    std::mt19937 rng(6);
    for (int& s : v) {
        // 12-bit samples in 0..4095.
        s = int(rng() % 4096);
    }
    struct row {
        const char* code;
        const char* layout;
    };
    // A lowercase last letter names the "Y12p" layout and an uppercase one "Y12P", at either
    // colour depth.
    for (const row r : {row{"P1Cp", "Y12p"}, row{"P2Cp", "Y12p"}, row{"P1CP", "Y12P"}, row{"P2CP", "Y12P"}}) {
        const image src = kvr_test::pack12(v, 24, 6, r.code);
        image dst = pipe_image("Y16 ", 24, 6, 48), expected = pipe_image("Y16 ", 24, 6, 48);
        convert(dst, src);
        const img::img_descriptor as_layout = src.view(r.layout), ev = expected.view();
        // The expected picture comes from reinterpreting the same bytes as the named Y12 layout
        // and running the portable Y12-to-Y16 conversion.
        c_func_get_image_transform_func(ev, as_layout)(ev, as_layout);
        EXPECT_TRUE(kvr_test::same_bytes(dst.bytes(), expected.bytes())) << r.code;
        for (std::size_t k = 0; k < v.size(); ++k) {
            // "Y16 " holds each 12-bit sample in its top bits, so a shift of four recovers it.
            ASSERT_EQ((dst.data()[2 * k] | dst.data()[2 * k + 1] << 8) >> 4, v[k]) << r.code << " sample " << k;
        }
    }
}

// Cells under a Bayer mosaic of cells whose first line is blue-green, each colour with cells of
// its own: the demosaiced dolp and intensity are then flat per channel.
const cell blue_cell{200, 90, 40, 120}, green_cell{60, 60, 60, 60}, red_cell{250, 10, 30, 180};

// Even cell rows alternate blue and green, odd rows green and red, with blue at the top-left.
cell mosaic_cell(int j, int i)
{
    if (i % 2 == 0) {
        return j % 2 == 0 ? blue_cell : green_cell;
    }
    return j % 2 == 0 ? green_cell : red_cell;
}

TEST_F(PolarizationPaths, ColourAccumulation)
{
    const int cw = 10, ch = 6;
    const image p280 = raw("P280", cw, ch, 1, mosaic_cell);
    // Shifting by four puts the 8-bit values in the top bits of 16-bit samples, the same as 12-bit
    // samples would be in "P216".
    const image p216 = raw("P216", cw, ch, 2, [](int j, int i) {
        const cell c = mosaic_cell(j, i);
        return cell{c.i0 << 4, c.i45 << 4, c.i90 << 4, c.i135 << 4};
    });
    std::vector<int> samples(std::size_t(4 * cw * ch));
    for (int y = 0; y < 2 * ch; ++y) {
        for (int x = 0; x < 2 * cw; ++x) {
            const uint8_t* p = p216.data() + std::ptrdiff_t(y) * p216.pitch() + 2 * x;
            // The 12-bit values recovered from "P216" are packed as "P2CP", so after unpacking
            // both sources carry the same samples.
            samples[std::size_t(y) * 2 * cw + std::size_t(x)] = (p[0] | p[1] << 8) >> 4;
        }
    }
    const image p2cp = kvr_test::pack12(samples, 2 * cw, 2 * ch, "P2CP");

    const cell_values r = values_of(red_cell), g = values_of(green_cell), b = values_of(blue_cell);
    struct run {
        const image& src;
        const char* dst;
        int bytes;
    };
    std::vector<uint8_t> from_p216;
    // "P216" runs before "P2CP", which is what fills from_p216 before the packed run compares with
    // it.
    for (const run u : {run{p280, "ADC1", 1}, run{p216, "ADC2", 2}, run{p2cp, "ADC2", 2}}) {
        // Eight elements a pixel, of one or two bytes, plus four spare bytes a line.
        image dst = pipe_image(u.dst, cw, ch, 8 * cw * u.bytes + 4);
        const auto route = convert(dst, u.src);
        const bool packed = u.src.code() == fourcc("P2CP");
        const std::string at = std::string(u.dst) + (packed ? " from P2CP" : "");
        if (packed) {
            // Unpacked into the scratch, then the same as "P216" with those samples.
            EXPECT_TRUE(kvr_test::same_bytes(dst.bytes(), from_p216));
            continue;
        }
        if (u.src.code() == fourcc("P216")) {
            from_p216 = dst.bytes();
        }
        EXPECT_TRUE(has(route, "transform_polarization_bayerXX_to_ADI_rgb")) << at;
        EXPECT_TRUE(has(route, "transform_pol_accu_adi_rgb")) << at;
        for (int i = 0; i < ch; ++i) {
            for (int j = 0; j < cw; ++j) {
                const uint8_t* p = dst.data() + std::ptrdiff_t(i) * dst.pitch() + 8 * u.bytes * j;
                auto element = [&](int e) {
                    return u.bytes == 1 ? p[e] : (p[2 * e] | p[2 * e + 1] << 8);
                };
                const cell c = mosaic_cell(j, i);
                // The 16-bit samples are 16 times the 8-bit ones, so S1 and S2 scale by 16 as
                // well.
                const int s1 = (c.i0 - c.i90) << (u.bytes == 2 ? 4 : 0), s2 = (c.i45 - c.i135) << (u.bytes == 2 ? 4 : 0);
                const int angle = u.bytes == 1 ? Helper::computeAngle(s1, s2) : Helper::computeAngle16bit(s1, s2);
                ASSERT_EQ(element(0), angle) << at << " cell " << j << "," << i;
                // The eighth element is always zero.
                ASSERT_EQ(element(7), 0) << at;
                if (u.bytes == 2) {
                    continue;  // 16-bit dolp and intensity: compared with the 8-bit ones below
                }
                // Elements 1..3 are the dolp of red, green and blue and elements 4..6 their
                // intensities; demosaicing may move each by one.
                const int want[6] = {r.dolp, g.dolp, b.dolp, r.intensity, g.intensity, b.intensity};
                for (int e = 1; e <= 6; ++e) {
                    ASSERT_NEAR(element(e), want[e - 1], 1) << at << " cell " << j << "," << i << " element " << e;
                }
            }
        }
        if (u.bytes == 2) {
            // Intensities scale by 16 with the samples; the dolp quotient is scale-free.
            const uint8_t* p = dst.data() + std::ptrdiff_t(2) * dst.pitch() + 16 * 4;
            auto element = [&](int e) { return p[2 * e] | p[2 * e + 1] << 8; };
            EXPECT_NEAR(element(4), r.intensity * 16, 16) << at;
            EXPECT_NEAR(element(5), g.intensity * 16, 16) << at;
            EXPECT_NEAR(element(6), b.intensity * 16, 16) << at;
            // Dividing by 257 maps the 16-bit dolp back onto 0..255.
            EXPECT_NEAR(element(1) / 257.0, r.dolp, 2) << at;
        }
    }
}

// Pairs without a kernel, and sizes the kernels would refuse, leave every destination byte.
TEST_F(PolarizationPaths, NothingWrittenWithoutAHalfSizeKernel)
{
    struct row {
        const char* src;
        int sw, sh;
        const char* dst;
        int dw, dh, bytes_per_pixel, mode;
    };
    // Pairs with no half-size kernel, such as mono to "ADC1", 16-bit to "BGR4" and colour to
    // "ADI1", and sizes one pixel off half in width or height.
    std::vector<row> rows = {
        {"P180", 24, 12, "ADC1", 12, 6, 8, 0},  {"P116", 24, 12, "BGR4", 12, 6, 4, 0},
        {"P280", 24, 12, "ADI1", 12, 6, 4, 0},  {"P280", 24, 12, "ADC1", 12, 7, 8, 0},
        {"P216", 24, 12, "ADC2", 13, 6, 16, 0}, {"P2CP", 24, 12, "ADC2", 11, 6, 16, 0},
        {"P280", 23, 12, "ADC1", 11, 6, 8, 0},
    };
    for (int mode = 0; mode <= 5; ++mode) {
        rows.push_back({"P180", 24, 12, "BGR4", 12, 7, 4, mode});
        rows.push_back({"P180", 24, 12, "BGR4", 24, 12, 4, mode});
        // 23 halved by a shift gives 11, but an odd source width still has to write nothing.
        rows.push_back({"P180", 23, 12, "BGR4", 11, 6, 4, mode});  // half by shift, but odd
        rows.push_back({"P180", 24, 13, "BGR4", 12, 6, 4, mode});
        // Colour mode 5 draws the notice at any size, so it cannot appear among the rows that must
        // stay untouched.
        if (mode != 5) {
            rows.push_back({"P280", 24, 12, "BGR4", 13, 6, 4, mode});
        }
    }
    for (const row& r : rows) {
        // A 0 marks a packed 12-bit code, whose pitch is computed apart on the next line.
        const int bytes = r.src[3] == '6' ? 2 : (r.src[2] == 'C' ? 0 : 1);
        // 12 bits a sample rounded up to whole bytes: 24 samples give (288 + 7) / 8 = 36.
        const int pitch = bytes == 0 ? (r.sw * 12 + 7) / 8 : r.sw * bytes;
        image src = pipe_image(r.src, r.sw, r.sh, pitch);
        src.fill_random(8);
        image dst = pipe_image(r.dst, r.dw, r.dh, r.dw * r.bytes_per_pixel);
        params.polarization_mode = r.mode;
        convert(dst, src);
        // pipe_image fills with 0x5a, so each destination byte must still hold it.
        EXPECT_TRUE(std::all_of(dst.buffer(), dst.buffer() + dst.size(), [](uint8_t b) { return b == 0x5a; }))
            << r.src << " " << r.sw << "x" << r.sh << " to " << r.dst << " " << r.dw << "x" << r.dh << " mode " << r.mode;
    }
}

// The analysis formats come straight from the halving kernels.
TEST_F(PolarizationPaths, AnalysisFormatsEqualTheirKernels)
{
    struct row {
        const char* src;
        const char* dst;
        int src_bytes, dst_bytes, planes;
    };
    // The last field counts the planes stacked in the destination's buffer.
    for (const row r : {row{"P180", "ADI1", 1, 4, 1}, row{"P180", "PPM1", 1, 4, 1}, row{"P180", "ADp1", 1, 1, 4},
                        row{"P280", "ADp1", 1, 1, 4}, row{"P280", "PPB1", 1, 4, 1}, row{"P116", "ADI2", 2, 8, 1},
                        row{"P116", "PPM2", 2, 8, 1}, row{"P116", "ADp2", 2, 2, 4}, row{"P216", "ADp2", 2, 2, 4},
                        row{"P216", "PPB2", 2, 8, 1}}) {
        image src = pipe_image(r.src, 16, 6, 16 * r.src_bytes + 3);
        src.fill_random(12);
        image dst = pipe_image(r.dst, 8, 3 * r.planes, 8 * r.dst_bytes);
        image expected = pipe_image(r.dst, 8, 3 * r.planes, 8 * r.dst_bytes);
        img::img_descriptor dv = dst.view(), ev = expected.view();
        // The views are three lines high; the planar formats put their further planes in the
        // buffer below those lines.
        dv.height = ev.height = 3;
        const auto route = convert(dv, src.view());
        EXPECT_TRUE(has(route, "transform_polarization_inner_img_to_XX")) << r.src << " to " << r.dst;
        // The expected bytes come from calling the polarization getter directly, bypassing the
        // pipe.
        img_filter::polarization::get_transform_func_c(ev, src.view())(ev, src.view());
        EXPECT_TRUE(kvr_test::same_bytes(dst.bytes(), expected.bytes())) << r.src << " to " << r.dst;
    }
}

}  // namespace
