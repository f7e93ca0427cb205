// The device settings window's grid, its two rows and Esc/Backspace.
#include "screens/device_settings_dialog.h"

namespace {

const std::wstring videoformat_row = L"Videoformat:";
const std::wstring framerate_row = L"Framerate:";

// "%f": six decimals, 7.5 as 7.500000.
std::wstring rate_text(float rate) { return std::to_wstring(static_cast<double>(rate)); }

// The grid reports "" when the shown value matched no option (a saved format outside the list):
// the camera would refuse it, and the refusal would end the program.
void forward(const std::function<void(std::wstring)>& callback, const std::wstring& chosen)
{
    if (callback && !chosen.empty()) {
        callback(chosen);
    }
}

}  // namespace

device_settings_dialog::device_settings_dialog(std::shared_ptr<orvgx::Image> icon)
    : orvgx::Window(0, 0, 480, 320, L"Device Settings", nullptr)
{
    set_icon(std::move(icon));
}

void device_settings_dialog::initialize_component()
{
    // No title-bar close button: the window's own set-up is not run.
    const orvgx::Rect client = clientrect();
    grid = orvgx::Control::create_new<orvgx::PropertyGrid>(0, 0, client.width(), client.height(), self.lock());
    grid->add_list_paramater(videoformat_row, L"Mono8 (800x600)", {L"Mono8 (800x600)"},
                             [this](const std::wstring& chosen) { forward(on_videoformat_chosen, chosen); });
    grid->add_list_paramater(framerate_row, L"15.0", {L"15.0f"},
                             [this](const std::wstring& chosen) { forward(on_framerate_chosen, chosen); });
}

void device_settings_dialog::update_videoformats(std::vector<std::wstring> formats, std::wstring current)
{
    grid->add_list_paramater(videoformat_row, std::move(current), std::move(formats), nullptr);
}

void device_settings_dialog::update_framerates(std::vector<float> rates, float current)
{
    std::vector<std::wstring> texts;
    texts.reserve(rates.size());
    for (const float rate : rates) {
        texts.push_back(rate_text(rate));
    }
    grid->add_list_paramater(framerate_row, rate_text(current), std::move(texts), nullptr);
}

void device_settings_dialog::set_visible(bool on)
{
    if (grid) {
        grid->set_focus(true);
    }
    orvgx::Control::set_visible(on);
}

void device_settings_dialog::send_message(orvgx::Message& m)
{
    // Keys for the grid's open pop-up list are addressed to that list, not to the grid.
    if (grid && m.control == grid && m.type == orvgx::MessageType::key_press &&
        (m.key == orvgx::KEY_ESC || m.key == orvgx::KEY_BACKSPACE)) {
        on_close();
        m.handled = true;
    }
    orvgx::Window::send_message(m);
}
