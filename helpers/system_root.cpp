// The system root: one path behind a mutex, read by polling threads and the writer.
#include "system_root.h"

#include <mutex>
#include <utility>

namespace fs = std::filesystem;

namespace helper {

namespace {

std::mutex root_mutex;
fs::path root_path = "/";

// An empty path installs "/"; a relative one resolves against the working directory, and "." and
// ".." parts are folded.
fs::path normalised(fs::path root) {
    if (root.empty()) return "/";
    return fs::absolute(root).lexically_normal();
}

}  // namespace

fs::path system_root() {
    std::lock_guard lock(root_mutex);
    return root_path;
}

fs::path system_path(const fs::path& absolute) {
    // The root is read once under the lock; with root "/srv/t", "/dev/disk" becomes
    // "/srv/t/dev/disk", since relative_path drops the leading "/".
    const fs::path root = system_root();
    if (root == "/") return absolute;
    return root / absolute.relative_path();
}

void set_system_root(fs::path root) {
    // Normalised before locking, so the working-directory lookup runs outside the mutex.
    fs::path value = normalised(std::move(root));
    std::lock_guard lock(root_mutex);
    root_path = std::move(value);
}

scoped_system_root::scoped_system_root(fs::path root) : previous_(system_root()) { set_system_root(std::move(root)); }

scoped_system_root::~scoped_system_root() { set_system_root(previous_); }

}  // namespace helper
