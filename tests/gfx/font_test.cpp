// Fonts against FreeType itself: atlas pixels, metrics, word wrap, missing characters and load errors.
#include "render_fixture.h"

using namespace orvgx;
using kvr_test::render_test;

namespace {

// Reads the four bytes of pixel (x, y), taking each atlas row as size().x pixels of four bytes.
// The size_t cast keeps the row product out of int range. Example: at width 256, pixel (3, 2)
// starts at byte (2 * 256 + 3) * 4 = 2060.
uint32_t atlas_word(drmImage& atlas, int x, int y)
{
    uint32_t v;
    std::memcpy(&v, atlas.data() + (static_cast<size_t>(y) * atlas.size().x + x) * 4, 4);
    return v;
}

}  // namespace

TEST_F(render_test, AtlasPixelsAndMetricsAreFreeTypesOwn)
{
    for (const unsigned size : {18u, 32u}) {
        for (const char* file : {"arial.ttf", "OpenSans-Regular.ttf"}) {
            SCOPED_TRACE(std::string(file) + " " + std::to_string(size));
            // The reference renders the same file at the same size with FreeType directly, so
            // every value below is compared with FreeType's own result.
            kvr_test::ft_reference ref(data_file(file), size);
            auto font = gfx->createFont(file, size);
            EXPECT_EQ(font->line_height, ref.line_height());
            EXPECT_EQ(font->ascender, ref.ascender());
            for (const wchar_t ch : {L'A', L'g', L'W', L'@', L'\u00e9', L'\u0151', L'1'}) {
                SCOPED_TRACE(static_cast<int>(ch));
                Glyph* g = font->getGlyph(gfx.get(), ch);
                ASSERT_NE(g, nullptr);
                const auto r = ref.render(ch);
                // Glyphs are grouped in pages of 256 code points, keyed by the high bits: 'A' is
                // on page 0 and U+0151 on page 1.
                EXPECT_EQ(g->page_index, static_cast<int>(ch >> 8));
                // FreeType gives the advance in 26.6 fixed point, so it is divided by 64: an
                // advance_x of 640 becomes 10.0.
                EXPECT_EQ(g->advance, static_cast<float>(r.advance_x) / 64.0f);
                EXPECT_EQ(g->box_width, r.width);
                EXPECT_EQ(g->box_height, r.rows);
                EXPECT_EQ(g->offset_x, r.left);
                // The vertical offset is measured down from the ascender: with an ascender of 17
                // and a bitmap top of 13, the box starts 4 pixels below the line's top.
                EXPECT_EQ(g->offset_y, ref.ascender() - r.top);
                auto* atlas = dynamic_cast<drmImage*>(font->getGlyphPage(gfx.get(), g));
                ASSERT_NE(atlas, nullptr);
                const int ax = static_cast<int>(g->atlas_x), ay = static_cast<int>(g->atlas_y);
                // Texture coordinates are normalised: scaled back by the atlas size, they must
                // land exactly on the box's left column and just below its last row.
                EXPECT_EQ(g->tex_left * atlas->size().x, g->atlas_x);
                EXPECT_EQ(g->tex_bottom * atlas->size().y, g->atlas_y + g->box_height);
                for (int y = 0; y < r.rows; ++y)
                    for (int x = 0; x < r.width; ++x)
                        ASSERT_EQ(atlas_word(*atlas, ax + x, ay + y), r.at(x, y) * 0x01010101u) << x << "," << y;
                // Boxes are kept apart by an empty column and row.
                for (int y = 0; y < r.rows && ax + r.width < atlas->size().x; ++y)
                    ASSERT_EQ(atlas_word(*atlas, ax + r.width, ay + y), 0u);
                // These faces are expected to have no separate alpha page.
                EXPECT_EQ(font->getGlyphPageAlpha(gfx.get(), g), nullptr);
            }
        }
    }
}

// The expected width truncates each advance to int before adding it, rather than truncating the
// sum: two advances of 10.6 give 20, not 21.
TEST_F(render_test, TextWidthSumsTruncatedAdvances)
{
    auto font = gfx->createFont("arial.ttf", 18);
    kvr_test::ft_reference ref(data_file("arial.ttf"), 18);
    int expected = 0;
    for (const wchar_t ch : std::wstring(L"Menu: Exposure 12.5 ms"))
        expected += static_cast<int>(ref.render(ch).advance_x / 64.0f);
    EXPECT_EQ(font->getTextWidth(gfx.get(), L"Menu: Exposure 12.5 ms"), expected);
    // An empty string still measures one line high, with zero width.
    const Vec2<float> empty = font->measureText(gfx.get(), L"");
    EXPECT_EQ(empty.x, 0.0f);
    EXPECT_EQ(empty.y, static_cast<float>(ref.line_height()));
    // getTextHeight takes no Graphics and returns the line height, whatever the text.
    EXPECT_EQ(font->getTextHeight(L"anything"), ref.line_height());
}

