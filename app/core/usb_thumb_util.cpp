// USB flash drive watcher: finding the drive under /dev/disk/by-id, the mount
// state machine, and mounting with the file-system types a drive may carry.
#include "core/usb_thumb_util.h"

#include "core/mount_ops.h"
#include "helper.h"
#include "linux_helper.h"
#include "log_text.h"
#include "system_root.h"

#include <spdlog/spdlog.h>

#include <sys/mount.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <system_error>

namespace fs = std::filesystem;

namespace {

constexpr const char* file_system_types[] = {"vfat", "ext2", "ext3", "ext4", "btrfs", "jfs", "xfs", "iso9660"};
constexpr const char* mount_data = "uid=1000,gid=1000";
// The drive is untrusted removable media: nothing on it runs or acts as a device.
constexpr unsigned long mount_flags = MS_NOSUID | MS_NODEV | MS_NOEXEC;

struct candidate {
    std::string partition;  // e.g. "sda1"
    std::string name;       // the by-id entry's full path
};

// A SCSI disk partition name: "sd", letters, digits ("sda1", "sdaa1").
bool is_partition_name(const std::string& s)
{
    if (s.size() < 4 || s.compare(0, 2, "sd") != 0)
        return false;
    std::size_t i = 2;
    while (i < s.size() && s[i] >= 'a' && s[i] <= 'z')
        ++i;
    if (i == 2 || i == s.size())
        return false;
    for (; i < s.size(); ++i)
        if (s[i] < '0' || s[i] > '9')
            return false;
    return true;
}

// The first first-partition link of a USB drive, in directory order. A directory
// that cannot be listed or a link that cannot be read counts as no drive.
std::optional<candidate> find_candidate()
{
    std::error_code ec;
    fs::directory_iterator it(helper::system_path("/dev/disk/by-id/"), ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        // The entry's own name: the system root's path must not make a link look like a drive.
        const std::string entry = it->path().filename().native();
        if (entry.find("usb-") == std::string::npos || entry.find("-part1") == std::string::npos)
            continue;
        std::error_code link_ec;
        const fs::path target = fs::read_symlink(it->path(), link_ec);
        if (link_ec)
            continue;
        std::string partition = target.filename().native();
        if (is_partition_name(partition))
            return candidate{std::move(partition), it->path().native()};
    }
    return std::nullopt;
}

std::string error_text(int err) { return std::error_code(err, std::generic_category()).message(); }

void print_line(const std::string& text)
{
    std::fputs(text.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

}  // namespace

usb_thumb_util::usb_thumb_util() : usb_thumb_util(polling::automatic) {}

usb_thumb_util::usb_thumb_util(polling mode) : mount_dir(helper::system_path("/media/kvr-lyvant-images"))
{
    {
        helper::filesys_rw_hold writable;
        linux::exec_command({"sudo", "mkdir", mount_dir.native()});
        linux::exec_command({"sudo", "chown", "-R", "pi:pi", mount_dir.native()});
    }
    if (mode == polling::automatic)
        poll_thread.start([this] { return poll(); }, std::chrono::milliseconds(1000));
}

usb_thumb_util::~usb_thumb_util()
{
    poll_thread.stop();
    std::lock_guard lock(mutex);
    unmount_impl();
}

helper::polling_thread::result usb_thumb_util::poll()
{
    std::lock_guard lock(mutex);
    try {
        const std::optional<candidate> found = find_candidate();
        if (!found) {
            ejected = false;
            if (mounted || !device_name.empty()) {
                spdlog::info("lost usb thumb: {}", helper::log_escaped(device_name));
                unmount_impl();
            }
        } else if (app::mount_system().is_mount_point(mount_dir)) {
            if (device_name != found->name) {
                spdlog::info("invalid usb thumb : {}", helper::log_escaped(device_name));
                unmount_impl();
                mount_impl(found->partition, found->name);
            }
        } else if (!ejected) {
            unmount_impl();
            mount_impl(found->partition, found->name);
        }
    } catch (const std::exception& e) {
        // A throwing callback must not end the program from the poll thread.
        spdlog::error("USB flash drive poll failed: {}", e.what());
    }
    return helper::polling_thread::continue_polling;
}

void usb_thumb_util::mount_impl(std::string partition, std::string name)
{
    spdlog::info("- mount usb thumb {}", helper::log_escaped(name));
    helper::filesys_rw_hold writable;
    const fs::path source = helper::system_path("/dev/") / partition;
    int err = 0;
    for (const char* type : file_system_types) {
        if (app::mount_system().mount(source.native(), mount_dir.native(), type, mount_flags, mount_data) == 0) {
            print_line(std::string("USB thumb(") + type + ") mounted successfully. ");
            device_path = source;
            device_name = std::move(name);
            mounted = true;
            if (on_mounted)
                on_mounted(true);
            return;
        }
        err = errno;
    }
    print_line("Failed to mount USB thumb: " + error_text(err));
}

void usb_thumb_util::unmount_impl()
{
    if (device_path.empty())
        return;
    spdlog::info("- umount usb thumb {}", helper::log_escaped(device_name));
    helper::filesys_rw_hold writable;
    if (app::mount_system().umount2(mount_dir.native(), MNT_FORCE) != 0)
        print_line("unmount_impl: Failed to unmount USB thumb: " + error_text(errno));
    else
        print_line("unmount_impl: umount2 ok.");
    device_name.clear();
    mounted = false;
    if (on_unmounted)
        on_unmounted(false);
}
