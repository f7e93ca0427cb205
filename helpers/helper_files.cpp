// Resource and settings directories, whole-file reads, atomic settings writes and the remount guards.
#include "helper.h"
#include "linux_helper.h"
#include "log_text.h"

#include <spdlog/spdlog.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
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
    // A leftover of an earlier run under the name goes first, a link as a link;
    // whatever appears there in between is refused, never written through.
    ::unlink(tmp.c_str());
    linux::file_descriptor fd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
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

// Why a settings or system file is not taken; its name may hold anything.
void not_using(const fs::path& file, const std::string& why) {
    spdlog::info("Not using '{}': {}", log_escaped(file.native()), why);
}

const std::string too_large = "larger than " + std::to_string(max_text_file_size) + " bytes";

// To the end of the file, whatever its size said: device-tree files report sizes of their own.
std::optional<std::string> read_to_end(int fd, const fs::path& file, std::size_t size) {
    std::string content(std::max<std::size_t>(size + 1, 4096), '\0');
    std::size_t have = 0;
    for (;;) {
        if (have == content.size()) content.resize(std::min(2 * content.size(), max_text_file_size + 1));
        const ssize_t n = ::read(fd, content.data() + have, content.size() - have);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            not_using(file, std::strerror(errno));
            return std::nullopt;
        }
        if (n == 0) break;
        have += static_cast<std::size_t>(n);
        if (have > max_text_file_size) {
            not_using(file, too_large);
            return std::nullopt;
        }
    }
    content.resize(have);
    return content;
}

// The probe must be a plain file of our own: a link is never followed (its
// target would be emptied), a FIFO never waited on.
bool probe_writable(const fs::path& probe) {
    const linux::file_descriptor fd(
        ::open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666));
    struct stat st {};
    if (fd.fd >= 0 && ::fstat(fd.fd, &st) == 0 && S_ISREG(st.st_mode)) return true;
    if (::lstat(probe.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) not_using(probe, "not a regular file");
    return false;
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
        need_filesystem_rw_lock_ = !probe_writable(propstore_directory_ / "write-test");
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

std::optional<std::string> read_regular_file(const fs::path& file) {
    // O_NONBLOCK: a FIFO must not hold the open until a writer comes; fstat then turns it away.
    const linux::file_descriptor fd(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (fd.fd < 0) {
        if (errno != ENOENT) not_using(file, std::strerror(errno));
        return std::nullopt;
    }
    struct stat st {};
    if (::fstat(fd.fd, &st) != 0) {
        not_using(file, std::strerror(errno));
        return std::nullopt;
    }
    if (!S_ISREG(st.st_mode)) {
        not_using(file, "not a regular file");
        return std::nullopt;
    }
    if (static_cast<std::uintmax_t>(st.st_size) > max_text_file_size) {
        not_using(file, too_large);
        return std::nullopt;
    }
    return read_to_end(fd.fd, file, static_cast<std::size_t>(st.st_size));
}

std::string load_text_file(const fs::path& file) {
    std::optional<std::string> content = read_regular_file(file);
    if (!content) {
        spdlog::info("Failed to load file '{}'", log_escaped(file.native()));
        return "";
    }
    spdlog::info("Loading file '{}' succeeded", log_escaped(file.native()));
    return std::move(*content);
}

std::string load_resource_text_file(const fs::path& relative) {
    const fs::path file = resource_directory_ / relative;
    // The program's own data: only a missing file reads as empty; one that is there but no
    // regular file fails the caller, as a read error does.
    std::error_code ec;
    const fs::file_status st = fs::status(file, ec);
    if (!ec && fs::exists(st) && !fs::is_regular_file(st)) {
        not_using(file, "not a regular file");
        throw std::runtime_error("Failed to load file: " + file.native());
    }
    return load_text_file(file);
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
