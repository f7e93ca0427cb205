// Internals of the virtual card: buffer memory and the background PNG writer.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>

#include "virtual_drm.h"

namespace kvr_sim {

// The memory of one dumb buffer: a memfd, so that every mmap of it is a real
// shared mapping, plus one mapping of our own for the scan-out.
struct virtual_drm::storage {
    int memfd = -1;
    size_t size = 0;
    uint8_t* base = nullptr;

    static std::shared_ptr<storage> create(size_t size);
    ~storage();
};

using storage = virtual_drm::storage;

bool write_png_file(const rgb_image& image, const std::filesystem::path& path);

// Writes presented pictures off the caller's thread; a newer picture replaces one not yet written,
// unless that one is to be kept.
class png_writer {
public:
    png_writer(std::filesystem::path dir, bool series);
    ~png_writer();
    void submit(rgb_image image, uint64_t number, bool keep);
    // Returns once the writer has taken every kept picture but the newest.
    void wait_for_kept();

private:
    struct picture {
        rgb_image image;
        uint64_t number = 0;
        bool keep = false;
    };
    void run();
    size_t kept_waiting() const;  // under mutex_

    std::filesystem::path dir_;
    bool series_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<picture> pending_;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace kvr_sim
