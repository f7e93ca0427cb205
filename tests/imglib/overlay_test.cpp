// Text overlay: box geometry against a per-pixel model, every pixel format, transparency,
// the font's glyphs, and hostile positions and scales inside guarded and page-end buffers.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "pipeline/img_overlay.h"
#include "test_image.h"
#include "testutil.h"

namespace {

using img::fourcc;
using img_pipe::overlay_color;
using kvr_test::guarded_buffer;
using kvr_test::page_end_buffer;
using rgba = img::pixel_type::R8G8B8A8;

// Rows of the glyphs the model draws, as the font must have them.
const std::vector<uint8_t>& known_glyph(uint8_t c)
{
    // Each glyph is eight row bytes, top row first; bit 7 is the leftmost column, as model_pixel
    // reads them.
    static const std::vector<uint8_t> empty(8, 0);
    static const std::vector<uint8_t> A{0x30, 0x78, 0xCC, 0xCC, 0xFC, 0xCC, 0xCC, 0x00};
    static const std::vector<uint8_t> a{0x00, 0x00, 0x78, 0x0C, 0x7C, 0xCC, 0x76, 0x00};
    static const std::vector<uint8_t> face{0x7E, 0x81, 0xA5, 0x81, 0xBD, 0x99, 0x81, 0x7E};
    static const std::vector<uint8_t> block(8, 0xFF);
    switch (c) {
    case 'A': return A;
    case 'a': return a;
    case 1: return face;
    case 219: return block;
    case ' ': return empty;
    }
    // An unlisted character fails the test and is drawn as empty, so a draw case cannot silently
    // produce an expectation from a wrong glyph.
    ADD_FAILURE() << "no model glyph for " << int(c);
    return empty;
}

// Which colour the box gives pixel (c, r): -1 outside the box, 0 background, 1 foreground.
// Written per pixel from the box's layout, independent of the renderer's runs.
int model_pixel(int64_t x0, int64_t y0, int64_t scale, const std::string& text, int64_t c, int64_t r)
{
    // Each character cell is 8 * scale glyph columns plus one gap column; the box adds a left
    // border column and a row above and below. Scale 1 and "A" give cell 9 and a 10x10 box; scale
    // 2 gives cell 17 and an 18x18 box.
    const int64_t cell = 8 * scale + 1;
    const int64_t dx = c - x0, dy = r - y0;
    // 64-bit arithmetic keeps the hostile cases, with scale INT_MAX, from overflowing the box
    // size.
    const int64_t w = 1 + int64_t(text.size()) * cell, h = 8 * scale + 2;
    if (dx < 0 || dy < 0 || dx >= w || dy >= h) {
        return -1;
    }
    // Background is the top and bottom rows, the left border and the last column of every cell; at
    // scale 1, dx = 9 gives (9 - 1) % 9 = 8, the gap.
    if (dy == 0 || dy == h - 1 || dx == 0 || (dx - 1) % cell == 8 * scale) {
        return 0;
    }
    // Every glyph row repeats `scale` times downwards and (dx - 1) / cell picks the character.
    const uint8_t row = known_glyph(uint8_t(text[(dx - 1) / cell]))[(dy - 1) / scale];
    // The column inside the cell divided by scale picks the bit; at scale 2, dx = 4 gives 3 / 2 =
    // 1, so bit 6.
    return (row >> (7 - (dx - 1) % cell / scale)) & 1;
}

// plain has a fixed byte count per pixel, yuv packs groups of pixels that share U and V, and none
// marks formats the overlay must leave unchanged, which expected() returns untouched.
enum class kind { plain, yuv, none };

// Only the three RGB formats are bottom-up; luma16 formats hold luma in the high byte of a 2-byte
// sample.
struct format {
    const char* code;
    kind k;
    int bytes;       // per pixel (plain) or per group (yuv)
    int pixels;      // per group (yuv)
    bool bottom_up;  // RGB
    int planes;
    bool luma16;
};

const format formats[] = {
    {"BGR3", kind::plain, 3, 1, true, 1, false},  {"BGR4", kind::plain, 4, 1, true, 1, false},
    {"RGB6", kind::plain, 8, 1, true, 1, false},  {"Y800", kind::plain, 1, 1, false, 1, false},
    {"RGGB", kind::plain, 1, 1, false, 1, false}, {"GRBG", kind::plain, 1, 1, false, 1, false},
    {"GBRG", kind::plain, 1, 1, false, 1, false}, {"BA81", kind::plain, 1, 1, false, 1, false},
    {"YU8p", kind::plain, 1, 1, false, 3, false}, {"I420", kind::plain, 1, 1, false, 3, false},
    {"YV16", kind::plain, 1, 1, false, 3, false}, {"Y16 ", kind::plain, 2, 1, false, 1, true},
    {"YUGp", kind::plain, 2, 1, false, 3, true},  {"BG16", kind::plain, 2, 1, false, 1, true},
    {"BA16", kind::plain, 2, 1, false, 1, true},  {"GB16", kind::plain, 2, 1, false, 1, true},
    {"RG16", kind::plain, 2, 1, false, 1, true},  {"YUY2", kind::yuv, 4, 2, false, 1, false},
    {"UYVY", kind::yuv, 4, 2, false, 1, false},   {"Y411", kind::yuv, 6, 4, false, 1, false},
    {"IYU1", kind::yuv, 6, 4, false, 1, false},   {"Y10p", kind::none, 0, 1, false, 1, false},
    {"HSV4", kind::none, 0, 1, false, 1, false},  {"MJPG", kind::none, 0, 1, false, 1, false},
};

uint32_t code_of(const format& f)
{
    return kvr_test::code_of(f.code);
}

// Bytes of one line as the image library counts them.
int line_bytes(const format& f, int width)
{
    // Packed YUV and the none formats take their line size from the library's bits per pixel,
    // multiplied in 64 bits and truncated to whole bytes.
    if (f.k == kind::plain) {
        return width * f.bytes;
    }
    return int(int64_t(width) * img::get_bits_per_pixel(code_of(f)) / 8);
}

// Green first, then red and blue by fused multiply-add: the order and fusing fix the rounding, and
// the tests compare bytes exactly. The result is truncated and capped at 255, so white gives 255
// and grey 128.
uint8_t luma(rgba c)
{
    float l = float(c.g) * 0.587f;
    l = std::fmaf(float(c.r), 0.299f, l);
    l = std::fmaf(float(c.b), 0.114f, l);
    return uint8_t(std::fmin(l, 255.0f));
}

// RGB6 keeps each channel as 16 bits with the 8-bit value in the high byte and alpha 0xFFFF;
// everything else gets luma, in the high byte for luma16. For planar formats the model writes only
// the first plane, so the chroma planes must stay as they were.
std::vector<uint8_t> plain_pixel(const format& f, rgba c)
{
    const std::string code = f.code;
    if (code == "BGR3") {
        return {c.b, c.g, c.r};
    }
    if (code == "BGR4") {
        return {c.b, c.g, c.r, c.a};
    }
    if (code == "RGB6") {
        return {0, c.b, 0, c.g, 0, c.r, 0xFF, 0xFF};
    }
    if (f.luma16) {
        return {0, luma(c)};
    }
    return {luma(c)};
}

struct yuv {
    uint8_t y, u, v;
};

// Weights over 256 without clamping Y, so white gives 254; U and V add 32768 = 128 << 8 and are
// clamped. Blue gives U (131 * 255 + 32768) >> 8 = 258, clamped to 255, and V (32768 - 21 * 255)
// >> 8 = 107.
yuv yuv_of(rgba c)
{
    auto clamp = [](int v) { return uint8_t(std::min(std::max(v, 0), 255)); };
    return {uint8_t((76 * c.r + 150 * c.g + 29 * c.b) >> 8), clamp((131 * c.b - 86 * c.g - 44 * c.r + 32768) >> 8),
            clamp((131 * c.r - 109 * c.g - 21 * c.b + 32768) >> 8)};
}

// Offsets of Y (per pixel of the group), U and V.
void yuv_offsets(const format& f, int (&y)[4], int& u, int& v)
{
    const std::string code = f.code;
    if (code == "YUY2") {
        y[0] = 0, y[1] = 2, u = 1, v = 3;
    } else if (code == "UYVY") {
        y[0] = 1, y[1] = 3, u = 0, v = 2;
    } else {
        y[0] = 1, y[1] = 2, y[2] = 4, y[3] = 5, u = 0, v = 3;
    }
}

// An image of one format over caller-owned memory, with the expected picture kept beside it.
struct picture {
    const format& f;
    int width, height, pitch;
    uint8_t* data;
    std::size_t size;

