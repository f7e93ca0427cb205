// Shared helpers: time, text conversion, splitting, frame-rate counter, exit-status
// exception, locked queue, resource and settings directories, remount scope guards.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace helper {

// Milliseconds since the system clock's epoch (wall-clock time).
std::int64_t millisecs();

// UTF-8 <-> UCS-4. Invalid input throws std::range_error; an incomplete
// sequence at the very end of the input is dropped.
std::wstring utf8_to_wstring(const std::string& text);
std::string wstring_to_utf8(const std::wstring& text);

// Every separator is a boundary; empty pieces are kept ("" gives {""}).
std::vector<std::string> split(const std::string& text, char separator);

// Frames per second over windows of at least 1000 ms. Fed and read by one thread.
struct frame_counter {
    std::uint64_t last_ms = 0;
    std::int64_t frames = 0;
    float fps = 0.0f;

    // True when this frame closed a window and fps holds a new value.
    bool add_frame();
};

// Ends the process with exit_code: main catches it and returns the code.
class exit_process_exception : public std::runtime_error {
public:
    exit_process_exception(const std::string& message, int code) : std::runtime_error(message), exit_code(code) {}
    int exit_code;
};

// A queue whose every operation holds its mutex; nothing waits for elements.
template <typename T>
class concurrent_queue {
public:
    void push(const T& item) {
        std::lock_guard lock(mutex_);
        queue_.push_back(item);
    }
    bool try_pop(T& out) {
        std::lock_guard lock(mutex_);
        if (queue_.empty()) return false;
        out = queue_.front();
        queue_.pop_front();
        return true;
    }
    std::size_t size() {
        std::lock_guard lock(mutex_);
        return queue_.size();
    }

private:
    std::deque<T> queue_;
    std::mutex mutex_;
};

// Start-up: stores both directories, creates the settings directory and decides
// (probe file "write-test") whether writes there need "/" remounted read-write.
// A probe that is no regular file of its own (a link, a FIFO) counts as not writable.
void setup_directory_paths(std::filesystem::path resource, std::filesystem::path settings);
std::filesystem::path get_resource_directory();

// The largest settings or system file read; a larger one counts as missing.
inline constexpr std::size_t max_text_file_size = 16u << 20;

// The whole content of a regular file (a link to one counts) of at most max_text_file_size
// bytes; nothing, with the reason logged, for anything else: a FIFO or a device is neither
// waited on nor read, a directory never thrown over. A missing file is not logged here.
std::optional<std::string> read_regular_file(const std::filesystem::path& file);

// Whole-file reads through read_regular_file; "" (and an info log) when the file cannot be taken.
std::string load_text_file(const std::filesystem::path& file);
// A resource that exists but is no regular file throws std::runtime_error; a missing one reads as "".
std::string load_resource_text_file(const std::filesystem::path& relative);
// Settings files are single plain names inside the settings directory.
std::string load_propstore_text_file(const std::filesystem::path& relative);
// Replaces the file atomically; throws std::runtime_error on failure.
void save_propstore_text_file(const std::filesystem::path& relative, const std::string& text);

// Keep "/" (or "/boot") writable while alive, when start-up found the settings
// directory needs remounting. Guards and settings writers share one count per
// mount point: the first one in remounts read-write, the last one out read-only.
class filesys_rw_raii {
public:
    filesys_rw_raii();
    ~filesys_rw_raii();
    filesys_rw_raii(const filesys_rw_raii&) = delete;
    filesys_rw_raii& operator=(const filesys_rw_raii&) = delete;
};

// Keeps "/" writable while alive whatever start-up decided, for writes outside the
// settings directory (mount points, a mounted drive). Counts with the guards above.
// A failed remount is logged and not counted; the holder carries on regardless.
class filesys_rw_hold {
public:
    filesys_rw_hold();
    ~filesys_rw_hold();
    filesys_rw_hold(const filesys_rw_hold&) = delete;
    filesys_rw_hold& operator=(const filesys_rw_hold&) = delete;

    bool held() const { return held_; }

private:
    bool held_;
};

class bootsys_rw_raii {
public:
    bootsys_rw_raii();
    ~bootsys_rw_raii();
    bootsys_rw_raii(const bootsys_rw_raii&) = delete;
    bootsys_rw_raii& operator=(const bootsys_rw_raii&) = delete;
};

}  // namespace helper
