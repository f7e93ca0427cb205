// Stand-in for the mount calls: a drive that mounts without a kernel or root.
// Records every call, accepts the file-system types it is given, can refuse to
// unmount, and can hold a caller inside is_mount_point (to stop the snapshot
// writer mid-image, after its check). With a drive directory, a mounted target is
// that directory: files written there land in it, and once unmounted the target
// is an empty directory again. A drive can also be pulled out: then what was
// opened on it is gone, as on a file system whose device went away.
#pragma once

#include "core/mount_ops.h"

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace kvr_sim {

class sim_usb : public app::mount_ops {
public:
    struct call {
        std::string op;  // "mount", "umount2" or "is_mount_point"
        std::string source;
        std::string target;
        std::string fstype;
        unsigned long flags = 0;
        std::string data;

        bool operator==(const call&) const = default;
    };

    // Without a drive directory (or with an empty path) nothing on disk changes; mounts only
    // change state.
    sim_usb();
    explicit sim_usb(std::filesystem::path drive);

    int mount(const std::string& source, const std::string& target, const std::string& fstype, unsigned long flags,
              const std::string& data) override;
    int umount2(const std::string& target, int flags) override;
    bool is_mount_point(const std::filesystem::path& dir) override;
    // A mounted target is opened as the drive directory it stands for.
    int open_directory(const std::filesystem::path& dir) override;
    bool is_mount_point(int dir_fd) override;

    // File-system types mount accepts (at first only "vfat"); others fail with EINVAL.
    void accept_types(std::set<std::string> types);
    // umount2 fails with this errno (0: succeeds again), leaving the target mounted.
    void fail_umount2(int err);
    // Marks a directory mounted, as after a successful mount, without recording a call.
    void set_mounted(const std::filesystem::path& dir, bool mounted);

    // The drive is taken out while mounted at target: the target is an empty
    // directory again, and descriptors opened on the drive refer to a directory
    // that no longer exists (no new file can be made through them). The drive
    // directory keeps its files for the next mount.
    void pull(const std::filesystem::path& target);

    // While closed, is_mount_point holds its caller, with its answer already
    // fixed, until the gate opens.
    void close_gate();
    void open_gate();
    // Waits until that many callers are held at the closed gate.
    void wait_until_held(int callers);

    // The recorded calls, oldest first (the last 4096).
    std::vector<call> calls() const;
    void clear_calls();
    bool mounted(const std::filesystem::path& dir) const;

private:
    static std::string key(const std::filesystem::path& p);
    void record(call c);  // mutex_ held
    int attach(const std::string& target);
    int detach(const std::string& target);
    bool answer_then_wait(std::unique_lock<std::mutex>& lock, bool answer);  // the gate

    mutable std::mutex mutex_;
    std::condition_variable gate_cv_;
    std::filesystem::path drive_;
    std::set<std::string> accepted_{"vfat"};
    std::set<std::string> mounted_;
    std::vector<call> calls_;
    int umount_error_ = 0;
    bool gate_closed_ = false;
    int held_ = 0;
};

}  // namespace kvr_sim
