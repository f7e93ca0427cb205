// The histogram dialog: counting each frame type on the sample grid, the logarithmic scale, the posted
// counts and channel reset, the window's sizes and keys, and the plots as drawn.
#include "screens/histogram_dialog.h"

#include "dialog_fixture.h"
#include "recording_graphics.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using app_test::queued;
using app_test::recording_graphics;
using orv_imagesource::image_descriptor;
using bins = histogram_menu_dialog::bins;

// A frame in memory of exactly pitch x height bytes: reading past it is a heap overflow under ASan.
struct frame {
    std::uint32_t type, width, height, pitch;
    std::vector<std::uint8_t> bytes;

    frame(std::uint32_t t, std::uint32_t w, std::uint32_t h, std::uint32_t bytes_per_pixel)
        : type(t), width(w), height(h), pitch(w * bytes_per_pixel), bytes(static_cast<size_t>(pitch) * h)
    {
    }
    std::uint8_t& at(std::uint32_t x, std::uint32_t y, std::uint32_t byte = 0)
    {
        return bytes[static_cast<size_t>(y) * pitch + x * (pitch / width) + byte];
    }
    image_descriptor desc() const { return {type, width, height, pitch, bytes.data()}; }
};

// Each site of a 2 x 2 cell has its own value: (0, 0) 10, (1, 0) 20, (0, 1) 30, (1, 1) 40.
frame site_coded(std::uint32_t type, std::uint32_t w, std::uint32_t h)
{
    frame f(type, w, h, 1);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x)
            f.at(x, y) = static_cast<std::uint8_t>(10 + 10 * (x % 2) + 20 * (y % 2));
    return f;
}

int gray_of(int r, int g, int b) { return (150 * g + 79 * r + 27 * b) >> 8; }

// Non-zero bins as (value, count).
std::vector<std::pair<int, int>> filled(const bins& b)
{
    std::vector<std::pair<int, int>> out;
    for (int v = 0; v < 256; ++v)
        if (b[v] != 0)
            out.emplace_back(v, b[v]);
    return out;
}

class HistogramDialog : public app_test::dialog_fixture {
protected:
    void SetUp() override
    {
        dialog_fixture::SetUp();
        open_display();
        dialog = orvgx::Control::create_new<histogram_menu_dialog>(gfx->loadImage(L"icon.png"));
        dialog->on_close = [this] { ++closes; };
    }

    // The frame counted on this thread, then its counts delivered as the GUI thread would.
    void count(const frame& f)
    {
        image_descriptor d = f.desc();
        dialog->update_histogram(d);
        orvgx::gui::update();
    }
    std::vector<std::wstring> channel_options() const
    {
        auto& p = static_cast<orvgx::PropertyGrid::list_param_container&>(*dialog->grid->parameters.at(L"Channels:"));
        return p.options;
    }
    // Takes a value from a grid row as its pop-up would.
    void choose(const std::wstring& row, const std::wstring& value)
    {
        auto& p = static_cast<orvgx::PropertyGrid::list_param_container&>(*dialog->grid->parameters.at(row));
        p.value = value;
        p.on_change(value);
    }
    std::vector<recording_graphics::fill> paint()
    {
        recording_graphics g;
        dialog->plot_panel->paint(dialog->plot_panel, orvgx::paint_event_args{&g});
        return g.fills;
    }

    std::shared_ptr<histogram_menu_dialog> dialog;
    int closes = 0;
};

