// The crosshair dialog: its settings file written and read, the tinted blend of the masks, the picture
// on the cursor plane at the screen's centre, and the grid's rows and keys.
#include "screens/crosshair_dialog.h"

#include "dialog_fixture.h"
#include "unwritable_directory.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr const char* default_text = "{\n"
                                     "  \"settings\": {\n"
                                     "    \"colorKey\": \"Red\",\n"
                                     "    \"shape\": \"None\",\n"
                                     "    \"size\": \"Medium\",\n"
                                     "    \"variation\": \"Fine\",\n"
                                     "    \"visible\": false\n"
                                     "  }\n"
                                     "}";

// Replaces only the first occurrence of `from`; if `from` is absent, `find` returns npos and
// `std::string::replace` throws `std::out_of_range`, which fails the test.
std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    text.replace(text.find(from), from.size(), to);
    return text;
}

// The bytes of a loaded picture: blue, green, red, alpha per pixel.
const std::uint8_t* bytes(const std::shared_ptr<orvgx::Image>& image)
{
    // A picture that is not a `drmImage` makes the reference `dynamic_cast` throw `std::bad_cast`,
    // so a wrong type fails loudly instead of reading foreign memory.
    return dynamic_cast<orvgx::drmImage&>(*image).data();
}

class CrosshairDialog : public app_test::dialog_fixture {
protected:
    void SetUp() override
    {
        dialog_fixture::SetUp();
        // The display opens at the default 1920x1080; every centring number below is computed
        // against that size unless a test changes the mode.
        open_display();
    }

    // A dialog over the resource and settings files as they are now.
    std::shared_ptr<crosshair_menu_dialog> make()
    {
        // Each call builds a fresh dialog that reads the settings and pictures present at that
        // moment, so tests write or replace files before calling it.
        auto d = orvgx::Control::create_new<crosshair_menu_dialog>(gfx.get(), gfx->loadImage(L"icon.png"));
        // Counts every `on_close` call, whatever key or control raised it.
        d->on_close = [this] { ++closes; };
        return d;
    }
    fs::path settings_file() const { return dir / "settings" / "crosshair_settings.txt"; }
    std::string saved() const { return kvr_test::read_file(settings_file()); }

    static std::wstring row_value(const crosshair_menu_dialog& d, int row)
    {
        // The grid's controls come in label/value pairs, one pair per row, so row r's value sits
        // at index 2r+1; row 0 is "Visible:" and row 4 is "Size:".
        return d.grid->controls()[static_cast<size_t>(2 * row + 1)]->text();
    }
    static std::vector<std::wstring> options(const crosshair_menu_dialog& d, const std::wstring& row)
    {
        // `at` throws for an unknown row name; the `static_cast` assumes every row asked about is
        // a list parameter.
        return static_cast<orvgx::PropertyGrid::list_param_container&>(*d.grid->parameters.at(row)).options;
    }
    // Takes a value from a grid row as its pop-up would.
    static void choose(crosshair_menu_dialog& d, const std::wstring& row, const std::wstring& value)
    {
        // Only `on_change` runs; the parameter's own value and the cell text are left as they
        // were.
        static_cast<orvgx::PropertyGrid::list_param_container&>(*d.grid->parameters.at(row)).on_change(value);
    }
    // Returns a copy of the plane state, so a later draw is seen only by calling this again.
    kvr_sim::plane_state cursor() const { return *card.plane_of_type(2); }

    int closes = 0;
};

TEST_F(CrosshairDialog, the_defaults_are_written_as_nine_lines_and_alt_c_saves_the_new_visibility)
{
    auto d = make();
    // No settings file exists at first, so the values written next come from the dialog's built-in
    // defaults.
    EXPECT_FALSE(fs::exists(settings_file()));
    d->save_crosshair_settings();
    EXPECT_EQ(saved(), default_text);

    d->toggle_overlay();
    EXPECT_TRUE(d->visible);
    EXPECT_EQ(saved(), replaced(default_text, "\"visible\": false", "\"visible\": true"));
    // The overlay toggle changes and saves `visible` but does not rewrite the grid's value cell.
    EXPECT_EQ(row_value(*d, 0), L"No");  // the row keeps what it showed
    d->toggle_overlay();
    EXPECT_EQ(saved(), default_text);
}

