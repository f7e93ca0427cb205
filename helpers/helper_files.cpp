// Resource and settings directories, whole-file reads, atomic settings writes and the remount guards.
#include "helper.h"
#include "linux_helper.h"
#include "log_text.h"

#include <spdlog/spdlog.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <stdexcept>

namespace fs = std::filesystem;

namespace helper {

namespace {

// Written once by setup_directory_paths before any other thread exists.
fs::path resource_directory_;
fs::path propstore_directory_;
std::atomic<bool> need_filesystem_rw_lock_{false};

// One count per mount point, shared by every guard and settings writer in the
// process: the first holder remounts read-write, the last one read-only, so no
// holder ever sees the file system turned read-only under it.
class mount_holds {
public:
    void acquire(const std::string& mount_point) {
        if (!try_acquire(mount_point)) throw std::runtime_error("Failed to make filesystem rw");
    }
    // False, with nothing counted, when the first holder's remount fails.
    bool try_acquire(const std::string& mount_point) {
        std::lock_guard lock(mutex_);
        int& n = counts_[mount_point];
        if (n == 0 && !remount(mount_point, linux::rw)) return false;
        ++n;
        return true;
    }
    void release(const std::string& mount_point) {
        std::lock_guard lock(mutex_);
        int& n = counts_[mount_point];
        if (n == 0) return;
        if (--n == 0) remount(mount_point, linux::ro);  // a failure here is not retried
    }

private:
    static bool remount(const std::string& mount_point, linux::remount_mode mode) {
        if (mount_point == "/") return mode == linux::rw ? linux::make_filesys_rw() : linux::make_filesys_ro();
        return linux::remount_filesystem(mount_point, mode);
    }
    std::mutex mutex_;
    std::map<std::string, int> counts_;
};

mount_holds& holds() {
    static mount_holds instance;
    return instance;
}

const std::string root_mount = "/";
const std::string boot_mount = "/boot";

// A settings file is one plain name inside the settings directory.
bool is_plain_file_name(const fs::path& name) {
    const std::string& s = name.native();
    return !s.empty() && s != "." && s != ".." && s.find('/') == std::string::npos &&
           s.find('\0') == std::string::npos;
}

bool write_all(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool fsync_directory(const fs::path& dir) {
    linux::file_descriptor fd(::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return fd.fd >= 0 && ::fsync(fd.fd) == 0;
}

fs::path temporary_name_for(const fs::path& file) {
    static std::atomic<unsigned> serial{0};
    return file.parent_path() / ("." + file.filename().native() + ".tmp-" + std::to_string(::getpid()) + "-" +
                                 std::to_string(serial++));
}

[[noreturn]] void write_failed(const fs::path& file, const fs::path& tmp, const char* step) {
    const int err = errno;
    ::unlink(tmp.c_str());
    spdlog::debug("Writing '{}' failed at {}: {}", log_escaped(file.native()), step, std::strerror(err));
    throw std::runtime_error("Failed to write to : " + file.native());
}

// Power may fail at any moment: the new content goes to a temporary file that
// replaces the old one only once it is safely on disk.
void replace_file(const fs::path& file, const std::string& text) {
    const fs::path tmp = temporary_name_for(file);
    linux::file_descriptor fd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (fd.fd < 0) {
        spdlog::debug("Opening '{}' for write failed: {}", log_escaped(tmp.native()), std::strerror(errno));
        throw std::runtime_error("Failed to open for write : " + file.native());
    }
    if (!write_all(fd.fd, text)) write_failed(file, tmp, "write");
    if (::fsync(fd.fd) != 0) write_failed(file, tmp, "fsync");
    const int raw = fd.fd;
    fd.fd = -1;
    if (::close(raw) != 0) write_failed(file, tmp, "close");
    if (::rename(tmp.c_str(), file.c_str()) != 0) write_failed(file, tmp, "rename");
    if (!fsync_directory(file.parent_path())) write_failed(file, tmp, "directory fsync");
}

void save_text(const fs::path& file, const std::string& text) {
    filesys_rw_raii writable;
    replace_file(file, text);
    spdlog::info("Saving file {} succeeded", log_escaped(file.native()));
}

}  // namespace

filesys_rw_raii::filesys_rw_raii() {
    if (need_filesystem_rw_lock_.load()) holds().acquire(root_mount);
}

filesys_rw_raii::~filesys_rw_raii() {
    if (need_filesystem_rw_lock_.load()) holds().release(root_mount);
}

filesys_rw_hold::filesys_rw_hold() : held_(holds().try_acquire(root_mount)) {
    if (!held_) spdlog::error("Failed to make filesystem rw");
}

filesys_rw_hold::~filesys_rw_hold() {
    if (held_) holds().release(root_mount);
}

bootsys_rw_raii::bootsys_rw_raii() {
    if (need_filesystem_rw_lock_.load()) holds().acquire(boot_mount);
}

bootsys_rw_raii::~bootsys_rw_raii() {
    if (need_filesystem_rw_lock_.load()) holds().release(boot_mount);
}

void setup_directory_paths(fs::path resource, fs::path settings) {
    resource_directory_ = std::move(resource);
    propstore_directory_ = std::move(settings);
    if (fs::exists(fs::status(propstore_directory_))) {
        std::ofstream probe(propstore_directory_ / "write-test", std::ios::binary | std::ios::trunc);
        need_filesystem_rw_lock_ = !probe.is_open();
        return;
    }
    std::error_code ec;
    fs::create_directories(propstore_directory_, ec);
    if (!ec) {
        need_filesystem_rw_lock_ = false;
        return;
    }
    if (!linux::make_filesys_rw()) throw std::runtime_error("Failed to create settings directory");
    need_filesystem_rw_lock_ = true;
    fs::create_directories(propstore_directory_, ec);
    linux::make_filesys_ro();
    if (!fs::exists(fs::status(propstore_directory_))) throw std::runtime_error("Failed to create settings directory");
}

fs::path get_resource_directory() { return resource_directory_; }

std::string load_text_file(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in.is_open()) {
        spdlog::info("Failed to load file '{}'", log_escaped(file.native()));
        return "";
    }
    std::string content(static_cast<std::size_t>(fs::file_size(file)), '\0');
    in.read(content.data(), static_cast<std::streamsize>(content.size()));
    content.resize(static_cast<std::size_t>(in.gcount()));
    in.close();
    spdlog::info("Loading file '{}' succeeded", log_escaped(file.native()));
    return content;
}

std::string load_resource_text_file(const fs::path& relative) {
    return load_text_file(resource_directory_ / relative);
}

std::string load_propstore_text_file(const fs::path& relative) {
    const fs::path file = propstore_directory_ / relative;
    if (!is_plain_file_name(relative)) {
        spdlog::info("Failed to load file '{}'", log_escaped(file.native()));
        return "";
    }
    return load_text_file(file);
}

void save_propstore_text_file(const fs::path& relative, const std::string& text) {
    const fs::path file = propstore_directory_ / relative;
    if (!is_plain_file_name(relative)) throw std::runtime_error("Failed to open for write : " + file.native());
    save_text(file, text);
}

}  // namespace helper
