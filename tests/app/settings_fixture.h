// The settings dialogs on the toolkit over the virtual display, with the build's style sheet, keys
// through the input reader and the toolkit's test clock.
#pragma once

#include "fake_properties.h"
#include "widget_fixture.h"  // last of ours: brings <linux/input.h>

#include <memory>
#include <string>
#include <vector>

namespace settings_test {

class dialog_test : public kvr_test::widget_test {
protected:
    void SetUp() override
    {
        init_sheet();
        orvgx::gui::set_mouse_enabled(false);
    }

    // A key through the reader: down in one pass, up (and so the key press) in the next.
    void press(int code)
    {
        key(code, true);
        pass();
        key(code, false);
        pass();
    }
    void press(const std::vector<int>& codes)
    {
        for (int c : codes) {
            press(c);
        }
    }
    // The toolkit's clock moves on, and one pass delivers what became due.
    void wait_ms(int64_t ms)
    {
        kvr_test::gui_clock += ms;
        pass();
    }

    static std::shared_ptr<orvgx::Control> focus() { return orvgx::gui::get_focus_ctrl(); }
};

}  // namespace settings_test