TEST_F(CrosshairDialog, each_row_takes_its_value_saves_and_marks_the_picture)
{
    auto d = make();
    EXPECT_EQ(options(*d, L"Color:"),
              (std::vector<std::wstring>{L"Blue", L"Gray", L"Green", L"Orange", L"Pink", L"Red", L"White", L"Yellow"}));
    EXPECT_EQ(options(*d, L"Variation:"),
              (std::vector<std::wstring>{L"Fine", L"Duplex", L"Mil-Dot", L"Target-Dot", L"Circle"}));
    // Cleared so the checks below show which choices ask for the picture to be rebuilt; visibility
    // alone does not.
    d->needs_update = false;
    choose(*d, L"Visible:", L"Yes");
    EXPECT_TRUE(d->visible);
    EXPECT_FALSE(d->needs_update);
    choose(*d, L"Shape:", L"Rectangle");
    choose(*d, L"Variation:", L"Mil-Dot");
    choose(*d, L"Color:", L"Orange");
    EXPECT_EQ(app_test::rgba(d->color), (std::array{255, 127, 32, 255}));
    choose(*d, L"Size:", L"Small");
    // "Small" gives a 160-pixel square; "Medium" gives 256 and "Large" 384, as the later tables
    // show.
    EXPECT_EQ(app_test::xy(d->cursor_size), std::pair(160, 160));
    EXPECT_TRUE(d->needs_update);
    EXPECT_EQ(saved(), "{\n  \"settings\": {\n    \"colorKey\": \"Orange\",\n    \"shape\": \"Rectangle\",\n"
                       "    \"size\": \"Small\",\n    \"variation\": \"Mil-Dot\",\n    \"visible\": true\n  }\n}");
    // Five rows of 48 below the title bar.
    EXPECT_EQ(d->grid->size().y, 240);
    // The window is 384 wide and as tall as the grid plus the client area's top offset.
    EXPECT_EQ(app_test::xy(d->orvgx::Control::size()), std::pair(384, 240 + d->clientrect().y1));
}

