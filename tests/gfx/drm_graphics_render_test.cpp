// The renderer on the virtual display: exact blends, clipping, colours, images and their loading.
#include "render_fixture.h"

#include <stb_image_write.h>

#include <functional>

using namespace orvgx;
using kvr_test::render_test;

namespace {

// One byte of a blend as the display must compute it.
uint8_t blend(unsigned c, unsigned a, unsigned d) { return static_cast<uint8_t>((c * a + (255 - a) * d) >> 8); }

// Packs a pixel as the tests read it: blue in the low byte, alpha in the high byte; word(0x1E,
// 0x14, 0x0A, 0xFF) = 0xFF0A141E.
uint32_t word(uint8_t b, uint8_t g, uint8_t r, uint8_t a) { return b | g << 8 | r << 16 | uint32_t(a) << 24; }

// Makes a w x h RGB32 image from bytes in R, G, B, A order with a row step of w * 4; the image
// stores them blue first.
std::shared_ptr<Image> rgba_image(Graphics& g, std::vector<uint8_t> rgba, int w, int h)
{
    auto img = g.createImage(w, h, PixelFormat::RGB32, default_texture_flags);
    img->updateContent(rgba.data(), w, h, w * 4, PixelFormat::RGB32);
    return img;
}

}  // namespace

TEST_F(render_test, RectanglesImagesAndTextBlendExactly)
{
    // Each step clears to its background, draws, then checks pixel (10, 10) against expected and
    // (9, 10) against the untouched background.
    struct step {
        const char* name;
        uint32_t background;
        std::function<void(drmGraphics&)> draw;
        uint32_t expected;
    };
    auto white = [](drmGraphics& g) { g.setColor(255.0f, 255.0f, 255.0f); };
    // At alpha 0.5 the weight is 127: blend(255, 127, 0) = 32385 >> 8 = 126 = 0x7E; over opaque
    // black the alpha byte is (32385 + 128 * 255) >> 8 = 254 = 0xFE. Weight 0 must skip the write,
    // since blend(255, 0, 200) would give 199; weight 1 gives (255 + 254 * 200) >> 8 = 199 = 0xC7.
    // 300 keeps 300 & 0xFF = 44 = 0x2C, and opaque white gives (255 * 255) >> 8 = 254.
    const step steps[] = {
        {"rectangle at alpha 0.5 over transparent black: A = 127", 0x00000000,
         [&](drmGraphics& g) { white(g); g.setAlpha(0.5f); g.drawRectangle(10, 10, 4, 4); }, 0x7E7E7E7E},
        {"rectangle at alpha 0.5 over opaque black", 0xFF000000,
         [&](drmGraphics& g) { white(g); g.setAlpha(0.5f); g.drawRectangle(10, 10, 4, 4); }, 0xFE7E7E7E},
        {"rectangle at alpha 0.004 draws nothing", 0xC8C8C8C8,
         [&](drmGraphics& g) { white(g); g.setAlpha(0.004f); g.drawRectangle(10, 10, 4, 4); }, 0xC8C8C8C8},
        {"rectangle at alpha 0.005: A = 1", 0xC8C8C8C8,
         [&](drmGraphics& g) { white(g); g.setAlpha(0.005f); g.drawRectangle(10, 10, 4, 4); }, 0xC7C7C7C7},
        {"rectangle at alpha 1 writes the plain word, alpha byte 255", 0x12345678,
         [](drmGraphics& g) { g.setColor(Color{10, 20, 30, 0}); g.setAlpha(1.0f); g.drawRectangle(10, 10, 4, 4); },
         0xFF0A141E},
        {"setColor keeps the low 8 bits, negative gives 0", 0,
         [](drmGraphics& g) { g.setColor(300.0f, 0.0f, -5.0f); g.setAlpha(1.0f); g.drawRectangle(10, 10, 4, 4); },
         0xFF2C0000},
        {"image pixel of alpha 0 leaves the pixel", 0x80808080,
         [](drmGraphics& g) { g.setAlpha(1.0f); g.drawImage(rgba_image(g, {255, 255, 255, 0}, 1, 1), 10, 10); },
         0x80808080},
        {"opaque white image pixel lands as 254", 0x00000000,
         [](drmGraphics& g) { g.setAlpha(1.0f); g.drawImage(rgba_image(g, {255, 255, 255, 255}, 1, 1), 10, 10); },
         0xFEFEFEFE},
        {"image at alpha 0.009 draws nothing", 0x80808080,
         [](drmGraphics& g) { g.setAlpha(0.009f); g.drawImage(rgba_image(g, {255, 255, 255, 255}, 1, 1), 10, 10); },
         0x80808080},
        {"half-transparent red image over opaque blue", 0xFF0000FF,
         [](drmGraphics& g) { g.setAlpha(0.5f); g.drawImage(rgba_image(g, {255, 0, 0, 255}, 1, 1), 10, 10); },
         word(blend(0, 127, 255), 0, blend(255, 127, 0), blend(255, 127, 255))},
    };
    gfx->begin_render();
    for (const step& s : steps) {
        SCOPED_TRACE(s.name);
        // The background word is split into red, green, blue and alpha for clear, in word's byte
        // order.
        gfx->clear(s.background >> 16 & 0xFF, s.background >> 8 & 0xFF, s.background & 0xFF, s.background >> 24);
        s.draw(*gfx);
        EXPECT_EQ(pixel(10, 10), s.expected);
        // Every drawing starts at x = 10, so pixel (9, 10) shows whether anything spilled left.
        EXPECT_EQ(pixel(9, 10), s.background) << "left of the drawing";
    }
}

