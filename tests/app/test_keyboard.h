// Keys for the application's in-process tests: a keyboard socket read by a real input manager, which
// becomes the one the toolkit's keyHit and keyDown ask. Key codes are the kernel's (<linux/input.h>).
#pragma once

#include "input_seam_fixture.h"  // last of ours: brings <linux/input.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace app_test {

class test_keyboard {
public:
    // Made after any display: the display's own input manager keeps the seam it was made with.
    test_keyboard()
    {
        keyboard = seam.plug("test-event-kbd");
        orvgx::scoped_input_system use(seam);
        input = orvgx::create_input_manager(1920, 1080);
        orvgx::linux_input_test_access::scan(static_cast<orvgx::linux_input&>(*input));
    }

    // Down and up before the next read: one hit.
    void press(const std::vector<int>& codes)
    {
        for (int c : codes) {
            key(c, true);
            key(c, false);
        }
    }
    void hold(int code) { key(code, true); }
    void release(int code) { key(code, false); }
    // What the next pass sees, as the display's flip reads it at the end of a pass.
    void read() { input->update(); }

private:
    void key(int code, bool down) { seam.key(keyboard, static_cast<uint16_t>(code), down ? 1 : 0); }

    kvr_test::socket_seam seam;
    std::string keyboard;
    std::unique_ptr<orvgx::input_manager> input;
};

}  // namespace app_test
