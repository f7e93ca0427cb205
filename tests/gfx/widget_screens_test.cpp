// The widgets together over a simulated-camera frame on the virtual display, left as a PNG in the build tree.
#include "widget_fixture.h"

#include "gui/accordion.h"
#include "gui/combobox.h"
#include "gui/property_grid.h"
#include "gui/slider.h"
#include "gui/toolbar.h"
#include "sim_scene.h"

using namespace orvgx;

class screen_test : public kvr_test::widget_test {
protected:
    static constexpr int ox = 560, oy = 140;  // the overlay's place on the 1920x1080 screen

    // Frame `number` of the simulated camera's Bayer scene on the video plane, the overlay over its middle.
    void camera_frame(int number)
    {
        camsim::scene scene;
        scene.configure(*camsim::layout_for("video/x-bayer", "rggb"), 1920, 1080);
        std::vector<uint8_t> frame(scene.frame_size());
        scene.render(frame.data(), number);
        gfx->set_plane_data(frame.data(), 1920, 1080, 1920, PixelFormat::RGGB8);
        gfx->set_overlay_dst_rect(ox, oy, 800, 800);
        gfx->set_overlay_src_rect(0, 0, 800, 800);
    }

    // One pass presented, the screen left in <build>/<name> and composed for reading back.
    void present_to(const std::string& name)
    {
        pass();
        present();
        EXPECT_TRUE(card.write_png(std::filesystem::path(std::getenv("KVR_BINARY_DIR")) / name));
        screen = card.compose();
    }
    // A pixel of the composed screen, in overlay coordinates.
    std::array<int, 3> rgb_at(int x, int y) const
    {
        const uint8_t* p = screen.at(ox + x, oy + y);
        return {p[0], p[1], p[2]};
    }

    kvr_sim::rgb_image screen;
};

TEST_F(screen_test, WidgetScreenOverACameraFrame)
{
    // Labels a shade lighter than the window, so that their boxes show.
    init_sheet({{"styles", {{"label", {{"backgroundColor", "2A2A2E"}, {"skinColor", "2A2A2E"}}}}}});
    gui::set_mouse_enabled(false);
    camera_frame(7);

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

    present_to("widget_screen.png");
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

TEST_F(screen_test, EditorWidgetScreenOverACameraFrame)
{
    init_sheet();
    gui::set_mouse_enabled(false);
    camera_frame(11);

    auto win = widget<Window>(20, 20, 760, 740, L"Editor widgets");
    win->set_icon(red_image(20, 20));
    // Client origin (21, 57): the sheet's window has a 36-pixel title bar and a 1-pixel border.

    // A property grid with the pop-up of its third row open.
    auto grid = Control::create_new<PropertyGrid>(20, 20, 420, 200, win);
    grid->add_list_paramater(L"Video format", L"BGGR 8", {L"RGGB 8", L"BGGR 8", L"GRAY 8"}, nullptr);
    grid->add_list_paramater(L"Frame rate", L"60 fps", {L"15 fps", L"30 fps", L"60 fps"}, nullptr);
    grid->add_list_paramater(L"Resolution", L"1920x1080",
                             {L"640x480", L"1280x720", L"1920x1080", L"2560x1440", L"3840x2160"}, nullptr);
    grid->current_row = grid->selected_row = 2;
    Message enter = msg(MessageType::key_press, grid, KEY_ENTER);
    grid->send_message(enter);

    // An accordion: the middle page collapsed, two open, scrolled down one step.
    auto acc = Control::create_new<Accordion>(460, 20, 260, 300, win);
    const wchar_t* titles[] = {L"Exposure", L"White balance", L"Image"};
    const wchar_t* rows[3][3] = {{L"Exposure time", L"Gain", L"Auto"},
                                 {L"Red", L"Green", L"Blue"},
                                 {L"Gamma", L"Reverse X", L"Invert"}};
    for (int p = 0; p < 3; ++p) {
        auto page = acc->add_page(titles[p]);
        for (int r = 0; r < 3; ++r) {
            auto l = widget<Label>(8, 4 + r * 34, 220, 30, rows[p][r], page->Content());
            l->set_text_align(ContentAlignment::middle_left);
        }
    }
    acc->update_internal();
    acc->pages()[1]->toggle();
    Message wheel = msg(MessageType::wheel_down, acc->pages()[2]->Content());
    acc->pages()[2]->Content()->send_message(wheel);

    // The value widgets, a tool bar and a combobox with its drop-down open (opened last: it closes
    // when it loses the focus).
    auto slider = Control::create_new<Slider>(20, 380, 300, 30, win);
    slider->set_value(7);
    auto spinner = Control::create_new<Spinner>(340, 380, 100, 31, win);
    spinner->set_value(42);
    auto bar = Control::create_new<Toolbar>(20, 440, 440, 150, win);
    bar->add_tool_item(Control::create_new<ToolButton>(std::wstring(L"Snapshot")));
    bar->add_tool_item(Control::create_new<ToolSeperator>());
    bar->add_tool_item(Control::create_new<ToolButtonList>(std::wstring(L"Zoom")));
    auto combo = Control::create_new<Combobox>(480, 380, 220, 30, win);
    for (const wchar_t* mode : {L"1920x1080 60 Hz", L"1920x1080 50 Hz", L"1280x720 60 Hz", L"1024x768 60 Hz"})
        combo->add_item(mode);
    combo->set_selected_index(1);
    Message click = msg(MessageType::mouse_click, combo);
    combo->send_message(click);

    present_to("editor_widget_screen.png");
    // The grid's third name cell is highlighted; the pop-up's selected row (third of five) lies over the value column.
    EXPECT_EQ(rgb_at(21 + 20 + 3, 57 + 20 + 96 + 3), (std::array{0x00, 0x7A, 0xCC}));
    const auto popup = std::dynamic_pointer_cast<ListBox>(grid->interface_panel);
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->position().x, 21 + 20 + 196);
    EXPECT_EQ(rgb_at(21 + 20 + 196 + 8, 57 + 20 + 1 + 2 * popup->item_height() + 3), (std::array{0x00, 0x7A, 0xCC}));
    // The accordion, one step down: pages of 139, 32 and 139 pixels from y -24; the collapsed header at 115.
    EXPECT_EQ(acc->scrollbar()->value(), 1);
    EXPECT_EQ(acc->content()->position().y, -24);
    const int ax = 21 + 460, ay = 57 + 20;
    auto grey = [&](int x, int y) {
        const auto p = rgb_at(x, y);
        return p[0] == p[1] && p[1] == p[2] && p[0] >= 126 && p[0] <= 128;
    };
    EXPECT_EQ(rgb_at(ax + 220, ay + 115 + 4), (std::array{0x2D, 0x2D, 0x30}));   // its header
    EXPECT_EQ(rgb_at(ax + 220, ay + 115 + 31), (std::array{0x3F, 0x3F, 0x46}));  // the header's bottom border
    EXPECT_TRUE(grey(ax + 13, ay + 115 + 11) && grey(ax + 13, ay + 115 + 19) && !grey(ax + 12, ay + 115 + 15));
    EXPECT_TRUE(grey(ax + 10, ay + 147 + 14) && grey(ax + 18, ay + 147 + 14) && grey(ax + 14, ay + 147 + 18));
    // Both pop-ups stay open.
    EXPECT_TRUE(popup->visible());
    EXPECT_TRUE(combo->listbox()->visible());
}
