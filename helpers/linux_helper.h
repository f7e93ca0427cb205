// Shell commands, commands from argument vectors, remounting file systems, and an owned file descriptor.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#ifdef linux
#undef linux  // GNU's old predefined macro would rename the namespace below
#endif

namespace linux {

struct exec_result {
    bool success;  // the command ended normally, whatever its exit status
    int code;      // its exit status (0-255) when success, else errno
};

// Runs a constant command line through the shell. Never build the line from
// variable words: use exec_command for those.
exec_result exec_system(std::string command);

// What a command inherits of the caller's standard input and terminal.
// detached: standard input is /dev/null and the command runs in a new session
// without a controlling terminal, so no question it asks can wait for an answer.
enum class exec_stdin { inherit, detached };

// Runs argv[0] (searched on PATH) with exactly these arguments, no shell in between.
// Same result meaning as exec_system, including the shell's 127 for a program
// that is not found and 126 for one that cannot be executed; a file named by a
// path that the kernel cannot execute (a script without "#!") runs under /bin/sh,
// as the shell would run it.
exec_result exec_command(const std::vector<std::string>& argv, exec_stdin in = exec_stdin::inherit);

enum remount_mode { ro = 0, rw = 1 };  // any value other than 0 counts as rw

// "/" read-write; true on success.
bool make_filesys_rw();
// sync() first, then "/" read-only; true on success.
bool make_filesys_ro();
// Remounts an absolute mount point; no sync. Relative mount points are refused (false).
bool remount_filesystem(std::string_view mount_point, remount_mode mode);

// Owns one descriptor; -1 means none.
class file_descriptor {
public:
    explicit file_descriptor(int fd_ = -1) : fd(fd_) {}
    ~file_descriptor();
    file_descriptor(file_descriptor&& other) noexcept : fd(other.fd) { other.fd = -1; }
    file_descriptor& operator=(file_descriptor&& other) noexcept;
    file_descriptor(const file_descriptor&) = delete;
    file_descriptor& operator=(const file_descriptor&) = delete;

    int fd;
};

}  // namespace linux