    img::img_descriptor desc() const
    {
        img::img_descriptor d = img::make_view(code_of(f), width, height, data, pitch);
        d.buffer_size = int(size);
        // Planes lie back to back, each pitch * height bytes long.
        d.plane_stride = f.planes > 1 ? pitch * height : 0;
        return d;
    }

    uint8_t* row(std::vector<uint8_t>& mem, int r) const
    {
        return mem.data() + std::ptrdiff_t(f.bottom_up ? height - 1 - r : r) * pitch;
    }

    // What the image must hold after drawing `text` at (x0, y0), from `before`.
    std::vector<uint8_t> expected(const std::vector<uint8_t>& before, int64_t x0, int64_t y0, int64_t scale,
                                  const std::string& text, rgba fg, rgba bg) const
    {
        std::vector<uint8_t> out = before;
        if (f.k == kind::none) {
            return out;
        }
        const rgba colours[2] = {bg, fg};
        const int lb = line_bytes(f, width);
        for (int r = 0; r < height; ++r) {
            uint8_t* line = row(out, r);
            for (int c = 0; c < width; ++c) {
                const int m = model_pixel(x0, y0, scale, text, c, r);
                // Pixels outside the box or in a colour of alpha 0 keep their bytes, so a clear
                // background leaves borders and gaps as they were.
                if (m < 0 || colours[m].a == 0) {
                    continue;
                }
                if (f.k == kind::plain) {
                    const std::vector<uint8_t> px = plain_pixel(f, colours[m]);
                    std::memcpy(line + c * f.bytes, px.data(), px.size());
                    continue;
                }
                int y[4], u, v;
                yuv_offsets(f, y, u, v);
                const yuv val = yuv_of(colours[m]);
                // Every pixel of a group writes the group's shared U and V, and columns go left to
                // right, so the group's rightmost box pixel sets its chroma; YUY2 column 3 writes
                // Y at byte 6 and U and V at 5 and 7.
                const int group = c / f.pixels * f.bytes;
                for (auto [off, value] : {std::pair{group + y[c % f.pixels], val.y}, std::pair{group + u, val.u},
                                          std::pair{group + v, val.v}}) {
                    // A group cut by the line end writes only the bytes inside the line.
                    if (off < lb) {
                        line[off] = value;
                    }
                }
            }
        }
        return out;
    }
};

// 37 is odd, so any 256 consecutive bytes hold every value once, and a byte left unchanged differs
// from the colours written over it.
void fill_pattern(uint8_t* p, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i) {
        p[i] = uint8_t(i * 37 + 11);
    }
}

