// A menu window and a property grid driven by key scripts through the real evdev reader, one PNG per main-loop pass.
#include "widget_fixture.h"

#include "gui/property_grid.h"
#include "script_input.h"

#include <functional>
#include <sstream>

using namespace orvgx;

class key_script_test : public kvr_test::widget_test {
protected:
    void SetUp() override
    {
        init_sheet();
        gui::set_mouse_enabled(false);
        gfx->set_overlay_dst_rect(560, 140, 800, 800);
        gfx->set_overlay_src_rect(0, 0, 800, 800);
    }

    // Plays `lines` through the real reader for `passes` main-loop passes; `seen` runs after each
    // pass, and each pass's screen goes to <build>/<dir>/step_<n>.png. True when the script played out.
    bool play(const std::string& lines, const std::string& dir_name, int passes, const std::function<void()>& seen)
    {
        std::istringstream text(lines);
        kvr_sim::script_input script(kvr_sim::parse_script(text));
        orvgx::scoped_input_system use_script(script);
        input.reset();
        input = create_input_manager(800, 800);
        linux_input_test_access::scan(static_cast<linux_input&>(*input));

        const auto dir = std::filesystem::path(std::getenv("KVR_BINARY_DIR")) / dir_name;
        std::filesystem::create_directories(dir);
        for (int step = 1; step <= passes; ++step) {
            pass();
            seen();
            present();
            EXPECT_TRUE(card.write_png(dir / ("step_" + std::to_string(step) + ".png")));
        }
        input.reset();  // before the script it reads from goes
        return script.finished();
    }
};

TEST_F(key_script_test, ScriptedKeysWalkAMenuAndEnterReportsTheEntryOnce)
{
    auto menu = widget<Window>(200, 150, 400, 420, L"Menu");
    auto list = Control::create_new<ListBox>(10, 10, 370, 360, menu);
    for (const wchar_t* entry : {L"Camera properties", L"Video format", L"Frame rate", L"Display mode", L"Zoom",
                                 L"Histogram", L"Crosshair", L"About"})
        list->add_item(entry);
    list->set_selected_index(0);
    list->set_focus(true);
    std::vector<std::wstring> chosen;
    list->key_press += [&](std::shared_ptr<Control> c, const key_event_args& e) {
        if (e.key == KEY_ENTER)
            chosen.push_back(std::static_pointer_cast<ListBox>(c)->selected_item());
    };

    // Down three times, then Enter; a key press arrives with the release.
    std::vector<int> index;
    EXPECT_TRUE(play("at 1 key 108 down\nat 2 key 108 up\n"
                     "at 3 key 108 down\nat 4 key 108 up\n"
                     "at 5 key 108 down\nat 6 key 108 up\n"
                     "at 7 key 28 down\nat 8 key 28 up\n",
                     "menu_keys", 9, [&] { index.push_back(list->selected_index()); }));
    EXPECT_EQ(index, (std::vector<int>{0, 1, 1, 2, 2, 3, 3, 3, 3}));
    EXPECT_EQ(chosen, (std::vector<std::wstring>{L"Display mode"}));
}

TEST_F(key_script_test, ScriptedKeysPickAPropertyFromItsPopUpOnce)
{
    auto dialog = widget<Window>(150, 150, 500, 300, L"Settings");
    auto grid = Control::create_new<PropertyGrid>(10, 10, 470, 200, dialog);
    std::vector<std::wstring> log;
    const wchar_t* names[] = {L"Video format", L"Frame rate", L"Display mode"};
    for (const wchar_t* name : names) {
        const std::wstring n = name;
        grid->add_list_paramater(n, n + L" 2", {n + L" 1", n + L" 2", n + L" 3"},
                                 [&log, n](const std::wstring& v) { log.push_back(n + L": " + v); });
    }

    // Down to the second row, Enter opens its pop-up at option 2, Down, Enter takes option 3.
    std::vector<int> popup_index;  // -2 while no pop-up is open
    EXPECT_TRUE(play("at 1 key 108 down\nat 2 key 108 up\n"
                     "at 3 key 28 down\nat 4 key 28 up\n"
                     "at 5 key 108 down\nat 6 key 108 up\n"
                     "at 7 key 28 down\nat 8 key 28 up\n",
                     "property_keys", 9, [&] {
                         const auto list = std::dynamic_pointer_cast<ListBox>(grid->interface_panel);
                         popup_index.push_back(list ? list->selected_index() : -2);
                     }));
    EXPECT_EQ(popup_index, (std::vector<int>{-2, -2, -2, 1, 1, 2, 2, -2, -2}));
    EXPECT_EQ(log, (std::vector<std::wstring>{L"Frame rate: Frame rate 3"}));
    EXPECT_EQ(grid->selected_row, 1);
    EXPECT_EQ(gui::get_focus_ctrl(), grid);
}