TEST_F(render_test, WrappingForwardAndBackward)
{
    auto font = gfx->createFont("arial.ttf", 18);
    Graphics* g = gfx.get();
    auto width = [&](const std::wstring& t) { return font->getTextWidth(g, t); };
    // `two` is as wide as the wider two-word pair, so any two neighbouring words fit on one line;
    // the assert checks that all three words together do not.
    const int two = std::max(width(L"alpha beta"), width(L"beta gamma"));
    ASSERT_GT(width(L"alpha beta gamma"), two);

    struct wrap_case {
        const char* name;
        std::wstring text;
        int max_width;
        VerticalTextAlignment v;
        std::vector<std::wstring> lines;
    };
    // Top alignment fills lines from the start, so the leftover word goes last. Bottom alignment
    // fills from the end, so the leftover word comes first.
    const wrap_case cases[] = {
        {"three words forward", L"alpha beta gamma", two, VerticalTextAlignment::top, {L"alpha beta", L"gamma"}},
        {"three words backward", L"alpha beta gamma", two, VerticalTextAlignment::bottom, {L"alpha", L"beta gamma"}},
        {"a candidate exactly as wide fits", L"alpha beta", width(L"alpha beta"), VerticalTextAlignment::top,
         {L"alpha beta"}},
        {"double space keeps an empty word", L"alpha  beta", 1000, VerticalTextAlignment::top, {L"alpha  beta"}},
        {"a trailing space is lost", L"alpha beta ", 1000, VerticalTextAlignment::top, {L"alpha beta"}},
        {"a leading space stays", L" alpha", 1000, VerticalTextAlignment::bottom, {L" alpha"}},
        {"an over-wide word stands alone", L"ab extraordinarily ab", width(L"ab ab"), VerticalTextAlignment::top,
         {L"ab", L"extraordinarily", L"ab"}},
        {"an over-wide word stands alone backward", L"ab extraordinarily ab", width(L"ab ab"),
         VerticalTextAlignment::bottom, {L"ab", L"extraordinarily", L"ab"}},
        {"empty text", L"", 100, VerticalTextAlignment::top, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The list starts with a stale entry to show that, with a maximum width, measureText
        // replaces the contents instead of appending.
        std::vector<std::wstring> lines{L"stale"};
        const Vec2<float> size = font->measureText(g, c.text, c.max_width, HorizontalTextAlignment::center, c.v, lines);
        EXPECT_EQ(lines, c.lines);
        const int n = static_cast<int>(c.lines.size());
        int widest = 0;
        for (const auto& l : c.lines)
            widest = std::max(widest, width(l));
        // The measured width is the widest resulting line, each line measured on its own by
        // getTextWidth.
        EXPECT_EQ(size.x, static_cast<float>(widest));
        // The lines are spaced 2 pixels apart: two lines at a line height of 21 measure 2 * 21 + 1
        // * 2 = 44.
        EXPECT_EQ(size.y, static_cast<float>(n * font->line_height + (n - 1) * 2));
    }

    // No maximum: one line, the list untouched.
    std::vector<std::wstring> untouched{L"kept"};
    // A maximum width of 0 turns off wrapping: the text is measured as one line and the list is
    // not written.
    const Vec2<float> one = font->measureText(g, L"alpha beta gamma", 0, HorizontalTextAlignment::left,
                                              VerticalTextAlignment::top, untouched);
    EXPECT_EQ(one.x, static_cast<float>(width(L"alpha beta gamma")));
    EXPECT_EQ(one.y, static_cast<float>(font->line_height));
    EXPECT_EQ(untouched, std::vector<std::wstring>{L"kept"});
}

TEST_F(render_test, MissingCharactersAreSkippedWithoutAdvance)
{
    auto font = gfx->createFont("arial.ttf", 32);
    Graphics* g = gfx.get();
    const wchar_t missing = L'\u4e2d';                              // a page the face has no glyph on
    const wchar_t beyond = static_cast<wchar_t>(0x10FF00);         // past the last page
    const wchar_t negative = static_cast<wchar_t>(-65);            // a code unit no character has
    // Each of the three cases returns nullptr instead of a glyph: a character missing from the
    // face, a code point past the last page, and a negative code unit.
    EXPECT_EQ(font->getGlyph(g, missing), nullptr);
    EXPECT_EQ(font->getGlyph(g, beyond), nullptr);
    EXPECT_EQ(font->getGlyph(g, negative), nullptr);
    const std::wstring with = std::wstring(L"A") + missing + beyond + negative + L"B";
    // The characters without a glyph add no width, so the string measures exactly as "AB" does.
    EXPECT_EQ(font->getTextWidth(g, with), font->getTextWidth(g, L"AB"));

    gfx->setFont(font);
    gfx->begin_render();
    // Copies the first 100 rows of the render target, each pitch() bytes long, so two drawings can
    // be compared byte for byte.
    auto snapshot = [&] {
        drm_buffer* b = target();
        const auto* p = static_cast<const uint8_t*>(b->dump.ptr());
        return std::vector<uint8_t>(p, p + b->pitch() * 100);
    };
    gfx->clear(0, 0, 0, 0);
    // The same pixels as "AB" mean the missing characters drew nothing and did not move the pen.
    gfx->drawString(with, 10.0f, 10.0f);
    const auto drawn_with = snapshot();
    gfx->clear(0, 0, 0, 0);
    gfx->drawString(L"AB", 10.0f, 10.0f);
    EXPECT_EQ(drawn_with, snapshot());
}

// The fitting length against a plain search over the prefixes' widths; characters without a glyph
// add nothing, so those right after the cut still fit.
TEST_F(render_test, FittingLengthIsTheLongestPrefixThatFits)
{
    auto font = gfx->createFont("arial.ttf", 18);
    Graphics* g = gfx.get();
    auto width = [&](const std::wstring& t) { return font->getTextWidth(g, t); };
    // The reference counts down from the full length and returns the first prefix length whose
    // width is at most w. It returns 0 when none fits, and also for empty text.
    auto longest_fitting = [&](const std::wstring& t, int w) {
        for (size_t n = t.size(); n > 0; --n)
            if (width(t.substr(0, n)) <= w)
                return n;
        return size_t{0};
    };
    // Two code units, neither with a glyph, so neither adds width.
    const std::wstring none = std::wstring(1, L'\u4e2d') + static_cast<wchar_t>(0x10FF00);  // no glyph, no page
    const struct {
        const char* name;
        std::wstring text;
        int max_width;
        size_t expected;
    } cases[] = {
        {"empty", L"", 10, 0},
        {"fits exactly", L"Gain", width(L"Gain"), 4},
        {"one pixel too wide", L"Gain", width(L"Gain") - 1, 3},
        {"no glyph at the cut", L"Gain" + none + L"dB", width(L"Gain"), 6},
        {"no glyph after the cut", L"Gain" + none + L"dB" + none, width(L"Gain") + 1, 6},
        {"nothing fits", L"Gain", 1, 0},
        {"only what has no glyph fits", none + L"Gain", 0, 2},
        {"below zero", none + L"Gain", -1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The table is first checked against the reference search, so a wrong expected value
        // cannot pass unnoticed.
        EXPECT_EQ(longest_fitting(c.text, c.max_width), c.expected);  // the table itself is right
        EXPECT_EQ(font->getFittingLength(g, c.text, c.max_width), c.expected);
    }
    std::wstring long_text;
    // Of 3000 letters, those at i % 100 == 99 are replaced by the two-unit `none`, which gives
    // 3030 code units with zero-width runs spread through them.
    for (int i = 0; i < 3000; ++i)
        long_text += i % 100 == 99 ? none : std::wstring(1, static_cast<wchar_t>(L'a' + i % 26));
    // The widths cover nothing, a short prefix, more than the whole text, and one pixel either
    // side of the full width.
    for (const int w : {0, 90, 1000, width(long_text) - 1, width(long_text)})
        EXPECT_EQ(font->getFittingLength(g, long_text, w), longest_fitting(long_text, w)) << w;
}

TEST_F(render_test, FontLoadErrorsNameThePath)
{
    // The message names the FreeType call that failed and the full path under the data directory,
    // not the bare name that was passed in.
    EXPECT_EQ(kvr_test::thrown_text([&] { gfx->createFont("no-such-font.ttf", 18); }),
              "Failed to load font (FT_New_Face) url=" + data_file("no-such-font.ttf").string());
    FreeTypeFontLoader loader;
    const std::string path = data_file("arial.ttf").string();
    // The face opens, and with both pixel sizes zero the test expects the failure to be reported
    // by FT_Set_Pixel_Sizes.
    EXPECT_EQ(kvr_test::thrown_text([&] { loader.LoadFont(path, 0, 0); }),
              "Failed to load font (FT_Set_Pixel_Sizes) url=" + path);
    // A file that exists but holds no font fails at FT_New_Face, just like a missing file.
    kvr_test::write_file(data_file("junk.ttf"), "not a font");
    EXPECT_EQ(kvr_test::thrown_text([&] { gfx->createFont("junk.ttf", 18); }),
              "Failed to load font (FT_New_Face) url=" + data_file("junk.ttf").string());
}

// The display owns the loader, yet a font may outlive it (the view frees its
// status font after the display): the font keeps FreeType alive.
TEST_F(render_test, AFontOutlivesTheDisplayThatMadeIt)
{
    auto font = gfx->createFont("OpenSans-Regular.ttf", 32);
    const int width = font->getTextWidth(gfx.get(), L"Ab");
    // Destroying the display also destroys the loader it owns; the calls below pass a null
    // Graphics.
    gfx.reset();
    EXPECT_EQ(font->getTextWidth(nullptr, L"Ab"), width);
    // U+0151 is on page 1, which "Ab" did not touch, so that page has to be rasterised after the
    // display is gone.
    EXPECT_NE(font->getGlyph(nullptr, L'\u0151'), nullptr);  // a new page, built after the display is gone
}