// Empty means equal; the line is counted in memory order, which for bottom-up formats is the
// picture upside down.
std::string first_difference(const std::vector<uint8_t>& want, const uint8_t* got, int pitch)
{
    for (std::size_t i = 0; i < want.size(); ++i) {
        if (want[i] != got[i]) {
            return "byte " + std::to_string(i) + " (line " + std::to_string(int(i) / pitch) + ", offset " +
                   std::to_string(int(i) % pitch) + "): want " + std::to_string(want[i]) + ", got " +
                   std::to_string(got[i]);
        }
    }
    return "";
}

constexpr rgba warm{200, 100, 50, 255};
constexpr rgba dark{10, 20, 30, 255};
// Alpha 0 makes the model skip pixels of this colour; its RGB values never reach the image.
constexpr rgba clear{90, 90, 90, 0};

// pos is what the renderer gets, where -1 centres; x0 and y0 are where the box must land.
struct draw_case {
    const char* name;
    int width, height;
    img::point pos;
    int64_t x0, y0;  // where the box lands
    int scale;
    std::string text;
    rgba fg, bg;
};

// Centring gives (size - box) / 2, or 0 when the box is larger: 100x50 with "AaA" (box 28x10)
// gives (36, 20), and 19 columns against 28 give 0. "last pixel" leaves only the box's top-left
// corner inside the image.
const draw_case draw_cases[] = {
    {"A at the origin", 20, 20, {0, 0}, 0, 0, 1, "A", warm, dark},
    {"A at scale 2", 24, 21, {1, 1}, 1, 1, 2, "A", warm, dark},
    {"odd column and row", 17, 13, {3, 1}, 3, 1, 1, "aA", warm, dark},
    {"clipped right and bottom", 23, 9, {5, 2}, 5, 2, 1, "A\x01" "a", warm, dark},
    {"centred", 100, 50, {-1, -1}, 36, 20, 1, "AaA", warm, dark},
    {"centred x only", 41, 12, {-1, 1}, 11, 1, 1, "\xDB" "A", warm, dark},
    {"too wide to centre", 19, 30, {-1, -1}, 0, 10, 1, "AAA", warm, dark},
    {"too tall to centre", 40, 9, {2, -1}, 2, 0, 1, "A", warm, dark},
    {"transparent background", 21, 12, {1, 1}, 1, 1, 1, "Aa", warm, clear},
    {"transparent foreground", 21, 12, {1, 1}, 1, 1, 1, "Aa", clear, dark},
    {"both transparent", 21, 12, {1, 1}, 1, 1, 1, "Aa", clear, clear},
    {"space and block", 30, 12, {0, 0}, 0, 0, 1, " \xDB", warm, dark},
    {"scale 3 clipped", 26, 20, {2, 3}, 2, 3, 3, "aA", warm, dark},
    {"last pixel", 15, 7, {14, 6}, 14, 6, 1, "A", warm, dark},
};

