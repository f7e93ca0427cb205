// orvgx::linux_input: keyboards under /dev/input/by-id and one mouse, read from evdev once per frame.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "input_manager.h"
#include "input_seam.h"
#include "linux_helper.h"
#include "thread_tools.h"

namespace orvgx {

// Not copyable: it holds a polling thread, a mutex and a reference to its seam.
class linux_input final : public input_manager {
public:
    static constexpr int key_count = 512;
    static constexpr int events_per_read = 64;

    linux_input(int width, int height);
    linux_input(int width, int height, input_seam& seam);
    ~linux_input() override;
    linux_input(const linux_input&) = delete;
    linux_input& operator=(const linux_input&) = delete;

    void update() override;
    bool keyDown(int key) override;
    int keyHit(int key) override;
    mouse_state get_mouse_state() override;

private:
    // Lets the test helper reach the private poll functions and the key tables.
    friend struct linux_input_test_access;

    void poll_system();
    void poll_mouse();
    void handle_key_event(hid_device_handle& keyboard, uint16_t code, int32_t value);
    helper::polling_thread::result keyboard_hotplug_thread_poll_func();

    // Held by reference, so the seam given to the constructor must outlive this object.
    input_seam& seam;
    helper::polling_thread scan_thread;
    std::mutex devices_mutex;
    std::vector<hid_device_handle> keyboards;
    // Both tables have key_count entries and start all zero through value-initialisation.
    std::array<uint8_t, key_count> key_down{};
    std::array<int32_t, key_count> key_hits{};
    hid_device_handle mouse_device;
    mouse_state mouse;
    bool numlock = false;
    int32_t width;
    int32_t height;
};

}  // namespace orvgx