TEST_F(HistogramDialog, each_type_counts_its_red_green_and_blue_sites_and_gray_from_them)
{
    choose(L"Display Mode:", L"Linear");
    const struct {
        std::uint32_t type;
        int r, g, b;
    } bayer[] = {
        {orv_imagesource::RGGB8, 10, 20, 40},
        {orv_imagesource::GRBG8, 20, 10, 30},
        {orv_imagesource::GBRG8, 30, 10, 20},
        {orv_imagesource::BGGR8, 40, 20, 10},
    };
    // 64 x 48: 4 columns of 3 lines.
    for (const auto& c : bayer) {
        count(site_coded(c.type, 64, 48));
        EXPECT_EQ(filled(dialog->red_bins), (std::vector<std::pair<int, int>>{{c.r, 12}})) << c.type;
        EXPECT_EQ(filled(dialog->green_bins), (std::vector<std::pair<int, int>>{{c.g, 12}})) << c.type;
        EXPECT_EQ(filled(dialog->blue_bins), (std::vector<std::pair<int, int>>{{c.b, 12}})) << c.type;
        EXPECT_EQ(filled(dialog->gray_bins), (std::vector<std::pair<int, int>>{{gray_of(c.r, c.g, c.b), 12}}))
            << c.type;
    }

    // RGB24 keeps blue, green, red in that order; the sampled pixel is the one at (16i, 16j).
    frame rgb(orv_imagesource::RGB24, 33, 17, 3);
    for (std::uint32_t y = 0; y < 17; ++y)
        for (std::uint32_t x = 0; x < 33; ++x)
            for (std::uint32_t k = 0; k < 3; ++k)
                rgb.at(x, y, k) = static_cast<std::uint8_t>(x % 16 == 0 && y % 16 == 0 ? 200 + 20 * k : 1);
    count(rgb);
    EXPECT_EQ(filled(dialog->red_bins), (std::vector<std::pair<int, int>>{{240, 6}}));
    EXPECT_EQ(filled(dialog->green_bins), (std::vector<std::pair<int, int>>{{220, 6}}));
    EXPECT_EQ(filled(dialog->blue_bins), (std::vector<std::pair<int, int>>{{200, 6}}));
    EXPECT_EQ(filled(dialog->gray_bins), (std::vector<std::pair<int, int>>{{gray_of(240, 220, 200), 6}}));

    // Y800 fills gray alone; white weighs 256/256 and stays 255.
    frame mono(orv_imagesource::Y800, 20, 20, 1);
    mono.at(0, 0) = 255;
    mono.at(16, 16) = 7;
    count(mono);
    EXPECT_TRUE(filled(dialog->red_bins).empty() && filled(dialog->green_bins).empty() &&
                filled(dialog->blue_bins).empty());
    EXPECT_EQ(filled(dialog->gray_bins), (std::vector<std::pair<int, int>>{{0, 2}, {7, 1}, {255, 1}}));
}

TEST_F(HistogramDialog, a_1080p_frame_is_sampled_at_120_by_68_and_an_empty_one_counts_nothing)
{
    choose(L"Display Mode:", L"Linear");
    count(frame(orv_imagesource::Y800, 1920, 1080, 1));
    EXPECT_EQ(filled(dialog->gray_bins), (std::vector<std::pair<int, int>>{{0, 120 * 68}}));
    count(frame(orv_imagesource::RGGB8, 1920, 1080, 1));
    EXPECT_EQ(filled(dialog->red_bins), (std::vector<std::pair<int, int>>{{0, 120 * 68}}));
    count(frame(orv_imagesource::RGGB8, 0, 1080, 1));
    EXPECT_TRUE(filled(dialog->red_bins).empty() && filled(dialog->gray_bins).empty());
    EXPECT_TRUE(dialog->has_data);
}

TEST_F(HistogramDialog, odd_sized_bayer_frames_skip_the_samples_whose_cell_lies_outside)
{
    choose(L"Display Mode:", L"Linear");
    // 17 x 33: the column at 16 and the line at 32 have no (x + 1, y + 1); what is left is (0, 0), (0, 16).
    for (std::uint32_t type :
         {orv_imagesource::RGGB8, orv_imagesource::GRBG8, orv_imagesource::GBRG8, orv_imagesource::BGGR8}) {
        count(site_coded(type, 17, 33));
        int total = 0;
        for (int v : dialog->gray_bins)
            total += v;
        EXPECT_EQ(total, 2) << type;
    }
    count(site_coded(orv_imagesource::RGGB8, 1, 1));
    EXPECT_TRUE(filled(dialog->gray_bins).empty());
}

