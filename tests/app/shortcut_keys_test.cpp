// The keyboard shortcuts through the real main loop and view over a recording camera: the table,
// flips and gamma with their cached properties, the inversion and its save, zoom and scroll, what
// a shown dialog keeps from acting, and failing look-ups.
#include "screens_fixture.h"

#include "log_capture.h"

#include "plane_coordinates.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

using namespace app_test;
using strings = std::vector<std::string>;

namespace {

class Shortcuts : public screens_fixture {
protected:
    // A grey 1080p frame on the video plane, so zoom and scroll have a picture to move.
    void show_frame()
    {
        frame.assign(1920 * 1080, 128);
        view->show_image(image_descriptor{Y800, 1920, 1080, 1920, frame.data()}, false);
    }
    // The part of the frame the video plane shows.
    std::tuple<uint32_t, uint32_t, uint32_t, uint32_t> picture()
    {
        const auto p = primary();
        return {p.src_x >> 16, p.src_y >> 16, p.src_w >> 16, p.src_h >> 16};
    }
    static std::tuple<uint32_t, uint32_t, uint32_t, uint32_t> expected_picture(float zoom, float dx, float dy)
    {
        const auto c = orvgx::compute_plane_coordinates({1920, 1080, zoom, dx, dy}, 1920, 1080);
        return {c.src_x, c.src_y, c.src_w, c.src_h};
    }
    std::filesystem::path saved_state() const { return dir / "settings" / "Cam One.json"; }

