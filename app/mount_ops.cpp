// The real mount calls and the override slot.
#include "mount_ops.h"

#include <sys/mount.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdio>

namespace app {

namespace {

// Forwards to the kernel calls, which return 0 on success or -1 with errno set.
class system_mount_ops final : public mount_ops {
public:
    int mount(const std::string& source, const std::string& target, const std::string& fstype, unsigned long flags,
              const std::string& data) override {
        return ::mount(source.c_str(), target.c_str(), fstype.c_str(), flags, data.c_str());
    }

    int umount2(const std::string& target, int flags) override { return ::umount2(target.c_str(), flags); }

    // A directory counts as a mount point when it lies on another device than "dir/..". For
    // example, once a drive is mounted, st_dev of the mount directory differs from that of /media.
    // A failed stat is printed and counts as not mounted.
    bool is_mount_point(const std::filesystem::path& dir) override {
        struct stat self{};
        struct stat parent{};
        if (::stat(dir.c_str(), &self) != 0) {
            std::perror("failed to stat mountpoint:");
            return false;
        }
        const std::string up = dir.native() + "/..";
        if (::stat(up.c_str(), &parent) != 0) {
            std::perror("failed to stat parent:");
            return false;
        }
        return self.st_dev != parent.st_dev;
    }
};

// Null means the real calls. Atomic, so the poll thread reads a pointer that another thread
// stored.
std::atomic<mount_ops*> installed{nullptr};

}  // namespace

mount_ops& real_mount_ops() {
    static system_mount_ops instance;
    return instance;
}

mount_ops& mount_system() {
    if (mount_ops* ops = installed.load()) return *ops;
    return real_mount_ops();
}

void install_mount_ops(mount_ops* ops) { installed.store(ops); }

// exchange installs ops and keeps the old pointer in one step, so nested scopes restore in reverse
// order.
scoped_mount_ops::scoped_mount_ops(mount_ops& ops) : previous_(installed.exchange(&ops)) {}

scoped_mount_ops::~scoped_mount_ops() { installed.store(previous_); }

}  // namespace app