// Every format against the model, in buffers with guard bytes and a gap after each line.
TEST(OverlayTest, EveryFormatMatchesTheModel)
{
    for (const format& f : formats) {
        for (const draw_case& dc : draw_cases) {
            SCOPED_TRACE(std::string(f.code) + ": " + dc.name);
            // Three gap bytes follow each line, and the max keeps the pitch positive when the line
            // size is 0.
            const int pitch = std::max(line_bytes(f, dc.width), 1) + 3;
            const std::size_t size = std::size_t(pitch) * dc.height * f.planes;
            guarded_buffer mem(size);
            fill_pattern(mem.data(), size);
            const picture p{f, dc.width, dc.height, pitch, mem.data(), size};
            const std::vector<uint8_t> before(mem.data(), mem.data() + size);
            img_lib::overlay::render_text(p.desc(), dc.pos, dc.scale, dc.text.data(), unsigned(dc.text.size()), dc.fg,
                                          dc.bg);
            const auto want = p.expected(before, dc.x0, dc.y0, dc.scale, dc.text, dc.fg, dc.bg);
            // The comparison covers the whole buffer, so line gaps and planes the model leaves
            // alone must be unchanged too.
            EXPECT_EQ(first_difference(want, mem.data(), pitch), "");
            EXPECT_TRUE(mem.intact());
        }
    }
}

