// The main view's dialog side through the real main loop: the dialogs made once on first use, the
// main menu's entries and Esc, the one shown dialog, the toggle, and the exit exception's way out
// of a menu.
#include "screens_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace app_test;
using texts = std::vector<std::wstring>;

namespace {

using MainViewDialogs = screens_fixture;

// The first operation that needs the dialogs makes them under the GUI root, hidden, in drawing
// order; later ones make none.
TEST_F(MainViewDialogs, the_first_operation_that_needs_the_dialogs_makes_them_once)
{
    const std::vector<std::pair<const char*, std::function<void(main_view&)>>> first_uses = {
        {"show_dialog", [](main_view& v) { v.show_dialog(); }},
        {"update_videoformat_dialog", [](main_view& v) { v.update_videoformat_dialog({L"a"}, L"a"); }},
        {"update_framerate_dialog", [](main_view& v) { v.update_framerate_dialog({30.0f}, 30.0f); }},
        {"update_display_dialog", [](main_view& v) { v.update_display_dialog({}, {}); }},
        {"update_settings_dialog", [](main_view& v) { v.update_settings_dialog(nullptr); }},
        {"update_main_menu_dialog", [](main_view& v) { v.update_main_menu_dialog(true); }},
    };
    for (const auto& [what, first] : first_uses) {
        start(false);
        EXPECT_FALSE(main_view_probe::initialized(*view)) << what;
        EXPECT_FALSE(main_menu() || display_menu() || help() || settings() || device_settings() ||
                     main_view_probe::about(*view) || histogram() || crosshair())
            << what;
        EXPECT_FALSE(main_view_probe::about_for_frames(*view) || main_view_probe::histogram_for_frames(*view)) << what;
        const auto root = orvgx::gui::get_root();
        const size_t before = root->controls().size();

        first(*view);
        ASSERT_TRUE(main_menu() && display_menu() && help() && settings() && device_settings() &&
                    main_view_probe::about(*view) && histogram() && crosshair())
            << what;
        const auto made = root->controls();
        const std::vector<std::shared_ptr<orvgx::Control>> in_order{
            settings(), device_settings(), display_menu(), help(), main_view_probe::about(*view), histogram(),
            crosshair(), main_menu()};
        ASSERT_EQ(made.size(), before + in_order.size()) << what;
        EXPECT_EQ(std::vector<std::shared_ptr<orvgx::Control>>(made.end() - in_order.size(), made.end()), in_order)
            << what;
        EXPECT_EQ(main_view_probe::about_for_frames(*view), main_view_probe::about(*view).get()) << what;
        EXPECT_EQ(main_view_probe::histogram_for_frames(*view), histogram().get()) << what;
        for (const auto& d : in_order) {
            EXPECT_EQ(d->visible(), what == std::string("show_dialog") && d == main_menu()) << what;
            EXPECT_EQ(xy(d->position()), std::make_pair(0, 0)) << what;
        }

        const auto menu = main_menu();
        for (const auto& [other, again] : first_uses) again(*view);
        EXPECT_EQ(root->controls().size(), before + in_order.size()) << what;
        EXPECT_EQ(main_menu(), menu) << what;
        stop();
    }
}

// Enter opens "Menu"; its entries open their dialogs, whose Esc or Backspace lead back to it; Esc
// in the menu closes it for good in that pass.
TEST_F(MainViewDialogs, the_main_menu_leads_to_its_dialogs_and_back)
{
    start();
    pass({KEY_ENTER});
    const auto menu = main_menu();
    ASSERT_TRUE(view->visible());
    EXPECT_EQ(shown(), menu);
    EXPECT_EQ(items(*menu->list), (texts{L"Device Settings", L"Device Properties", L"Display", L"Histogram",
                                         L"Crosshair", L"Help", L"About"}));
    pass();
    EXPECT_EQ(overlay().crtc_x, 32);
    EXPECT_EQ(overlay().crtc_y, 32);
    EXPECT_EQ(overlay().crtc_w, 480u);
    EXPECT_EQ(overlay().crtc_h, 352u);

    struct step {
        std::vector<int> keys;
        std::shared_ptr<orvgx::Control> shown;
        const char* what;
    };
    const std::vector<step> steps = {
        {{KEY_DOWN}, menu, "Down"},
        {{KEY_DOWN}, menu, "Down"},
        {{KEY_ENTER}, display_menu(), "Display"},
        {{KEY_ESC}, menu, "back"},
        {{KEY_DOWN}, menu, "Down"},
        {{KEY_DOWN}, menu, "Down"},
        {{KEY_DOWN}, menu, "Down"},
        {{KEY_ENTER}, help(), "Help"},
        {{KEY_BACKSPACE}, menu, "back"},
        {{KEY_UP}, menu, "Up"},
        {{KEY_ENTER}, crosshair(), "Crosshair"},
        {{KEY_ESC}, menu, "back"},
        {{KEY_UP}, menu, "Up"},
        {{KEY_ENTER}, histogram(), "Histogram"},
        {{KEY_BACKSPACE}, menu, "back"},
        {{KEY_DOWN}, menu, "Down"},
        {{KEY_DOWN}, menu, "Down"},
        {{KEY_DOWN}, menu, "Down"},
        {{KEY_ENTER}, main_view_probe::about(*view), "About"},
        {{KEY_ESC}, menu, "back"},
    };
    for (const step& s : steps) {
        pass(s.keys);
        EXPECT_EQ(shown(), s.shown) << s.what;
        EXPECT_TRUE(s.shown->visible()) << s.what;
        EXPECT_TRUE(view->visible()) << s.what;
    }
    EXPECT_EQ(display_menu()->text(), L"Display - 1920x1080@60Hz");
    EXPECT_FALSE(display_menu()->visible());
    pass();
    EXPECT_EQ(overlay().crtc_h, 352u);

    pass({KEY_ESC});
    EXPECT_FALSE(view->visible()) << "Esc closed the menu and did not open it again";
    EXPECT_FALSE(shown());
    EXPECT_FALSE(menu->visible());
    pass();
    EXPECT_LT(overlay().crtc_x, 0) << "the overlay is off";
    pass({KEY_BACKSPACE});
    EXPECT_FALSE(view->visible()) << "Backspace does not open the menu";
    pass({KEY_ESC});
    EXPECT_TRUE(view->visible()) << "Esc does";
}

// Any other text closes everything; the eject entry without a drive changes nothing.
TEST_F(MainViewDialogs, the_dispatch_by_entry_text)
{
    start();
    view->show_dialog();
    const auto menu = main_menu();
    for (const std::wstring& kept : {main_menu_dialog::ITEM_EJECT_USB_THUMB}) {
        menu->on_item_selected(kept);
        EXPECT_TRUE(view->visible());
        EXPECT_EQ(shown(), menu);
    }
    menu->on_item_selected(main_menu_dialog::ITEM_HELP);
    EXPECT_EQ(shown(), help());
    EXPECT_FALSE(menu->visible());
    menu->on_item_selected(main_menu_dialog::ITEM_ABOUT);
    EXPECT_EQ(shown(), main_view_probe::about(*view));
    EXPECT_EQ(main_view_probe::about(*view)->list->item_count(), 4) << "its entries made before it shows";
    view->set_active_dialog(menu);
    for (const std::wstring& other : {std::wstring(L"Nothing"), std::wstring()}) {
        menu->on_item_selected(other);
        EXPECT_FALSE(view->visible());
        EXPECT_FALSE(shown());
        EXPECT_FALSE(menu->visible());
        view->show_dialog();
    }
}

// Another dialog becomes the shown one; whether a menu counts as shown stays as it was.
TEST_F(MainViewDialogs, set_active_dialog_changes_the_dialog_not_the_menu_state)
{
    start();
    view->initialize();
    for (bool menu_shown : {false, true}) {
        if (menu_shown) view->show_dialog();
        view->set_active_dialog(help());
        EXPECT_EQ(view->visible(), menu_shown);
        EXPECT_EQ(shown(), help());
        EXPECT_TRUE(help()->visible());
        EXPECT_FALSE(main_menu()->visible());
        view->set_active_dialog(display_menu());
        EXPECT_FALSE(help()->visible());
        EXPECT_TRUE(display_menu()->visible());
        view->set_active_dialog(nullptr);
        EXPECT_FALSE(display_menu()->visible());
        EXPECT_FALSE(shown());
        EXPECT_EQ(view->visible(), menu_shown);
    }
}

// A toggled dialog opens alone and closes everything when it is the shown one; without a dialog the
// toggle does nothing.
TEST_F(MainViewDialogs, a_toggled_dialog_opens_alone_and_closes_everything)
{
    start();
    view->initialize();
    for (bool menu_first : {false, true}) {
        if (menu_first) view->show_dialog();
        main_view_probe::toggle_dialog(*view, nullptr);
        EXPECT_EQ(view->visible(), menu_first);

        const auto dialog = help();
        main_view_probe::toggle_dialog(*view, dialog);
        EXPECT_TRUE(view->visible());
        EXPECT_EQ(shown(), dialog);
        EXPECT_TRUE(dialog->visible());
        EXPECT_FALSE(main_menu()->visible());
        main_view_probe::toggle_dialog(*view, dialog);
        EXPECT_FALSE(view->visible());
        EXPECT_FALSE(shown());
        EXPECT_FALSE(dialog->visible());
    }
}

// "Exit process" ends the program by an exception from a list's handler: nothing on its way through
// the toolkit, the view and the loop keeps it.
TEST_F(MainViewDialogs, the_exit_exception_leaves_a_menu_handler_through_the_loop)
{
    start();
    pass({KEY_ENTER});
    main_menu()->on_item_selected = [](const std::wstring&) { throw helper::exit_process_exception("exit", 15); };
    keys->press({KEY_ENTER});
    keys->read();
    try {
        app->run_pass();
        FAIL() << "the pass ended normally";
    } catch (const helper::exit_process_exception& e) {
        EXPECT_EQ(e.exit_code, 15);
    }
}

}  // namespace