// Each glyph box pixel against FreeType's own bitmap: groups of four weigh by
// (t*A) >> 8 and write even at coverage 0; the last one to three skip K = 0.
TEST_F(render_test, TextBlendsGroupsOfFourAndTheRemainderByTheirOwnRules)
{
    const unsigned size = 32;
    // FreeType renders the same font at the same size independently, giving the coverage bitmap
    // each box pixel is checked against.
    kvr_test::ft_reference ref(data_file("arial.ttf"), size);
    gfx->setFont(gfx->createFont("arial.ttf", size));
    gfx->begin_render();
    gfx->setColor(255.0f, 255.0f, 255.0f);
    gfx->setAlpha(1.0f);
    // A background of 200 makes a zero-coverage write visible: (255 * 200) >> 8 = 199.
    const uint8_t d = 200;
    int zero_in_groups = 0, zero_in_remainder = 0;
    for (const wchar_t ch : {L'W', L'g', L'i', L'@', L'\u0151' /* page 1 */}) {
        SCOPED_TRACE(static_cast<int>(ch));
        gfx->clear(d, d, d);
        gfx->drawString(std::wstring(1, ch), 100.0f, 100.0f);
        const auto g = ref.render(ch);
        // Box origin: pen x plus the glyph's left bearing, and the baseline (pen y plus ascender)
        // minus the glyph's top.
        const int ox = 100 + g.left, oy = 100 + ref.ascender() - g.top;
        // Columns covered by whole groups of four; e.g. width 13 gives 12, leaving one column to
        // the remainder rule.
        const int groups = g.width & ~3;
        // Two extra pixels on each side of the box must stay background.
        for (int y = -2; y < g.rows + 2; ++y) {
            for (int x = -2; x < g.width + 2; ++x) {
                uint32_t expected = word(d, d, d, 255);
                if (x >= 0 && y >= 0 && x < g.width && y < g.rows) {
                    const unsigned t = g.at(x, y);
                    if (x < groups) {
                        // Inside groups the weight is (t * 255) >> 8, and the pixel is written
                        // even when t is 0.
                        const unsigned a = (t * 255) >> 8;
                        expected = word(blend(255, a, d), blend(255, a, d), blend(255, a, d), blend(255, a, 255));
                        zero_in_groups += t == 0;
                    } else if (t != 0) {
                        // In the remainder the coverage t itself is the weight, and t = 0 leaves
                        // the pixel alone.
                        expected = word(blend(255, t, d), blend(255, t, d), blend(255, t, d), blend(255, t, 255));
                    } else {
                        ++zero_in_remainder;
                    }
                }
                ASSERT_EQ(pixel(ox + x, oy + y), expected) << "box pixel " << x << "," << y;
            }
        }
    }
    // Both kinds of zero-coverage pixel must have been met, or the two rules were never told
    // apart.
    EXPECT_GT(zero_in_groups, 0);
    EXPECT_GT(zero_in_remainder, 0);
    // A written zero-coverage pixel differs from the background: 199, not 200.
    EXPECT_EQ(blend(255, (0 * 255) >> 8, d), (255 * d) >> 8);
}