TEST_F(HistogramDialog, the_logarithmic_scale_is_base_1_1_and_a_single_count_vanishes)
{
    EXPECT_TRUE(dialog->logarithmic.load());
    // One line of 101 samples: 100 of one value, one of another.
    frame line(orv_imagesource::Y800, 1616, 1, 1);
    for (std::uint32_t x = 0; x < 1616; ++x)
        line.at(x, 0) = x == 0 ? 9 : 5;
    count(line);
    EXPECT_EQ(filled(dialog->gray_bins), (std::vector<std::pair<int, int>>{{5, 48}}));

    choose(L"Display Mode:", L"Linear");
    count(line);
    EXPECT_EQ(filled(dialog->gray_bins), (std::vector<std::pair<int, int>>{{5, 100}, {9, 1}}));
    EXPECT_EQ(histogram_menu_dialog::LogX(100, std::log(1.1)), 48);
    EXPECT_EQ(histogram_menu_dialog::LogX(0, std::log(1.1)), 0);
}

TEST_F(HistogramDialog, a_type_it_does_not_count_throws_before_anything_is_posted)
{
    for (std::uint32_t type : {std::uint32_t{orv_imagesource::RGB32}, std::uint32_t{orv_imagesource::Y16},
                               std::uint32_t{orv_imagesource::RGGB16}, 0u, 99u}) {
        frame f(type, 64, 64, 4);
        image_descriptor d = f.desc();
        try {
            dialog->update_histogram(d);
            ADD_FAILURE() << "type " << type << " was counted";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Unknown image_type in get_histogram.");
        }
        EXPECT_EQ(queued(), 0u) << type;
    }
    EXPECT_EQ(dialog->last_image_type.load(), 0u);
}

TEST_F(HistogramDialog, counts_arrive_as_a_posted_action_and_a_type_change_resets_the_channels)
{
    dialog->set_visible(true);
    const frame bayer = site_coded(orv_imagesource::RGGB8, 32, 32);
    image_descriptor d = bayer.desc();
    dialog->update_histogram(d);
    EXPECT_EQ(queued(), 2u);  // the counts and the first type's channel list
    EXPECT_FALSE(dialog->has_data);
    orvgx::gui::update();
    EXPECT_TRUE(dialog->has_data);
    dialog->update_histogram(d);
    EXPECT_EQ(queued(), 1u);  // the same type: the counts only
    orvgx::gui::update();

    const std::vector<std::wstring> all{L"RGB", L"R", L"G", L"B", L"Grayscale"};
    choose(L"Channels:", L"G");
    count(site_coded(orv_imagesource::RGGB8, 32, 32));
    EXPECT_EQ(dialog->channels, L"G");  // kept while the type stays
    count(frame(orv_imagesource::Y800, 32, 32, 1));
    EXPECT_EQ(dialog->channels, L"Grayscale");
    EXPECT_EQ(channel_options(), std::vector<std::wstring>{L"Grayscale"});
    count(site_coded(orv_imagesource::BGGR8, 32, 32));
    EXPECT_EQ(dialog->channels, L"RGB");
    EXPECT_EQ(channel_options(), all);

    // Two changes before the GUI thread runs: both resets show the latest type.
    const frame mono_frame(orv_imagesource::Y800, 32, 32, 1), colour_frame = site_coded(orv_imagesource::GRBG8, 32, 32);
    image_descriptor mono = mono_frame.desc();
    image_descriptor colour = colour_frame.desc();
    dialog->update_histogram(mono);
    dialog->update_histogram(colour);
    orvgx::gui::update();
    EXPECT_EQ(dialog->channels, L"RGB");
    EXPECT_EQ(channel_options(), all);
}

TEST_F(HistogramDialog, the_window_holds_three_plots_or_one_and_refuses_other_channels)
{
    // Three rows of 48 in a band of 172 pixels, and the plots below the band, however the grid lays
    // itself out: a re-added row (a type change) must not move them.
    EXPECT_EQ(dialog->grid->size().y, 144);
    EXPECT_EQ(dialog->plot_panel->position().y, 176);
    dialog->grid->add_list_paramater(L"Channels:", L"Grayscale", {L"Grayscale"}, nullptr);
    const struct {
        const wchar_t* channels;
        int plot_height, window_height, panel_height;
    } rows[] = {
        {L"RGB", 128, 648, 432}, {L"R", 256, 488, 272},         {L"G", 256, 488, 272},
        {L"B", 256, 488, 272},   {L"Grayscale", 256, 488, 272},
    };
    for (const auto& r : rows) {
        dialog->set_channels(r.channels);
        EXPECT_EQ(dialog->channels, r.channels);
        EXPECT_EQ(dialog->plot_height, r.plot_height);
        EXPECT_EQ(app_test::xy(dialog->size()), std::pair(384, r.window_height)) << r.window_height;
        EXPECT_EQ(dialog->plot_panel->size().y, r.panel_height);
        // The plots end inside the window's client area.
        EXPECT_LE(dialog->plot_panel->position().y + r.panel_height, dialog->clientrect().height());
    }
    try {
        dialog->set_channels(L"RG");
        ADD_FAILURE() << "took RG";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Invalid param value in histogram_menu_dialog::set_channels.");
    }
    EXPECT_EQ(dialog->channels, L"Grayscale");
}

