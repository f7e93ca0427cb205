// The mount calls of the USB flash drive watcher and the snapshot writer, behind
// one small interface: the real system calls unless a stand-in was installed.
#pragma once

#include <filesystem>
#include <string>

namespace app {

class mount_ops {
public:
    virtual ~mount_ops() = default;

    // mount(2) and umount2(2): 0, or -1 with errno set.
    virtual int mount(const std::string& source, const std::string& target, const std::string& fstype,
                      unsigned long flags, const std::string& data) = 0;
    virtual int umount2(const std::string& target, int flags) = 0;

    // Something is mounted at dir: its device differs from that of dir/.. . A failed
    // stat prints "failed to stat mountpoint:" or "failed to stat parent:" through
    // perror and counts as nothing mounted.
    virtual bool is_mount_point(const std::filesystem::path& dir) = 0;

    // Opens dir itself (a link there is not followed) as a directory to work in
    // through the *at calls: what is mounted there now, or the empty directory
    // beneath. A descriptor (close-on-exec), or -1 with errno set.
    virtual int open_directory(const std::filesystem::path& dir) = 0;
    // The same test for a directory opened that way: its device differs from that
    // of its "..", with the same perror lines.
    virtual bool is_mount_point(int dir_fd) = 0;
};

// The system calls themselves.
mount_ops& real_mount_ops();

// The installed stand-in, else the real calls.
mount_ops& mount_system();

// Program start only (the stand-in selection), before any thread uses the seam;
// nullptr puts the real calls back.
void install_mount_ops(mount_ops* ops);

// Tests: installs ops for the object's lifetime and puts the previous one back.
class scoped_mount_ops {
public:
    explicit scoped_mount_ops(mount_ops& ops);
    ~scoped_mount_ops();
    scoped_mount_ops(const scoped_mount_ops&) = delete;
    scoped_mount_ops& operator=(const scoped_mount_ops&) = delete;

private:
    mount_ops* previous_;
};

}  // namespace app