TEST_F(render_test, ScissorIsClampedToTheDrawBuffer)
{
    struct clip_case {
        int x, y, w, h;
        Rect expected;
    };
    // Rect holds x1, y1, x2, y2. A negative start moves to 0 keeping width or height, far edges
    // are capped at 800, and a start at or past the edge becomes 799 so one pixel remains.
    const clip_case cases[] = {
        {-10, 5, 100, 50, {0, 5, 100, 55}},       // moved to x = 0, width kept
        {900, 900, 50, 50, {799, 799, 800, 800}},  // at or past the edge: one pixel
        {10, 10, 2000, 2000, {10, 10, 800, 800}},
        {700, -3, 200, 10, {700, 0, 800, 10}},
    };
    // Before begin_render there is no buffer to clamp to, so the first clip stays, with x2 = 1920.
    gfx->setScissor(1, 2, 3, 4);  // no draw buffer yet: ignored
    EXPECT_EQ(gfx->scissor().x2, 1920);
    gfx->begin_render();
    for (const auto& c : cases) {
        gfx->setScissor(c.x, c.y, c.w, c.h);
        const Rect r = gfx->scissor();
        EXPECT_EQ(std::tie(r.x1, r.y1, r.x2, r.y2), std::tie(c.expected.x1, c.expected.y1, c.expected.x2, c.expected.y2))
            << c.x << "," << c.y << " " << c.w << "x" << c.h;
    }
}

TEST_F(render_test, DrawingIsCutAtTheClipAndMovedByTheTransform)
{
    gfx->begin_render();
    gfx->clear(0, 0, 0, 0);
    gfx->setColor(Color{255, 0, 0, 255});
    gfx->setScissor(50, 50, 100, 100);
    // The 20 x 20 square from 40, 40 is cut to the clip's corner, 50 to 59 in both directions.
    gfx->drawRectangle(40, 40, 20, 20);
    EXPECT_EQ(pixel(49, 55), 0u);
    EXPECT_EQ(pixel(55, 49), 0u);
    EXPECT_EQ(pixel(50, 50), 0xFFFF0000u);
    EXPECT_EQ(pixel(59, 59), 0xFFFF0000u);
    EXPECT_EQ(pixel(60, 60), 0u);

    // Rect form with x2 = 95 left of x1 = 100 is empty.
    gfx->drawRectangle(Rect{100, 100, 95, 120});  // x2 < x1: nothing
    EXPECT_EQ(pixel(97, 110), 0u);

    // Image columns 0..3 hold alpha 10, 20, 30, 40: the clip's left edge shows column clip.x - dx.
    auto strip = rgba_image(*gfx, {0, 0, 0, 10, 0, 0, 0, 20, 0, 0, 0, 30, 0, 0, 0, 40}, 4, 1);
    gfx->drawImage(strip, 48.0f, 70.0f);
    EXPECT_EQ(pixel(49, 70), 0u);
    // Pixel 50 shows column 50 - 48 = 2, alpha 30: (30 * 30) >> 8 = 3; pixel 49 is outside the
    // clip.
    EXPECT_EQ(pixel(50, 70) >> 24, blend(30, 30, 0));
    EXPECT_EQ(pixel(51, 70) >> 24, blend(40, 40, 0));

    // A handle of (w/2, h/2) centres the image on the position.
    auto dot = rgba_image(*gfx, std::vector<uint8_t>(3 * 3 * 4, 255), 3, 3);
    dot->setHandle(1.5f, 1.5f);
    gfx->drawImage(dot, 100.0f, 100.0f);
    EXPECT_EQ(pixel(99, 99), 0xFEFEFEFEu);  // trunc(-1.5 + 100) = 98: 98..100
    EXPECT_EQ(pixel(98, 98), 0xFEFEFEFEu);
    EXPECT_EQ(pixel(101, 100), 0u);

    gfx->push_transform();
    gfx->translate(10.0f, 20.0f);
    // Under the translation 60, 60 lands at 70, 80; pop_transform returns to identity.
    gfx->drawRectangle(60, 60, 1, 1);
    gfx->pop_transform();
    EXPECT_EQ(pixel(70, 80), 0xFFFF0000u);
    EXPECT_EQ(pixel(60, 60), 0u);
    EXPECT_FALSE(gfx->transform().non_identity);
}

