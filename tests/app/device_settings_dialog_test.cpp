// The device settings window: its two rows before and after the main view fills them, choosing
// through the grid's pop-up list, what reaches the callbacks, and Esc.
#include "screens/device_settings_dialog.h"

#include "settings_fixture.h"

using namespace orvgx;
using settings_test::dialog_test;
using wstrings = std::vector<std::wstring>;

class device_settings_dialog_test : public dialog_test {
protected:
    void SetUp() override
    {
        dialog_test::SetUp();
        dialog = Control::create_new<device_settings_dialog>(nullptr);
        dialog->on_close = [this] { ++closes; };
        dialog->on_videoformat_chosen = [this](std::wstring text) { formats.push_back(text); };
        dialog->on_framerate_chosen = [this](std::wstring text) { rates.push_back(text); };
        dialog->set_visible(true);
    }

    // Options and shown value of a row.
    std::pair<wstrings, std::wstring> row(const std::wstring& name)
    {
        const auto p = std::static_pointer_cast<PropertyGrid::list_param_container>(dialog->grid->parameters.at(name));
        return {p->options, p->value};
    }
    std::wstring shown(int r) { return dialog->grid->cell(r, 1)->text(); }
    std::shared_ptr<ListBox> popup() { return std::dynamic_pointer_cast<ListBox>(dialog->grid->interface_panel); }

    std::shared_ptr<device_settings_dialog> dialog;
    int closes = 0;
    wstrings formats;
    wstrings rates;
};

TEST_F(device_settings_dialog_test, TwoRowsThatTheMainViewFills)
{
    EXPECT_EQ((std::array{dialog->size().x, dialog->size().y}), (std::array{480, 320}));
    EXPECT_EQ(dialog->text(), L"Device Settings");
    EXPECT_TRUE(dialog->controls().size() == 1 && dialog->controls()[0] == dialog->grid);  // no close button
    EXPECT_EQ(dialog->grid->size().x, dialog->clientrect().width());
    EXPECT_EQ(focus(), dialog->grid);
    EXPECT_EQ(dialog->grid->cell(0, 0)->text(), L"Videoformat:");
    EXPECT_EQ(dialog->grid->cell(1, 0)->text(), L"Framerate:");
    EXPECT_EQ(row(L"Videoformat:"), (std::pair<wstrings, std::wstring>{{L"Mono8 (800x600)"}, L"Mono8 (800x600)"}));
    EXPECT_EQ(row(L"Framerate:"), (std::pair<wstrings, std::wstring>{{L"15.0f"}, L"15.0"}));

    dialog->update_videoformats({L"RGGB8 (1920x1080)", L"Y800 (640x480)"}, L"Y800 (640x480)");
    // "%f"; a current rate missing from the list is still shown.
    dialog->update_framerates({7.5f, 15.0f, 29.97f}, 60.0f);
    EXPECT_EQ(row(L"Videoformat:"),
              (std::pair<wstrings, std::wstring>{{L"RGGB8 (1920x1080)", L"Y800 (640x480)"}, L"Y800 (640x480)"}));
    EXPECT_EQ(row(L"Framerate:"),
              (std::pair<wstrings, std::wstring>{{L"7.500000", L"15.000000", L"29.969999"}, L"60.000000"}));
    EXPECT_EQ((std::array{shown(0), shown(1)}), (std::array<std::wstring, 2>{L"Y800 (640x480)", L"60.000000"}));
    EXPECT_EQ(dialog->grid->row_count(), 2);

    // An empty format list: the row keeps the current text and offers nothing.
    dialog->update_videoformats({}, L"Y800 (640x480)");
    EXPECT_EQ(row(L"Videoformat:"), (std::pair<wstrings, std::wstring>{{}, L"Y800 (640x480)"}));
    press(KEY_ENTER);
    ASSERT_NE(popup(), nullptr);
    EXPECT_EQ(popup()->item_count(), 0);
    press(KEY_ENTER);
    EXPECT_TRUE(formats.empty());  // nothing was chosen
    EXPECT_EQ(popup(), nullptr);
}

TEST_F(device_settings_dialog_test, AChoiceGoesToItsRowsCallbackOnceTheFillingKeptTheHandlers)
{
    dialog->update_videoformats({L"A (1x1)", L"B (2x2)"}, L"A (1x1)");
    dialog->update_framerates({7.5f, 15.0f}, 15.0f);
    press({KEY_ENTER, KEY_DOWN, KEY_ENTER});
    press({KEY_DOWN, KEY_ENTER, KEY_UP, KEY_ENTER});
    EXPECT_EQ(formats, wstrings{L"B (2x2)"});
    EXPECT_EQ(rates, wstrings{L"7.500000"});
    EXPECT_EQ((std::array{shown(0), shown(1)}), (std::array<std::wstring, 2>{L"B (2x2)", L"7.500000"}));
    EXPECT_EQ(closes, 0);

    // Unset callbacks make a choice do nothing.
    dialog->on_framerate_chosen = nullptr;
    press({KEY_ENTER, KEY_DOWN, KEY_ENTER});
    EXPECT_EQ(rates, wstrings{L"7.500000"});
}

TEST_F(device_settings_dialog_test, AShownValueOutsideTheOptionsIsNotPassedOnAsAnEmptyChoice)
{
    // A saved format the camera no longer lists: the pop-up opens without a selection, and Enter
    // reports "", which the camera would refuse by ending the program.
    dialog->update_videoformats({L"A (1x1)", L"B (2x2)"}, L"Gone (9x9)");
    dialog->update_framerates({15.0f, 30.0f}, 60.0f);
    press({KEY_ENTER, KEY_ENTER});
    press({KEY_DOWN, KEY_ENTER, KEY_ENTER});
    EXPECT_TRUE(formats.empty());
    EXPECT_TRUE(rates.empty());
    // With a selection it goes through.
    press({KEY_UP, KEY_ENTER, KEY_DOWN, KEY_ENTER});
    EXPECT_EQ(formats, wstrings{L"A (1x1)"});
}

TEST_F(device_settings_dialog_test, EscOrBackspaceOnTheGridCloseButNotWhileThePopUpIsOpen)
{
    press(KEY_ENTER);
    ASSERT_NE(popup(), nullptr);
    press(KEY_ESC);  // closes the pop-up only
    EXPECT_EQ(closes, 0);
    EXPECT_EQ(popup(), nullptr);
    EXPECT_EQ(focus(), dialog->grid);
    press(KEY_ESC);
    press(KEY_BACKSPACE);
    EXPECT_EQ(closes, 2);
    EXPECT_TRUE(dialog->visible());  // hiding is the main view's
}
