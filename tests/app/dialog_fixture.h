// One dialog at a time without the main view: the toolkit on a display on the virtual card, the build's
// resource files (a test may replace one), the settings in a temporary directory, the log captured.
#pragma once

#include "gui/gui.h"
#include "gui/gui_state.h"
#include "screens_fixture.h"  // last of ours: brings <linux/input.h>

#include <stb_image_write.h>

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace app_test {

// The messages posted to the GUI thread and not yet delivered.
inline size_t queued()
{
    auto& st = orvgx::gui::gui_state::get_state();
    std::lock_guard lock(st.queue_mutex);
    return st.message_queue.size();
}

class dialog_fixture : public view_fixture {
protected:
    void TearDown() override
    {
        orvgx::gui::test_hooks::reset();
        gfx.reset();
        input.reset();
        view_fixture::TearDown();
    }

    // The display and the toolkit over the resource files as they are now.
    void open_display(int width = 1920, int height = 1080)
    {
        input = orvgx::create_input_manager(width, height);
        gfx = std::make_unique<orvgx::drmGraphics>(width, height, 60, true);
        orvgx::gui::initialize(*gfx);
        orvgx::gui::set_mouse_enabled(false);
    }

    // A picture of `size` x `size` pixels of one RGBA value in place of a resource file.
    void replace_picture(const std::string& name, int size, std::array<unsigned char, 4> rgba)
    {
        std::vector<unsigned char> px(static_cast<size_t>(size) * size * 4);
        for (size_t i = 0; i < px.size(); ++i)
            px[i] = rgba[i % 4];
        ASSERT_NE(stbi_write_png((dir / "data" / name).c_str(), size, size, 4, px.data(), size * 4), 0);
    }

    static void key_press(const std::shared_ptr<orvgx::Control>& target, int key)
    {
        orvgx::Message m;
        m.type = orvgx::MessageType::key_press;
        m.control = target;
        m.key = key;
        target->send_message(m);
    }

    std::unique_ptr<orvgx::input_manager> input;
    std::unique_ptr<orvgx::drmGraphics> gfx;
};

}  // namespace app_test
