// Snapshot writer: the bounded queue, its worker and the BMP file writing.
#include "core/save_image_thread.h"

#include "core/mount_ops.h"
#include "helper.h"
#include "linux_helper.h"
#include "pipeline/memcpy_image.h"

#include <fmt/format.h>
#include <spdlog/spdlog.h>
#include <stb_image_write.h>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <system_error>

namespace fs = std::filesystem;

namespace {

constexpr std::size_t max_waiting = 10;  // one more is still accepted: the queue holds up to 11

// Bytes per pixel of the frame; 0 for types the writer does not take.
uint32_t frame_bytes_per_pixel(uint32_t type)
{
    switch (type) {
    case orv_imagesource::RGB24: return 3;
    case orv_imagesource::RGB32: return 4;
    case orv_imagesource::Y800: return 1;
    default: return 0;
    }
}

std::string error_text(int err) { return std::error_code(err, std::generic_category()).message(); }

// stb hands the encoded file over in small pieces: gather them and write in
// large blocks, keeping the first error. The file is made new inside the open
// directory, never through a link.
class bmp_file {
public:
    bmp_file(int directory_fd, const std::string& file_name, const fs::path& name)
        : directory_(directory_fd), file_name_(file_name), name_(name)
    {
        fd_ = ::openat(directory_, file_name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd_ < 0)
            throw std::runtime_error(fmt::format("{}: {}", name.native(), error_text(errno)));
        buffer_.reserve(block);
    }
    ~bmp_file()
    {
        if (fd_ >= 0)
            ::close(fd_);
        if (!done_)
            ::unlinkat(directory_, file_name_.c_str(), 0);
    }
    bmp_file(const bmp_file&) = delete;
    bmp_file& operator=(const bmp_file&) = delete;

    static void append(void* context, void* data, int size)
    {
        auto* self = static_cast<bmp_file*>(context);
        if (self->error_ != 0 || size <= 0)
            return;
        const auto* bytes = static_cast<const uint8_t*>(data);
        self->buffer_.insert(self->buffer_.end(), bytes, bytes + size);
        if (self->buffer_.size() >= block)
            self->flush();
    }

    // Everything on the drive and the file closed; throws (and the file goes) otherwise.
    void finish()
    {
        flush();
        if (error_ == 0 && ::fsync(fd_) != 0)
            error_ = errno;
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0 && error_ == 0)
            error_ = errno;
        if (error_ != 0)
            throw std::runtime_error(fmt::format("{}: {}", name_.native(), error_text(error_)));
        done_ = true;
    }

private:
    static constexpr std::size_t block = 1 << 16;

    void flush()
    {
        std::size_t done = 0;
        while (error_ == 0 && done < buffer_.size()) {
            const ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                error_ = errno;
            else if (n == 0)
                error_ = EIO;
            else
                done += static_cast<std::size_t>(n);
        }
        buffer_.clear();
    }

    int directory_;
    std::string file_name_;
    fs::path name_;
    int fd_ = -1;
    int error_ = 0;
    bool done_ = false;
    std::vector<uint8_t> buffer_;
};

}  // namespace

save_image_thread::save_image_thread()
{
    worker = std::thread(&save_image_thread::run, this);
    pthread_setname_np(worker.native_handle(), "snapshot-writer");
}

save_image_thread::~save_image_thread()
{
    running = false;
    // The image being written is finished; those still waiting are not.
    std::size_t dropped = 0;
    {
        std::lock_guard lock(queue_mutex);
        dropped = queue.size();
        queue.clear();
    }
    if (dropped > 0)
        spdlog::warn("Snapshot writer stopping: {} queued images dropped", dropped);
    {
        std::lock_guard lock(wake_mutex);
        has_work = true;
    }
    wake_condition.notify_all();
    worker.join();
}

