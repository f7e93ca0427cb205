// A display on the virtual card with the build's fonts in its resource directory, drawing begun.
#pragma once

#include "display_fixture.h"
#include "drawing.h"
#include "font.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace kvr_test {

// Reads KVR_BINARY_DIR, the same variable the tests use for their PNG output, and appends "data".
inline std::filesystem::path build_data_dir() { return std::filesystem::path(std::getenv("KVR_BINARY_DIR")) / "data"; }

// What FreeType itself renders for one character: the independent reference for atlases and text.
class ft_reference {
public:
    ft_reference(const std::filesystem::path& font, unsigned pixels)
    {
        // Opens the font's face 0 at the given pixel height. A width of 0 lets FreeType take the
        // width from the height. Any failing step throws.
        if (FT_Init_FreeType(&lib_) != 0 || FT_New_Face(lib_, font.c_str(), 0, &face_) != 0 ||
            FT_Set_Pixel_Sizes(face_, 0, pixels) != 0)
            throw std::runtime_error("FreeType reference failed for " + font.string());
    }
    ~ft_reference()
    {
        FT_Done_Face(face_);
        FT_Done_FreeType(lib_);
    }
    ft_reference(const ft_reference&) = delete;
    ft_reference& operator=(const ft_reference&) = delete;

    struct glyph {
        int width = 0, rows = 0, left = 0, top = 0;
        // 26.6 fixed point has 64 units per pixel, so 640 means 10 pixels.
        long advance_x = 0;  // 26.6
        std::vector<uint8_t> coverage;  // rows x width
        // Row-major with a stride of width, one coverage byte per pixel.
        uint8_t at(int x, int y) const { return coverage[static_cast<size_t>(y) * width + x]; }
    };

    glyph render(wchar_t c) const
    {
        // FT_LOAD_RENDER leaves an 8-bit anti-aliased coverage bitmap in the face's glyph slot.
        if (FT_Load_Char(face_, static_cast<FT_ULong>(c), FT_LOAD_RENDER) != 0)
            throw std::runtime_error("FT_Load_Char failed");
        const FT_GlyphSlot s = face_->glyph;
        glyph g{static_cast<int>(s->bitmap.width), static_cast<int>(s->bitmap.rows), s->bitmap_left, s->bitmap_top,
                s->advance.x, {}};
        // Copies row by row using the bitmap's pitch, which can be larger than its width, so the
        // coverage vector is packed to exactly width bytes per row.
        for (int y = 0; y < g.rows; ++y)
            for (int x = 0; x < g.width; ++x)
                g.coverage.push_back(s->bitmap.buffer[y * s->bitmap.pitch + x]);
        return g;
    }
    // Size metrics are 26.6 values, so dividing by 64 truncates them to whole pixels.
    int line_height() const { return static_cast<int>(face_->size->metrics.height / 64); }
    int ascender() const { return static_cast<int>(face_->size->metrics.ascender / 64); }

private:
    FT_Library lib_ = nullptr;
    FT_Face face_ = nullptr;
};

class render_test : public display_test {
protected:
    render_test()
    {
        // The fonts are copied into the temporary directory's data folder before open_display
        // runs.
        std::filesystem::create_directories(dir.path() / "data");
        for (const char* f : {"arial.ttf", "OpenSans-Regular.ttf"})
            std::filesystem::copy_file(build_data_dir() / f, dir.path() / "data" / f);
        gfx = open_display();
    }

    std::filesystem::path data_file(const std::string& name) const { return dir.path() / "data" / name; }

    orvgx::drm_buffer* target() { return orvgx::drm_graphics_probe::draw_buffer(*gfx); }
    uint32_t pixel(int x, int y)
    {
        orvgx::drm_buffer* b = target();
        uint32_t v;
        // 4 bytes per pixel at y × pitch + x × 4 of the draw buffer's mapping, returned in host
        // byte order.
        std::memcpy(&v, static_cast<uint8_t*>(b->dump.ptr()) + static_cast<size_t>(y) * b->pitch() + x * 4, 4);
        return v;
    }

    std::unique_ptr<orvgx::drmGraphics> gfx;
};

}  // namespace kvr_test
