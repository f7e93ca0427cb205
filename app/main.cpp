// kvr-lyvant-app: the camera viewer. Creates the model and the view, wires them and runs the main loop.
#include "core/main_model.h"
#include "main_loop.h"
#include "program.h"
#include "screens/main_view.h"
#include "screens/shortcut_keys.h"
#include "standins.h"

#include <memory>

namespace {

// File-scope rather than locals of main_func, so the capture-less image callback can reach both,
// and teardown can reset them.
std::unique_ptr<main_model> model;
std::unique_ptr<main_view> view;

struct teardown {
    teardown() = default;
    teardown(const teardown&) = delete;
    teardown& operator=(const teardown&) = delete;
    // Runs on any exit from main_func, on return or on a throw: shut_down closes the camera, then
    // frees the view, then the model.
    ~teardown() { app::shut_down(model, view); }
};

int main_func(int, char**)
{
    // Declared before app, so it is destroyed after it: the application object goes first, then
    // teardown.
    const teardown on_exit;
    model = std::make_unique<main_model>();
    model->image_callback = [](const orv_imagesource::image_descriptor& frame) {
        view->show_image(frame, model->trigger_is_anebaled());
    };
    view = std::make_unique<main_view>();
    view->init_unit_test_model(model.get());
    app::application<main_view> app(*model, *view, get_key_manager().entries);
    app.connect_view_callbacks();
    view->show_splash_screen();
    app.open_device();
    return app.run();
}

}  // namespace

int main(int argc, char** argv)
{
    standins::install_for_app();
    // program_main sets up logging and the directories beside the executable, then calls main_func
    // and turns its exceptions into exit statuses.
    return app::program_main(argc, argv, app::get_main_executable_path(), main_func);
}
