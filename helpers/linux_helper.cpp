// Shell commands, argument-vector commands and remounting through "sudo mount".
#include "linux_helper.h"
#include "test_hooks.h"

#include <spdlog/spdlog.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

extern char** environ;

namespace linux {

namespace {

std::atomic<test_hooks::sync_function> sync_override{nullptr};

void sync_all() {
    if (auto fn = sync_override.load()) return fn();
    ::sync();
}

// The low seven bits are zero only when the child ended by exit (not a signal,
// and not the -1 of a failed start).
exec_result to_result(int status, int err) {
    if ((status & 0x7f) != 0) return {false, err};
    return {true, (status >> 8) & 0xff};
}

bool remount_filesystem_impl(std::string_view mount_point, std::string_view mode) {
    // Only absolute paths: anything else could be read by mount as an option.
    if (mount_point.empty() || mount_point.front() != '/') return false;
    std::string options = "remount,";
    options += mode;
    const exec_result r = exec_command({"sudo", "mount", "-o", options, std::string(mount_point)});
    if (!r.success || r.code != 0) return false;
    spdlog::trace("Succeeded in remounting '{}' with '{}'", mount_point, mode);
    return true;
}

int spawn(pid_t& pid, const std::vector<std::string>& argv, const posix_spawn_file_actions_t& actions,
          const posix_spawnattr_t& attributes) {
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    return posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), environ);
}

}  // namespace

void test_hooks::set_sync_function(sync_function fn) { sync_override.store(fn); }

exec_result exec_system(std::string command) {
    std::fflush(stdout);
    const int status = std::system(command.c_str());
    const int err = errno;
    std::fflush(stdout);
    return to_result(status, err);
}

exec_result exec_command(const std::vector<std::string>& argv, exec_stdin in) {
    if (argv.empty()) return {false, EINVAL};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    if (in == exec_stdin::detached) {
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    }

    std::fflush(stdout);
    pid_t pid = -1;
    int rc = spawn(pid, argv, actions, attributes);
    // The shell runs a file the kernel refuses as a script of its own; only for
    // files named by a path, so a name is never searched for a second time.
    if (rc == ENOEXEC && argv[0].find('/') != std::string::npos) {
        std::vector<std::string> with_shell{"/bin/sh", "--"};
        with_shell.insert(with_shell.end(), argv.begin(), argv.end());
        rc = spawn(pid, with_shell, actions, attributes);
    }
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (rc != 0) {
        std::fflush(stdout);
        // Answer as the shell would, so callers read both forms the same way.
        if (rc == ENOENT) return {true, 127};
        if (rc == EACCES || rc == ENOEXEC) return {true, 126};
        return {false, rc};
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno == EINTR) continue;
        const int err = errno;
        std::fflush(stdout);
        return {false, err};
    }
    std::fflush(stdout);
    return to_result(status, 0);
}

bool make_filesys_rw() { return remount_filesystem_impl("/", "rw"); }

bool make_filesys_ro() {
    sync_all();
    return remount_filesystem_impl("/", "ro");
}

bool remount_filesystem(std::string_view mount_point, remount_mode mode) {
    return remount_filesystem_impl(mount_point, mode == ro ? "ro" : "rw");
}

file_descriptor::~file_descriptor() {
    if (fd != -1) ::close(fd);
}

file_descriptor& file_descriptor::operator=(file_descriptor&& other) noexcept {
    if (this != &other) {
        if (fd != -1) ::close(fd);
        fd = other.fd;
        other.fd = -1;
    }
    return *this;
}

}  // namespace linux
