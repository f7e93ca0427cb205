// Packed 10/12-bit unpacking: the stated byte groups, round trips through a test-side packer for
// every layout, mono and Bayer, at widths with partial last groups and with the source ending at
// an inaccessible page, the single-pixel functions against the kernels, and the refusal table.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "debayer_reference.h"
#include "kernels_c/dll_export_c.h"
#include "kernels_c/fcc1x_packed_c.h"
#include "testutil.h"

namespace {

using img::fourcc;
using kvr_test::guarded_buffer;
using kvr_test::page_end_buffer;
namespace packed = img_filter::transform::fcc1x_packed;
namespace px = fcc1x_packed_internal;

using kvr_test::code_of;

// Byte arrangements the test packer can write: p12, mipi and lsb12 store two 12-bit pixels in
// three bytes, while p10 stores four 10-bit pixels in five bytes.
enum class layout { p12, mipi, lsb12, p10 };

int bits_of(layout l)
{
    return l == layout::p10 ? 10 : 12;
}

// One line of samples packed as the layout stores them, cut to (w * bits + 7) / 8 bytes.
std::vector<uint8_t> pack_line(layout l, const std::vector<int>& v)
{
    const int w = int(v.size());
    std::vector<uint8_t> out(std::size_t(w) * 2 + 8, 0);
    // Positions past the line's end read as 0, so a partial last group packs zeros into its
    // missing pixels.
    auto at = [&](int i) { return i < w ? v[std::size_t(i)] : 0; };
    if (l == layout::p10) {
        for (int g = 0; 4 * g < w; ++g) {
            uint64_t n = 0;
            for (int i = 0; i < 4; ++i) {
                // Pixel i of a group fills bits 10i..10i+9 of one 40-bit number.
                n |= uint64_t(at(4 * g + i)) << (10 * i);
            }
            for (int b = 0; b < 5; ++b) {
                // The 40-bit number is then stored low byte first.
                out[std::size_t(5 * g + b)] = uint8_t(n >> (8 * b));
            }
        }
    } else {
        for (int g = 0; 2 * g < w; ++g) {
            const int a = at(2 * g), b = at(2 * g + 1);
            uint8_t* o = &out[std::size_t(3 * g)];
            switch (l) {
            case layout::p12:
                // p12 layout: a's high byte, then a byte holding a's low nibble below b's low
                // nibble, then b's high byte.
                o[0] = uint8_t(a >> 4), o[1] = uint8_t((a & 15) | (b & 15) << 4), o[2] = uint8_t(b >> 4);
                break;
            case layout::mipi:
                // MIPI layout: both high bytes first, and both nibbles last in the third byte.
                o[0] = uint8_t(a >> 4), o[1] = uint8_t(b >> 4), o[2] = uint8_t((a & 15) | (b & 15) << 4);
                break;
            default:
                // LSB-first layout: a's low byte, then a's top nibble below b's low nibble, then
                // b's high byte.
                o[0] = uint8_t(a), o[1] = uint8_t((a >> 8) | (b & 15) << 4), o[2] = uint8_t(b >> 4);
                break;
            }
        }
    }
    // Cutting to whole bytes drops part of a partial group. At w = 3 a 12-bit line keeps 5 bytes.
    // For MIPI this removes the nibble byte of pixel 2, which is the case expected_output handles.
    out.resize(std::size_t((int64_t(w) * bits_of(l) + 7) / 8));
    return out;
}

// MSB-aligned output; the last pixel of an odd MIPI line loses its low nibble, whose byte the
// line does not have.
int expected_output(layout l, const std::vector<int>& v, int x)
{
    const int w = int(v.size());
    // An odd MIPI line keeps only the high byte of its last pixel, moved to the top: 0xFFF gives
    // 0xFF00.
    if (l == layout::mipi && w % 2 == 1 && x == w - 1) {
        return (v[std::size_t(x)] >> 4) << 8;
    }
    // Shifted to the top of 16 bits: 12-bit 0xFFF becomes 0xFFF0, and 10-bit 1023 becomes 0xFFC0.
    return v[std::size_t(x)] << (16 - bits_of(l));
}

TEST(PackedUnpack, StatedByteGroups)
{
    const uint8_t g12[3] = {0xAB, 0xC4, 0xDE};
    // p12 pixel 0 is 0xAB plus nibble 4 of byte 1, giving 0xAB4 and then 0xAB40. Pixel 1 is 0xDE
    // plus the high nibble C.
    EXPECT_EQ(px::calc_by12_packed_pix(g12, 0), 0xAB40);
    EXPECT_EQ(px::calc_by12_packed_pix(g12, 1), 0xDEC0);
    // MIPI takes its nibbles from byte 2: 0xAB with E, and 0xC4 with D.
    EXPECT_EQ(px::calc_by12_packed_mipi_pix(g12, 0), 0xABE0);
    EXPECT_EQ(px::calc_by12_packed_mipi_pix(g12, 1), 0xC4D0);
    // LSB-first pixel 0 is 0xAB below the low nibble 4 of byte 1, giving 0x4AB and then 0x4AB0.
    EXPECT_EQ(px::calc_by12_spacked_pix(g12, 0), 0x4AB0);
    EXPECT_EQ(px::calc_by12_spacked_pix(g12, 1), 0xDEC0);
    const uint8_t g10[5] = {0xFF, 0x03, 0x00, 0x00, 0x00};
    // Bytes 0xFF and 0x03 set bits 0..9, so pixel 0 is 1023 and pixels 1..3 read zero.
    EXPECT_EQ(px::calc_fcc10_packed_pix(g10, 0), 0xFFC0);
    for (int i = 1; i < 4; ++i) {
        EXPECT_EQ(px::calc_fcc10_packed_pix(g10, i), 0);
    }
    // Pixel 3 of a 10-bit group: bits 30..39.
    const uint8_t top[5] = {0x00, 0x00, 0x00, 0xC0, 0xFF};
    // 0xC0 supplies bits 30 and 31 and 0xFF supplies bits 32..39, which fills pixel 3 completely.
    EXPECT_EQ(px::calc_fcc10_packed_pix(top, 3), 1023 * 64);
    EXPECT_EQ(px::calc_fcc10_packed_pix(top, 2), 0);
    // Pixels of later groups start at byte 3 (x / 2) or 5 (x / 4).
    const uint8_t two[6] = {0, 0, 0, 0x12, 0x03, 0x45};
    // Pixel 2 is 0x12 with nibble 3, giving 0x1230. Pixel 3 is 0x45 with nibble 0, giving 0x4500.
    EXPECT_EQ(px::calc_by12_packed_pix(two, 2), 0x1230);
    EXPECT_EQ(px::calc_by12_packed_pix(two, 3), 0x4500);
}

struct code_row {
    const char* src;
    const char* dst;
    layout l;
};
// Each layout appears once with a mono source and once with a Bayer source, each paired with the
// 16-bit code the kernel is expected to accept.
const code_row code_rows[] = {
    {"Y12P", "Y16 ", layout::p12},  {"GRCP", "BA16", layout::p12},  {"Y1DP", "Y16 ", layout::mipi},
    {"RGDP", "RG16", layout::mipi}, {"Y12p", "Y16 ", layout::lsb12}, {"BGCp", "BG16", layout::lsb12},
    {"Y10p", "Y16 ", layout::p10},  {"GBAp", "GB16", layout::p10},
};

TEST(PackedUnpack, RoundTripAtEveryPartialGroup)
{
    std::mt19937 rng(12);
    for (const code_row& r : code_rows) {
        // Widths 1..9 cover every remainder modulo 2 and modulo 4, so every partial last group is
        // exercised.
        for (int w = 1; w <= 9; ++w) {
            const int h = 3;
            const int top = (1 << bits_of(r.l)) - 1;
            std::vector<std::vector<int>> values(h, std::vector<int>(std::size_t(w)));
            std::vector<std::vector<uint8_t>> lines;
            for (auto& line : values) {
                for (int& v : line) {
                    v = int(rng() % unsigned(top + 1));
                }
                // An all-ones pixel shows whether any high bit is lost.
                line[0] = top;  // all bits of the first pixel set
                lines.push_back(pack_line(r.l, line));
            }
            // Lines without a gap, the last one ending at an inaccessible page.
            const int pitch = int(lines[0].size());
            page_end_buffer src_buf(std::size_t(pitch) * h);
            for (int y = 0; y < h; ++y) {
                std::memcpy(src_buf.data() + y * pitch, lines[std::size_t(y)].data(), std::size_t(pitch));
            }
            const int dst_pitch = 2 * w + 2;
            guarded_buffer dst_buf(std::size_t(dst_pitch) * h, 0xee);
            const auto src = img::make_view(code_of(r.src), w, h, src_buf.data(), pitch);
            const auto dst = img::make_view(code_of(r.dst), w, h, dst_buf.data(), dst_pitch);
            const transform_func k = packed::get_transform_fcc10or12_packed_to_fcc16_c(dst, src);
            ASSERT_NE(k, nullptr) << r.src;
            k(dst, src);
            for (int y = 0; y < h; ++y) {
                const uint8_t* out = dst_buf.data() + y * dst_pitch;
                for (int x = 0; x < w; ++x) {
                    // Output samples are read little-endian.
                    ASSERT_EQ(out[2 * x] | (out[2 * x + 1] << 8), expected_output(r.l, values[std::size_t(y)], x))
                        << r.src << " width " << w << " at " << x << "," << y;
                }
                EXPECT_EQ(out[2 * w], 0xee) << "line gap untouched";
                EXPECT_EQ(out[2 * w + 1], 0xee) << "line gap untouched";
            }
            EXPECT_TRUE(dst_buf.intact()) << r.src << " width " << w;
        }
    }
}

TEST(PackedUnpack, SinglePixelFunctionsEqualTheKernels)
{
    std::mt19937 rng(5);
    struct fn_row {
        layout l;
        int (*pix)(const uint8_t*, int);
        const char* src;
    };
    for (const fn_row f : {fn_row{layout::p12, px::calc_by12_packed_pix, "Y12P"},
                           fn_row{layout::mipi, px::calc_by12_packed_mipi_pix, "Y1DP"},
                           fn_row{layout::lsb12, px::calc_by12_spacked_pix, "Y12p"},
                           fn_row{layout::p10, px::calc_fcc10_packed_pix, "Y10p"}}) {
        const int w = 24;
        // 64 random bytes cover the 36 bytes that 24 twelve-bit pixels need, and the 30 bytes that
        // ten-bit pixels need.
        std::vector<uint8_t> line(64);
        for (auto& b : line) {
            b = uint8_t(rng());
        }
        std::vector<uint16_t> out(w);
        const auto src = img::make_view(code_of(f.src), w, 1, line.data(), int(line.size()));
        const auto dst = img::make_view(fourcc("Y16 "), w, 1, reinterpret_cast<uint8_t*>(out.data()), 2 * w);
        // The returned kernel is called without a null check, because each of these codes is
        // accepted toward Y16.
        packed::get_transform_fcc10or12_packed_to_fcc16_c(dst, src)(dst, src);
        for (int x = 0; x < w; ++x) {
            EXPECT_EQ(f.pix(line.data(), x), out[std::size_t(x)]) << f.src << " " << x;
        }
        // pixel_func_of maps each source code to the same single-pixel function.
        EXPECT_EQ(px::pixel_func_of(code_of(f.src)), f.pix);
    }
    // A Bayer LSB-first code shares the mono LSB-first function. A non-packed code yields null.
    EXPECT_EQ(px::pixel_func_of(fourcc("GRCp")), px::calc_by12_spacked_pix);
    EXPECT_EQ(px::pixel_func_of(fourcc("Y16 ")), nullptr);
}

TEST(PackedUnpack, AcceptedAndRefusedPairs)
{
    struct row {
        const char* src;
        const char* dst;
        int src_w, dst_w;
        bool accepted;
    };
    // In this table mono sources pass only to Y16, and each Bayer source passes only to the 16-bit
    // code marked accepted. Mono-to-Bayer and Bayer-to-mono pairs are refused.
    const row rows[] = {
        {"GRCP", "BA16", 8, 8, true},   {"GRCP", "GB16", 8, 8, false},  {"BGCP", "BG16", 8, 8, true},
        {"RGCP", "RG16", 8, 8, true},   {"GBCP", "GB16", 8, 8, true},   {"GBDP", "GB16", 8, 8, true},
        {"GRAp", "BA16", 8, 8, true},   {"RGCp", "RG16", 8, 8, true},   {"Y10p", "BG16", 8, 8, false},
        {"Y10p", "Y16 ", 8, 8, true},   {"Y12P", "Y16 ", 8, 8, true},   {"BGCP", "Y16 ", 8, 8, false},
        {"Y16 ", "Y16 ", 8, 8, false},  {"Y12P", "Y800", 8, 8, false},  {"CY60", "Y800", 8, 8, false},
        // The kernels write the source's size: sizes must agree.
        {"Y12p", "Y16 ", 8, 7, false},  {"BGCP", "BG16", 8, 9, false},
    };
    for (const row& r : rows) {
        const img::img_type src{code_of(r.src), r.src_w, 4, 0};
        const img::img_type dst{code_of(r.dst), r.dst_w, 4, 0};
        EXPECT_EQ(packed::get_transform_fcc10or12_packed_to_fcc16_c(dst, src) != nullptr, r.accepted)
            << r.src << " to " << r.dst;
        // The portable image-transform slot finds the same kernel.
        EXPECT_EQ(c_func_get_image_transform_func(dst, src), packed::get_transform_fcc10or12_packed_to_fcc16_c(dst, src))
            << r.src << " to " << r.dst;
    }
    // Widths agree and only the heights differ.
    img::img_type src{fourcc("Y12P"), 8, 4, 0}, dst{fourcc("Y16 "), 8, 5, 0};
    EXPECT_EQ(packed::get_transform_fcc10or12_packed_to_fcc16_c(dst, src), nullptr) << "heights differ";
}

}  // namespace
