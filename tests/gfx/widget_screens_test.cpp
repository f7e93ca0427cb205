// The widgets together over a simulated-camera frame on the virtual display, left as a PNG in the build tree.
#include "widget_fixture.h"

#include "sim_scene.h"

using namespace orvgx;
using kvr_test::widget_test;

TEST_F(widget_test, WidgetScreenOverACameraFrame)
{
    // Labels a shade lighter than the window, so that their boxes show.
    init_sheet({{"styles", {{"label", {{"backgroundColor", "2A2A2E"}, {"skinColor", "2A2A2E"}}}}}});
    gui::set_mouse_enabled(false);
    camsim::scene scene;
    scene.configure(*camsim::layout_for("video/x-bayer", "rggb"), 1920, 1080);
    std::vector<uint8_t> frame(scene.frame_size());
    scene.render(frame.data(), 7);
    gfx->set_plane_data(frame.data(), 1920, 1080, 1920, PixelFormat::RGGB8);
    const int ox = 560, oy = 140;
    gfx->set_overlay_dst_rect(ox, oy, 800, 800);
    gfx->set_overlay_src_rect(0, 0, 800, 800);

    auto win = widget<Window>(20, 20, 760, 740, L"Widgets");
    win->set_icon(red_image(20, 20));
    // Client origin (21, 57): the sheet's window has a 36-pixel title bar and a 1-pixel border.
    const wchar_t* names[] = {L"bottom center", L"bottom left", L"bottom right", L"middle center", L"middle left",
                              L"middle right",  L"top center",  L"top left",     L"top right"};
    for (int a = 0; a < 9; ++a) {
        auto l = widget<Label>(40 + (a % 3) * 230, 10 + (a / 3) * 58, 220, 50, names[a], win);
        l->set_text_align(static_cast<ContentAlignment>(a));
    }
    const wchar_t* captions[] = {L"Normal", L"Focused", L"Checked", L"Disabled"};
    std::vector<std::shared_ptr<Button>> buttons;
    for (int i = 0; i < 4; ++i)
        buttons.push_back(widget<Button>(40 + i * 172, 200, 160, 40, captions[i], win));
    buttons[2]->toggle = true;
    buttons[2]->checked = true;
    buttons[3]->set_enabled(false);

    auto list = Control::create_new<ListBox>(40, 270, 300, 6 * 36 + 2, win);
    for (int i = 0; i < 12; ++i)
        list->add_item(L"Menu entry " + std::to_wstring(i + 1));
    list->scrollbar()->set_value(list->scrollbar()->maximum() / 2);
    list->set_selected_index(5);

    auto table = Control::create_new<TableLayoutPanel>(370, 270, 340, 200, win);
    table->add_column_style(ColumnStyle{SizeType::absolute, 150});
    table->add_column_style(ColumnStyle{SizeType::percent, 100});
    const wchar_t* cells[3][2] = {{L"Exposure", L"12.5 ms"}, {L"Gain", L"6.0 dB"}, {L"Gamma", L"1.00"}};
    for (int r = 0; r < 3; ++r) {
        table->add_row(RowStyle{SizeType::absolute, 48});
        for (int c = 0; c < 2; ++c) {
            auto l = widget<Label>(0, 0, 1, 1, cells[r][c]);
            l->set_text_align(ContentAlignment::middle_left);
            table->add_control(l, c, r);
        }
    }
    table->update_layout();
    table->selected_row = 1;
    buttons[1]->set_focus(true);  // last: focus moves the button on top of its siblings

    pass();
    present();
    const auto out = std::filesystem::path(std::getenv("KVR_BINARY_DIR")) / "widget_screen.png";
    ASSERT_TRUE(card.write_png(out));

    const kvr_sim::rgb_image screen = card.compose();
    auto rgb_at = [&](int x, int y) {
        const uint8_t* p = screen.at(ox + x, oy + y);
        return std::array<int, 3>{p[0], p[1], p[2]};
    };
    EXPECT_EQ(rgb_at(20, 20), (std::array{0x00, 0x7A, 0xCC}));    // the window's border
    EXPECT_EQ(rgb_at(300, 30), (std::array{0x2D, 0x2D, 0x30}));   // its title bar
    EXPECT_EQ(rgb_at(21 + 40 + 172 + 1, 57 + 201), (std::array{0x00, 0x7A, 0xCC}));  // the focused button's border
    EXPECT_EQ(rgb_at(21 + 40 + 344 + 3, 57 + 203), (std::array{0x00, 0x7A, 0xCC}));  // the checked button
    // The list shows rows 4 to 9 of 12 (scrolled by 3): row 6 (index 5) selected, third from the top.
    EXPECT_EQ(list->scrollbar()->value(), 3);
    EXPECT_EQ(rgb_at(21 + 40 + 3, 57 + 270 + 1 + 2 * 36 + 3), (std::array{0x00, 0x7A, 0xCC}));
    // The table's second row starts with the highlight; the camera shows outside the overlay.
    EXPECT_EQ(rgb_at(21 + 370 + 1, 57 + 270 + 48 + 1), (std::array{0x00, 0x7A, 0xCC}));
    EXPECT_EQ(rgb_at(21 + 370 + 1, 57 + 270 + 1), (std::array{0x1E, 0x1E, 0x1E}));
}