// The documented picture, written out: box 10x10, rows 0 and 9 background, row 1 the glyph's
// top row 30h between a border column and the gap.
TEST(OverlayTest, LetterAOnGreyWritesTheDocumentedRows)
{
    std::vector<uint8_t> img(20 * 20, 77);
    const auto d = img::make_view(fourcc("Y800"), 20, 20, img.data(), 20);
    img_pipe::render_overlay_text(d, {0, 0}, 1, "A", 1, overlay_color::white, overlay_color::black);
    const std::vector<uint8_t> row0(img.begin(), img.begin() + 11), row1(img.begin() + 20, img.begin() + 31),
        row9(img.begin() + 180, img.begin() + 191), row10(img.begin() + 200, img.begin() + 211);
    // The box covers columns 0 to 9; column 10 lies outside it and keeps 77.
    EXPECT_EQ(row0, (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 77}));
    EXPECT_EQ(row1, (std::vector<uint8_t>{0, 0, 0, 255, 255, 0, 0, 0, 0, 0, 77}));
    EXPECT_EQ(row9, (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 77}));
    EXPECT_EQ(row10, std::vector<uint8_t>(11, 77));
}

TEST(OverlayTest, TopOfTheBoxIsTheLastLineInMemoryOfBgr3)
{
    const int w = 12, h = 14, pitch = 36;
    std::vector<uint8_t> img(pitch * h, 77);
    const auto d = img::make_view(fourcc("BGR3"), w, h, img.data(), pitch);
    img_pipe::render_overlay_text(d, {0, 0}, 1, "A", 1, overlay_color::white, overlay_color::blue);
    // The last memory line is picture row 0, the top border of the box, in blue background for
    // columns 0 to 9.
    const uint8_t* last = img.data() + (h - 1) * pitch;
    for (int c = 0; c < 10; ++c) {
        EXPECT_EQ(last[3 * c], 255) << c;  // blue background: B, G, R = 255, 0, 0
        EXPECT_EQ(last[3 * c + 1], 0) << c;
        EXPECT_EQ(last[3 * c + 2], 0) << c;
    }
    EXPECT_EQ(last[30], 77);
    EXPECT_EQ(img[0], 77);  // the picture's bottom row lies first in memory
}

TEST(OverlayTest, OddYuy2ColumnTakesOverItsPairsChroma)
{
    // 16 pixels of YUY2 take 2 bytes each: the pitch of 32 has no gap.
    std::vector<uint8_t> img(16 * 2 * 12, 77);
    const auto d = img::make_view(fourcc("YUY2"), 16, 12, img.data(), 32);
    img_pipe::render_overlay_text(d, {3, 0}, 1, "A", 1, overlay_color::red, overlay_color::blue);
    const yuv blue = yuv_of({0, 0, 255, 255});
    // Pixel 2 keeps its Y; the pair's U and V become the box's; pixel 3 is the left border.
    EXPECT_EQ(img[4], 77);
    EXPECT_EQ(img[5], blue.u);
    EXPECT_EQ(img[6], blue.y);
    EXPECT_EQ(img[7], blue.v);
    EXPECT_EQ(img[3], 77);
}

