// Fonts: FreeType renders 256 code points at a time into a shelf-packed atlas; text is measured from the glyphs.
#include "font.h"

#include "graphics.h"

#include <algorithm>
#include <cstring>
#include <cstdlib>
#include <deque>
#include <stdexcept>

namespace orvgx {
namespace {

// One page holds the 256 code points that share every bit above the low byte.
constexpr int glyphs_per_page = 256;
// Caps only where a new glyph may start on a shelf; a single glyph 1024 or more pixels wide is
// still put at column 0.
constexpr int shelf_limit = 1024;  // a glyph that would reach this column starts a new shelf

// Pieces between delimiters as reading lines would give them: empty pieces
// between delimiters and before a leading one count, none follows a final one.
void split(const std::wstring& text, wchar_t delimiter, std::deque<std::wstring>& pieces)
{
    // L"a  b" gives "a", "", "b"; L" a" gives "", "a"; L"a " gives only "a"; an empty string gives
    // nothing.
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t end = text.find(delimiter, pos);
        if (end == std::wstring::npos) {
            pieces.push_back(text.substr(pos));
            return;
        }
        pieces.push_back(text.substr(pos, end - pos));
        pos = end + 1;
    }
}

// Returns 1 for any n up to 1; 300 gives 512, and 1024 stays 1024.
int next_power_of_two(int n)
{
    int p = 1;
    while (p < n)
        p <<= 1;
    return p;
}

}  // namespace

// The library handle is created before any face, and the deleter makes FT_Done_FreeType run when
// its holder lets it go.
FreeTypeFontLoader::FreeTypeFontLoader()
{
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib) != 0)
        throw std::runtime_error("Failed to initialize FreeType.");
    library = ft_library(lib, [](FT_Library l) { FT_Done_FreeType(l); });
}

// Sizes are tried downwards from the one asked for until FreeType accepts one: a face refusing 20
// but taking 19 loads at 19; a size of 0 tries nothing and throws.
std::shared_ptr<ImageFont> FreeTypeFontLoader::LoadFont(const std::string& path, unsigned size, int flags)
{
    FT_Face face = nullptr;
    if (FT_New_Face(library.get(), path.c_str(), 0, &face) != 0)
        throw std::runtime_error("Failed to load font (FT_New_Face) url=" + path);
    for (unsigned s = size; s >= 1; --s) {
        if (FT_Set_Pixel_Sizes(face, 0, s) == 0)
            return std::make_shared<ImageFont>(library, face, flags);
    }
    // Only reached when no size was accepted; on success the face passes to the ImageFont, which
    // closes it.
    FT_Done_Face(face);
    throw std::runtime_error("Failed to load font (FT_Set_Pixel_Sizes) url=" + path);
}

ImageFont::ImageFont(ft_library library_, FT_Face face_, int flags)
    : library(std::move(library_)), face(face_), load_flags(flags)
{
    // FreeType metrics are 26.6 fixed point, so dividing by 64 gives whole pixels: a height of
    // 1216 gives 19.
    line_height = static_cast<int>(face->size->metrics.height / 64);
    ascender = static_cast<int>(face->size->metrics.ascender / 64);
    FT_UInt index = 0;
    FT_ULong highest = 0;
    bool any = false;
    for (FT_ULong code = FT_Get_First_Char(face, &index); index != 0; code = FT_Get_Next_Char(face, code, &index)) {
        highest = std::max(highest, code);
        any = true;
    }
    // Slots go up to the page of the highest mapped code point, e.g. 0x20AC gives 0x20 + 1 = 33
    // slots, each empty until first used; a face with no mapped characters still gets one.
    pages.resize(any ? (highest >> 8) + 1 : 1);
}

ImageFont::~ImageFont()
{
    pages.clear();
    // The face is closed in the body, before the member library is destroyed, so FT_Done_Face runs
    // while FreeType is still initialised.
    if (face)
        FT_Done_Face(face);
}