TEST_F(render_test, NothingHappensBeforeTheFirstBeginRender)
{
    gfx->setColor(255.0f, 255.0f, 255.0f);
    // Before any begin_render there is no target, so each drawing call must neither throw nor
    // write.
    EXPECT_NO_THROW({
        gfx->clear(1, 2, 3);
        gfx->clear(1, 2, 3, 4);
        gfx->drawRectangle(0, 0, 10, 10);
        gfx->drawImage(rgba_image(*gfx, {1, 2, 3, 4}, 1, 1), 0.0f, 0.0f);
        gfx->drawString(L"no font, no buffer", 0, 0);
    });
    // Both overlay buffers must still be all zeros over pitch times height bytes.
    for (int i = 0; i < 2; ++i) {
        auto* b = orvgx::drm_graphics_probe::overlay_buffer(*gfx, i);
        const auto* p = static_cast<const uint8_t*>(b->dump.ptr());
        EXPECT_EQ(std::count(p, p + b->pitch() * b->height(), 0), static_cast<long>(b->pitch() * b->height()));
    }
    gfx->begin_render();
    // With a target but no font, drawString throws; flush throws as not implemented, and
    // createShader returns null.
    EXPECT_EQ(kvr_test::thrown_text([&] { gfx->drawString(L"x", 0, 0); }), "Invalid font.");
    EXPECT_EQ(kvr_test::thrown_text([&] { gfx->flush(); }), "Not implemented.");
    EXPECT_EQ(gfx->createShader(L"v", L"f"), nullptr);
}

TEST_F(render_test, ClearFillsTheWholeBufferIgnoringTheClip)
{
    gfx->begin_render();
    gfx->setScissor(10, 10, 10, 10);
    // clear ignores the 10, 10 clip and fills corner to corner; with three arguments alpha is 255.
    gfx->clear(0, 0, 255);
    EXPECT_EQ(pixel(0, 0), 0xFF0000FFu);
    EXPECT_EQ(pixel(799, 799), 0xFF0000FFu);
    // Float channels are truncated: 12.9 gives 12 = 0x0C and 0.5 gives 0.
    gfx->clear(12.9f, 0.5f, 255.0f);
    EXPECT_EQ(pixel(400, 400), 0xFF0C00FFu);
    gfx->clear(0, 0, 0, 0);
    EXPECT_EQ(pixel(400, 400), 0u);
}

