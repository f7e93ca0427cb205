// The self test's items and its stepping.
#include "screens/self_test.h"

#include "core/main_model.h"
#include "drm_graphics.h"
#include "helper.h"
#include "input_manager.h"

#include <stdexcept>

namespace {

// Turns a null model into a std::runtime_error, which test_manager::step catches and records as a
// failed item.
main_model& model_of(main_model* model)
{
    if (!model) {
        throw std::runtime_error("The self test has no model.");
    }
    return *model;
}

}  // namespace

// Sets the mode at position, then advances with wrap-around, so with 3 modes over 10 steps the
// modes set are 0,1,2,0,1,2,0,1,2,0. A monitor offering no modes counts as a successful step.
int test_hdmi_formats::step(main_model*, void* display)
{
    if (!display) {
        throw std::runtime_error("The self test has no display.");
    }
    const std::vector<orvgx::gfx_mode> modes = orvgx::get_gfx_modes();
    if (modes.empty()) {
        return 0;
    }
    if (position >= modes.size()) {
        position = 0;  // the monitor now offers fewer modes
    }
    static_cast<orvgx::drmGraphics*>(display)->set_gfx_mode(modes[position]);
    if (++position == modes.size()) {
        position = 0;
    }
    return 0;
}

int test_start_stop::step(main_model* model, void*)
{
    main_model& m = model_of(model);
    m.stop();
    m.start();
    return 0;
}

// Increments before use, so the first step sets index 1: with 4 formats the order is 1,2,3,0,1,…
// and with a single format it is always 0. The model is stopped before and started after each
// change.
int test_videoformat_framerate::step(main_model* model, void*)
{
    main_model& m = model_of(model);
    if (m.is_running()) {
        m.stop();
    }
    const std::vector<std::wstring> formats = m.videoformats();
    if (formats.empty()) {
        return 0;
    }
    if (++position >= formats.size()) {
        position = 0;
    }
    m.set_videoformat(formats[position]);
    m.start();
    return 0;
}

int test_open_close::step(main_model* model, void*)
{
    main_model& m = model_of(model);
    // The name is taken before close so the same device is reopened.
    const std::wstring name = m.source->name();
    m.close();
    m.open_device(name);
    return 0;
}

// Returns 1 at the first check that fails, leaving the model in whatever state it reached; the
// manager then ends the item early.
int test_model_status::step(main_model* model, void*)
{
    main_model& m = model_of(model);
    m.stop();
    if (m.is_running()) {
        return 1;
    }
    m.start();
    if (!m.is_running()) {
        return 1;
    }
    const std::wstring name = m.source->name();
    m.close();
    m.open_device(name);
    m.set_videoformat(helper::utf8_to_wstring(m.find_best_videoformat()));
    if (!m.source->is_valid()) {
        return 1;
    }
    m.start();
    return 0;
}

test_manager::test_manager()
    : items{std::make_shared<test_hdmi_formats>(), std::make_shared<test_start_stop>(),
            std::make_shared<test_videoformat_framerate>(), std::make_shared<test_open_close>(),
            std::make_shared<test_model_status>()}
{
}

test_status test_manager::step(main_model* model, void* display, const std::function<void(float)>& progress,
                               const std::function<void(test_status)>& item_done,
                               const std::function<void(const std::string&)>& item_started)
{
    if (!running) {
        return status;
    }
    test_item_base& item = *items.at(position);
    if (start_pending) {
        remaining = item.steps;
        start_pending = false;
        if (item_started) {
            item_started(item.name);
        }
    }
    // Unsigned: a clock that went back counts as long ago.
    if (static_cast<std::uint64_t>(orvgx::millisecs() - last_step_ms) <= item.interval_ms) {
        return status;
    }
    int r = 0;
    try {
        r = item.step(model, display);
        remaining -= 1;
        if (progress) {
            // Counts down: after the first of 20 steps it reports 0.95, after the last 0.
            progress(static_cast<float>(remaining) / static_cast<float>(item.steps));
        }
        // Taken after the step, so the next one waits the whole interval however long this one took.
        last_step_ms = orvgx::millisecs();
        // A failure ends the item at once; the run goes on with the next item, but the overall
        // status stays failed.
        if (remaining != 0 && r != 1) {
            return status;
        }
        if (r == 1) {
            status = test_failed;
        }
    } catch (const helper::exit_process_exception&) {
        // Process exit passes through; any other exception fails the item without decrementing
        // remaining.
        throw;
    } catch (const std::exception&) {
        last_step_ms = orvgx::millisecs();
        status = test_failed;
        r = 1;
    }
    if (item_done) {
        // r is 0 or 1 here, giving test_succeeded or test_failed.
        item_done(static_cast<test_status>(r));
    }
    ++position;
    if (position < items.size()) {
        if (running && item_started) {
            item_started(items[position]->name);
        }
    } else {
        // After the last item the run stops and position returns to 0, so remaining below is taken
        // from the first item, ready for the next run.
        running = false;
        position = 0;
        if (status != test_failed) {
            status = test_succeeded;
        }
    }
    remaining = items[position]->steps;
    return status;
}