// Loads the whole page on first use; returns null for a code point above the face's highest page
// or without a glyph.
Glyph* ImageFont::getGlyph(Graphics* graphics, wchar_t c)
{
    // Code points are unsigned whatever the signedness of wchar_t.
    const uint32_t code = static_cast<uint32_t>(c);
    const size_t page = code >> 8;
    if (page >= pages.size())
        return nullptr;
    if (!pages[page])
        pages[page] = LoadGlyphPage(graphics, static_cast<int>(page));
    return pages[page]->glyphs[code & 0xFF].get();
}

// Each glyph is rendered and given a place on a shelf first; the atlas size is known only after
// all 256 are placed, so the copy into it is a second pass.
std::unique_ptr<GlyphPage> ImageFont::LoadGlyphPage(Graphics* graphics, int page)
{
    auto result = std::make_unique<GlyphPage>();
    result->glyphs.resize(glyphs_per_page);
    std::vector<Pixmap> bitmaps(glyphs_per_page);

    // pen_x is the next free column on the current shelf, shelf_top its first row, shelf_height
    // its tallest glyph plus one, and widest the widest finished shelf.
    int pen_x = 0, shelf_top = 0, shelf_height = 0, widest = 0;
    for (int i = 0; i < glyphs_per_page; ++i) {
        const FT_ULong code = static_cast<FT_ULong>(page) * glyphs_per_page + i;
        const FT_UInt index = FT_Get_Char_Index(face, code);
        // Index 0 means the face has no glyph for this code, so the slot stays null and getGlyph
        // returns null for it.
        if (index == 0)
            continue;
        auto glyph = std::make_unique<Glyph>();
        glyph->page_index = page;
        if (FT_Load_Glyph(face, index, FT_LOAD_RENDER) != 0)
            throw std::runtime_error("Error creating glyph page.");
        const FT_GlyphSlot slot = face->glyph;
        const FT_Bitmap& bitmap = slot->bitmap;
        const int w = static_cast<int>(bitmap.width);
        const int r = static_cast<int>(bitmap.rows);
        // With pen_x 1000 and a 30-pixel glyph, 1030 reaches the limit, so the glyph moves to
        // column 0 below the tallest glyph of the finished shelf.
        if (pen_x + w >= shelf_limit) {
            widest = std::max(widest, pen_x);
            shelf_top += shelf_height;
            shelf_height = 0;
            pen_x = 0;
        }
        glyph->atlas_x = static_cast<float>(pen_x);
        glyph->atlas_y = static_cast<float>(shelf_top);
        // The advance is 26.6 fixed point; multiplying by 1/64 gives pixels, keeping the fraction.
        glyph->advance = static_cast<float>(slot->advance.x) * 0.015625f;
        glyph->offset_x = static_cast<float>(slot->bitmap_left);
        // The distance from the top of the line to the bitmap's top row: ascender 15 and
        // bitmap_top 11 put it 4 pixels down.
        glyph->offset_y = static_cast<float>(ascender - slot->bitmap_top);
        glyph->box_width = static_cast<float>(w);
        glyph->box_height = static_cast<float>(r);

        Pixmap pixels(w, r, w * 4, PixelFormat::RGB32);
        // Only 8-bit grey rows hold one coverage byte per pixel; other modes
        // (1-bit, LCD) would be misread and their rows are shorter than w bytes.
        if (bitmap.num_grays != 0 && r > 0 && bitmap.pixel_mode == FT_PIXEL_MODE_GRAY &&
            std::abs(bitmap.pitch) >= w) {
            uint8_t* out = pixels.lock();
            for (int y = 0; y < r; ++y) {
                const uint8_t* row = bitmap.buffer + static_cast<ptrdiff_t>(y) * bitmap.pitch;
                for (int x = 0; x < w; ++x) {
                    // The coverage byte is copied into all four bytes of the pixel, e.g. 0x80
                    // becomes 0x80808080; a negative pitch walks the rows from the bottom up.
                    const uint32_t word = row[x] * 0x01010101u;
                    std::memcpy(out + (static_cast<size_t>(y) * w + x) * 4, &word, 4);
                }
            }
        }
        bitmaps[i] = std::move(pixels);
        result->glyphs[i] = std::move(glyph);

        // One spare row and one spare column are left between glyphs.
        shelf_height = std::max(shelf_height, r + 1);
        pen_x += w + 1;
    }

    // The atlas must hold the widest shelf, finished or current, and every shelf up to the current
    // one.
    const int needed_w = std::max(widest, pen_x);
    // pen_x is 0 here only when the page got no glyph at all, so no open shelf is counted.
    const int needed_h = pen_x > 0 ? shelf_top + shelf_height : shelf_top;
    const int W = next_power_of_two(needed_w);
    // An empty page gives a 1x1 atlas; one shelf 700 wide and 20 tall gives 1024x32.
    const int H = next_power_of_two(needed_h);
    Pixmap atlas(W, H, W * 4, PixelFormat::RGB32);
    uint8_t* dst = atlas.lock();
    // Texture coordinates are atlas positions divided by the padded size, so they run from 0 to 1
    // over the whole power-of-two texture.
    const float inv_w = 1.0f / static_cast<float>(W);
    const float inv_h = 1.0f / static_cast<float>(H);
    for (int i = 0; i < glyphs_per_page; ++i) {
        Glyph* g = result->glyphs[i].get();
        if (!g)
            continue;
        g->tex_left = g->atlas_x * inv_w;
        g->tex_right = (g->atlas_x + g->box_width) * inv_w;
        g->tex_top = g->atlas_y * inv_h;
        g->tex_bottom = (g->atlas_y + g->box_height) * inv_h;
        const Pixmap& src = bitmaps[i];
        const size_t row_bytes = static_cast<size_t>(src.width()) * 4;
        for (int y = 0; y < src.height(); ++y)
            std::memcpy(dst + (static_cast<size_t>(g->atlas_y) + y) * W * 4 + static_cast<size_t>(g->atlas_x) * 4,
                        src.data() + y * row_bytes, row_bytes);
    }

    // Without a Graphics, the atlas goes into a drmImage instead of the renderer's image.
    if (graphics)
        result->texture = graphics->createImage_unique(W, H, PixelFormat::RGB32, default_texture_flags);
    else
        result->texture = std::make_unique<drmImage>(W, H, PixelFormat::RGB32);
    // Pixels are uploaded once per page; the glyph bitmaps and the atlas are freed when this
    // function returns.
    result->texture->updateContent(atlas.data(), W, H, W * 4, PixelFormat::RGB32);
    return result;
}

