// The histogram and the crosshair in the main view: Alt+H and Alt+C through the real main loop, the
// histogram's visibility as the frame thread reads it, the frames it is fed, and the crosshair on the
// cursor plane only while the camera runs.
#include "dialog_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

using namespace app_test;
using orv_imagesource::image_descriptor;

namespace {

class HistogramCrosshairView : public screens_fixture {
protected:
    void choose(const std::wstring& row, const std::wstring& value)
    {
        auto& p = static_cast<orvgx::PropertyGrid::list_param_container&>(*histogram()->grid->parameters.at(row));
        p.value = value;
        p.on_change(value);
    }
    kvr_sim::plane_state cursor() { return *card.plane_of_type(2); }

    std::vector<std::uint8_t> grey = std::vector<std::uint8_t>(64 * 64, 100);
    const image_descriptor mono{orv_imagesource::Y800, 64, 64, 64, grey.data()};
};

// Alt+H opens the histogram alone and closes everything again; the mirror the frame thread reads
// follows every show and hide, whichever way it comes.
TEST_F(HistogramCrosshairView, alt_h_toggles_the_histogram_and_the_frames_see_each_show_and_hide)
{
    start();
    pass();
    const auto h = histogram();
    ASSERT_TRUE(h);
    EXPECT_FALSE(h->visible_for_frames());

    struct step {
        const char* what;
        std::function<void()> act;
        bool histogram_shown;
        bool view_visible;
    };
    const std::vector<step> steps = {
        {"Alt+H", [&] { alt({KEY_H}); }, true, true},
        {"Alt+H again", [&] { alt({KEY_H}); }, false, false},
        {"Alt+H", [&] { alt({KEY_H}); }, true, true},
        {"Esc: the main menu", [&] { pass({KEY_ESC}); }, false, true},
        {"the main menu's entry", [&] { main_menu()->on_item_selected(main_menu_dialog::ITEM_HISTOGRAM); }, true, true},
        {"Alt+H with the histogram from the menu", [&] { alt({KEY_H}); }, false, false},
        {"Enter, then Alt+H over the menu",
         [&] {
             pass({KEY_ENTER});
             alt({KEY_H});
         },
         true, true},
        {"hide_dialog", [&] { view->hide_dialog(); }, false, false},
    };
    for (const step& s : steps) {
        s.act();
        EXPECT_EQ(h->visible(), s.histogram_shown) << s.what;
        EXPECT_EQ(h->visible_for_frames(), s.histogram_shown) << s.what;
        EXPECT_EQ(view->visible(), s.view_visible) << s.what;
        EXPECT_EQ(shown() == h, s.histogram_shown) << s.what;
    }
}

// A hidden histogram gets no frames; a shown one gets each forced frame and its counts reach the
// dialog on the GUI thread.
TEST_F(HistogramCrosshairView, only_a_shown_histogram_is_fed)
{
    start();
    pass();
    const auto h = histogram();
    for (int i = 0; i < 5; ++i)
        view->show_image(mono, true);
    EXPECT_EQ(queued(), 0u);
    EXPECT_EQ(h->last_image_type.load(), 0u);

    alt({KEY_H});
    view->show_image(mono, true);
    EXPECT_EQ(queued(), 2u) << "the counts and the channel list of the first type";
    pass();
    EXPECT_TRUE(h->has_data);
    EXPECT_EQ(h->channels, L"Grayscale");

    alt({KEY_H});
    view->show_image(mono, true);
    EXPECT_EQ(queued(), 0u);
}

// A type the histogram does not count costs the frame its display while the histogram is shown:
// the error is logged with the display's text, and nothing is posted.
TEST_F(HistogramCrosshairView, a_frame_the_histogram_cannot_count_is_dropped_and_logged)
{
    start();
    pass();
    std::vector<std::uint8_t> bgrx(64 * 64 * 4, 50);
    const image_descriptor rgb32{orv_imagesource::RGB32, 64, 64, 256, bgrx.data()};
    view->show_image(rgb32, true);
    const std::uint32_t shown_fb = primary().fb_id;
    EXPECT_NE(shown_fb, 0u);
    EXPECT_EQ(log.count("Unknown image_type in get_histogram."), 0u);

    alt({KEY_H});
    const std::uint64_t updates = primary().updates;
    view->show_image(rgb32, true);
    view->show_image(rgb32, true);
    EXPECT_EQ(log.count("Failed to set plane data (ignoring exception). what(): Unknown image_type in get_histogram."),
              2u);
    EXPECT_EQ(primary().updates, updates);
    EXPECT_EQ(queued(), 0u);
}

// Frames stream on their own thread through show_image while the GUI thread opens and closes the
// histogram and switches its scale, delivers the counts and draws: clean under ThreadSanitizer.
TEST_F(HistogramCrosshairView, frames_stream_while_the_histogram_opens_closes_and_switches_its_scale)
{
    start();
    pass();
    std::vector<std::uint8_t> bayer(160 * 90, 0);
    for (size_t i = 0; i < bayer.size(); ++i)
        bayer[i] = static_cast<std::uint8_t>(i * 7);
    const image_descriptor colour{orv_imagesource::RGGB8, 160, 90, 160, bayer.data()};
    std::atomic<bool> stop{false};
    std::atomic<int> frames{0};
    std::thread camera([&] {
        for (int i = 0; !stop.load(); ++i) {
            view->show_image((i / 4) % 2 == 0 ? colour : mono, true);
            frames.fetch_add(1);
            std::this_thread::yield();
        }
    });
    const auto h = histogram();
    int counted_passes = 0;
    for (int p = 0; p < 60; ++p) {
        if (p % 6 == 0)
            alt({KEY_H});
        else if (p % 6 == 3)
            choose(L"Display Mode:", p % 12 == 3 ? L"Linear" : L"Logarithmic");
        else
            pass();
        counted_passes += h->has_data ? 1 : 0;
    }
    stop.store(true);
    camera.join();
    EXPECT_GT(frames.load(), 0);
    EXPECT_GT(counted_passes, 0) << "some pass saw counts";
}

// Alt+C shows the crosshair at the screen's centre while the camera runs and saves the choice; the
// cursor plane stays off while it does not, whatever the setting.
TEST_F(HistogramCrosshairView, alt_c_shows_the_crosshair_only_while_the_camera_runs)
{
    const auto devices = cam->device_list;
    cam->device_list.clear();  // no camera to open
    start(false);
    view->initialize();
    alt({KEY_C});
    pass();
    EXPECT_TRUE(crosshair()->visible);
    EXPECT_NE(kvr_test::read_file(dir / "settings" / "crosshair_settings.txt").find("\"visible\": true"),
              std::string::npos);
    EXPECT_FALSE(display().get_cursor_enabled()) << "no camera";
    EXPECT_FALSE(view->visible()) << "no dialog opened";

    cam->device_list = devices;
    pass();  // the loop opens the camera
    ASSERT_TRUE(model.is_running());
    pass();
    EXPECT_TRUE(display().get_cursor_enabled());
    EXPECT_EQ((std::array{cursor().crtc_x, cursor().crtc_y, int(cursor().crtc_w), int(cursor().crtc_h)}),
              (std::array{832, 412, 256, 256}));
    alt({KEY_C});
    pass();
    EXPECT_FALSE(display().get_cursor_enabled());
    EXPECT_LT(cursor().crtc_x, 0);
}

}  // namespace
