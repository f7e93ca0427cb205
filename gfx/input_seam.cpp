// The real input devices and the choice between them and an installed stand-in.
#include "input_seam.h"

#include <atomic>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <linux/input.h>

namespace orvgx {

namespace {

std::atomic<input_seam*> installed{nullptr};

}  // namespace

std::string input_seam::keyboard_directory() const { return "/dev/input/by-id"; }

std::string input_seam::mouse_path() const { return "event-mouse"; }

// Open for reading and writing without blocking, then grab it so the console no
// longer sees its keys.
std::optional<hid_device_handle> input_seam::open_input_device(const std::string& path)
{
    linux::file_descriptor fd(::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
    if (fd.fd < 0)
        return std::nullopt;
    if (::ioctl(fd.fd, EVIOCGRAB, 1) != 0)
        return std::nullopt;
    return hid_device_handle{std::move(fd), path};
}

input_seam& input_system()
{
    if (input_seam* seam = installed.load())
        return *seam;
    static input_seam real;
    return real;
}

void install_input_system(input_seam& seam) { installed.store(&seam); }

scoped_input_system::scoped_input_system(input_seam& seam) : previous_(installed.exchange(&seam)) {}

scoped_input_system::~scoped_input_system() { installed.store(previous_); }

}  // namespace orvgx