void save_image_thread::save_image(const orv_imagesource::image_descriptor& frame, fs::path directory)
{
    const uint32_t in_bpp = frame_bytes_per_pixel(frame.type);
    if (in_bpp == 0 || frame.width == 0 || frame.height == 0 || frame.data == nullptr ||
        frame.pitch < std::size_t{frame.width} * in_bpp) {
        spdlog::error("failed to save image: {}\n", fmt::format("unusable frame (type {}, {}x{}, pitch {})", frame.type,
                                                                frame.width, frame.height, frame.pitch));
        return;
    }
    auto item = std::make_shared<img_item>();
    {
        std::lock_guard lock(queue_mutex);
        if (queue.size() > max_waiting)
            return;
        item->pixels = std::move(spare_pixels);
        spare_pixels.clear();
    }

    const uint32_t out_bpp = frame.type == orv_imagesource::Y800 ? 1 : 3;
    item->width = frame.width;
    item->height = frame.height;
    item->pitch = frame.width * out_bpp;
    item->image_type = frame.type;
    item->directory = std::move(directory);
    // Every byte is written below: only bytes beyond the reused pixels are filled first.
    item->pixels.resize(std::size_t{item->pitch} * frame.height);

    // Runs on the frame thread under the display's plane mutex: one pass, blue and red
    // exchanged (and an unused fourth byte dropped) by the image library's kernel.
    if (out_bpp == 3) {
        img::copy_bgr_to_rgb24(item->pixels.data(), item->pitch, frame.data, static_cast<std::ptrdiff_t>(frame.pitch),
                               static_cast<int>(frame.width), static_cast<int>(frame.height), static_cast<int>(in_bpp));
    } else {
        const uint8_t* src = frame.data;
        uint8_t* dst = item->pixels.data();
        for (uint32_t y = 0; y < frame.height; ++y, src += frame.pitch, dst += item->pitch)
            std::memcpy(dst, src, item->pitch);
    }

    {
        std::lock_guard lock(queue_mutex);
        queue.push_back(std::move(item));
    }
    {
        std::lock_guard lock(wake_mutex);
        has_work = true;
    }
    wake_condition.notify_all();
}

std::string save_image_thread::get_filename(int directory_fd)
{
    for (;;) {
        std::string candidate = fmt::format("kvr-lyvant-{}.bmp", counter);
        ++counter;
        struct stat st {};
        if (::fstatat(directory_fd, candidate.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
            continue;
        if (errno != ENOENT)
            throw std::runtime_error(fmt::format("{}: {}", candidate, error_text(errno)));
        return candidate;
    }
}

void save_image_thread::save_img_impl(std::shared_ptr<img_item> item)
{
    try {
        // A pulled drive leaves an empty directory on the SD card: never write there.
        // The check, the name and the file all go through this one descriptor, so a
        // drive pulled after the check fails the write instead of moving it to the card.
        app::mount_ops& mounts = app::mount_system();
        const linux::file_descriptor directory(mounts.open_directory(item->directory));
        if (directory.fd < 0)
            throw std::runtime_error(fmt::format("{}: {}", item->directory.native(), error_text(errno)));
        if (!mounts.is_mount_point(directory.fd))
            throw std::runtime_error(fmt::format("no drive mounted at {}", item->directory.native()));
        fs::path name;
        {
            helper::filesys_rw_hold writable;
            const std::string file_name = get_filename(directory.fd);
            name = item->directory / file_name;
            bmp_file file(directory.fd, file_name, name);
            const int comp = static_cast<int>(item->pitch / item->width);
            if (!stbi_write_bmp_to_func(&bmp_file::append, &file, static_cast<int>(item->width),
                                        static_cast<int>(item->height), comp, item->pixels.data()))
                throw std::runtime_error(fmt::format("{}: the image could not be encoded", name.native()));
            file.finish();
        }
        spdlog::info("Saved snapshot {}", name.native());
    } catch (const std::exception& e) {
        spdlog::error("failed to save image: {}\n", e.what());
    }
}

void save_image_thread::run()
{
    while (running) {
        try {
            {
                std::unique_lock lock(wake_mutex);
                wake_condition.wait(lock, [this] { return has_work; });
                has_work = false;
            }
            std::shared_ptr<img_item> item;
            {
                std::lock_guard lock(queue_mutex);
                if (!queue.empty()) {
                    item = std::move(queue.front());
                    queue.pop_front();
                }
            }
            if (item) {
                busy = true;
                save_img_impl(item);
                {
                    std::lock_guard lock(queue_mutex);
                    if (spare_pixels.empty())
                        spare_pixels = std::move(item->pixels);
                }
                item.reset();
                busy = false;
            }
            bool more = false;
            {
                std::lock_guard lock(queue_mutex);
                more = !queue.empty();
            }
            if (more) {
                {
                    std::lock_guard lock(wake_mutex);
                    has_work = true;
                }
                wake_condition.notify_all();
            }
        } catch (const std::exception& e) {
            busy = false;
            spdlog::error("error in save_image_thread: {}\n", e.what());
            break;
        }
    }
    std::lock_guard lock(queue_mutex);
    queue.clear();
}
