// The shortcut table and its actions on the camera's properties and the view.
#include "screens/shortcut_keys.h"

#include "core/main_model.h"
#include "helper.h"
#include "screens/main_view.h"

#include <spdlog/spdlog.h>

#include <cstdint>
#include <exception>
#include <memory>

namespace {

namespace ois = orv_imagesource;

// The camera's property of that kind, or nothing (also when it is of another kind).
template <class Kind>
std::shared_ptr<Kind> find_property(main_model& model, ois::property_item_type item, ois::property_element_type element,
                                    ois::property_interface_type kind)
{
    // The lookup's result is cast with dynamic_pointer_cast, so an interface of another class
    // comes back as null. Exceptions from find_interface reach the caller, whose own handlers
    // decide what is logged.
    return std::dynamic_pointer_cast<Kind>(model.source->find_interface(item, element, kind));
}

// A missing switch is looked up again on the next press.
void toggle_flip(main_model& model, std::shared_ptr<ois::property_switch>& cached, ois::property_item_type item,
                 ois::property_element_type element, const char* failure)
{
    // The cache is a model member passed by reference, so a switch found once is reused on every
    // later press without another lookup.
    if (!cached) {
        try {
            cached = find_property<ois::property_switch>(model, item, element, ois::PT_SWITCH);
        } catch (const helper::exit_process_exception&) {
            throw;
        } catch (const std::exception& e) {
            // The caller's text is a format string with one {} for e.what(); fmt::runtime is
            // needed because it is not a compile-time literal.
            spdlog::error(fmt::runtime(failure), e.what());
            return;
        }
    }
    if (cached) {
        // Flips the state read back from the camera rather than a remembered one, so a change made
        // elsewhere is taken into account.
        cached->set_value(!cached->get_value());
    }
}

std::shared_ptr<ois::property_range> gamma_property(main_model& model)
{
    // Cached on the model, so the Alt+B, Alt+N and Alt+M entries share one lookup.
    if (!model.gamma_range) {
        try {
            model.gamma_range = find_property<ois::property_range>(model, ois::property_item_type::gamma,
                                                                   ois::property_element_type::value, ois::PT_RANGE);
        } catch (const helper::exit_process_exception&) {
            throw;
        } catch (const std::exception& e) {
            spdlog::error("Failed to get gamma property. Exception: '{}'\n", e.what());
            // An empty pointer tells step_gamma and default_gamma to do nothing.
            return {};
        }
    }
    return model.gamma_range;
}

// In the property's own units, not its step size; kept within its range.
void step_gamma(main_model& model, int delta)
{
    const std::shared_ptr<ois::property_range> gamma = gamma_property(model);
    if (!gamma) {
        return;
    }
    const int maximum = gamma->get_maximum();
    const int minimum = gamma->get_minimum();
    // Summed in 64 bits so that a value near the int limits plus delta cannot overflow before the
    // clamp. Example: value 98, delta +5, maximum 100 gives 103, clamped to 100.
    std::int64_t value = static_cast<std::int64_t>(gamma->get_value()) + delta;
    if (value < minimum) {
        value = minimum;
    }
    if (value > maximum) {
        value = maximum;
    }
    gamma->set_value(static_cast<int>(value));
}

void default_gamma(main_model& model)
{
    if (const std::shared_ptr<ois::property_range> gamma = gamma_property(model)) {
        // Skipped silently when the lookup failed or found nothing.
        gamma->set_value(gamma->get_default());
    }
}

// Looked up on every press; whatever happens, the device state is saved.
void toggle_inversion(main_model& model)
{
    try {
        // Unlike the flips, nothing is cached here: each press makes a fresh lookup.
        if (const auto invert = find_property<ois::property_switch>(
                model, ois::property_item_type::invert_image, ois::property_element_type::value, ois::PT_SWITCH)) {
            invert->set_value(!invert->get_value());
        }
    } catch (const helper::exit_process_exception&) {
        throw;
    } catch (const std::exception&) {
        // A camera without the property, or one that refuses it, is not worth a message.
    }
    // Outside the try, so it runs after a toggle, a missing property or a refused one alike.
    model.save_device_state_to_file();
}

std::vector<shortcut_key_manager::shortcut_key> build_table()
{
    using orvgx::Keys;
    // Entries with this modifier fire only while left Alt is held.
    const Keys alt = orvgx::KEY_LEFTALT;
    // KEY_UNKNOWN is the entry's value for "no modifier", so SPACE fires on its own.
    const Keys none = orvgx::KEY_UNKNOWN;
    // A constraint that returns true makes the scan skip the entry, so these entries are inactive
    // while a menu or dialog is shown.
    const auto dialog_shown = &constraints::view_visible;
    // One key to a row, kept as written.
    // clang-format off
    return {
        {L" Alt+X", L" Flips the image horizontally", alt, {orvgx::KEY_X}, nullptr,
         [](main_model* m, main_view*) {
             // The cached switch lives on the model, so the lookup result survives between
             // presses.
             toggle_flip(*m, m->reverse_x_switch, ois::property_item_type::reverse_x,
                         ois::property_element_type::reverse_x, "Failed to get horizontal flip property. Exception: '{}'\n");
         }},
        {L" Alt+Y", L" Flips the image vertically", alt, {orvgx::KEY_Y, orvgx::KEY_Z}, nullptr,
         [](main_model* m, main_view*) {
             // Y and Z both trigger this flip; they are tried in the order listed.
             toggle_flip(*m, m->reverse_y_switch, ois::property_item_type::reverse_y,
                         ois::property_element_type::reverse_y, "Failed to get vertical flip property. Exception: '{}'\n");
         }},
        {L" Alt+B", L" Reduces the gamma value", alt, {orvgx::KEY_B}, nullptr,
         [](main_model* m, main_view*) { step_gamma(*m, -5); }},
        {L" Alt+N", L" Increases  the gamma value", alt, {orvgx::KEY_N}, nullptr,
         [](main_model* m, main_view*) { step_gamma(*m, 5); }},
        {L" Alt+M", L" Sets the gamma value to the default", alt, {orvgx::KEY_M}, nullptr,
         [](main_model* m, main_view*) { default_gamma(*m); }},
        {L" Alt+C", L" Toggle Crosshair overlay", alt, {orvgx::KEY_C}, nullptr,
         [](main_model*, main_view* v) { v->toggle_crosshair(); }},
        {L" Alt+H", L" Toggle Histogram Dialog", alt, {orvgx::KEY_H}, nullptr,
         [](main_model*, main_view* v) { v->toggle_histogram_dialog(); }},
        {L" SPACE", L" Save Image", none, {orvgx::KEY_SPACE}, nullptr, [](main_model*, main_view* v) { v->snap_image(); }},
        // Not listed by the help window.
        {L"", L"", alt, {orvgx::KEY_I}, dialog_shown, [](main_model* m, main_view*) { toggle_inversion(*m); }},
        {L" Alt+'+'", L" Increases the zoom level of the display", alt,
         {orvgx::KEY_A, orvgx::KEY_RIGHTBRACE, orvgx::KEY_KPPLUS}, dialog_shown,
         [](main_model*, main_view* v) { v->zoom_in(); }},
        {L" Alt+'-'", L" Decreases the zoom level of the display", alt,
         {orvgx::KEY_S, orvgx::KEY_SLASH, orvgx::KEY_KPMINUS}, dialog_shown,
         [](main_model*, main_view* v) { v->zoom_out(); }},
        {L" Alt+Left", L" Decreases the horizontal scroll value", alt, {orvgx::KEY_LEFT}, dialog_shown,
         [](main_model*, main_view* v) { v->scoll(-16.0f, 0.0f); }},
        {L" Alt+Right", L" Increases the horizontal scroll value", alt, {orvgx::KEY_RIGHT}, dialog_shown,
         [](main_model*, main_view* v) { v->scoll(16.0f, 0.0f); }},
        {L" Alt+Up", L" Decreases the vertical scroll value", alt, {orvgx::KEY_UP}, dialog_shown,
         [](main_model*, main_view* v) { v->scoll(0.0f, -16.0f); }},
        {L" Alt+Down", L" Increases the vertical scroll value", alt, {orvgx::KEY_DOWN}, dialog_shown,
         [](main_model*, main_view* v) { v->scoll(0.0f, 16.0f); }},
    };
    // clang-format on
}

}  // namespace

shortcut_key_manager& get_key_manager()
{
    // A function-local static: the table is built once, on the first call, and C++ makes that
    // initialisation thread-safe.
    static shortcut_key_manager manager{build_table()};
    return manager;
}

// Dereferences view, so it needs a non-null view; the model argument is ignored.
bool constraints::view_visible(main_model*, main_view* view) { return view->visible(); }
