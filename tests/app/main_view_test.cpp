// The main view on the virtual card: set-up and its failures, frame display, zoom, the overlay's
// status box and active dialog, and the splash screen.
#include "view_fixture.h"

#include "core/main_model.h"
#include "font.h"
#include "gui/control.h"
#include "gui/gui.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

namespace {

using app_test::fake_now;
using orv_imagesource::image_descriptor;

using MainView = app_test::view_fixture;

TEST_F(MainView, a_card_that_cannot_be_opened_ends_the_program_with_14)
{
    kvr_sim::device_config none;
    none.cards.clear();
    kvr_sim::virtual_drm missing(none);
    orvgx::scoped_drm_system use(missing);
    try {
        main_view view;
        FAIL() << "a view without a display";
    } catch (const helper::exit_process_exception& e) {
        EXPECT_EQ(e.exit_code, 14);
        EXPECT_STREQ(e.what(), "Failed to init graphics system");
    }
    EXPECT_TRUE(log.contains("Failed to create graphics system. what(): "));
}

// A broken style sheet logs the same line as a missing card, yet the view stays valid and the
// splash still reaches the primary plane with a framebuffer.
TEST_F(MainView, a_malformed_style_sheet_is_logged_and_the_view_still_shows_pictures)
{
    kvr_test::write_file(dir / "data" / "windows10.json", "{\"styles\": [");
    main_view view;
    EXPECT_TRUE(log.contains("Failed to create graphics system. what(): "));
    EXPECT_TRUE(view.is_valid());
    view.show_splash_screen();
    EXPECT_NE(primary().fb_id, 0u);
}

// Index runs 0 to 10. The 11th zoom_in stays at 10, and the last zoom_out, expected at -1, is
// clamped to 0. Each step is checked against min or max of the loop counter.
TEST_F(MainView, zoom_steps_through_the_factors_and_stops_at_both_ends)
{
    main_view view;
    const std::vector<float> factors{1.0f, 1.41f, 2.0f, 2.82f, 4.0f, 5.64f, 8.0f, 11.28f, 16.0f, 22.56f, 32.0f};
    for (int i = 1; i <= 11; ++i) {
        view.zoom_in();
        EXPECT_EQ(main_view_probe::zoom_index(view), std::min(i, 10));
    }
    for (int i = 9; i >= -1; --i) {
        view.zoom_out();
        EXPECT_EQ(main_view_probe::zoom_index(view), std::max(i, 0));
    }
}

TEST_F(MainView, frames_are_shown_and_a_bad_frame_is_logged_not_thrown)
{
    main_view view;
    std::vector<uint8_t> grey(640 * 480, 128);
    view.show_image(image_descriptor{orv_imagesource::Y800, 640, 480, 640, grey.data()}, false);
    const auto shown = primary();
    EXPECT_NE(shown.fb_id, 0u);
    EXPECT_EQ(shown.src_w >> 16, 640u);

    // None of 0, 14 or 99 is a known image type. Each call is caught and logged once, giving three
    // lines, and the plane keeps the last good frame.
    for (uint32_t type : {0u, 14u, 99u}) {
        EXPECT_NO_THROW(view.show_image(image_descriptor{type, 640, 480, 640, grey.data()}, false));
    }
    EXPECT_EQ(log.count("Failed to set plane data (ignoring exception). what(): Unknown image_type."), 3u);
    EXPECT_EQ(primary().fb_id, shown.fb_id);
}

// A frame renews the time when at least 100 ms have passed since the last renewal, or always when
// forced. For example, 99 keeps 0 and 100 renews. 250 is only 99 after the forced 151, so it keeps
// 151, and 251 renews.
TEST_F(MainView, histogram_time_is_renewed_every_100_ms_or_every_frame_when_forced)
{
    main_view view;
    std::vector<uint8_t> grey(64 * 64, 10);
    const image_descriptor frame{orv_imagesource::Y800, 64, 64, 64, grey.data()};
    const std::int64_t t0 = fake_now;
    struct step {
        std::int64_t at;
        bool force;
        std::int64_t renewed;  // the time last_histogram_ms holds after the frame
    };
    const std::vector<step> steps{
        {0, false, 0}, {99, false, 0}, {100, false, 100}, {150, true, 150}, {151, true, 151}, {250, false, 151}, {251, false, 251},
    };
    for (const step& s : steps) {
        fake_now = t0 + s.at;
        view.show_image(frame, s.force);
        EXPECT_EQ(main_view_probe::last_histogram_ms(view), static_cast<std::uint64_t>(t0 + s.renewed)) << s.at;
    }
}

// A 300 by 200 control made active is drawn at (32, 32), one to one: source and screen sizes are
// both 300.
TEST_F(MainView, an_active_dialog_is_drawn_into_the_overlay_and_hidden_with_it)
{
    main_view view;
    auto dialog = orvgx::Control::create_new<orvgx::Control>(0, 0, 300, 200, std::wstring(L""), nullptr);
    main_view_probe::make_active(view, dialog);
    dialog->redraw();
    view.update();
    view.sync();
    auto o = overlay();
    EXPECT_EQ(o.crtc_x, 32);
    EXPECT_EQ(o.crtc_y, 32);
    EXPECT_EQ(o.crtc_w, 300u);
    EXPECT_EQ(o.crtc_h, 200u);
    EXPECT_EQ(o.src_w >> 16, 300u);
    EXPECT_TRUE(view.visible());

    // Nothing changed: nothing is drawn again.
    const auto updates = o.updates;
    view.update();
    view.sync();
    EXPECT_EQ(overlay().updates, updates);

    // Hiding the dialog hides the view and the control together, and switches the overlay off.
    view.hide_dialog();
    view.sync();
    EXPECT_FALSE(view.visible());
    EXPECT_FALSE(dialog->visible());
    EXPECT_LT(overlay().crtc_x, 0) << "a switched-off overlay is moved off the screen";
    dialog->dispose();
}

// The text is measured at 480 wide. Two lines are two line heights plus a 2 pixel gap. The drawn
// box adds 20 to each dimension, and the overlay takes exactly that size.
TEST_F(MainView, a_status_box_is_dark_grey_with_white_text_wrapped_at_480)
{
    main_view view;
    auto font = main_view_probe::display(view).createFont("OpenSans-Regular.ttf", 32);
    struct row {
        std::wstring text;
        int lines;
    };
    for (const row& r : {row{L"Connected", 1}, row{L"The device is in live mode, but does not deliver images.", 2}}) {
        std::vector<std::wstring> lines;
        const auto wrapped = font->measureText(nullptr, r.text, 480, orvgx::HorizontalTextAlignment::center,
                                               orvgx::VerticalTextAlignment::center, lines);
        ASSERT_EQ(static_cast<int>(lines.size()), r.lines);
        EXPECT_LE(wrapped.x, 480.0f);
        const int lh = static_cast<int>(font->measureText(nullptr, r.text).y);
        EXPECT_EQ(static_cast<int>(wrapped.y), r.lines * lh + (r.lines - 1) * 2);

        main_view_probe::display(view).begin_render();
        const orvgx::Rect box = view.render_label(&main_view_probe::display(view), r.text, 5.0f, 7.0f);
        main_view_probe::display(view).end_render();
        EXPECT_EQ(box.x1, 5);
        EXPECT_EQ(box.y1, 7);
        EXPECT_EQ(box.x2, 5 + static_cast<int>(wrapped.x + 20.0f));
        EXPECT_EQ(box.y2, 7 + static_cast<int>(wrapped.y + 20.0f));

        view.display_status_message(r.text);
        view.sync();
        const auto o = overlay();
        EXPECT_EQ(o.crtc_x, 32);
        EXPECT_EQ(static_cast<int>(o.crtc_w), box.x2 - box.x1);
        EXPECT_EQ(static_cast<int>(o.crtc_h), box.y2 - box.y1);
        const auto screen = card.compose();
        // The composed screen is kept as a picture for looking at by eye; the checks below use
        // `screen`.
        card.write_png(std::filesystem::path(std::getenv("KVR_BINARY_DIR")) / "app_status_box.png");
        // Pixel (33, 33) lies inside the box, one pixel in from the overlay's corner at (32, 32),
        // so it shows the background grey 64.
        const uint8_t* corner = screen.at(33, 33);
        EXPECT_EQ(corner[0], 64);
        EXPECT_EQ(corner[1], 64);
        EXPECT_EQ(corner[2], 64);
        int white = 0;
        // White pixels are counted only inside a 10 pixel margin of the box, and at least 20 are
        // expected per line of text.
        for (int y = 32 + 10; y < 32 + box.y2 - box.y1 - 10; ++y)
            for (int x = 32 + 10; x < 32 + box.x2 - box.x1 - 10; ++x)
                white += screen.at(x, y)[0] > 200 && screen.at(x, y)[1] > 200 && screen.at(x, y)[2] > 200;
        EXPECT_GT(white, 20 * r.lines) << "white text inside the box";
    }
    view.hide_overlay();
    view.sync();
    EXPECT_LT(overlay().crtc_x, 0);
}

TEST_F(MainView, the_splash_goes_on_the_video_plane_and_a_missing_one_changes_nothing)
{
    {
        main_view view;
        view.show_splash_screen();
        const auto p = primary();
        EXPECT_NE(p.fb_id, 0u);
        EXPECT_EQ(p.crtc_w, 1920u) << "scaled to the screen";
    }
    std::filesystem::remove(dir / "data" / "splash.png");
    main_view view;
    const auto before = primary();
    view.show_splash_screen();
    EXPECT_EQ(primary().fb_id, before.fb_id);
    EXPECT_EQ(primary().updates, before.updates);
}

TEST_F(MainView, without_live_video_sync_switches_the_cursor_off_and_presents)
{
    // With a null model there is no live video. The about dialog's static display pointer then
    // refers to this view's display, and sync turns the cursor off and presents at least once.
    main_view view;
    view.init_unit_test_model(nullptr);
    EXPECT_EQ(about_menu_dialog::drm_, &main_view_probe::display(view));
    const auto before = card.presentations();
    main_view_probe::display(view).set_cursor_enabled(true);
    view.display_status_message(L"x");
    view.sync();
    EXPECT_FALSE(main_view_probe::display(view).get_cursor_enabled());
    EXPECT_GT(card.presentations(), before);
}

// A pending snapshot request does not keep the frame from reaching the primary plane.
TEST_F(MainView, a_snapshot_request_does_not_disturb_the_frames)
{
    main_view view;
    main_view_probe::request_snapshot(view);
    std::vector<uint8_t> grey(64 * 64, 10);
    view.show_image(image_descriptor{orv_imagesource::Y800, 64, 64, 64, grey.data()}, false);
    EXPECT_NE(primary().fb_id, 0u);
}

}  // namespace
