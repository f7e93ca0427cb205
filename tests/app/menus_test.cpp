// The list menus and the help window: a menu's three keys, the main menu's entries, the display
// menu's modes from the monitor, and the help window's table of shortcuts.
#include "screens_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace app_test;
using texts = std::vector<std::wstring>;

namespace {

using Menus = screens_fixture;

// A key press as the toolkit delivers it: to the target's send_message, which routes it through
// the ancestors first.
orvgx::Message key_press(const std::shared_ptr<orvgx::Control>& target, int key, int type = orvgx::MessageType::key_press)
{
    orvgx::Message m;
    m.type = type;
    m.key = key;
    m.control = target;
    // send_message routes the key through the target's ancestors before the target, so a
    // menu_dialog sees a key meant for its list first. The tests read `handled` from the returned
    // message.
    target->send_message(m);
    return m;
}

TEST_F(Menus, a_menu_is_a_window_filled_by_its_list)
{
    start(false);
    // A fresh menu_dialog is built with no image and three texts. It is expected to sit at the
    // origin under the root, be 480 x 352, have a list filling its client rect, and give that list
    // the focus from the start.
    const auto menu = orvgx::Control::create_new<menu_dialog>(std::wstring(L"Test"), std::shared_ptr<orvgx::Image>(),
                                                              texts{L"One", L"Two", L"Three"});
    EXPECT_EQ(xy(menu->size()), std::make_pair(480, 352));
    EXPECT_EQ(xy(menu->position()), std::make_pair(0, 0));
    EXPECT_EQ(menu->text(), L"Test");
    EXPECT_EQ(menu->name(), L"Test");
    EXPECT_EQ(menu->parent(), orvgx::gui::get_root());
    const orvgx::Rect client = menu->clientrect();
    EXPECT_EQ(xy(menu->list->position()), std::make_pair(0, 0));
    EXPECT_EQ(xy(menu->list->size()), std::make_pair(client.width(), client.height()));
    EXPECT_LT(client.height(), 352) << "the title bar takes its part";
    EXPECT_EQ(items(*menu->list), (texts{L"One", L"Two", L"Three"}));
    // The selection starts on the first row, not at -1.
    EXPECT_EQ(menu->list->selected_index(), 0);
    EXPECT_EQ(orvgx::gui::get_focus_ctrl(), menu->list);

    // The list takes the focus back when the menu is shown, and also when it is hidden.
    for (bool on : {true, false}) {
        // A new control takes the focus each round. The check below then shows that set_visible
        // itself hands the focus back to the list, for both true and false.
        const auto other = orvgx::Control::create_new<orvgx::Control>(0, 0, 10, 10, std::wstring(), nullptr);
        other->set_focus(true);
        menu->set_visible(on);
        EXPECT_EQ(menu->visible(), on);
        EXPECT_EQ(orvgx::gui::get_focus_ctrl(), menu->list) << on;
    }
}

// Enter, Esc and Backspace reach the callbacks only on their way to the list; the message is not
// taken from the list's own handlers.
TEST_F(Menus, a_menu_reports_its_keys_only_when_they_are_for_its_list)
{
    start(false);
    const auto menu = orvgx::Control::create_new<menu_dialog>(std::wstring(L"Test"), std::shared_ptr<orvgx::Image>(),
                                                              texts{L"One", L"Two"});
    std::vector<std::wstring> chosen;
    int closes = 0;
    int list_presses = 0;
    menu->on_item_selected = [&](const std::wstring& item) { chosen.push_back(item); };
    menu->on_close = [&] { ++closes; };
    menu->list->key_press += [&](std::shared_ptr<orvgx::Control>, const orvgx::key_event_args&) { ++list_presses; };
    // With row 1 selected, Enter reports "Two", the second text, which is what the Enter row of
    // the table expects.
    menu->list->set_selected_index(1);

    // to_list picks the list or the menu window as the target. chosen and closes are what the two
    // callbacks should have recorded for that one message.
    struct row {
        const char* what;
        bool to_list;
        int key;
        int type;
        texts chosen;
        int closes;
    };
    const int press = orvgx::MessageType::key_press;
    // Only key_press messages that reach the list fire callbacks. Enter reports the selected text,
    // and Esc and Backspace each call on_close once. A key_down, another key, or a message aimed
    // at the window itself records nothing.
    const std::vector<row> rows = {
        {"Enter", true, KEY_ENTER, press, {L"Two"}, 0},
        {"Esc", true, KEY_ESC, press, {}, 1},
        {"Backspace", true, KEY_BACKSPACE, press, {}, 1},
        {"another key", true, KEY_SPACE, press, {}, 0},
        {"Enter going down, not pressed", true, KEY_ENTER, orvgx::MessageType::key_down, {}, 0},
        {"Enter to the window", false, KEY_ENTER, press, {}, 0},
        {"Esc to the window", false, KEY_ESC, press, {}, 0},
        {"Backspace to the window", false, KEY_BACKSPACE, press, {}, 0},
    };
    for (const row& r : rows) {
        // The records are reset each row, so each row is checked on its own message alone.
        chosen.clear();
        closes = 0;
        list_presses = 0;
        const orvgx::Message m = key_press(r.to_list ? std::shared_ptr<orvgx::Control>(menu->list) : menu, r.key, r.type);
        EXPECT_EQ(chosen, r.chosen) << r.what;
        EXPECT_EQ(closes, r.closes) << r.what;
        // handled stays false in every row, so the list's own key_press handlers still run, as
        // list_presses shows.
        EXPECT_FALSE(m.handled) << r.what;
        // list_presses counts 1 only for press messages aimed at the list. A key_down or a
        // window-targeted press never reaches the list's key_press event.
        EXPECT_EQ(list_presses, r.to_list && r.type == press ? 1 : 0) << r.what;
    }

    // Enter without a callback does nothing; an empty menu passes an empty text.
    menu->on_item_selected = nullptr;
    // With on_item_selected null, Enter on the list must neither throw nor call anything.
    EXPECT_NO_THROW(key_press(menu->list, KEY_ENTER));
    const auto empty =
        orvgx::Control::create_new<menu_dialog>(std::wstring(L"Empty"), std::shared_ptr<orvgx::Image>(), texts{});
    empty->on_item_selected = [&](const std::wstring& item) { chosen.push_back(item); };
    chosen.clear();
    key_press(empty->list, KEY_ENTER);
    // An empty list still calls on_item_selected on Enter, with an empty string, while item_count
    // stays 0.
    EXPECT_EQ(chosen, texts{L""});
    EXPECT_EQ(empty->list->item_count(), 0);
}

// The camera entries at 0 and 1 and the eject entry at the end, each at most once.
TEST_F(Menus, the_main_menu_keeps_one_of_each_camera_and_eject_entry)
{
    start(false);
    // The main menu starts with both camera entries and no eject entry, so the device counts as
    // present until told otherwise.
    const auto menu = orvgx::Control::create_new<main_menu_dialog>(std::shared_ptr<orvgx::Image>());
    EXPECT_EQ(menu->text(), L"Menu");
    const std::wstring settings = L"Device Settings", properties = L"Device Properties", eject = L"Eject USB Flash Drive";
    const texts base{L"Display", L"Histogram", L"Crosshair", L"Help", L"About"};
    // with puts the base entries between front and back. For example, with({settings, properties},
    // {eject}) gives eight texts, with Display third and eject last.
    auto with = [&](texts front, texts back) {
        front.insert(front.end(), base.begin(), base.end());
        front.insert(front.end(), back.begin(), back.end());
        return front;
    };
    EXPECT_EQ(items(*menu->list), with({settings, properties}, {})) << "Help before About";

    enum op { camera, mount };
    struct step {
        op what;
        bool on;
        texts expected;
    };
    // Repeating a call with the same flag leaves the list as it was, so no entry is ever added
    // twice. Camera off removes both device entries but keeps eject, and mount off removes eject
    // but keeps the device entries.
    const std::vector<step> steps = {
        {camera, false, with({}, {})},
        {camera, false, with({}, {})},
        {camera, true, with({settings, properties}, {})},
        {camera, true, with({settings, properties}, {})},
        {mount, true, with({settings, properties}, {eject})},
        {mount, true, with({settings, properties}, {eject})},
        {camera, false, with({}, {eject})},
        {camera, true, with({settings, properties}, {eject})},
        {mount, false, with({settings, properties}, {})},
        {mount, false, with({settings, properties}, {})},
    };
    for (size_t i = 0; i < steps.size(); ++i) {
        const step& s = steps[i];
        // The op picks the updater: camera calls update_device_specific_items, and mount calls
        // update_eject_item.
        s.what == camera ? menu->update_device_specific_items(s.on) : menu->update_eject_item(s.on);
        EXPECT_EQ(items(*menu->list), s.expected) << "step " << i;
    }
    // The ITEM_ constants hold the shown texts. This list names About before Help, while the menu
    // itself shows Help before About.
    const texts all{main_menu_dialog::ITEM_DEVICE_SETTINGS, main_menu_dialog::ITEM_DEVICE_PROPERTIES,
                    main_menu_dialog::ITEM_DISPLAY,         main_menu_dialog::ITEM_HISTOGRAM,
                    main_menu_dialog::ITEM_CROSSHAIR,       main_menu_dialog::ITEM_ABOUT,
                    main_menu_dialog::ITEM_HELP,            main_menu_dialog::ITEM_EJECT_USB_THUMB};
    EXPECT_EQ(all, (texts{settings, properties, L"Display", L"Histogram", L"Crosshair", L"About", L"Help", eject}));
}

// "Display" in the main menu lists what the monitor offers of at least 640 x 480 at 15 to 60 Hz,
// sized to its rows, with the current mode selected and named in the title.
TEST_F(Menus, the_display_menu_lists_the_monitors_usable_modes)
{
    using kvr_sim::make_mode;
    struct row {
        const char* what;
        std::vector<drmModeModeInfo> modes;
        texts listed;
        std::wstring title;
    };
    // At the edges, 640x480@15 stays at the lower bounds, while 639 wide, 479 high, 14 Hz and 61
    // Hz are dropped. In the last row the mode made with true is 75 Hz, which is out of range, so
    // it has no row and the title is plain "Display".
    const std::vector<row> rows = {
        {"the usual monitor", kvr_sim::default_modes(),
         {L"1920x1080@60Hz", L"1920x1080@50Hz", L"1280x720@60Hz", L"1024x768@60Hz", L"640x480@60Hz"},
         L"Display - 1920x1080@60Hz"},
        {"at the edges",
         {make_mode(1920, 1080, 60, true), make_mode(640, 480, 15), make_mode(639, 480, 60), make_mode(640, 479, 60),
          make_mode(800, 600, 14), make_mode(800, 600, 61), make_mode(800, 600, 60)},
         {L"1920x1080@60Hz", L"640x480@15Hz", L"800x600@60Hz"},
         L"Display - 1920x1080@60Hz"},
        {"nothing usable, the current mode not listed", {make_mode(1920, 1080, 75, true), make_mode(320, 240, 60)}, {},
         L"Display"},
    };
    for (const row& r : rows) {
        // Each row installs its own monitor before start() and stops afterwards, so every display
        // menu is built from that row's modes only.
        kvr_sim::monitor_config monitor;
        monitor.modes = r.modes;
        card.set_monitor(monitor);
        start();
        // The first Enter opens the main menu. After Display is selected there, the second Enter
        // opens the display menu.
        pass({KEY_ENTER});
        const auto menu = main_menu();
        menu->list->set_selected_index(menu->list->find_item(L"Display"));
        pass({KEY_ENTER});
        const auto shown_menu = display_menu();
        ASSERT_EQ(shown(), shown_menu) << r.what;
        EXPECT_EQ(items(*shown_menu->list), r.listed) << r.what;
        EXPECT_EQ(shown_menu->modes.size(), r.listed.size()) << r.what;
        EXPECT_EQ(shown_menu->text(), r.title) << r.what;
        EXPECT_EQ(shown_menu->list->selected_index(), 0) << r.what;
        // The list is the rows' height plus 60, and the window adds 40 more. With five rows of
        // height h, the list is 5h + 60 and the window 5h + 100; with no rows they are 60 and 100.
        const int rows_height = shown_menu->list->item_height() * static_cast<int>(r.listed.size());
        EXPECT_EQ(shown_menu->list->size().y, rows_height + 60) << r.what;
        EXPECT_EQ(xy(shown_menu->size()), std::make_pair(480, rows_height + 100)) << r.what;
        EXPECT_EQ(orvgx::gui::get_focus_ctrl(), shown_menu->list) << r.what;
        for (size_t i = 0; i < shown_menu->modes.size(); ++i)
            EXPECT_EQ(mode_to_string(shown_menu->modes[i]), r.listed[i]) << r.what;
        stop();
    }
    // mode_to_string writes width x height @ refresh Hz.
    EXPECT_EQ(mode_to_string({1920, 1080, 60}), L"1920x1080@60Hz");
}

// A current mode that is not listed leaves the title and the selection; a selection without a row
// (an empty list, or one left from a longer list) gives no mode, and choosing it changes nothing.
TEST_F(Menus, the_display_menu_without_a_row_for_its_selection_changes_nothing)
{
    start();
    const std::vector<orvgx::gfx_mode> five{{1920, 1080, 60}, {1920, 1080, 50}, {1280, 720, 60}, {1024, 768, 60}, {640, 480, 60}};
    // The current mode 1280x720@60 is the third of the five, so the selection goes to index 2 and
    // the title names it.
    view->update_display_dialog(five, {1280, 720, 60});
    const auto menu = display_menu();
    EXPECT_EQ(menu->list->selected_index(), 2);
    EXPECT_EQ(menu->text(), L"Display - 1280x720@60Hz");
    EXPECT_EQ(menu->selected_mode(), (orvgx::gfx_mode{1280, 720, 60}));

    auto with_75 = five;
    with_75.push_back({1920, 1080, 75});
    // 75 Hz is above the display menu's range, so the current mode gets no row. The selection and
    // title keep what the previous update set.
    view->update_display_dialog(with_75, {1920, 1080, 75});
    EXPECT_EQ(menu->list->selected_index(), 2) << "kept";
    EXPECT_EQ(menu->text(), L"Display - 1280x720@60Hz") << "kept";

    // Choosing: shown through the main menu, Enter on the list.
    view->show_dialog();
    // The menu is made the active dialog so that the Enter passed below reaches its list.
    view->set_active_dialog(menu);
    const drmModeModeInfo before = card.crtc().mode;
    ASSERT_EQ(before.hdisplay, 1920);
    struct row {
        const char* what;
        std::vector<orvgx::gfx_mode> modes;
        int select;  // -1: as update_items leaves it
        std::wstring title_after;
    };
    // The first row selects index 4 in the five-mode list, then shrinks the list to two rows,
    // leaving the selection past the end. The second row gives no modes at all.
    const std::vector<row> rows = {
        {"a selection left from a longer list", {{1920, 1080, 60}, {1280, 720, 60}}, 4, L"Display - 1280x720@60Hz"},
        {"an empty list", {}, -1, L"Display - 1280x720@60Hz"},
    };
    for (const row& r : rows) {
        // Each row first applies the five modes with 1024x768 current, which sets the title that
        // the shorter update then keeps.
        view->update_display_dialog(five, {1024, 768, 60});
        if (r.select >= 0) menu->list->set_selected_index(r.select);
        view->update_display_dialog(r.modes, {1024, 768, 60});
        EXPECT_EQ(menu->selected_mode(), std::nullopt) << r.what;
        pass({KEY_ENTER});
        EXPECT_EQ(shown(), menu) << r.what;
        // Choosing a selection with no row leaves the screen at 1920 wide and 60 Hz.
        EXPECT_EQ(card.crtc().mode.hdisplay, 1920) << r.what;
        EXPECT_EQ(card.crtc().mode.vrefresh, 60u) << r.what;
        EXPECT_EQ(menu->text(), L"Display - 1024x768@60Hz") << r.what << ": the title of the longer list";
    }

    // A listed row: the mode changes and the title names it.
    view->update_display_dialog(five, {1920, 1080, 60});
    // From 1920x1080@60 at index 0, two Downs reach index 2, which is 1280x720@60.
    pass({KEY_DOWN});
    pass({KEY_DOWN});
    pass({KEY_ENTER});
    EXPECT_EQ(card.crtc().mode.hdisplay, 1280);
    EXPECT_EQ(card.crtc().mode.vdisplay, 720);
    EXPECT_EQ(display().get_gfx_mode(), (orvgx::gfx_mode{1280, 720, 60}));
    EXPECT_EQ(menu->text(), L"Display - 1280x720@60Hz");
}

// The help window: the shortcuts with a key text, in table order, under a header row.
TEST_F(Menus, the_help_window_lists_the_shortcuts_with_a_key_text)
{
    start(false);
    // initialize builds the help window that help() returns.
    view->initialize();
    const auto window = help();
    EXPECT_EQ(window->text(), L"Help");
    // The table is held weakly by the window, so it is locked and checked before use.
    const auto grid = window->table.lock();
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->parent(), window);
    texts keys_listed, descriptions;
    const auto cells = grid->controls();
    // There are 15 rows of two cells, the key text then its description, with the header row
    // first.
    ASSERT_EQ(cells.size(), 30u);
    for (size_t i = 0; i < cells.size(); i += 2) {
        keys_listed.push_back(cells[i]->text());
        descriptions.push_back(cells[i + 1]->text());
    }
    EXPECT_EQ(keys_listed, (texts{L" Shortcut-Key", L" Alt+X", L" Alt+Y", L" Alt+B", L" Alt+N", L" Alt+M", L" Alt+C",
                                  L" Alt+H", L" SPACE", L" Alt+'+'", L" Alt+'-'", L" Alt+Left", L" Alt+Right",
                                  L" Alt+Up", L" Alt+Down"}));
    EXPECT_EQ(descriptions.front(), L" Description");
    EXPECT_EQ(descriptions[4], L" Increases  the gamma value");
    EXPECT_EQ(grid->row_count(), 15);