// Never loads a page: returns null unless getGlyph has already loaded the glyph's page.
Image* ImageFont::getGlyphPage(Graphics*, Glyph* g)
{
    if (!g || g->page_index < 0 || static_cast<size_t>(g->page_index) >= pages.size() || !pages[g->page_index])
        return nullptr;
    return pages[g->page_index]->texture.get();
}

Image* ImageFont::getGlyphPageAlpha(Graphics*, Glyph* g)
{
    if (!g || g->page_index < 0 || static_cast<size_t>(g->page_index) >= pages.size() || !pages[g->page_index])
        return nullptr;
    return pages[g->page_index]->alpha_texture.get();
}

// Each advance is truncated before it is added, so ten glyphs of 7.6 measure 70, not 76;
// characters without a glyph add nothing, and measuring may load pages.
int ImageFont::getTextWidth(Graphics* graphics, const std::wstring& text)
{
    int width = 0;
    for (const wchar_t c : text) {
        if (const Glyph* g = getGlyph(graphics, c))
            width += static_cast<int>(g->advance);
    }
    return width;
}

// Returns the length of the longest prefix that fits: advances of 5, 5 and 5 with max_width 10
// give 2; empty text gives 0.
size_t ImageFont::getFittingLength(Graphics* graphics, const std::wstring& text, int max_width)
{
    // Every prefix is weighed, not only up to the first that is too wide: the measure makes no
    // assumption about the sign of a face's advances.
    int width = 0;
    size_t fitting = 0;
    for (size_t n = 1; n <= text.size(); ++n) {
        if (const Glyph* g = getGlyph(graphics, text[n - 1]))
            width += static_cast<int>(g->advance);
        if (width <= max_width)
            fitting = n;
    }
    return fitting;
}

