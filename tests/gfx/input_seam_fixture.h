// A test seam for the input reader: keyboard entries in a temporary directory, each device a socket pair.
#pragma once

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "linux_input.h"
#include "testutil.h"

// After linux_input.h: from here on KEY_ENTER and friends are the kernel's macros.
#include <linux/input.h>

namespace orvgx {
// Reaches private members of linux_input so a test can run one pass of the hotplug poll function
// on its own thread and count the open keyboards.
struct linux_input_test_access {
    static void scan(linux_input& in) { in.keyboard_hotplug_thread_poll_func(); }
    static size_t keyboards(linux_input& in)
    {
        // Holds devices_mutex so the count agrees with a scan that may be adding or closing
        // keyboards on another thread at the same time.
        std::lock_guard lock(in.devices_mutex);
        return in.keyboards.size();
    }
};
}  // namespace orvgx

namespace kvr_test {

// Each plugged path maps to a UNIX stream socket pair. The reader gets a dup of the second end;
// the test writes events into the first end and reads back whatever the reader wrote. Keyboard
// directory entries are empty files in the temp dir.
class socket_seam : public orvgx::input_seam {
public:
    ~socket_seam() override
    {
        // Only the seam's own ends are closed here; the dups handed out belong to the reader's
        // file_descriptor objects.
        for (auto& [path, fds] : pairs_) {
            ::close(fds.first);
            ::close(fds.second);
        }
    }

    std::string keyboard_directory() const override { return dir_.path().string(); }
    std::string mouse_path() const override { return (dir_ / "event-mouse").string(); }

    std::optional<orvgx::hid_device_handle> open_input_device(const std::string& path) override
    {
        std::lock_guard lock(mutex_);
        // Counted before the lookup, so refused and unknown paths also count as open attempts.
        ++opens_;
        auto it = pairs_.find(path);
        if (it == pairs_.end() || refused_.count(path) != 0)
            return std::nullopt;
        // The dup gives the reader its own descriptor, so when the reader closes it the seam's
        // pair stays open.
        return orvgx::hid_device_handle{linux::file_descriptor(::dup(it->second.second)), path};
    }

    // A device whose reader end the seam hands out; keyboards also get a directory entry.
    std::string plug(const std::string& name, bool entry = true)
    {
        const std::string path = (dir_ / name).string();
        // Without an entry the path is reachable through open_input_device but does not show up in
        // the directory listing.
        if (entry)
            write_file(path, "");
        int fds[2];
        // Nonblocking ends let written_back's read loop and the reader's drain stop on an empty
        // socket instead of waiting.
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds) != 0)
            throw std::runtime_error("socketpair failed");
        std::lock_guard lock(mutex_);
        pairs_[path] = {fds[0], fds[1]};
        return path;
    }
    std::string plug_mouse() { return plug("event-mouse", false); }
    // Only the directory entry goes; the pair stays, so a test can still write to a keyboard the
    // reader has dropped.
    void unplug(const std::string& path) { std::filesystem::remove(path); }
    void refuse(const std::string& path, bool on)
    {
        std::lock_guard lock(mutex_);
        on ? (void)refused_.insert(path) : (void)refused_.erase(path);
    }
    int opens() const { return opens_.load(); }

    void send(const std::string& path, uint16_t type, uint16_t code, int32_t value)
    {
        input_event ev{};
        ev.type = type;
        ev.code = code;
        ev.value = value;
        if (::write(writer(path), &ev, sizeof ev) != static_cast<ssize_t>(sizeof ev))
            throw std::runtime_error("test event not written");
    }
    void key(const std::string& path, uint16_t code, int32_t value) { send(path, EV_KEY, code, value); }

    // Everything the reader wrote back to the device.
    std::vector<input_event> written_back(const std::string& path)
    {
        std::vector<input_event> out;
        input_event ev{};
        // Stops at the first read that does not return a whole event, which includes an empty
        // nonblocking socket returning -1.
        while (::read(writer(path), &ev, sizeof ev) == static_cast<ssize_t>(sizeof ev))
            out.push_back(ev);
        return out;
    }

private:
    int writer(const std::string& path)
    {
        std::lock_guard lock(mutex_);
        // at throws for a path that was never plugged.
        return pairs_.at(path).first;
    }

    temp_dir dir_;
    std::mutex mutex_;
    std::map<std::string, std::pair<int, int>> pairs_;  // path -> {test end, reader end}
    std::set<std::string> refused_;
    std::atomic<int> opens_{0};
};

}  // namespace kvr_test