TEST_F(CrosshairDialog, the_reader_takes_each_member_of_the_right_type_and_nothing_from_a_broken_file)
{
    // Seventy nested arrays go past what the reader accepts, so the whole file is dropped,
    // including the `visible` and `size` given before the nesting.
    const std::string deep = std::string(70, '[') + std::string(70, ']');
    // `edge` is the expected side of `cursor_size`, and `rgba` is the expected colour.
    const struct {
        const char* what;
        std::string text;
        bool visible;
        const char *shape, *variation, *color_key, *size;
        int edge;
        std::array<int, 4> rgba;
    } rows[] = {
        // clang-format off
        {"no file", "", false, "None", "Fine", "Red", "Medium", 256, {255, 0, 0, 255}},
        {"all set", R"({"settings": {"colorKey": "Gray", "shape": "Circle", "size": "Large", "variation": "Duplex",
                       "visible": true}})",
         true, "Circle", "Duplex", "Gray", "Large", 384, {128, 128, 128, 255}},
        {"a number for the size", R"({"settings": {"size": 3, "shape": "Rectangle"}})", false, "Rectangle", "Fine",
         "Red", "Medium", 256, {255, 0, 0, 255}},
        {"other types", R"({"settings": {"visible": "true", "colorKey": 7, "variation": null, "shape": ["Circle"]}})",
         false, "None", "Fine", "Red", "Medium", 256, {255, 0, 0, 255}},
        {"names not in the lists", R"({"settings": {"size": "Huge", "variation": "Spiral", "colorKey": "Teal"}})",
         false, "None", "Spiral", "Teal", "Huge", 256, {255, 255, 255, 255}},
        {"invalid JSON", R"({"settings": {"visible": true, "size": "Large")", false, "None", "Fine", "Red", "Medium",
         256, {255, 0, 0, 255}},
        {"too deep", R"({"settings": {"visible": true, "size": "Large", "shape": )" + deep + "}}", false, "None",
         "Fine", "Red", "Medium", 256, {255, 0, 0, 255}},
        {"an array", R"([{"settings": {"visible": true}}])", false, "None", "Fine", "Red", "Medium", 256,
         {255, 0, 0, 255}},
        {"no settings", R"({"visible": true, "size": "Large"})", false, "None", "Fine", "Red", "Medium", 256,
         {255, 0, 0, 255}},
        {"settings not an object", R"({"settings": "Large"})", false, "None", "Fine", "Red", "Medium", 256,
         {255, 0, 0, 255}},
        // clang-format on
    };
    for (const auto& r : rows) {
        // Clears whatever the previous row wrote; `fs::remove` only returns false when the file is
        // already gone.
        fs::remove(settings_file());
        // An empty text stands for the "no file" case, so nothing is written for it.
        if (!r.text.empty())
            kvr_test::write_file(settings_file(), r.text);
        auto d = make();
        EXPECT_EQ(d->visible, r.visible) << r.what;
        EXPECT_EQ(d->shape, r.shape) << r.what;
        EXPECT_EQ(d->variation, r.variation) << r.what;
        EXPECT_EQ(d->colorKey, r.color_key) << r.what;
        EXPECT_EQ(d->size, r.size) << r.what;
        EXPECT_EQ(app_test::xy(d->cursor_size), std::pair(r.edge, r.edge)) << r.what;
        EXPECT_EQ(app_test::rgba(d->color), r.rgba) << r.what;
        // The grid shows what was read.
        EXPECT_EQ(row_value(*d, 0), r.visible ? L"Yes" : L"No") << r.what;
        EXPECT_EQ(row_value(*d, 4), helper::utf8_to_wstring(r.size)) << r.what;
        // Each dialog is disposed before the next one is made over the same files.
        d->dispose();
    }
    // An unknown colour is listed in its sorted place.
    kvr_test::write_file(settings_file(), R"({"settings": {"colorKey": "Teal"}})");
    // A colour read from the file but not in the list is added to the options at its alphabetical
    // place, here between "Red" and "White".
    EXPECT_EQ(options(*make(), L"Color:"), (std::vector<std::wstring>{L"Blue", L"Gray", L"Green", L"Orange", L"Pink",
                                                                      L"Red", L"Teal", L"White", L"Yellow"}));
}

TEST_F(CrosshairDialog, a_settings_directory_that_refuses_the_file_keeps_the_settings_in_memory)
{
    auto d = make();
    kvr_test::unwritable_directory locked(dir / "settings");
    // Skipped rather than failed where the directory cannot be made unwritable.
    if (!locked.ok())
        GTEST_SKIP() << "this file system cannot lock a directory";
    // A write that fails must not throw out of the toggle or the row handler.
    EXPECT_NO_THROW(d->toggle_overlay());
    EXPECT_NO_THROW(choose(*d, L"Size:", L"Large"));
    EXPECT_TRUE(d->visible);
    EXPECT_EQ(app_test::xy(d->cursor_size), std::pair(384, 384));
    // The new values live only in memory; no file appears in the locked directory.
    EXPECT_FALSE(fs::exists(settings_file()));
}

// ---- the picture ----

