// The histogram window: its grid and plot panel, the counting on the frame thread and the plots.
#include "screens/histogram_dialog.h"

#include "graphics.h"
#include "gui/gui_state.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>
#include <vector>

namespace {

using orv_imagesource::image_type;

struct counts {
    histogram_menu_dialog::bins red{}, green{}, blue{}, gray{};
};

// Where one sample's red, green and blue lie in a 2 x 2 Bayer cell at (x, y): column and line offsets.
struct bayer_sites {
    int rx, ry, gx, gy, bx, by;
};

bool bayer_sites_of(std::uint32_t type, bayer_sites& s)
{
    switch (type) {
    case orv_imagesource::RGGB8: s = {0, 0, 1, 0, 1, 1}; return true;
    case orv_imagesource::GRBG8: s = {1, 0, 0, 0, 0, 1}; return true;
    case orv_imagesource::GBRG8: s = {0, 1, 0, 0, 1, 0}; return true;
    case orv_imagesource::BGGR8: s = {1, 1, 1, 0, 0, 0}; return true;
    default: return false;
    }
}

void add(counts& c, int r, int g, int b)
{
    ++c.red[r];
    ++c.green[g];
    ++c.blue[b];
    // The weights add up to 256: the sum shifted by 8 stays within 0..255.
    ++c.gray[(150 * g + 79 * r + 27 * b) >> 8];
}

// One pixel in 256: every 16th column of every 16th line.
constexpr std::uint32_t sample_step = 16;

void count(const orv_imagesource::image_descriptor& frame, counts& c)
{
    const std::uint32_t w = frame.width, h = frame.height;
    bayer_sites s{};
    if (frame.type == orv_imagesource::RGB24) {
        for (std::uint32_t y = 0; y < h; y += sample_step) {
            const std::uint8_t* line = frame.data + static_cast<std::size_t>(y) * frame.pitch;
            for (std::uint32_t x = 0; x < w; x += sample_step) {
                const std::uint8_t* p = line + 3 * static_cast<std::size_t>(x);  // B, G, R
                add(c, p[2], p[1], p[0]);
            }
        }
    } else if (frame.type == orv_imagesource::Y800) {
        for (std::uint32_t y = 0; y < h; y += sample_step) {
            const std::uint8_t* line = frame.data + static_cast<std::size_t>(y) * frame.pitch;
            for (std::uint32_t x = 0; x < w; x += sample_step)
                ++c.gray[line[x]];
        }
    } else if (bayer_sites_of(frame.type, s)) {
        // A cell needs (x + 1, y + 1): the last column or line of an odd-sized frame has none.
        for (std::uint32_t y = 0; y + 1 < h; y += sample_step) {
            const std::uint8_t* line = frame.data + static_cast<std::size_t>(y) * frame.pitch;
            const std::uint8_t* rows[2] = {line, line + frame.pitch};
            for (std::uint32_t x = 0; x + 1 < w; x += sample_step)
                add(c, rows[s.ry][x + s.rx], rows[s.gy][x + s.gx], rows[s.by][x + s.bx]);
        }
    } else {
        throw std::runtime_error("Unknown image_type in get_histogram.");
    }
}

// The count's logarithm to base 1.1; a count of 1, like 0, gives 0.
void to_log_scale(histogram_menu_dialog::bins& b)
{
    for (int& v : b)
        if (v > 0)
            v = static_cast<int>(std::log(static_cast<double>(v)) * 10.492058687257062);
}

const std::vector<std::wstring> all_channels{L"RGB", L"R", L"G", L"B", L"Grayscale"};

// The band the settings grid is given above the plots. Its own layout shrinks it to its three
// 48-pixel rows (and again whenever a row is re-added); the dialog's layout keeps the band, so the
// window is 648 pixels high with three plots and 488 with one, whatever the grid did last.
constexpr int grid_band = 172;

int largest(const histogram_menu_dialog::bins& b) { return *std::max_element(b.begin(), b.end()); }

}  // namespace

histogram_menu_dialog::histogram_menu_dialog(std::shared_ptr<orvgx::Image> icon)
    : orvgx::Window(0, 0, 384, 256, L"Histogram", nullptr)
{
    set_icon(std::move(icon));
}

