// orvgx::linux_input: keyboards under /dev/input/by-id and one mouse, read from evdev once per frame.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "input_manager.h"
#include "linux_helper.h"
#include "thread_tools.h"

namespace orvgx {

// One opened input device; move-only, closed when destroyed.
struct hid_device_handle {
    linux::file_descriptor fd;
    std::string path;
};

// Where input comes from: the appliance's evdev nodes, or a stand-in that hands
// out one end of a socket per device (sim_select.cpp chooses).
class input_seam {
public:
    virtual ~input_seam() = default;
    virtual std::string keyboard_directory() const;  // "/dev/input/by-id"
    virtual std::string mouse_path() const;          // "event-mouse", relative to the working directory
    // Opens for reading and writing, non-blocking, and grabs the device; nothing on failure.
    virtual std::optional<hid_device_handle> open_input_device(const std::string& path);
    // Called at the start of every update: a scripted source delivers this pass's events.
    virtual void before_update() {}
};

// The seam in use: a test's, else the scripted input when KVR_SIM_INPUT is set, else the real devices.
input_seam& input_system();

// Test hook: input managers made while the guard lives use `seam`.
class scoped_input_system {
public:
    explicit scoped_input_system(input_seam& seam);
    ~scoped_input_system();
    scoped_input_system(const scoped_input_system&) = delete;
    scoped_input_system& operator=(const scoped_input_system&) = delete;

private:
    input_seam* previous_;
};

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
    friend struct linux_input_test_access;

    void poll_system();
    void poll_mouse();
    void handle_key_event(hid_device_handle& keyboard, uint16_t code, int32_t value);
    helper::polling_thread::result keyboard_hotplug_thread_poll_func();

    input_seam& seam;
    helper::polling_thread scan_thread;
    std::mutex devices_mutex;
    std::vector<hid_device_handle> keyboards;
    std::array<uint8_t, key_count> key_down{};
    std::array<int32_t, key_count> key_hits{};
    hid_device_handle mouse_device;
    mouse_state mouse;
    bool numlock = false;
    int32_t width;
    int32_t height;
};

}  // namespace orvgx
