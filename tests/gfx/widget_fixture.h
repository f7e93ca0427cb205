// The widgets on the virtual display: the build's style sheet with per-test changes, messages sent straight to a
// widget, and pixels of the overlay compared with a reference drawing. The style-sheet code lives in
// widget_fixture.cpp (the library kvr_gui_fixture), compiled once.
#pragma once

#include "gui_fixture.h"

#include "gui/listbox.h"
#include "gui/table_layout_panel.h"
#include "gui/widgets.h"
#include "gui/window.h"

#include <nlohmann/json.hpp>

#include <cstring>
#include <vector>

namespace kvr_test {

// The mouse state of a message with the left button released or held.
inline orvgx::mouse_state mouse_at(int x, int y, bool held = false)
{
    return orvgx::mouse_state{x, y, 0.0f, held ? 0 : 1, 1, 1};
}

class widget_test : public gui_test {
protected:
    // The build's style sheet with `patch` merged into it (a null member removes it).
    void init_sheet(const nlohmann::json& patch = nlohmann::json::object());

    // The build's style sheet with no font in any style or state.
    void init_fontless();

    orvgx::Message msg(int type, std::shared_ptr<orvgx::Control> target, int key = KEY_UNKNOWN,
                       orvgx::mouse_state mouse = mouse_at(0, 0))
    {
        orvgx::Message m;
        m.type = type;
        m.control = std::move(target);
        m.key = key;
        m.mouse = mouse;
        return m;
    }

    template <typename T>
    std::shared_ptr<T> widget(int x, int y, int w, int h, const std::wstring& text,
                              std::shared_ptr<orvgx::Control> parent = nullptr)
    {
        return orvgx::Control::create_new<T>(x, y, w, h, text, std::move(parent));
    }

    // The tree drawn into a cleared overlay, without the mouse cursor.
    void draw_tree()
    {
        begin();
        orvgx::gui::get_root()->render(*gfx, 0, 0);
    }
    void begin()
    {
        gfx->clear(0, 0, 0, 0);
        gfx->setScissor(0, 0, 800, 800);
        gfx->setAlpha(1.0f);
        gfx->setColor(255.0f, 255.0f, 255.0f);
    }

    // The drawing half of a main-loop pass: the tree (and the cursor, when on) into a
    // cleared overlay, which flip then puts on the screen.
    void present()
    {
        gfx->begin_render();
        begin();
        orvgx::gui::render(*gfx);
        gfx->end_render();
        gfx->flip(true);
    }

    // The overlay's pixels inside `r`, row by row.
    std::vector<uint32_t> pixels(orvgx::Rect r)
    {
        std::vector<uint32_t> out;
        for (int y = r.y1; y < r.y2; ++y)
            for (int x = r.x1; x < r.x2; ++x)
                out.push_back(pixel(x, y));
        return out;
    }
    // How many pixels of `r` are not transparent black.
    int painted(orvgx::Rect r)
    {
        int n = 0;
        for (uint32_t p : pixels(r))
            n += p != 0;
        return n;
    }
    static uint32_t argb(orvgx::Color c) { return uint32_t(c.a) << 24 | uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b; }
    static uint32_t rgb(uint32_t v) { return 0xFF000000u | v; }
    // Pure red drawn opaque: 8-bit blending leaves 254 for 255.
    static bool red(uint32_t p) { return (p >> 16 & 0xFF) >= 0xF0 && (p >> 8 & 0xFF) < 0x10 && (p & 0xFF) < 0x10; }
    // A w x h image of opaque red.
    std::shared_ptr<orvgx::Image> red_image(int w, int h)
    {
        auto img = gfx->createImage(w, h, orvgx::PixelFormat::RGB32, orvgx::default_texture_flags);
        std::vector<uint8_t> rgba;
        for (int i = 0; i < w * h; ++i)
            rgba.insert(rgba.end(), {255, 0, 0, 255});
        img->updateContent(rgba.data(), w, h, w * 4, orvgx::PixelFormat::RGB32);
        return img;
    }

private:
    static void strip_fonts(nlohmann::json& style);
};

}  // namespace kvr_test
