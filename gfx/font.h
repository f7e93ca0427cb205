// Bitmap fonts over FreeType: glyph pages of 256 code points packed into atlases, measuring and word wrap.
#pragma once

#include "geom.h"
#include "image.h"

#include <memory>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

namespace orvgx {

class Graphics;

// How a wrapped text is aligned; VerticalTextAlignment::bottom fills lines from the end.
enum class HorizontalTextAlignment : int { left = 0, center = 1, right = 2 };
enum class VerticalTextAlignment : int { top = 0, center = 1, bottom = 2 };

// One rendered glyph: its box in the atlas and how it sits on the line.
struct Glyph {
    float atlas_x = 0;
    float atlas_y = 0;
    float advance = 0;    // pen advance in pixels
    float offset_x = 0;   // box left of the pen
    float offset_y = 0;   // box top below the line top
    float box_width = 0;
    float box_height = 0;
    int page_index = 0;
    float tex_left = 0;   // box edges as fractions of the atlas size
    float tex_right = 1;
    float tex_top = 0;
    float tex_bottom = 1;
};

// 256 consecutive code points and their atlas; atlas pixels hold coverage * 0x01010101.
struct GlyphPage {
    std::vector<std::unique_ptr<Glyph>> glyphs;
    std::unique_ptr<Image> texture;
    std::unique_ptr<Image> alpha_texture;  // unused: coverage lives in the texture
};

// The FreeType library, released after the last face made from it.
using ft_library = std::shared_ptr<FT_LibraryRec_>;

class ImageFont {
public:
    // Takes the face; keeps the library alive as long as the font.
    ImageFont(ft_library library, FT_Face face, int flags);
    ~ImageFont();
    ImageFont(const ImageFont&) = delete;
    ImageFont& operator=(const ImageFont&) = delete;

    // The glyph of a code point, building its page on first use; null when the
    // face has none. Throws "Error creating glyph page." when a glyph cannot be rendered.
    Glyph* getGlyph(Graphics* graphics, wchar_t c);
    Glyph* LoadGlyph(Graphics* graphics, wchar_t c) { return getGlyph(graphics, c); }
    std::unique_ptr<GlyphPage> LoadGlyphPage(Graphics* graphics, int page);
    Image* getGlyphPage(Graphics* graphics, Glyph* g);
    Image* getGlyphPageAlpha(Graphics* graphics, Glyph* g);

    int getTextWidth(Graphics* graphics, const std::wstring& text);
    // How many leading characters make the longest prefix whose getTextWidth is at most max_width; one pass.
    size_t getFittingLength(Graphics* graphics, const std::wstring& text, int max_width);
    int getTextHeight(const std::wstring&) const { return line_height; }
    Vec2<float> measureText(Graphics* graphics, const std::wstring& text);
    // Wraps at max_width (0: one line, `lines` untouched); the height has 2 pixels between lines.
    Vec2<float> measureText(Graphics* graphics, const std::wstring& text, int max_width, HorizontalTextAlignment h,
                            VerticalTextAlignment v, std::vector<std::wstring>& lines);
    std::vector<std::wstring> splitTextIntoLines(Graphics* graphics, const std::wstring& text, int max_width,
                                                 bool backwards);
    std::vector<std::wstring> splitTextIntoLinesBackwards(Graphics* graphics, const std::wstring& text,
                                                          int max_width);

    size_t page_count() const { return pages.size(); }

private:
    ft_library library;
    FT_Face face = nullptr;
    int load_flags = 0;

public:
    int line_height = 0;  // the size's line spacing in pixels
    int ascender = 0;     // baseline below the line top, pixels

private:
    std::vector<std::unique_ptr<GlyphPage>> pages;
};

// Owns the FreeType library and opens fonts from it.
class FreeTypeFontLoader {
public:
    FreeTypeFontLoader();  // throws "Failed to initialize FreeType."

    // The font at `size` pixels, else at the largest smaller size the face accepts.
    std::shared_ptr<ImageFont> LoadFont(const std::string& path, unsigned size, int flags);

private:
    ft_library library;
};

}  // namespace orvgx
