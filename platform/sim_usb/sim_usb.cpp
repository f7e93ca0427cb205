// The mount stand-in: state, the recorded calls, the gate and the drive directory.
#include "sim_usb.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

namespace fs = std::filesystem;

namespace kvr_sim {

namespace {
// A program run polls for hours; the record keeps only its most recent calls.
constexpr std::size_t max_calls = 4096;
}  // namespace

sim_usb::sim_usb() = default;

sim_usb::sim_usb(fs::path drive) : drive_(drive.empty() ? fs::path() : fs::absolute(std::move(drive))) {}

std::string sim_usb::key(const fs::path& p) {
    std::string s = p.lexically_normal().native();
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

// The target becomes a link to the drive directory. Only an empty directory may
// stand there, as set-up leaves it, or the link of a run that ended mounted.
void sim_usb::record(call c) {
    if (calls_.size() >= max_calls) calls_.erase(calls_.begin());
    calls_.push_back(std::move(c));
}

int sim_usb::attach(const std::string& target) {
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(target, ec);
    if (!fs::is_directory(st) && !fs::is_symlink(st)) return ENOENT;
    fs::remove(target, ec);  // a directory goes only when empty
    if (ec) return ec.value();
    fs::create_directory_symlink(drive_, target, ec);
    if (ec) {
        std::error_code ignored;
        fs::create_directory(target, ignored);
        return ec.value();
    }
    return 0;
}

int sim_usb::detach(const std::string& target) {
    std::error_code ec;
    if (fs::is_symlink(fs::symlink_status(target, ec))) fs::remove(target, ec);
    if (!ec) fs::create_directory(target, ec);
    return ec ? ec.value() : 0;
}

int sim_usb::mount(const std::string& source, const std::string& target, const std::string& fstype,
                   unsigned long flags, const std::string& data) {
    int err = 0;
    {
        std::lock_guard lock(mutex_);
        record({"mount", source, target, fstype, flags, data});
        if (!accepted_.count(fstype)) err = EINVAL;
        else if (mounted_.count(key(target))) err = EBUSY;
        else if (!drive_.empty()) err = attach(target);
        if (err == 0) mounted_.insert(key(target));
    }
    errno = err;
    return err == 0 ? 0 : -1;
}

int sim_usb::umount2(const std::string& target, int flags) {
    int err = 0;
    {
        std::lock_guard lock(mutex_);
        record({"umount2", "", target, "", static_cast<unsigned long>(flags), ""});
        if (umount_error_ != 0) err = umount_error_;
        else if (!mounted_.count(key(target))) err = EINVAL;
        else if (!drive_.empty()) err = detach(target);
        if (err == 0) mounted_.erase(key(target));
    }
    errno = err;
    return err == 0 ? 0 : -1;
}

bool sim_usb::answer_then_wait(std::unique_lock<std::mutex>& lock, bool answer) {
    if (gate_closed_) {
        ++held_;
        gate_cv_.notify_all();
        gate_cv_.wait(lock, [this] { return !gate_closed_; });
        --held_;
    }
    return answer;
}

bool sim_usb::is_mount_point(const fs::path& dir) {
    std::unique_lock lock(mutex_);
    record({"is_mount_point", "", dir.native(), "", 0, ""});
    return answer_then_wait(lock, mounted_.count(key(dir)) > 0);
}

int sim_usb::open_directory(const fs::path& dir) {
    // The target's link to the drive is this stand-in's own mount: follow that one only.
    std::lock_guard lock(mutex_);
    const bool through_mount = !drive_.empty() && mounted_.count(key(dir)) > 0;
    return ::open(through_mount ? drive_.c_str() : dir.c_str(),
                  O_RDONLY | O_DIRECTORY | O_CLOEXEC | (through_mount ? 0 : O_NOFOLLOW));
}

// Mounted: the directory is one that is mounted now (with a drive directory, the
// drive itself); a pulled drive's old directory is none of them.
bool sim_usb::is_mount_point(int dir_fd) {
    std::unique_lock lock(mutex_);
    struct stat dir{};
    const bool known = ::fstat(dir_fd, &dir) == 0;
    std::error_code ec;
    const fs::path shown = known ? fs::read_symlink("/proc/self/fd/" + std::to_string(dir_fd), ec) : fs::path();
    record({"is_mount_point", "", shown.native(), "", 0, ""});
    bool answer = false;
    for (const std::string& target : mounted_) {
        struct stat there{};
        if (known && ::stat(target.c_str(), &there) == 0 && there.st_dev == dir.st_dev && there.st_ino == dir.st_ino)
            answer = true;
    }
    return answer_then_wait(lock, answer);
}

void sim_usb::pull(const fs::path& target) {
    std::lock_guard lock(mutex_);
    record({"pull", "", target.native(), "", 0, ""});
    mounted_.erase(key(target));
    if (drive_.empty()) return;
    detach(key(target));
    // The files move to a fresh directory under the drive's name; the old one goes.
    const fs::path fresh = drive_.native() + ".fresh";
    std::error_code ec;
    fs::create_directory(fresh, ec);
    for (const auto& entry : fs::directory_iterator(drive_, ec)) fs::rename(entry.path(), fresh / entry.path().filename(), ec);
    fs::remove(drive_, ec);
    fs::rename(fresh, drive_, ec);
}

void sim_usb::accept_types(std::set<std::string> types) {
    std::lock_guard lock(mutex_);
    accepted_ = std::move(types);
}

void sim_usb::fail_umount2(int err) {
    std::lock_guard lock(mutex_);
    umount_error_ = err;
}

void sim_usb::set_mounted(const fs::path& dir, bool is_mounted) {
    std::lock_guard lock(mutex_);
    if (is_mounted) mounted_.insert(key(dir));
    else mounted_.erase(key(dir));
}

void sim_usb::close_gate() {
    std::lock_guard lock(mutex_);
    gate_closed_ = true;
}

void sim_usb::open_gate() {
    {
        std::lock_guard lock(mutex_);
        gate_closed_ = false;
    }
    gate_cv_.notify_all();
}

void sim_usb::wait_until_held(int callers) {
    std::unique_lock lock(mutex_);
    gate_cv_.wait(lock, [&] { return held_ >= callers; });
}

std::vector<sim_usb::call> sim_usb::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

void sim_usb::clear_calls() {
    std::lock_guard lock(mutex_);
    calls_.clear();
}

bool sim_usb::mounted(const fs::path& dir) const {
    std::lock_guard lock(mutex_);
    return mounted_.count(key(dir)) > 0;
}

}  // namespace kvr_sim
