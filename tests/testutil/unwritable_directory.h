// Makes a directory refuse new files while alive, for root as well (immutable) as for others (mode).
#pragma once

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <filesystem>

namespace kvr_test {

class unwritable_directory {
public:
    explicit unwritable_directory(const std::filesystem::path& dir) : dir_(dir)
    {
        if (::geteuid() != 0) {
            std::filesystem::permissions(dir_, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
            ok_ = true;
            return;
        }
        fd_ = ::open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        int flags = 0;
        if (fd_ >= 0 && ::ioctl(fd_, FS_IOC_GETFLAGS, &flags) == 0) {
            flags |= FS_IMMUTABLE_FL;
            ok_ = ::ioctl(fd_, FS_IOC_SETFLAGS, &flags) == 0;
        }
    }
    ~unwritable_directory()
    {
        if (fd_ >= 0) {
            int flags = 0;
            if (::ioctl(fd_, FS_IOC_GETFLAGS, &flags) == 0) {
                flags &= ~FS_IMMUTABLE_FL;
                ::ioctl(fd_, FS_IOC_SETFLAGS, &flags);
            }
            ::close(fd_);
        } else {
            std::filesystem::permissions(dir_, std::filesystem::perms::owner_all);
        }
    }
    unwritable_directory(const unwritable_directory&) = delete;
    unwritable_directory& operator=(const unwritable_directory&) = delete;

    // False where the file system cannot lock it: the caller skips.
    bool ok() const { return ok_; }

private:
    std::filesystem::path dir_;
    int fd_ = -1;
    bool ok_ = false;
};

}  // namespace kvr_test
