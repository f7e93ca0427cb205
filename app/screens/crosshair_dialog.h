// The "Crosshair" window and the crosshair it owns: two alpha masks (a shape and a variation) tinted
// in one colour onto a 256 x 256 canvas, shown on the cursor plane at the screen's centre; its
// settings live in "crosshair_settings.txt".
#pragma once

#include "gui/property_grid.h"
#include "gui/window.h"
#include "image.h"

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace orvgx {
class drmGraphics;
}

class crosshair_menu_dialog : public orvgx::Window {
public:
    // Loads the canvas and the masks through `gfx` (not kept) and reads the settings file.
    crosshair_menu_dialog(orvgx::drmGraphics* gfx, std::shared_ptr<orvgx::Image> icon);
    ~crosshair_menu_dialog() override;

    void set_visible(bool v) override;
    using orvgx::Window::send_message;
    void send_message(orvgx::Message& m) override;
    void initialize_component() override;

    // Alt+C: shows or hides the crosshair and saves; the grid's "Visible:" row stays as it was.
    void toggle_overlay();
    // Once per main-loop pass while the camera runs: recompose, place and show as needed.
    void draw_crosshair_overlay(orvgx::drmGraphics* gfx);
    // The canvas cleared, then the shape and the variation blended onto it.
    void update_crosshair();
    // Blends `mask`'s alpha in `color` onto `target`; skipped unless both are pictures of one size.
    void combine_image(orvgx::Image* mask, orvgx::Image* target);
    // Failures are ignored: the settings stay in effect in memory.
    void save_crosshair_settings();
    void load_crosshair_settings();

    std::map<std::wstring, orvgx::Color> colors;
    std::shared_ptr<orvgx::PropertyGrid> grid;
    bool visible = false;
    std::string shape = "None";
    std::string variation = "Fine";
    orvgx::Color color{255, 0, 0, 255};
    std::string colorKey = "Red";
    // Hides Control::size() in this class: the window's own size is orvgx::Control::size().
    std::string size = "Medium";
    orvgx::Vec2<int> cursor_size{256, 256};
    bool needs_update = true;
    orvgx::Vec2<int> last_center{0, 0};
    std::shared_ptr<orvgx::Image> canvas;
    std::shared_ptr<orvgx::Image> shape_circle, shape_rectangle;
    std::shared_ptr<orvgx::Image> variation_fine, variation_duplex, variation_mildot, variation_targetdot,
        variation_circle;
    // Esc or Backspace on the grid; must be set before such a key arrives.
    std::function<void()> on_close;

private:
    // The on-screen size for a size name; false for a name that has none.
    static bool size_of(const std::string& name, orvgx::Vec2<int>& out);
    void take_color(const std::string& key);
};