    // 600 wide, the table's height and 60; a 160-pixel key column and the rest.
    EXPECT_EQ(xy(window->size()), std::make_pair(600, 15 * 48 + 60));
    // 15 rows of 48 pixels give a 720-pixel table, and the window adds 60 for 780.
    EXPECT_EQ(xy(grid->size()), std::make_pair(600, 15 * 48));
    EXPECT_EQ(grid->style()->border, (orvgx::Insets{0, 0, 0, 0}));
    EXPECT_EQ(grid->style()->margin, (orvgx::Insets{0, 0, 0, 0}));
    const auto label_look = orvgx::gui::get_style("label");
    for (size_t i = 0; i < cells.size(); ++i) {
        // The first two cells are the header row. They keep the label style's text colour, while
        // all other cells use grey 191.
        const bool header = i < 2;
        const auto& s = *cells[i]->style();
        EXPECT_EQ(xy(cells[i]->size()), std::make_pair(i % 2 == 0 ? 160 : 440, 48)) << i;
        EXPECT_EQ(cells[i]->text_align(), orvgx::ContentAlignment::middle_left) << i;
        // Every cell has the same border insets and border colour, so neighbouring cells draw one
        // shared line.
        EXPECT_EQ(s.border, (orvgx::Insets{-1, -1, 1, 1})) << i;
        EXPECT_EQ(rgba(s.borderColor), (std::array<int, 4>{63, 63, 70, 255})) << i;
        EXPECT_EQ(rgba(s.textcolor), rgba(header ? label_look->textcolor : orvgx::Color{191, 191, 191, 255})) << i;
        EXPECT_EQ(s.padding, label_look->padding) << i;
    }

    // Esc and Backspace on the table close it and are taken; other keys and other targets are not.
    int closes = 0;
    window->on_close = [&] { ++closes; };
    struct row {
        bool to_table;
        int key;
        bool closes;
    };
    // Esc and Backspace sent to the table close it. Enter to the table does not, and neither does
    // Esc sent to the window itself.
    for (const row& r : {row{true, KEY_ESC, true}, row{true, KEY_BACKSPACE, true}, row{true, KEY_ENTER, false},
                         row{false, KEY_ESC, false}}) {
        closes = 0;
        const orvgx::Message m = key_press(r.to_table ? std::shared_ptr<orvgx::Control>(grid) : window, r.key);
        EXPECT_EQ(closes, r.closes ? 1 : 0) << r.key;
        // handled is true exactly when the key closed the window.
        EXPECT_EQ(m.handled, r.closes) << r.key;
    }
    for (bool on : {true, false}) {
        // The main menu's list takes the focus each round, and showing or hiding the help window
        // hands it back to the table either way.
        main_menu()->list->set_focus(true);
        window->set_visible(on);
        EXPECT_EQ(orvgx::gui::get_focus_ctrl(), grid) << on;
    }
}

}  // namespace