    std::vector<uint8_t> frame;
};

// The table as the help window lists it and the loop scans it, texts to the byte.
TEST_F(Shortcuts, the_table_is_built_once_in_its_order)
{
    struct entry {
        std::wstring text, description;
        int modifier;
        std::vector<int> keys;
        bool skipped_under_a_dialog;
    };
    const std::vector<entry> expected = {
        {L" Alt+X", L" Flips the image horizontally", 56, {45}, false},
        {L" Alt+Y", L" Flips the image vertically", 56, {21, 44}, false},
        {L" Alt+B", L" Reduces the gamma value", 56, {48}, false},
        {L" Alt+N", L" Increases  the gamma value", 56, {49}, false},
        {L" Alt+M", L" Sets the gamma value to the default", 56, {50}, false},
        {L" Alt+C", L" Toggle Crosshair overlay", 56, {46}, false},
        {L" Alt+H", L" Toggle Histogram Dialog", 56, {35}, false},
        {L" SPACE", L" Save Image", 240, {57}, false},
        {L"", L"", 56, {23}, true},
        {L" Alt+'+'", L" Increases the zoom level of the display", 56, {30, 27, 78}, true},
        {L" Alt+'-'", L" Decreases the zoom level of the display", 56, {31, 53, 74}, true},
        {L" Alt+Left", L" Decreases the horizontal scroll value", 56, {105}, true},
        {L" Alt+Right", L" Increases the horizontal scroll value", 56, {106}, true},
        {L" Alt+Up", L" Decreases the vertical scroll value", 56, {103}, true},
        {L" Alt+Down", L" Increases the vertical scroll value", 56, {108}, true},
    };
    start();
    const auto& table = get_key_manager().entries;
    EXPECT_EQ(&get_key_manager(), &get_key_manager());
    ASSERT_EQ(table.size(), expected.size());
    for (size_t i = 0; i < table.size(); ++i) {
        const auto& e = table[i];
        EXPECT_EQ(e.key_text, expected[i].text) << i;
        EXPECT_EQ(e.key_description, expected[i].description) << i;
        EXPECT_EQ(static_cast<int>(e.modifier), expected[i].modifier) << i;
        EXPECT_EQ(std::vector<int>(e.keys.begin(), e.keys.end()), expected[i].keys) << i;
        EXPECT_TRUE(e.action) << i;
        ASSERT_EQ(static_cast<bool>(e.constraint), expected[i].skipped_under_a_dialog) << i;
        if (e.constraint) {
            view->hide_dialog();
            EXPECT_FALSE(e.constraint(&model, view.get())) << i;
            view->show_dialog();
            EXPECT_TRUE(e.constraint(&model, view.get())) << i;
        }
    }
}

// Five of the property's own units, kept within its range; Alt+M its default.
TEST_F(Shortcuts, gamma_steps_by_five_within_its_range)
{
    cam->image_properties = {"Gamma"};
    start();
    struct row {
        const char* what;
        int value, minimum, maximum;
        int key;
        int expected;
    };
    const std::vector<row> rows = {
        {"3 above the minimum", 13, 10, 500, KEY_B, 10},
        {"5 above the minimum", 15, 10, 500, KEY_B, 10},
        {"down", 100, 10, 500, KEY_B, 95},
        {"2 below the maximum", 498, 10, 500, KEY_N, 500},
        {"up", 100, 10, 500, KEY_N, 105},
        {"from below the minimum", 3, 10, 500, KEY_N, 10},
        {"at the top of int", INT_MAX, 0, INT_MAX, KEY_N, INT_MAX},
        {"at the bottom of int", INT_MIN, INT_MIN, 0, KEY_B, INT_MIN},
        {"the default", 250, 10, 500, KEY_M, 100},
    };
    for (const row& r : rows) {
        cam->gamma->value = r.value;
        cam->gamma->minimum = r.minimum;
        cam->gamma->maximum = r.maximum;
        alt({r.key});
        EXPECT_EQ(cam->gamma->value, r.expected) << r.what;
    }
    EXPECT_EQ(cam->lookups[property_item_type::gamma], 1) << "looked up once, then kept";
}

TEST_F(Shortcuts, alt_x_flips_horizontally_alt_y_and_alt_z_vertically)
{
    cam->image_properties = {"Reverse X", "Reverse Y"};
    start();
    cam->clear_calls();
    alt({KEY_X});
    alt({KEY_Y});
    alt({KEY_Z});
    alt({KEY_Y, KEY_Z});  // one entry, once
    alt({KEY_X});
    pass({KEY_X});        // without Alt: nothing
    EXPECT_EQ(cam->calls(), (strings{"set Reverse X true", "set Reverse Y true", "set Reverse Y false",
                                     "set Reverse Y true", "set Reverse X false"}));
}

// Flip and gamma properties are kept once found, until the next camera opening; a missing one, or
// one of an empty model, is looked up again on every press. The inversion is looked up every time.
TEST_F(Shortcuts, properties_are_looked_up_until_found_and_again_after_a_new_opening)
{
    start();
    struct row {
        int key;
        property_item_type item;
        const char* name;
        bool kept;
    };
    const std::vector<row> rows = {
        {KEY_X, property_item_type::reverse_x, "Reverse X", true},
        {KEY_Y, property_item_type::reverse_y, "Reverse Y", true},
        {KEY_N, property_item_type::gamma, "Gamma", true},
        {KEY_I, property_item_type::invert_image, "Invert Image", false},
    };
    for (const row& r : rows) {
        for (const std::string camera : {"with it", "without it", "with an empty model"}) {
            cam->image_properties = camera == "with it" ? std::vector<std::string>{r.name} : std::vector<std::string>{};
            app->open_device();
            if (camera == "with an empty model") cam->properties.clear();
            cam->lookups.clear();
            cam->clear_calls();
            for (int press = 0; press < 3; ++press) alt({r.key});
            const bool found = camera == "with it";
            EXPECT_EQ(cam->lookups[r.item], found && r.kept ? 1 : 3) << r.name << " " << camera;
            EXPECT_EQ(cam->calls().size(), found ? 3u : 0u) << r.name << " " << camera;
        }
        // A new opening empties what was kept: the next press looks the new camera's property up.
        cam->image_properties = {r.name};
        app->open_device();
        alt({r.key});
        cam->lookups.clear();
        app->open_device();
        cam->clear_calls();
        alt({r.key});
        EXPECT_EQ(cam->lookups[r.item], 1) << r.name;
        EXPECT_EQ(cam->calls().size(), 1u) << r.name;
    }
}

// Alt+I toggles the inversion and saves the device state, also for a camera without the property.
TEST_F(Shortcuts, alt_i_inverts_and_always_saves_the_device_state)
{
    for (const bool has_invert : {true, false}) {
        if (has_invert) cam->image_properties = {"Invert Image"};
        else cam->image_properties.clear();
        start();
        std::filesystem::remove(saved_state());
        alt({KEY_I});
        ASSERT_TRUE(std::filesystem::exists(saved_state())) << has_invert;
        if (has_invert) {
            EXPECT_TRUE(cam->invert->value);
            EXPECT_NE(kvr_test::read_file(saved_state()).find("Invert Image"), std::string::npos);
            alt({KEY_I});
            EXPECT_FALSE(cam->invert->value);
        }
        stop();
    }
}

// With no camera there is no state to save: nothing may appear in the settings directory.
TEST_F(Shortcuts, alt_i_without_a_camera_writes_no_file)
{
    cam->device_list.clear();
    start(false);
    pass();
    auto files = [&] {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir / "settings"))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    const std::vector<std::string> before = files();
    kvr_test::log_capture log;
    alt({KEY_I});
    EXPECT_EQ(files(), before);
    EXPECT_FALSE(std::filesystem::exists(dir / "settings" / ".json"));
    EXPECT_TRUE(log.contains("[info] No device open: no device state to save")) << log.text();
}

