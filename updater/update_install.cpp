// Update step: mount the stick read-only, find the archive, unpack it beside the
// program directory, run its install script, leave the marker, reboot.
#include "update_install.h"

#include "linux_helper.h"
#include "log_text.h"
#include "updater_settings.h"

#include <spdlog/spdlog.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace fs = std::filesystem;

std::string g_pmounted_usbstick_device_name;

namespace {

// Makes "/" read-only again when a writable stretch ends, by any way.
struct filesys_ro_at_end {
    filesys_ro_at_end() = default;
    filesys_ro_at_end(const filesys_ro_at_end&) = delete;
    filesys_ro_at_end& operator=(const filesys_ro_at_end&) = delete;
    ~filesys_ro_at_end() { linux::make_filesys_ro(); }
};

fs::path temp_dir_for(const updater_dirs& dirs, const std::string& hash) { return dirs.base / ("kvr-lyvant-" + hash); }

// The hash names a directory that is emptied and the marker file: one plain name only.
bool hash_is_plain_name(const std::string& hash) {
    if (hash.empty() || hash == "." || hash == "..") return false;
    return std::all_of(hash.begin(), hash.end(), [](unsigned char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
               c == '-';
    });
}

// Installing empties the temporary directory; it must never be a directory the system lives in.
bool may_install(const updater_dirs& dirs, const update_file_desc& update) {
    if (!hash_is_plain_name(update.hash)) {
        spdlog::error("Refusing update '{}': its hash '{}' may hold only letters, digits, '.', '_' and '-'",
                      helper::log_escaped(update.file.string()), helper::log_escaped(update.hash));
        return false;
    }
    // unzip reads these in its archive argument as a pattern and would open other files.
    if (update.file.string().find_first_of("*?[") != std::string::npos) {
        spdlog::error("Refusing update '{}': unzip would read its name as a wildcard",
                      helper::log_escaped(update.file.string()));
        return false;
    }
    const fs::path temp = fs::weakly_canonical(temp_dir_for(dirs, update.hash));
    for (const fs::path& kept : {dirs.program, dirs.base / "kvr-lyvant-settings", dirs.base}) {
        if (temp == fs::weakly_canonical(kept)) {
            spdlog::error("Refusing update '{}': it would unpack into '{}'", helper::log_escaped(update.file.string()),
                          kept.string());
            return false;
        }
    }
    return true;
}

// Steps 1-4: the device, the mount point, the read-only mount and the search.
std::optional<update_file_desc> mount_and_find() {
    const std::string& device = updater_settings::stick_device();
    const fs::path& mount_point = updater_settings::stick_mount_point();
    std::error_code ec;
    const fs::file_status st = fs::status(device, ec);
    if (st.type() == fs::file_type::none || st.type() == fs::file_type::not_found) {
        spdlog::info("No USBStick under '{}' found", device);
        return std::nullopt;
    }
    if (!fs::exists(mount_point, ec)) {
        if (!fs::create_directories(mount_point, ec) && ec) {
            if (!linux::make_filesys_rw()) throw std::runtime_error("Failed to create stick directory");
            filesys_ro_at_end ro;
            fs::create_directories(mount_point, ec);
        }
    }
    if (!fs::exists(mount_point, ec)) {
        spdlog::error("Creating '{}' failed completely, bailing.", mount_point.string());
        return std::nullopt;
    }
    linux::exec_command({"pumount", device}, linux::exec_stdin::detached);
    const linux::exec_result mounted =
        linux::exec_command({"pmount", "-r", device, mount_point.filename().string()}, linux::exec_stdin::detached);
    // Only the mount point decides: pmount also fails for a stick that is already mounted.
    if (!fs::exists(mount_point, ec)) {
        spdlog::info("pmount success_value={}, result={}", mounted.success, mounted.code);
        return std::nullopt;
    }
    g_pmounted_usbstick_device_name = device;
    spdlog::info("pmount success={}, result={}, exists", mounted.success, mounted.code);
    return find_update_in_directory(mount_point);
}

// Whatever sits at the temporary path goes, a link as a link: its target is not ours.
void clear_temp_dir(const fs::path& temp) {
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(temp, ec);
    if (st.type() == fs::file_type::not_found || st.type() == fs::file_type::none) return;
    if (fs::is_symlink(st))
        fs::remove(temp, ec);
    else
        fs::remove_all(temp, ec);
    if (ec) spdlog::error("Removed temp_dir='{}' failed. ec={}", temp.string(), ec.message());
}

[[noreturn]] void fail_marker(const fs::path& marker, const std::string& why) {
    spdlog::error("Cannot create the marker '{}': {}", marker.string(), why);
    throw std::runtime_error("Failed to create lock file");
}

// The marker is made through the unpack directory's own descriptor, never by a
// path the archive could have redirected: whatever the archive put under its
// name goes first (a link as a link), and O_EXCL | O_NOFOLLOW refuse anything
// that appears there in between.
void create_marker(const linux::file_descriptor& temp_dir, const fs::path& temp, const std::string& hash) {
    const fs::path marker = temp / hash;
    struct stat st {};
    if (::fstatat(temp_dir.fd, hash.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISDIR(st.st_mode)) fail_marker(marker, "the unpacked tree holds a directory of that name");
        spdlog::warn("Replacing '{}' from the archive with the marker: it is a {}", marker.string(),
                     S_ISLNK(st.st_mode) ? "symbolic link" : S_ISREG(st.st_mode) ? "file" : "special file");
        if (::unlinkat(temp_dir.fd, hash.c_str(), 0) != 0 && errno != ENOENT) fail_marker(marker, std::strerror(errno));
    }
    const int fd = ::openat(temp_dir.fd, hash.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) fail_marker(marker, std::strerror(errno));
    ::close(fd);
}

// Step 8: unpack, run the script, leave the marker. True when installed.
bool install(const updater_dirs& dirs, const update_file_desc& update) {
    if (!linux::make_filesys_rw()) spdlog::error("Failed to change filesys to ReadWrite");
    filesys_ro_at_end ro;

    const fs::path temp = temp_dir_for(dirs, update.hash);
    clear_temp_dir(temp);
    fs::create_directories(temp);
    const linux::file_descriptor temp_dir(::open(temp.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (temp_dir.fd < 0) throw std::runtime_error("Cannot open '" + temp.string() + "': " + std::strerror(errno));

    // Absolute paths only, so no word can pass for an option; no -: or -^, so unzip
    // keeps refusing members with "../" or an absolute path. Detached, so that no
    // question (a full disk, a password) waits for an answer from our console.
    const linux::exec_result unzipped =
        linux::exec_command({"unzip", "-o", update.file.string(), "-d", temp.string()}, linux::exec_stdin::detached);
    if (!unzipped.success || unzipped.code != 0) {
        spdlog::error("Failed to execute unzip call");
        return false;
    }

    const fs::path script = temp / update_script_name;
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(script, ec);
    if (st.type() != fs::file_type::not_found) {
        if (!fs::is_regular_file(st)) {
            spdlog::error("Update script '{}' is not a regular file, not running it", script.string());
            return false;
        }
        const linux::exec_result ran = linux::exec_command({script.string()}, linux::exec_stdin::detached);
        if (!ran.success || ran.code != 0) {
            spdlog::error("Failed to execute update shell script ('{}')", script.string());
            return false;
        }
    }

    create_marker(temp_dir, temp, update.hash);
    return true;
}

void update_step(const updater_dirs& dirs) {
    const std::optional<update_file_desc> update = mount_and_find();
    if (!update) {
        spdlog::warn("Did not find update file");
        unmount_usbstick();
        return;
    }
    spdlog::info("Found update file '{}'", helper::log_escaped(update->file.string()));
    // Runs first, so an empty hash (the program directory itself) counts as installed.
    if (fs::exists(dirs.program / update->hash)) {
        spdlog::warn("Version already installed");
        unmount_usbstick();
        return;
    }
    const bool installed = may_install(dirs, *update) && install(dirs, *update);
    unmount_usbstick();
    if (!installed) return;
    spdlog::warn("Rebooting, due to successfully installing update");
    linux::exec_system("sudo reboot");
}

}  // namespace

updater_dirs dirs_from_argv0(const char* argv0) {
    const fs::path given = argv0 && *argv0 ? argv0 : "kvr-lyvant-updater";
    std::error_code ec;
    fs::path self = fs::absolute(given, ec);
    if (ec) self = given;  // no current directory left: keep what we were given
    self = self.lexically_normal();
    updater_dirs dirs;
    dirs.program = self.parent_path();
    dirs.base = dirs.program.parent_path();
    return dirs;
}

std::optional<update_file_desc> find_update_in_directory(const fs::path& directory) {
    for (const fs::directory_entry& entry : fs::directory_iterator(directory)) {
        std::error_code ec;
        if (!entry.is_regular_file(ec)) continue;
        const fs::path& path = entry.path();
        if (path.extension() != update_package_ext) continue;
        const std::string stem = path.stem().string();
        const std::size_t underscore = stem.rfind('_');
        if (underscore == std::string::npos) continue;
        update_file_desc found{path, stem.substr(underscore + 1)};
        spdlog::info("Found file '{}' with hash '{}'", helper::log_escaped(found.file.string()),
                     helper::log_escaped(found.hash));
        return found;
    }
    return std::nullopt;
}

void unmount_usbstick() {
    if (g_pmounted_usbstick_device_name.empty()) return;
    linux::exec_command({"pumount", g_pmounted_usbstick_device_name}, linux::exec_stdin::detached);
    g_pmounted_usbstick_device_name.clear();
}

void run_update_step(const updater_dirs& dirs) {
    try {
        update_step(dirs);
    } catch (const std::exception& e) {
        spdlog::error("Failed update process. Exception: {}", e.what());
        unmount_usbstick();
    }
}