// Colour conversions at known values: the luma weights and the packed YUV integers.
TEST(OverlayTest, OverlayColoursReachEachFormatWithTheirValues)
{
    // The YUY2 values come from the integer formula and the BGR4 bytes from the colour's RGB, so
    // white gives 255 in Y800 but 254 in YUY2.
    struct row {
        overlay_color colour;
        uint8_t y800, yuy2_y, yuy2_u, yuy2_v;
        rgba bgr;
    };
    const row rows[] = {
        {overlay_color::black, 0, 0, 128, 128, {0, 0, 0, 255}},
        {overlay_color::white, 255, 254, 128, 128, {255, 255, 255, 255}},
        {overlay_color::white_too, 255, 254, 128, 128, {255, 255, 255, 255}},
        {overlay_color::yellow, 225, 225, 0, 149, {255, 255, 0, 255}},
        {overlay_color::green, 149, 149, 42, 19, {0, 255, 0, 255}},
        {overlay_color::magenta, 105, 104, 214, 237, {255, 0, 255, 255}},
        {overlay_color::red, 76, 75, 84, 255, {255, 0, 0, 255}},
        {overlay_color::blue, 29, 28, 255, 107, {0, 0, 255, 255}},
        {overlay_color::grey, 128, 127, 128, 128, {128, 128, 128, 255}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(int(r.colour));
        std::vector<uint8_t> y800(12 * 10, 7), yuy2(12 * 2 * 10, 7), bgr4(12 * 4 * 10, 7);
        for (const auto& d : {img::make_view(fourcc("Y800"), 12, 10, y800.data(), 12),
                              img::make_view(fourcc("YUY2"), 12, 10, yuy2.data(), 24),
                              img::make_view(fourcc("BGR4"), 12, 10, bgr4.data(), 48)}) {
            // Colour 9 lies outside the table, and so does not draw; the space glyph is blank
            // anyway, so every box pixel checked shows the background.
            img_pipe::render_overlay_text(d, {0, 0}, 1, " ", 1, overlay_color(9), r.colour);
        }
        EXPECT_EQ(y800[0], r.y800);
        EXPECT_EQ((std::vector<uint8_t>{yuy2[0], yuy2[1], yuy2[3]}),
                  (std::vector<uint8_t>{r.yuy2_y, r.yuy2_u, r.yuy2_v}));
        const uint8_t* top = bgr4.data() + 9 * 48;
        EXPECT_EQ((std::vector<uint8_t>{top[0], top[1], top[2], top[3]}),
                  (std::vector<uint8_t>{r.bgr.b, r.bgr.g, r.bgr.r, r.bgr.a}));
    }
}

TEST(OverlayTest, ColoursOutsideTheTableAreTransparent)
{
    // Colours below, just past and far past the table all leave the image unchanged.
    for (int colour : {-1, 9, 1000}) {
        std::vector<uint8_t> img(30 * 12, 77);
        const auto d = img::make_view(fourcc("Y800"), 30, 12, img.data(), 30);
        img_pipe::render_overlay_text(d, {0, 0}, 1, "AA", 2, overlay_color(colour), overlay_color(colour));
        EXPECT_EQ(img, std::vector<uint8_t>(30 * 12, 77)) << colour;
    }
}

// Reads one glyph back from a white-on-black drawing at scale 1.
std::vector<uint8_t> glyph_rows(uint8_t c)
{
    // A 10x10 image holds the whole box of one character at scale 1; 0x55 is neither the
    // foreground nor the background value.
    std::vector<uint8_t> img(10 * 10, 0x55);
    const auto d = img::make_view(fourcc("Y800"), 10, 10, img.data(), 10);
    const char text = char(c);
    img_pipe::render_overlay_text(d, {0, 0}, 1, &text, 1, overlay_color::white, overlay_color::black);
    std::vector<uint8_t> rows(8, 0);
    for (int r = 0; r < 8; ++r) {
        for (int b = 0; b < 8; ++b) {
            // The glyph starts at (1, 1) inside the border; a white pixel sets its bit, leftmost
            // column in bit 7.
            rows[r] |= uint8_t(img[(r + 1) * 10 + 1 + b] == 255 ? 0x80 >> b : 0);
        }
    }
    return rows;
}

TEST(OverlayTest, FontHasTheCheckRows)
{
    const std::pair<int, std::vector<uint8_t>> checks[] = {
        {1, {0x7E, 0x81, 0xA5, 0x81, 0xBD, 0x99, 0x81, 0x7E}},
        // The packaged fonts draw a dotted zero; none of them has the slashed 7C C6 CE DE F6 E6 7C 00.
        {'0', {0x7C, 0xC6, 0xC6, 0xD6, 0xC6, 0xC6, 0x7C, 0x00}},
        {'A', {0x30, 0x78, 0xCC, 0xCC, 0xFC, 0xCC, 0xCC, 0x00}},
        {'a', {0x00, 0x00, 0x78, 0x0C, 0x7C, 0xCC, 0x76, 0x00}},
        {127, {0x00, 0x10, 0x38, 0x6C, 0xC6, 0xC6, 0xFE, 0x00}},
        {219, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {0, std::vector<uint8_t>(8, 0)},
        {32, std::vector<uint8_t>(8, 0)},
        {255, std::vector<uint8_t>(8, 0)},
    };
    for (const auto& [c, rows] : checks) {
        EXPECT_EQ(glyph_rows(uint8_t(c)), rows) << c;
    }
}

// Every other glyph draws something, except the five symbols the packaged fonts lack
// (peseta, reversed not, infinity, intersection, identical to).
TEST(OverlayTest, EveryOtherGlyphIsDrawn)
{
    // Codes 0 and 255 are checked above; 32 is skipped because the space is blank by design.
    const std::vector<int> lacking{158, 169, 236, 239, 240};
    for (int c = 1; c < 255; ++c) {
        if (c == 32) {
            continue;
        }
        const bool empty = glyph_rows(uint8_t(c)) == std::vector<uint8_t>(8, 0);
        const bool lacks = std::find(lacking.begin(), lacking.end(), c) != lacking.end();
        EXPECT_EQ(empty, lacks) << c;
    }
}

// Box drawing joins: the double and single lines of the frame glyphs meet their neighbours.
TEST(OverlayTest, BoxDrawingGlyphsJoin)
{
    const auto corner = glyph_rows(0xC9), horizontal = glyph_rows(0xCD), vertical = glyph_rows(0xBA);
    const auto single_corner = glyph_rows(0xDA), single_horizontal = glyph_rows(0xC4);
    for (int r = 0; r < 8; ++r) {
        // Whatever the corner draws at its right edge continues in the horizontal line.
        EXPECT_EQ(corner[r] & 1, horizontal[r] & 1) << r;
        EXPECT_EQ(single_corner[r] & 1, single_horizontal[r] & 1) << r;
    }
    // The corner's bottom row equals the vertical line's top row.
    EXPECT_EQ(corner[7], vertical[0]);  // and at its bottom edge in the vertical line
    EXPECT_NE(horizontal, single_horizontal);
}

TEST(OverlayTest, NothingIsDrawnForEmptyOrInvalidCalls)
{
    struct call {
        const char* name;
        img::point pos;
        int scale;
        const char* text;
        unsigned len;
    };
    // x at the width or y at the height starts outside the image; -1 means centre, so only values
    // below it are refused. INT_MAX with y -1 tests a huge x combined with a centred y.
    const call calls[] = {
        {"empty text", {0, 0}, 1, "A", 0},      {"null text", {0, 0}, 1, nullptr, 3},
        {"scale 0", {0, 0}, 0, "A", 1},         {"negative scale", {0, 0}, -4, "A", 1},
        {"x at the width", {16, 0}, 1, "A", 1}, {"y at the height", {0, 12}, 1, "A", 1},
        {"x below -1", {-2, 0}, 1, "A", 1},     {"y below -1", {0, -9}, 1, "A", 1},
        {"x INT_MIN", {INT_MIN, 0}, 1, "A", 1}, {"x INT_MAX", {INT_MAX, -1}, 1, "A", 1},
    };
    for (const call& c : calls) {
        std::vector<uint8_t> img(16 * 12, 77);
        const auto d = img::make_view(fourcc("Y800"), 16, 12, img.data(), 16);
        img_pipe::render_overlay_text(d, c.pos, c.scale, c.text, c.len, overlay_color::white, overlay_color::black);
        EXPECT_EQ(img, std::vector<uint8_t>(16 * 12, 77)) << c.name;
    }
}

// Hostile geometry in every format: the image fills its buffer exactly, which ends at an
// inaccessible page, so a write past the last line's bytes faults.
TEST(OverlayTest, HostilePositionsAndScalesStayInsideTheImage)
{
    struct hostile {
        const char* name;
        img::point pos;
        int scale;
        unsigned len;
        bool draws;
        int64_t x0, y0;  // where the box lands when it draws
    };
    // A box larger than the image cannot be centred, so the centred cases land at 0; at (12, 8)
    // only the box's corner pixel is inside.
    const hostile cases[] = {
        {"position -2", {-2, -2}, 1, 1, false, 0, 0},
        {"position INT_MIN", {INT_MIN, INT_MIN}, 1, 1, false, 0, 0},
        {"huge scale", {0, 0}, INT_MAX, 1, true, 0, 0},
        {"huge scale centred", {-1, -1}, INT_MAX, 2, true, 0, 0},
        {"huge scale at the corner", {12, 8}, INT_MAX, 1, true, 12, 8},
        {"huge length centred", {-1, 3}, 1, UINT_MAX, true, 0, 3},
        {"huge length and scale", {-1, -1}, INT_MAX, UINT_MAX, true, 0, 0},
    };
    const int width = 13, height = 9;
    // Thirteen characters cover every cell a 13-pixel line can show, even when the length passed
    // is UINT_MAX.
    const std::string text(width, 'A');  // enough for any box this image can show
    for (const format& f : formats) {
        for (const hostile& h : cases) {
            SCOPED_TRACE(std::string(f.code) + ": " + h.name);
            // No line gap and a buffer of exactly the image's size: the byte after the last line
            // is the inaccessible page.
            const int pitch = std::max(line_bytes(f, width), 1);
            const std::size_t size = std::size_t(pitch) * height * f.planes;
            page_end_buffer mem(size);
            fill_pattern(mem.data(), size);
            const picture p{f, width, height, pitch, mem.data(), size};
            const std::vector<uint8_t> before(mem.data(), mem.data() + size);
            img_pipe::render_overlay_text(p.desc(), h.pos, h.scale, text.data(), h.len, overlay_color::yellow,
                                          overlay_color::grey);
            // At scale 1 the second cell starts at column 10 of 13 and a third would start at 19,
            // so at most two characters show; larger scales show fewer, which the model draws as
            // clipped.
            const std::string shown = text.substr(0, std::min<std::size_t>(h.len, 2));
            // The RGBA values of overlay_color::yellow and overlay_color::grey, as the colour test
            // lists them.
            const auto want = h.draws ? p.expected(before, h.x0, h.y0, h.scale, shown, {255, 255, 0, 255},
                                                   {128, 128, 128, 255})
                                      : before;
            EXPECT_EQ(first_difference(want, mem.data(), pitch), "");
        }
    }
}

// Packed YUV lines whose last group the line end cuts: the group's bytes past the line stay.
TEST(OverlayTest, CutYuvGroupsWriteOnlyInsideTheLine)
{
    for (const format& f : formats) {
        if (f.k != kind::yuv) {
            continue;
        }
        for (int width : {5, 6, 7}) {
            SCOPED_TRACE(std::string(f.code) + " width " + std::to_string(width));
            const int lb = line_bytes(f, width);
            const int pitch = lb + 5;
            std::vector<uint8_t> img(std::size_t(pitch) * 10, 77);
            const picture p{f, width, 10, pitch, img.data(), img.size()};
            // A one-character box is 10x10: it fills the 10 lines exactly and is wider than any of
            // the widths, so it lands at (0, 0) and reaches every line's end.
            img_pipe::render_overlay_text(p.desc(), {-1, -1}, 1, "A", 1, overlay_color::red, overlay_color::green);
            for (int r = 0; r < 10; ++r) {
                // The five bytes after each line's bytes keep 77.
                EXPECT_EQ(std::vector<uint8_t>(img.begin() + r * pitch + lb, img.begin() + (r + 1) * pitch),
                          std::vector<uint8_t>(5, 77))
                    << r;
            }
        }
    }
}

}  // namespace