TEST_F(HistogramDialog, esc_and_backspace_on_the_grid_close_and_showing_or_hiding_is_mirrored_for_frames)
{
    key_press(dialog->grid, KEY_DOWN);
    key_press(dialog, KEY_ESC);  // the window itself does not take it
    EXPECT_EQ(closes, 0);
    key_press(dialog->grid, KEY_ESC);
    key_press(dialog->grid, KEY_BACKSPACE);
    EXPECT_EQ(closes, 2);

    for (bool v : {false, true, true, false, true}) {
        dialog->has_data = true;
        dialog->set_visible(v);
        EXPECT_EQ(dialog->visible_for_frames(), v);
        EXPECT_EQ(dialog->visible(), v);
        EXPECT_FALSE(dialog->has_data);
        EXPECT_TRUE(dialog->grid->focus());
    }
}

// The frame thread as the view drives it (counting only while the mirror says shown) against the
// GUI thread opening, closing and switching the scale, delivering and drawing: clean under TSan.
TEST_F(HistogramDialog, frames_counted_while_the_dialog_opens_closes_and_switches_its_scale)
{
    const frame colour = site_coded(orv_imagesource::RGGB8, 320, 180);
    const frame mono(orv_imagesource::Y800, 320, 180, 1);
    std::atomic<bool> stop{false};
    std::atomic<int> counted{0};
    std::thread frames([&] {
        for (int i = 0; !stop.load(); ++i) {
            image_descriptor d = (i / 8) % 2 == 0 ? colour.desc() : mono.desc();
            if (dialog->visible_for_frames()) {
                dialog->update_histogram(d);
                counted.fetch_add(1);
            }
            std::this_thread::yield();
        }
    });
    for (int pass = 0; pass < 300 || (counted.load() < 20 && pass < 20000); ++pass) {
        if (pass % 10 == 0)
            dialog->set_visible(pass % 20 == 0);
        if (pass % 7 == 0)
            choose(L"Display Mode:", pass % 14 == 0 ? L"Linear" : L"Logarithmic");
        orvgx::gui::update();
        paint();
        std::this_thread::yield();
    }
    stop.store(true);
    frames.join();
    orvgx::gui::update();
    EXPECT_EQ(queued(), 0u);
    EXPECT_GE(counted.load(), 20);
}

// ---- the plots ----

TEST_F(HistogramDialog, nothing_is_drawn_before_the_first_counts)
{
    dialog->red_bins.fill(5);
    EXPECT_TRUE(paint().empty());
    count(site_coded(orv_imagesource::RGGB8, 32, 32));
    EXPECT_FALSE(paint().empty());
    dialog->set_visible(true);  // opening starts empty again
    EXPECT_TRUE(paint().empty());
}