Vec2<float> ImageFont::measureText(Graphics* graphics, const std::wstring& text)
{
    return {static_cast<float>(getTextWidth(graphics, text)), static_cast<float>(line_height)};
}

// The horizontal alignment has no effect on the size.
Vec2<float> ImageFont::measureText(Graphics* graphics, const std::wstring& text, int max_width,
                                   HorizontalTextAlignment, VerticalTextAlignment v, std::vector<std::wstring>& lines)
{
    // A max_width of 0 means no wrapping: one line, and `lines` is left untouched.
    if (max_width == 0)
        return measureText(graphics, text);
    // With bottom alignment the wrap starts from the end, so the last line is the full one.
    lines = splitTextIntoLines(graphics, text, max_width, v == VerticalTextAlignment::bottom);
    int widest = 0;
    for (const auto& line : lines)
        widest = std::max(widest, getTextWidth(graphics, line));
    const int n = static_cast<int>(lines.size());
    // Lines are separated by a 2-pixel gap: three lines of height 19 measure 3 * 19 + 2 * 2 = 61.
    return {static_cast<float>(widest), static_cast<float>(n * line_height + (n - 1) * 2)};
}

// Greedy wrap: each word joins the current line while the line stays within max_width, and a word
// wider than that gets a line of its own without being split.
std::vector<std::wstring> ImageFont::splitTextIntoLines(Graphics* graphics, const std::wstring& text, int max_width,
                                                        bool backwards)
{
    if (backwards)
        return splitTextIntoLinesBackwards(graphics, text, max_width);
    std::deque<std::wstring> words;
    split(text, L' ', words);
    std::vector<std::wstring> result;
    if (words.empty())
        return result;
    // Repeated spaces give empty words, so joining them with single spaces keeps the original
    // spacing inside a line.
    std::wstring line = words.front();
    for (size_t i = 1; i < words.size(); ++i) {
        std::wstring candidate = line + L" " + words[i];
        // With 5-pixel glyphs and max_width 25, L"aa bb cc" gives "aa bb" (25 fits) and then "cc",
        // since "aa bb cc" would be 40.
        if (getTextWidth(graphics, candidate) > max_width) {
            result.push_back(std::move(line));
            line = words[i];
        } else {
            line = std::move(candidate);
        }
    }
    result.push_back(std::move(line));
    return result;
}

// The same greedy fill, run from the last word toward the first, so any short line is the first
// one and not the last.
std::vector<std::wstring> ImageFont::splitTextIntoLinesBackwards(Graphics* graphics, const std::wstring& text,
                                                                 int max_width)
{
    std::deque<std::wstring> words;
    split(text, L' ', words);
    std::deque<std::wstring> result;
    if (words.empty())
        return {};
    std::wstring line = words.back();
    // Visits indices size-2 down to 0; with a single word the loop does not run.
    for (size_t i = words.size() - 1; i-- > 0;) {
        std::wstring candidate = words[i] + L" " + line;
        if (getTextWidth(graphics, candidate) > max_width) {
            result.push_front(std::move(line));
            line = words[i];
        } else {
            line = std::move(candidate);
        }
    }
    result.push_front(std::move(line));
    // Lines were put in front as they were completed, so the result reads top to bottom.
    return {result.begin(), result.end()};
}

}  // namespace orvgx
