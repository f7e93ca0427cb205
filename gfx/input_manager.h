// Keyboard and mouse input of the toolkit: key codes, the mouse state and the abstract input manager.
#pragma once

#include <cstdint>
#include <memory>

#ifdef KEY_ESC
#error "include input_manager.h before <linux/input.h>, which defines the key names as macros"
#endif

namespace orvgx {

// Linux input event codes; the input manager takes the codes 0 to 511. After
// <linux/input.h> these names are its macros (same values), so a file that needs
// both includes this header first and uses the plain names.
enum Keys : int {
    KEY_ESC = 1,
    KEY_BACKSPACE = 14,
    KEY_Y = 21,
    KEY_I = 23,
    KEY_RIGHTBRACE = 27,
    KEY_ENTER = 28,
    KEY_A = 30,
    KEY_S = 31,
    KEY_D = 32,
    KEY_H = 35,
    KEY_Z = 44,
    KEY_X = 45,
    KEY_C = 46,
    KEY_B = 48,
    KEY_N = 49,
    KEY_M = 50,
    KEY_SLASH = 53,
    KEY_LEFTALT = 56,
    KEY_SPACE = 57,
    KEY_NUMLOCK = 69,
    KEY_KPMINUS = 74,
    KEY_KPPLUS = 78,
    KEY_UP = 103,
    KEY_LEFT = 105,
    KEY_RIGHT = 106,
    KEY_DOWN = 108,
    KEY_UNKNOWN = 240,  // the GUI's code for no key
};

struct mouse_state {
    int32_t x = 0;       // 0 to width - 1
    int32_t y = 0;       // 0 to height - 1
    float wheel = 0.0f;  // wheel steps read by the most recent update
    int32_t left = 1;    // 1 released, 0 pressed
    int32_t right = 1;
    int32_t middle = 1;
};

class input_manager {
public:
    virtual ~input_manager();
    virtual void update() = 0;             // reads the pending events of all devices
    virtual bool keyDown(int key) = 0;     // the key is held
    virtual int keyHit(int key) = 0;       // releases of the key during the most recent update
    virtual mouse_state get_mouse_state() = 0;
};

// A new linux_input for a screen of that size. It becomes the manager that the
// free functions below ask, until it is destroyed.
std::unique_ptr<input_manager> create_input_manager(int width, int height);

// The toolkit's queries; they forward to the manager made by create_input_manager,
// which must exist.
bool keyDown(int key);
bool keyHit(int key);  // released at least once during the last update
mouse_state get_mouse_state();
int64_t millisecs();   // the toolkit's time base

}  // namespace orvgx
