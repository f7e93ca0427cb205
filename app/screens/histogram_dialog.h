// The "Histogram" window: counts of red, green, blue and gray over a sparse grid of each frame it is
// handed, drawn as three stacked plots or one, on a linear or logarithmic scale.
#pragma once

#include "gui/property_grid.h"
#include "gui/widgets.h"
#include "gui/window.h"
#include "image.h"
#include "imagesource.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace orvgx {
class Graphics;
}

class histogram_menu_dialog : public orvgx::Window {
public:
    using bins = std::array<int, 256>;

    explicit histogram_menu_dialog(std::shared_ptr<orvgx::Image> icon);
    ~histogram_menu_dialog() override;

    void set_visible(bool v) override;
    using orvgx::Window::send_message;
    void send_message(orvgx::Message& m) override;
    void initialize_component() override;

    // Frame thread: counts the frame and posts the counts to the GUI thread; throws
    // std::runtime_error for a type it does not count, before posting anything.
    void update_histogram(orv_imagesource::image_descriptor& frame);
    // "RGB", "R", "G", "B" or "Grayscale": one plot or three, and the window's height.
    void set_channels(const std::wstring& value);
    // One plot of `bins` in `color`, `y` below the plot panel's top, scaled so `max` fills it.
    void draw_histogram(orvgx::Graphics& g, const bins& counts, orvgx::Color color, int y, int max);
    static int LogX(int value, double divisor);

    // The dialog's visibility as the frame thread reads it, written with every show and hide.
    bool visible_for_frames() const { return frames_see_visible.load(std::memory_order_acquire); }

    int plot_height = 256;
    int plot_spacing = 16;
    // Read by the frame thread while the grid's handler writes it.
    std::atomic<bool> logarithmic{true};
    bool show_zeros = false;
    std::wstring channels = L"RGB";
    // Written by the frame thread; the posted channel reset reads it when it runs on the GUI thread.
    std::atomic<orv_imagesource::image_type> last_image_type{};
    bool has_data = false;
    std::shared_ptr<orvgx::PropertyGrid> grid;
    std::shared_ptr<orvgx::Panel> plot_panel;
    bins red_bins{};
    bins green_bins{};
    bins blue_bins{};
    bins gray_bins{};
    // Esc or Backspace on the grid; must be set before such a key arrives.
    std::function<void()> on_close;

private:
    // Re-offers the channels that frames of `type` have, and selects the first.
    void reset_channels(orv_imagesource::image_type type);

    std::atomic<bool> frames_see_visible{true};  // as Control's own flag starts
};