TEST(drm_image, UpdateContentStoresBlueFirstWords)
{
    struct format_case {
        PixelFormat format;
        std::vector<uint8_t> row;  // two pixels, then padding up to the step
        int step;
        std::vector<uint8_t> stored;
    };
    // RGB32 swaps the first and third byte of each pixel, RGB24 adds alpha 255, Y800 repeats the
    // grey byte in blue, green and red; the 99 bytes are padding up to step and must not be
    // stored.
    const format_case cases[] = {
        {PixelFormat::RGB32, {1, 2, 3, 4, 5, 6, 7, 8, 99, 99}, 10, {3, 2, 1, 4, 7, 6, 5, 8}},
        {PixelFormat::RGB24, {1, 2, 3, 4, 5, 6, 99}, 7, {3, 2, 1, 255, 6, 5, 4, 255}},
        {PixelFormat::Y800, {7, 9, 99, 99}, 4, {7, 7, 7, 255, 9, 9, 9, 255}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.format));
        std::vector<uint8_t> two_rows = c.row;
        two_rows.insert(two_rows.end(), c.row.begin(), c.row.end());
        // The image starts 1 x 1 in Y800; updateContent resizes it to 2 x 2 and stores RGB32
        // whatever the input format.
        drmImage img(1, 1, PixelFormat::Y800);
        img.updateContent(two_rows.data(), 2, 2, c.step, c.format);
        EXPECT_EQ(img.size().x, 2);
        EXPECT_EQ(img.getFormat(), PixelFormat::RGB32);
        std::vector<uint8_t> expected = c.stored;
        expected.insert(expected.end(), c.stored.begin(), c.stored.end());
        EXPECT_EQ(std::vector<uint8_t>(img.data(), img.data() + 16), expected);
    }

    auto buffer = std::make_shared<Pixmap>(1, 1, 4, PixelFormat::RGB32);
    const uint8_t rgba[4] = {10, 20, 30, 40};
    std::memcpy(buffer->data(), rgba, 4);
    drmImage from_buffer(5, 5, PixelFormat::RGB32);
    // The IImageBuffer overload converts the same way: 10, 20, 30, 40 is stored 30, 20, 10, 40.
    from_buffer.updateContent(std::static_pointer_cast<IImageBuffer>(buffer));
    EXPECT_EQ(std::vector<uint8_t>(from_buffer.data(), from_buffer.data() + 4), (std::vector<uint8_t>{30, 20, 10, 40}));
}

TEST(drm_image, UnsupportedFormatLeavesZeroPixelsOfTheNewSize)
{
    drmImage img(1, 1, PixelFormat::RGB32);
    std::vector<uint8_t> y16(3 * 2 * 2, 0xAB);
    // Y16 throws, yet the image has already taken the new 3 x 2 size with all 24 bytes zero.
    EXPECT_EQ(kvr_test::thrown_text([&] { img.updateContent(y16.data(), 3, 2, 6, PixelFormat::Y16); }), "drmImage::updateContent - Pixelformat not suppoerted.");
    EXPECT_EQ(img.size().x, 3);
    EXPECT_EQ(img.size().y, 2);
    EXPECT_EQ(std::count(img.data(), img.data() + 24, 0), 24);
}

TEST(drm_image, BytesPerPixelOfEveryFormat)
{
    // Formats are cast from int; -1, outside the listed values, gets 4 bytes.
    const std::pair<int, int> table[] = {{0, 3}, {1, 4}, {2, 8}, {3, 1}, {4, 1}, {7, 1}, {8, 2}, {9, 2}, {12, 2}, {13, 4}, {-1, 4}};
    for (auto [format, bytes] : table)
        EXPECT_EQ(drmImage::bytesPerPixel(static_cast<PixelFormat>(format)), bytes) << format;
    // 5 x 2 pixels at RGB24's 3 bytes each: 30.
    EXPECT_EQ(drmImage(5, 2, PixelFormat::RGB24).size_bytes(), 30u);
}

