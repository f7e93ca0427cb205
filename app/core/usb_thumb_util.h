// USB flash drive watcher: mounts the first partition of a plugged-in drive at
// the application's own mount point and unmounts it when the drive goes or the
// user ejects it. Polls once a second on a thread of its own.
#pragma once

#include "thread_tools.h"

#include <filesystem>
#include <functional>
#include <mutex>
#include <string>

class usb_thumb_util {
public:
    // manual: no poll thread; the owner calls poll() itself (tests).
    enum class polling { automatic, manual };

    // Creates the mount directory and starts polling every 1000 ms.
    usb_thumb_util();
    explicit usb_thumb_util(polling mode);
    // Stops polling, then unmounts.
    ~usb_thumb_util();
    usb_thumb_util(const usb_thumb_util&) = delete;
    usb_thumb_util& operator=(const usb_thumb_util&) = delete;

    // One poll; takes mutex for its whole run.
    helper::polling_thread::result poll();

    // The caller holds mutex for both.
    void mount_impl(std::string partition, std::string name);
    void unmount_impl();

    // Every member below is guarded by mutex. The callbacks run with mutex held, on
    // the thread that mounts or unmounts: they must not take mutex themselves.
    std::string device_name;  // the by-id entry of the mounted drive; empty when none
    bool mounted = false;
    helper::polling_thread poll_thread;
    std::mutex mutex;
    std::filesystem::path device_path;  // the partition of the last mount; kept after unmounting
    std::filesystem::path mount_dir;    // fixed at construction
    bool ejected = false;               // keeps the drive unmounted until it is removed
    std::function<void(bool)> on_mounted;
    std::function<void(bool)> on_unmounted;
};
