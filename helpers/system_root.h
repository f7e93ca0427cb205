// The directory that stands for "/" wherever the programs reach system files
// (device links, mount points, /proc, /sys, /boot). "/" on the appliance; a
// development run or a test points it at a tree of its own.
#pragma once

#include <filesystem>

namespace helper {

// A copy of the current system root; "/" unless one was installed.
std::filesystem::path system_root();

// An absolute system path ("/dev/disk/by-id/") placed under the system root.
// With the root "/" the path comes back exactly as given.
std::filesystem::path system_path(const std::filesystem::path& absolute);

// Start-up only, before the program's own threads run. A relative root is made
// absolute against the working directory.
void set_system_root(std::filesystem::path root);

// Tests: installs a root for the object's lifetime and puts the previous one back.
class scoped_system_root {
public:
    explicit scoped_system_root(std::filesystem::path root);
    ~scoped_system_root();
    scoped_system_root(const scoped_system_root&) = delete;
    scoped_system_root& operator=(const scoped_system_root&) = delete;

private:
    std::filesystem::path previous_;
};

}  // namespace helper
