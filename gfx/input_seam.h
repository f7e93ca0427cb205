// Where keyboards and the mouse come from, behind one interface so a stand-in can hand out devices.
#pragma once

#include <optional>
#include <string>

#include "linux_helper.h"

namespace orvgx {

// One opened input device; move-only, closed when destroyed.
struct hid_device_handle {
    linux::file_descriptor fd;
    std::string path;
};

// The appliance's evdev nodes; a stand-in overrides all of it, for instance with
// one end of a socket per device.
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

// The seam in use: the installed one, else the real devices.
input_seam& input_system();

// Makes `seam` the one in use for the rest of the process; it must outlive every
// input manager. A program's stand-in selection calls this before anything reads input.
void install_input_system(input_seam& seam);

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

}  // namespace orvgx