// Zoom keys step once per pass however many are hit; scroll moves the zoomed picture 16 pixels.
TEST_F(Shortcuts, zoom_and_scroll_move_the_picture)
{
    start();
    show_frame();
    struct step {
        std::vector<int> keys;
        int zoom_index;
        float dx, dy;
    };
    const std::vector<step> steps = {
        {{KEY_A, KEY_KPPLUS}, 1, 0, 0},   {{KEY_RIGHTBRACE}, 2, 0, 0}, {{KEY_KPPLUS}, 3, 0, 0},
        {{KEY_S, KEY_SLASH, KEY_KPMINUS}, 2, 0, 0}, {{KEY_RIGHT}, 2, 16, 0}, {{KEY_DOWN}, 2, 16, 16},
        {{KEY_LEFT}, 2, 0, 16},           {{KEY_UP}, 2, 0, 0},          {{KEY_SLASH}, 1, 0, 0},
        {{KEY_KPMINUS}, 0, 0, 0},         {{KEY_S}, 0, 0, 0},
    };
    const float factors[] = {1.0f, 1.41f, 2.0f, 2.82f};
    for (size_t i = 0; i < steps.size(); ++i) {
        const step& s = steps[i];
        alt(s.keys);
        EXPECT_EQ(main_view_probe::zoom_index(*view), s.zoom_index) << i;
        EXPECT_EQ(picture(), expected_picture(factors[s.zoom_index], s.dx, s.dy)) << i;
    }
}

// While a dialog is shown, the inversion, zoom and scroll do nothing; flips and gamma still act.
TEST_F(Shortcuts, a_shown_dialog_keeps_entries_nine_to_fifteen_from_acting)
{
    cam->image_properties = {"Gamma", "Reverse X", "Invert Image"};
    start();
    show_frame();
    alt({KEY_A});
    const auto zoomed = picture();
    pass({KEY_ENTER});
    ASSERT_TRUE(view->visible());
    std::filesystem::remove(saved_state());
    cam->clear_calls();
    for (int key : {KEY_I, KEY_A, KEY_RIGHTBRACE, KEY_KPPLUS, KEY_S, KEY_SLASH, KEY_KPMINUS, KEY_LEFT, KEY_RIGHT, KEY_UP,
                    KEY_DOWN}) {
        alt({key});
        EXPECT_EQ(picture(), zoomed) << key;
        EXPECT_EQ(main_view_probe::zoom_index(*view), 1) << key;
    }
    EXPECT_FALSE(std::filesystem::exists(saved_state()));
    EXPECT_TRUE(cam->calls().empty());
    alt({KEY_X});
    alt({KEY_N});
    EXPECT_EQ(cam->calls(), (strings{"set Reverse X true", "set Gamma 105"}));
    EXPECT_TRUE(view->visible());

    pass({KEY_ESC});
    alt({KEY_LEFT});
    EXPECT_NE(picture(), zoomed);
}

// Shortcuts hit in one pass act in table order, whatever the order of the keys.
TEST_F(Shortcuts, shortcuts_of_one_pass_act_in_table_order)
{
    cam->image_properties = {"Gamma", "Reverse X", "Reverse Y", "Invert Image"};
    start();
    cam->clear_calls();
    alt({KEY_I, KEY_N, KEY_Y, KEY_X});
    EXPECT_EQ(cam->calls(), (strings{"set Reverse X true", "set Reverse Y true", "set Gamma 105", "set Invert Image true"}));
}

// A failing look-up is logged for the flips and gamma and dropped for the inversion, whose state is
// saved anyway; the next press looks again. The exit exception is never kept.
TEST_F(Shortcuts, a_failing_look_up_is_logged_for_flips_and_gamma_only)
{
    cam->image_properties = {"Gamma", "Reverse X", "Reverse Y", "Invert Image"};
    start();
    struct row {
        int key;
        std::string logged;
        std::string then;
    };
    const std::vector<row> rows = {
        {KEY_X, "Failed to get horizontal flip property. Exception: 'no answer'\n", "set Reverse X true"},
        {KEY_Y, "Failed to get vertical flip property. Exception: 'no answer'\n", "set Reverse Y true"},
        {KEY_B, "Failed to get gamma property. Exception: 'no answer'\n", "set Gamma 95"},
        {KEY_M, "Failed to get gamma property. Exception: 'no answer'\n", "set Gamma 100"},
        {KEY_I, "", "set Invert Image true"},
    };
    for (const row& r : rows) {
        cam->on_lookup = [](property_item_type) { throw std::runtime_error("no answer"); };
        std::filesystem::remove(saved_state());
        log.clear();
        cam->clear_calls();
        alt({r.key});
        std::vector<kvr_test::log_capture::line> expected, complaints;
        if (!r.logged.empty()) expected.emplace_back(spdlog::level::err, r.logged);
        for (const auto& line : log.lines())
            if (line.first >= spdlog::level::warn) complaints.push_back(line);
        EXPECT_EQ(complaints, expected) << r.key;
        EXPECT_TRUE(cam->calls().empty()) << r.key;
        EXPECT_EQ(std::filesystem::exists(saved_state()), r.key == KEY_I) << r.key;

        cam->on_lookup = nullptr;
        alt({r.key});
        EXPECT_EQ(cam->calls(), strings{r.then}) << r.key;
        app->open_device();  // the next row finds nothing kept
    }
    cam->on_lookup = [](property_item_type) { throw helper::exit_process_exception("exit", 15); };
    for (int key : {KEY_X, KEY_Y, KEY_B, KEY_N, KEY_M, KEY_I}) {
        EXPECT_THROW(alt({key}), helper::exit_process_exception) << key;
    }
}

}  // namespace