TEST_F(HistogramDialog, a_column_between_two_bins_lies_sixteenths_of_the_way_from_one_to_the_other)
{
    dialog->set_channels(L"R");
    dialog->has_data = true;
    bins b{};
    for (int k = 1; k < 256; k += 2)
        b[k] = 160;  // 0, 160, 0, 160 ...
    recording_graphics g;
    dialog->draw_histogram(g, b, orvgx::Color{196, 16, 4, 255}, 0, 256);  // one count one pixel
    const int w = dialog->plot_panel->size().x;
    ASSERT_EQ(static_cast<int>(g.fills.size()), w);  // no column has two zero neighbours
    const orvgx::Vec2<int> at = dialog->plot_panel->position();
    float f = 0.0f;
    const float step = 255.0f / static_cast<float>(w - 1);
    for (int i = 0; i < w; ++i, f += step) {
        const int k = static_cast<int>(f);
        const int sixteenths = static_cast<int>((f - static_cast<float>(k)) * 16.0f);
        // Rising from an even bin, falling from an odd one, 10 per sixteenth.
        const int v = k % 2 == 0 ? 10 * sixteenths : 160 - 10 * sixteenths;
        const auto& r = g.fills[static_cast<size_t>(i)];
        EXPECT_EQ((std::array{r.x, r.y, r.w, r.h}),
                  (std::array{at.x + i, at.y + 256 - std::max(1, v), 1, std::max(1, v)}))
            << "column " << i;
    }
    // Column 1 by hand: f = 255/373 = 0.6836, 10 sixteenths of the way from 0 to 160.
    EXPECT_EQ(g.fills[1].h, 100);
    EXPECT_EQ(g.fills[0].rgb, (std::array{196, 16, 4}));
    EXPECT_FLOAT_EQ(g.fills[0].alpha, 0.667f);
    EXPECT_FLOAT_EQ(g.alpha, 0.667f);   // left set
    EXPECT_EQ(g.transform().tx, 0.0f);  // the translation undone
}

TEST_F(HistogramDialog, a_bar_is_at_least_one_pixel_high_and_rgb_plots_share_one_maximum)
{
    count(site_coded(orv_imagesource::RGGB8, 32, 32));
    dialog->red_bins = {};
    dialog->green_bins = {};
    dialog->blue_bins = {};
    // The top two bins alike: the last columns reach 255 or stop just short of it.
    dialog->red_bins[254] = dialog->red_bins[255] = 100;
    dialog->green_bins[254] = dialog->green_bins[255] = 50;
    dialog->blue_bins[254] = dialog->blue_bins[255] = 1;
    dialog->gray_bins[0] = 1000;  // not part of the RGB scale
    const std::vector<recording_graphics::fill> fills = paint();
    const orvgx::Vec2<int> at = dialog->plot_panel->position();
    // Per plot the tallest column.
    auto tallest = [&](std::array<int, 3> rgb, int plot_top) {
        int h = 0;
        for (const auto& f : fills)
            if (f.rgb == rgb) {
                EXPECT_EQ(f.y + f.h, plot_top + 128);  // standing on the plot's bottom line
                h = std::max(h, f.h);
            }
        return h;
    };
    EXPECT_EQ(tallest({196, 16, 4}, at.y), 128);
    EXPECT_EQ(tallest({0, 196, 0}, at.y + 144), 64);
    EXPECT_EQ(tallest({4, 16, 224}, at.y + 288), 1);  // 1.28 x 1 -> 1, and never less

    dialog->set_channels(L"B");  // alone: its own maximum
    int blue = 0;
    for (const auto& f : paint())
        blue = std::max(blue, f.h);
    EXPECT_EQ(blue, 256);
}

TEST_F(HistogramDialog, zero_columns_are_marked_over_the_full_height_only_when_asked)
{
    count(site_coded(orv_imagesource::RGGB8, 32, 32));
    dialog->set_channels(L"R");
    dialog->red_bins = {};
    dialog->red_bins[128] = 3;
    const size_t bars = paint().size();
    EXPECT_GE(bars, 2u);
    EXPECT_LE(bars, 4u);  // only the columns next to bin 128

    choose(L"Show Zeros:", L"TRUE");
    const std::vector<recording_graphics::fill> fills = paint();
    EXPECT_EQ(static_cast<int>(fills.size()), dialog->plot_panel->size().x);
    const int top = dialog->plot_panel->position().y;
    size_t zero_columns = 0;
    for (const auto& f : fills)
        if (f.rgb == std::array{196, 196, 64}) {
            ++zero_columns;
            EXPECT_EQ((std::array{f.y, f.h}), (std::array{top, 256}));
        }
    EXPECT_EQ(zero_columns, fills.size() - bars);

    // Nothing counted at all: every column is a zero column.
    dialog->red_bins = {};
    const std::vector<recording_graphics::fill> empty = paint();
    EXPECT_EQ(static_cast<int>(empty.size()), dialog->plot_panel->size().x);
}

}  // namespace