TEST_F(CrosshairDialog, a_full_mask_pixel_over_the_cleared_canvas_becomes_254_of_the_colour)
{
    // Only the mask's alpha counts, so opaque black serves as a full mask; blended in the default
    // red, 255 x 255 >> 8 gives 254 in the red byte (index 2, since bytes are BGRA) and in alpha.
    replace_picture("variation_fine_2x.png", 256, {0, 0, 0, 255});  // every pixel opaque, any colour
    auto d = make();
    d->update_crosshair();
    const std::uint8_t* px = bytes(d->canvas);
    // Checks the first pixel, the centre pixel and the last pixel.
    for (size_t i : {size_t{0}, size_t{128 * 256 + 128}, size_t{256 * 256 - 1}})
        EXPECT_EQ((std::array<int, 4>{px[4 * i], px[4 * i + 1], px[4 * i + 2], px[4 * i + 3]}),
                  (std::array{0, 0, 254, 254}))
            << i;
    // A second blend of the same mask in another colour: a x 255 + (255 - a) x old, shifted.
    d->color = {0, 255, 0, 255};
    // With a = 255 the old red weighs 255 - 255 = 0 and vanishes; green becomes 255 x 255 >> 8 =
    // 254, and alpha stays 254.
    d->combine_image(d->variation_fine.get(), d->canvas.get());
    EXPECT_EQ((std::array<int, 4>{px[0], px[1], px[2], px[3]}), (std::array{0, 254, 0, 254}));
}

TEST_F(CrosshairDialog, no_shape_with_the_circle_variation_shows_only_the_circle)
{
    // Written before `make` so the constructor reads it.
    kvr_test::write_file(settings_file(), R"({"settings": {"shape": "None", "variation": "Circle"}})");
    auto d = make();
    d->update_crosshair();
    const std::uint8_t* canvas = bytes(d->canvas);
    const std::uint8_t* circle = bytes(d->variation_circle);
    size_t drawn = 0;
    for (size_t i = 0; i < 256 * 256; ++i) {
        const int a = circle[4 * i + 3];
        // Every pixel is the circle's alpha a blended in red: (255 x a) >> 8 in both the red and
        // alpha bytes, for example 255 gives 254 and 128 gives 127. ASSERT stops at the first
        // mismatch rather than reporting thousands of them.
        ASSERT_EQ((std::array<int, 4>{canvas[4 * i], canvas[4 * i + 1], canvas[4 * i + 2], canvas[4 * i + 3]}),
                  (std::array{0, 0, (255 * a) >> 8, (255 * a) >> 8}))
            << i;
        drawn += a != 0;
    }
    // Proves the ring actually has pixels, so the loop above is not passing trivially over an
    // empty mask.
    EXPECT_GT(drawn, 500u);
    EXPECT_EQ(canvas[4 * (128 * 256 + 128) + 3], 0);  // the ring's centre is empty: no fine cross
}

TEST_F(CrosshairDialog, a_mask_or_canvas_of_another_size_is_left_out)
{
    // Mismatched masks are skipped: the picture holds only the shape of the right size.
    replace_picture("variation_fine_2x.png", 128, {255, 255, 255, 255});
    kvr_test::write_file(settings_file(), R"({"settings": {"shape": "Rectangle", "visible": true}})");
    auto d = make();
    // Confirms the replaced picture was the one loaded.
    ASSERT_EQ(app_test::xy(d->variation_fine->size()), std::pair(128, 128));
    d->draw_crosshair_overlay(gfx.get());
    const std::uint8_t* px = bytes(d->canvas);
    EXPECT_EQ(px[4 * (128 * 256 + 128) + 3], 0);   // no cross in the middle
    // Row 14, column 128 lies on the rectangle's top edge, so the rectangle mask was still
    // blended.
    EXPECT_EQ(px[4 * (14 * 256 + 128) + 3], 254);  // the rectangle's top edge
    // The mismatched mask does not stop the canvas from reaching the cursor buffer.
    EXPECT_NE(orvgx::drm_graphics_probe::cursor_buffer(*gfx), nullptr);

    // A canvas the plane cannot show whole is never uploaded.
    d->dispose();
    // Resets the graphics, the toolkit hooks and then the display, so the next dialog loads the
    // replaced picture afresh.
    gfx.reset();
    orvgx::gui::test_hooks::reset();
    // After `crosshair_test.png` is replaced by a 128-pixel picture, the new dialog's canvas is
    // never uploaded.
    replace_picture("crosshair_test.png", 128, {0, 0, 0, 0});
    open_display();
    auto small = make();
    small->draw_crosshair_overlay(gfx.get());
    EXPECT_EQ(orvgx::drm_graphics_probe::cursor_buffer(*gfx), nullptr);
    // A framebuffer id of 0 means no picture was attached to the cursor plane.
    EXPECT_EQ(cursor().fb_id, 0u);
}