histogram_menu_dialog::~histogram_menu_dialog() = default;

void histogram_menu_dialog::initialize_component()
{
    orvgx::Window::initialize_component();
    const orvgx::Color RED{196, 16, 4, 255};
    const orvgx::Color GREEN{0, 196, 0, 255};
    const orvgx::Color BLUE{4, 16, 224, 255};
    const orvgx::Color GRAY{128, 128, 128, 255};

    // The inner fill half transparent: the picture shows through.
    std::shared_ptr<orvgx::Style> look = style()->copy();
    look->skinColor.a = 128;
    set_style(look);

    const orvgx::Rect client = clientrect();
    const int cw = client.width(), ch = client.height();
    plot_panel = orvgx::Control::create_new<orvgx::Panel>(4, grid_band + 4, cw - 8, ch - grid_band, L"", self.lock());
    std::shared_ptr<orvgx::Style> clear_panel = plot_panel->style()->copy();
    clear_panel->borderColor.a = clear_panel->backgroundColor.a = clear_panel->skinColor.a = 0;
    plot_panel->set_style(clear_panel);
    plot_panel->paint += [this, RED, GREEN, BLUE, GRAY](std::shared_ptr<orvgx::Control>,
                                                        const orvgx::paint_event_args& e) {
        orvgx::Graphics& g = *e.graphics;
        if (channels == L"RGB") {
            // One scale for all three: a channel with small counts looks flat next to the others.
            const int m = std::max({largest(red_bins), largest(green_bins), largest(blue_bins)});
            const int step = plot_height + plot_spacing;
            draw_histogram(g, red_bins, RED, 0, m);
            draw_histogram(g, green_bins, GREEN, step, m);
            draw_histogram(g, blue_bins, BLUE, 2 * step, m);
        } else if (channels == L"R") {
            draw_histogram(g, red_bins, RED, 0, largest(red_bins));
        } else if (channels == L"G") {
            draw_histogram(g, green_bins, GREEN, 0, largest(green_bins));
        } else if (channels == L"B") {
            draw_histogram(g, blue_bins, BLUE, 0, largest(blue_bins));
        } else {
            draw_histogram(g, gray_bins, GRAY, 0, largest(gray_bins));
        }
    };

    grid = orvgx::Control::create_new<orvgx::PropertyGrid>(0, 0, cw, grid_band, self.lock());
    std::shared_ptr<orvgx::Style> grid_look = grid->style()->copy();
    grid_look->border = {0, -1, 0, 1};
    grid_look->margin = {0, 0, 0, 0};
    grid_look->borderColor = orvgx::Color{63, 63, 70, 255};
    grid->set_style(grid_look);
    grid->update_size();

    grid->add_list_paramater(L"Channels:", L"RGB", all_channels, [this](const std::wstring& v) { set_channels(v); });
    grid->add_list_paramater(L"Display Mode:", L"Logarithmic", {L"Linear", L"Logarithmic"},
                             [this](const std::wstring& v) { logarithmic.store(v == L"Logarithmic"); });
    grid->add_list_paramater(L"Show Zeros:", L"FALSE", {L"TRUE", L"FALSE"},
                             [this](const std::wstring& v) { show_zeros = v == L"TRUE"; });
    set_channels(L"RGB");
    plot_panel->set_position(plot_panel->position().x, grid_band + 4);
    frames_see_visible.store(visible(), std::memory_order_release);
}

void histogram_menu_dialog::set_visible(bool v)
{
    orvgx::Control::set_visible(v);
    frames_see_visible.store(v, std::memory_order_release);
    has_data = false;
    if (grid)
        grid->set_focus(true);
}

void histogram_menu_dialog::send_message(orvgx::Message& m)
{
    if (grid && m.control == grid && m.type == orvgx::MessageType::key_press &&
        (m.key == orvgx::KEY_ESC || m.key == orvgx::KEY_BACKSPACE))
        on_close();
    orvgx::Window::send_message(m);
}

