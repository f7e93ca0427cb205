// The self test's five items on the test clock against the simulated camera (small formats, so the
// run stays short under the sanitizers) and the virtual display.
#include "core/main_model.h"
#include "core/raspi_util.h"
#include "gui/gui.h"
#include "main_loop.h"
#include "screens/about_menu_dialog.h"
#include "screens/shortcut_keys.h"
#include "sim_test_util.h"
#include "view_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace app_test;

namespace {

// Builds the camera list for the simulator as JSON: one present camera whose start failure is
// switched by the flag, with two Bayer sizes and one GRAY8 size, all at 30/1.
std::string small_camera(bool start_fails)
{
    return std::string(R"({"cameras": [{"serial": "SELF0001", "model": "Self Cam", "identifier": "self-1",
        "connection_type": "USB3", "present": true, "start_fails": )") +
           (start_fails ? "true" : "false") + R"(,
        "formats": [{"media": "video/x-bayer", "format": "rggb", "sizes": [[64, 48], [128, 96]], "framerate": ["30/1"]},
                    {"media": "video/x-raw", "format": "GRAY8", "sizes": [[96, 64]], "framerate": ["30/1"]}]}]})";
}

class SelfTestOnCamera : public view_fixture {
protected:
    void SetUp() override
    {
        view_fixture::SetUp();
        // The simulated camera needs GStreamer set up before any device is opened.
        simtest::ensure_gst();
    }

    // Runs the whole self test, a step in each pass, the clock moved past every interval; the title.
    std::wstring run_self_test(bool start_fails, int& passes)
    {
        // The camera file lives until the function returns, so it covers the whole run and the
        // shut-down.
        simtest::camera_file cameras(small_camera(start_fails));
        auto model = std::make_unique<main_model>();
        std::unique_ptr<main_view> view;
        // The callback reads `view` by reference when a frame arrives, so the view is made before
        // `open_device` can deliver one.
        model->image_callback = [&view](const orv_imagesource::image_descriptor& frame) { view->show_image(frame, false); };
        view = std::make_unique<main_view>();
        view->init_unit_test_model(model.get());
        app::application<main_view> app(*model, *view, get_key_manager().entries);
        app.connect_view_callbacks();
        app.open_device();
        EXPECT_TRUE(model->source->is_valid());

        // The About dialog is taken from the main menu dialogs, so they are built first.
        view->update_main_menu_dialog(true);
        const std::shared_ptr<about_menu_dialog> d = main_view_probe::about(*view);
        main_view_probe::make_active(*view, d);
        d->set_visible(true);
        // The list is rebuilt with `extended` set before "Start Unit Test" is looked up in it.
        d->extended = true;
        d->update_items();
        d->list->set_selected_index(d->list->find_item(L"Start Unit Test"));
        // Enter goes straight to the list as a key message, so no keyboard reader or main loop
        // pass is involved.
        orvgx::Message enter;
        enter.type = orvgx::MessageType::key_press;
        enter.key = KEY_ENTER;
        enter.control = d->list;
        d->list->send_message(enter);
        EXPECT_TRUE(d->tests.running);

        passes = 0;
        // Every pass moves the test clock 2001 ms; the cap of 1000 passes ends a run that never
        // finishes.
        while (d->tests.running && passes < 1000) {
            fake_now += 2001;
            orvgx::gui::update();
            ++passes;
        }
        EXPECT_FALSE(d->tests.running) << "the run did not end";
        // The title is read before `shut_down` tears down the model and view.
        const std::wstring title = d->text();
        app::shut_down(model, view);
        return title;
    }
};

TEST_F(SelfTestOnCamera, the_five_items_pass_on_a_working_camera_and_display)
{
    int passes = 0;
    // On a mismatch the log is printed to show which item failed.
    EXPECT_EQ(run_self_test(false, passes), L"About - Test OK") << log.text();
    // One step a pass: 10 display modes, 20 restarts, 50 format changes, 20 reopenings, 2 status checks.
    EXPECT_EQ(passes, 102);
    // At least one camera format change is logged for each of the 50 format steps.
    EXPECT_GE(log.count("Set video format to:"), 50u) << "each format step changes the camera";
}

TEST_F(SelfTestOnCamera, a_camera_that_cannot_start_fails_the_run)
{
    int passes = 0;
    EXPECT_EQ(run_self_test(true, passes), L"About - Test Failed");
    // The failing start ends the run before all 102 steps are taken.
    EXPECT_LT(passes, 102);
}

}  // namespace