TEST_F(CrosshairDialog, the_plane_is_centred_at_the_chosen_size_and_follows_a_mode_change)
{
    auto d = make();
    d->draw_crosshair_overlay(gfx.get());
    // Uploaded, placed left of the screen while hidden.
    const kvr_sim::plane_state hidden = cursor();
    EXPECT_NE(hidden.fb_id, 0u);
    // While hidden, the plane sits its own width left of the screen (x = -256) at the vertical
    // centre: (1080 - 256) / 2 = 412.
    EXPECT_EQ((std::array{hidden.crtc_x, hidden.crtc_y, int(hidden.crtc_w), int(hidden.crtc_h)}),
              (std::array{-256, 412, 256, 256}));
    // Source sizes are DRM 16.16 fixed point; shifting right by 16 gives whole pixels.
    EXPECT_EQ((std::array{hidden.src_w >> 16, hidden.src_h >> 16}), (std::array{256u, 256u}));

    d->toggle_overlay();
    d->draw_crosshair_overlay(gfx.get());
    EXPECT_TRUE(gfx->get_cursor_enabled());
    // Shown, the plane is centred horizontally: (1920 - 256) / 2 = 832.
    EXPECT_EQ((std::array{cursor().crtc_x, cursor().crtc_y, int(cursor().crtc_w)}), (std::array{832, 412, 256}));
    const std::uint64_t updates = cursor().updates;
    // The plane's update counter shows that a pass with no change sends no new request.
    d->draw_crosshair_overlay(gfx.get());  // nothing changed: no request
    EXPECT_EQ(cursor().updates, updates);

    const struct {
        const wchar_t* size;
        std::array<int, 3> at;
    } sizes[] = {{L"Large", {768, 348, 384}}, {L"Small", {880, 460, 160}}, {L"Medium", {832, 412, 256}}};
    for (const auto& s : sizes) {
        choose(*d, L"Size:", s.size);
        d->draw_crosshair_overlay(gfx.get());
        EXPECT_EQ((std::array{cursor().crtc_x, cursor().crtc_y, int(cursor().crtc_w)}), s.at) << s.size;
        EXPECT_EQ(cursor().crtc_h, cursor().crtc_w);
    }

    // Another display mode: the next pass puts the crosshair at the new centre.
    gfx->set_gfx_mode(orvgx::gfx_mode{1280, 720, 60});
    ASSERT_EQ(gfx->width(), 1280);
    d->draw_crosshair_overlay(gfx.get());
    EXPECT_EQ((std::array{cursor().crtc_x, cursor().crtc_y, int(cursor().crtc_w)}), (std::array{512, 232, 256}));

    d->toggle_overlay();
    d->draw_crosshair_overlay(gfx.get());
    EXPECT_FALSE(gfx->get_cursor_enabled());
    // Hiding parks the plane off-screen to the left again.
    EXPECT_EQ(cursor().crtc_x, -256);
}

TEST_F(CrosshairDialog, esc_and_backspace_on_the_grid_close_and_go_no_further)
{
    auto d = make();
    std::vector<int> grid_keys;
    // Records only the keys that get past the grid's own handling to its `key_press` subscribers.
    d->grid->key_press += [&](std::shared_ptr<orvgx::Control>, const orvgx::key_event_args& a) {
        grid_keys.push_back(a.key);
    };
    key_press(d->grid, KEY_ESC);
    key_press(d->grid, KEY_BACKSPACE);
    key_press(d->grid, KEY_DOWN);
    // Sent to the window instead of the grid, Esc does not close, so the count of 2 comes from the
    // grid's Esc and Backspace alone.
    key_press(d, KEY_ESC);  // the window itself does not take it
    EXPECT_EQ(closes, 2);
    EXPECT_EQ(grid_keys, std::vector<int>{KEY_DOWN});
    d->set_visible(true);
    // Showing the dialog hands focus to the grid.
    EXPECT_TRUE(d->grid->focus());
}

}  // namespace
