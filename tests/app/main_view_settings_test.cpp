// The settings dialogs in the main view, through the real main loop over a recording camera: the two
// main-menu entries, what their dialogs are filled with, where a choice goes, and their way back.
#include "screens_fixture.h"

#include "helper.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace app_test;
using texts = std::vector<std::wstring>;
using strings = std::vector<std::string>;

namespace {

using MainViewSettings = screens_fixture;

std::vector<std::string> calls_since(recording_source& cam, size_t from)
{
    const auto all = cam.calls();
    return {all.begin() + static_cast<std::ptrdiff_t>(std::min(from, all.size())), all.end()};
}

// "Device Properties" fills the window from the open camera before showing it; Esc at its list
// saves the device state and leads back to the menu.
TEST_F(MainViewSettings, device_properties_shows_the_cameras_rows_and_saves_on_leaving)
{
    cam->image_properties = {"Gamma"};
    start();
    pass({KEY_ENTER});
    pass({KEY_DOWN});
    pass({KEY_ENTER});
    const auto dialog = settings();
    ASSERT_EQ(shown(), dialog);
    EXPECT_TRUE(view->visible());
    EXPECT_EQ(dialog->text(), L"Settings - Cam One");
    EXPECT_EQ(dialog->source, model.source);
    // Simple mode: the trigger is not a simple item; gain and gamma, one element each, share a page.
    ASSERT_EQ(dialog->category_panels.size(), 1u);
    EXPECT_EQ(dialog->category_panels.begin()->second->pages().size(), 1u);
    pass();
    EXPECT_EQ(overlay().crtc_w, 800u);
    EXPECT_EQ(overlay().crtc_h, 600u);

    // Gamma's slider writes the camera at every step, by a 25th of its range.
    pass({KEY_ENTER});
    pass({KEY_DOWN});
    pass({KEY_ENTER});
    pass({KEY_UP});
    EXPECT_EQ(cam->gamma->value, 119);
    pass({KEY_ESC});
    pass({KEY_ESC});
    EXPECT_EQ(dialog->level, 0);

    const std::filesystem::path state = dir / "settings" / "Cam One.json";
    std::filesystem::remove(state);
    pass({KEY_ESC});
    EXPECT_EQ(shown(), main_menu());
    EXPECT_TRUE(view->visible());
    EXPECT_FALSE(dialog->visible());
    EXPECT_NE(kvr_test::read_file(state).find("119"), std::string::npos) << "saved on leaving";
}

// "Device Settings" is filled with the camera's formats and rates; a choice goes to the model by
// its text, a rate read back into a number.
TEST_F(MainViewSettings, device_settings_lists_formats_and_rates_and_applies_a_choice)
{
    start();
    pass({KEY_ENTER});
    pass({KEY_ENTER});
    const auto dialog = device_settings();
    ASSERT_EQ(shown(), dialog);
    const auto grid = dialog->grid;
    const auto row = [&](const std::wstring& name) {
        const auto p = std::static_pointer_cast<orvgx::PropertyGrid::list_param_container>(grid->parameters.at(name));
        return std::make_pair(p->options, p->value);
    };
    EXPECT_EQ(row(L"Videoformat:"), std::make_pair(texts{L"5@1920x1080", L"5@640x480"}, std::wstring(L"5@1920x1080")));
    const auto [rates, rate] = row(L"Framerate:");
    ASSERT_FALSE(rates.empty());
    EXPECT_EQ(rates.front(), L"15.000000");
    EXPECT_EQ(rate, L"60.000000");

    // The other format: the camera changes over, and the rates follow.
    size_t from = cam->calls().size();
    pass({KEY_ENTER});
    pass({KEY_DOWN});
    pass({KEY_ENTER});
    const strings changed = calls_since(*cam, from);
    EXPECT_NE(std::find(changed.begin(), changed.end(), "set_videoformat 5@640x480"), changed.end())
        << ::testing::PrintToString(changed);
    EXPECT_EQ(row(L"Videoformat:").second, L"5@640x480");
    EXPECT_EQ(shown(), dialog);

    // The first rate, as text to a number.
    from = cam->calls().size();
    pass({KEY_DOWN});
    pass({KEY_ENTER});
    for (size_t i = 0; i < rates.size(); ++i)
        pass({KEY_UP});
    pass({KEY_ENTER});
    const strings rate_calls = calls_since(*cam, from);
    EXPECT_NE(std::find(rate_calls.begin(), rate_calls.end(), "set_framerate 15"), rate_calls.end())
        << ::testing::PrintToString(rate_calls);

    // Esc with the pop-up open closes the pop-up only; then the dialog.
    pass({KEY_ENTER});
    pass({KEY_ESC});
    EXPECT_EQ(shown(), dialog);
    pass({KEY_ESC});
    EXPECT_EQ(shown(), main_menu());
}

}  // namespace
