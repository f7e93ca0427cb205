// The real mount calls and the override slot.
#include "core/mount_ops.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdio>

namespace app {

namespace {

// Something is mounted at `self` (relative to `at`): its device differs from that of
// `parent`. ".." of a mounted file system's root is the parent of its mount point.
bool devices_differ(int at, const char* self, int self_flags, const char* parent)
{
    struct stat mine {};
    struct stat above {};
    // With AT_EMPTY_PATH and an empty name, the descriptor itself is examined. A failed stat
    // counts as nothing mounted.
    if (::fstatat(at, self, &mine, self_flags) != 0) {
        std::perror("failed to stat mountpoint:");
        return false;
    }
    if (::fstatat(at, parent, &above, 0) != 0) {
        std::perror("failed to stat parent:");
        return false;
    }
    // A mounted root sits on a different device from its parent directory, whereas a plain
    // subdirectory shares the parent's device.
    return mine.st_dev != above.st_dev;
}

class system_mount_ops final : public mount_ops {
public:
    int mount(const std::string& source, const std::string& target, const std::string& fstype, unsigned long flags,
              const std::string& data) override
    {
        // An empty data string is passed as an empty C string, not as null.
        return ::mount(source.c_str(), target.c_str(), fstype.c_str(), flags, data.c_str());
    }

    int umount2(const std::string& target, int flags) override { return ::umount2(target.c_str(), flags); }

    bool is_mount_point(const std::filesystem::path& dir) override
    {
        // Relative paths resolve against the working directory, and a link at dir is followed.
        const std::string up = dir.native() + "/..";
        return devices_differ(AT_FDCWD, dir.c_str(), 0, up.c_str());
    }

    int open_directory(const std::filesystem::path& dir) override
    {
        // O_NOFOLLOW makes the open fail when dir itself is a symbolic link.
        return ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }

    bool is_mount_point(int dir_fd) override { return devices_differ(dir_fd, "", AT_EMPTY_PATH, ".."); }
};

// Null means the real calls; the slot is read on every mount_system call.
std::atomic<mount_ops*> installed{nullptr};

}  // namespace

mount_ops& real_mount_ops()
{
    static system_mount_ops instance;
    return instance;
}

mount_ops& mount_system()
{
    if (mount_ops* ops = installed.load())
        return *ops;
    return real_mount_ops();
}

void install_mount_ops(mount_ops* ops) { installed.store(ops); }

// exchange keeps the earlier slot value, so nested scopes restore in reverse order.
scoped_mount_ops::scoped_mount_ops(mount_ops& ops) : previous_(installed.exchange(&ops)) {}

scoped_mount_ops::~scoped_mount_ops() { installed.store(previous_); }

}  // namespace app