void histogram_menu_dialog::set_channels(const std::wstring& value)
{
    if (std::find(all_channels.begin(), all_channels.end(), value) == all_channels.end())
        throw std::runtime_error("Invalid param value in histogram_menu_dialog::set_channels.");
    channels = value;
    const int plots = value == L"RGB" ? 3 : 1;
    plot_height = plots == 3 ? 128 : 256;
    const int plot_area = plots * (plot_height + plot_spacing);
    set_size(orvgx::Vec2<int>(size().x, plot_area + grid_band + 44));
    plot_panel->set_size(orvgx::Vec2<int>(plot_panel->size().x, plot_area));
}

void histogram_menu_dialog::update_histogram(orv_imagesource::image_descriptor& frame)
{
    counts c;
    count(frame, c);
    if (logarithmic.load(std::memory_order_relaxed))
        for (bins* b : {&c.red, &c.green, &c.blue, &c.gray})
            to_log_scale(*b);

    const std::shared_ptr<histogram_menu_dialog> me = std::static_pointer_cast<histogram_menu_dialog>(self.lock());
    if (!me)
        return;
    orvgx::Message counted;
    counted.type = orvgx::MessageType::invoke;
    counted.control = me;
    counted.key = orvgx::KEY_UNKNOWN;
    // The counts travel by value: the dialog's arrays belong to the GUI thread.
    counted.action = [me, c] {
        me->red_bins = c.red;
        me->green_bins = c.green;
        me->blue_bins = c.blue;
        me->gray_bins = c.gray;
        me->has_data = true;
    };
    orvgx::gui::queue_message(std::move(counted));

    const auto type = static_cast<image_type>(frame.type);
    if (last_image_type.exchange(type) != type) {
        orvgx::Message reset;
        reset.type = orvgx::MessageType::invoke;
        reset.control = me;
        reset.key = orvgx::KEY_UNKNOWN;
        // The latest type when it runs: of two quick changes both resets show the second.
        reset.action = [me] { me->reset_channels(me->last_image_type.load()); };
        orvgx::gui::queue_message(std::move(reset));
    }
    redraw();
}

void histogram_menu_dialog::reset_channels(image_type type)
{
    // The row exists: the grid replaces its choices and value and keeps set_channels as its handler.
    if (type == orv_imagesource::Y800) {
        grid->add_list_paramater(L"Channels:", L"Grayscale", {L"Grayscale"}, nullptr);
        set_channels(L"Grayscale");
    } else {
        grid->add_list_paramater(L"Channels:", L"RGB", all_channels, nullptr);
        set_channels(L"RGB");
    }
}

void histogram_menu_dialog::draw_histogram(orvgx::Graphics& g, const bins& counts, orvgx::Color color, int y, int max)
{
    if (!has_data)
        return;
    g.setAlpha(0.667f);
    g.push_transform();
    // The paint runs in the coordinates of the panel's parent.
    g.translate(static_cast<float>(plot_panel->position().x), static_cast<float>(plot_panel->position().y + y));
    const int w = plot_panel->size().x;
    const float step = w > 1 ? 255.0f / static_cast<float>(w - 1) : 0.0f;
    // No bar is drawn with max 0: every counter is 0 then.
    const float scale = max > 0 ? static_cast<float>(plot_height) / static_cast<float>(max) : 0.0f;
    float f = 0.0f;
    for (int i = 0; i < w; ++i, f += step) {
        const int k = std::min(static_cast<int>(f), 255);
        const int a = counts[k];
        const int b = counts[std::min(k + 1, 255)];
        if (a > 0 || b > 0) {
            // Between neighbouring bins in sixteenths.
            const int t = static_cast<int>((f - static_cast<float>(k)) * 16.0f);
            const int v = a + t * (b - a) / 16;
            const int h = std::max(1, static_cast<int>(static_cast<float>(v) * scale));
            g.setColor(color);
            g.drawRectangle(i, plot_height - h, 1, h);
        } else if (show_zeros) {
            g.setColor(196.0f, 196.0f, 64.0f);
            g.drawRectangle(i, 0, 1, plot_height);
        }
    }
    g.pop_transform();
}

int histogram_menu_dialog::LogX(int value, double divisor)
{
    const double v = std::log(static_cast<double>(value)) / divisor;
    // No logarithm for 0 or less, no quotient for a divisor of 0: an int cannot hold either.
    return std::isfinite(v) ? static_cast<int>(v) : 0;
}