TEST_F(render_test, LoadImageReadsAPngFromTheResourceDirectory)
{
    // Three channels in the file: true colours and alpha 255.
    const uint8_t rgb[2 * 3] = {200, 100, 50, 1, 2, 3};
    // Writes a 2 x 1 three-channel PNG into the resource directory with a row stride of 6 bytes.
    ASSERT_NE(stbi_write_png(data_file("two.png").c_str(), 2, 1, 3, rgb, 6), 0);
    auto img = gfx->loadImage(L"two.png");
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(img->size().x, 2);
    EXPECT_EQ(img->getFormat(), PixelFormat::RGB32);
    auto* d = dynamic_cast<drmImage*>(img.get());
    ASSERT_NE(d, nullptr);
    // Stored blue first with alpha 255 added: 200, 100, 50 becomes 50, 100, 200, 255.
    EXPECT_EQ(std::vector<uint8_t>(d->data(), d->data() + 8), (std::vector<uint8_t>{50, 100, 200, 255, 3, 2, 1, 255}));
    // A loaded image starts with its handle at 0.
    EXPECT_EQ(d->handle().x, 0.0f);

    EXPECT_EQ(gfx->loadImage(L"missing.png"), nullptr);
    // A missing file gives null and logs the full path that was tried.
    EXPECT_TRUE(log.contains("[error] Failed to load image: " + data_file("missing.png").string()));
}

// Every write stays inside the target, whatever the clip says: the display's
// first clip is the mode size, larger than the overlay buffer.
TEST_F(render_test, DrawingPastEveryEdgeStaysInsideTheTarget)
{
    const int W = 37, H = 23;
    // A 37 x 23 surface of four-byte pixels in guarded memory; intact() reports any write outside
    // it.
    kvr_test::guarded_buffer memory(static_cast<size_t>(W) * 4 * H);
    const drawing::surface s{memory.data(), W, H, W * 4};
    // The clip starts at -100, -100 and spans 1920 x 1080, covering the surface and far beyond, so
    // only the drawing functions' own bounds keep writes inside.
    const Viewport huge{-100, -100, 1920, 1080};
    auto font = gfx->createFont("arial.ttf", 32);
    auto img = rgba_image(*gfx, std::vector<uint8_t>(20 * 20 * 4, 200), 20, 20);
    const Transform2d id;
    // Positions straddle each corner and lie wholly off the left and right sides.
    const std::pair<float, float> places[] = {{-10, -10}, {W - 5, -10}, {-10, H - 5}, {W - 5, H - 5}, {-300, 5}, {300, 5}};
    for (auto [x, y] : places) {
        SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
        drawing::drawRectangle(static_cast<int>(x), static_cast<int>(y), 20, 20, s, id, huge, Color{1, 2, 3, 4}, 1.0f);
        // Alpha 1 writes the plain word and 0.5 blends, so both kinds of write are checked at each
        // place.
        drawing::drawRectangle(static_cast<int>(x), static_cast<int>(y), 20, 20, s, id, huge, Color{1, 2, 3, 4}, 0.5f);
        drawing::drawImage(img.get(), x, y, s, id, huge, Color{}, 0.7f);
        drawing::drawString(L"Wg@ij", x, y, gfx.get(), s, id, huge, Color{9, 9, 9, 255}, 1.0f, font);
        ASSERT_TRUE(memory.intact());
    }

    // The same through the display: its mapped overlay ends at inaccessible pages.
    gfx->begin_render();
    gfx->setFont(font);
    // 40-pixel shapes at -15 and 790 cross every edge of the draw buffer.
    for (auto [x, y] : {std::pair{-15.0f, -15.0f}, {790.0f, 790.0f}, {-15.0f, 790.0f}, {790.0f, -15.0f}}) {
        gfx->drawRectangle(x, y, 40.0f, 40.0f);
        gfx->drawImage(img, x, y);
        gfx->drawString(L"Wg@ij", x, y);
    }
}
