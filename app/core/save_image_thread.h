// Snapshot writer: copies a frame on the caller's thread and writes it as a BMP
// file on a thread of its own, so the camera's streaming thread never waits for
// the USB flash drive.
#pragma once

#include "imagesource.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class save_image_thread {
public:
    // One queued image: compact rows, top line first, in the file's channel order
    // (red, green, blue; or grey).
    struct img_item {
        std::vector<uint8_t> pixels;
        uint32_t width = 0;
        uint32_t height = 0;
        uint32_t pitch = 0;       // bytes per line of pixels
        uint32_t image_type = 0;  // orv_imagesource::image_type of the frame
        std::filesystem::path directory;
    };

    save_image_thread();
    ~save_image_thread();
    save_image_thread(const save_image_thread&) = delete;
    save_image_thread& operator=(const save_image_thread&) = delete;

    // Copies the frame and queues it for directory; never touches the file system.
    // Types 1 (RGB24, blue first in memory), 2 (blue, green, red, unused byte) and
    // 4 (Y800); the frame's pitch may include padding. While more than 10 images
    // wait, the frame is dropped.
    void save_image(const orv_imagesource::image_descriptor& frame, std::filesystem::path directory);

    // The worker is writing an image.
    bool is_busy() const { return busy.load(); }

    // Worker thread only: the next name "kvr-lyvant-N.bmp" that nothing in the
    // directory open as directory_fd uses (a link counts, followed or not); N only
    // grows during a run.
    std::string get_filename(int directory_fd);

    // Worker thread only: writes one file; failures are logged and lose the image.
    void save_img_impl(std::shared_ptr<img_item> item);

private:
    void run();

    std::thread worker;
    std::deque<std::shared_ptr<img_item>> queue;
    std::mutex queue_mutex;
    // The pixels of the image written last, guarded by queue_mutex: the next frame of the same
    // size is copied into them without zero-filling or faulting in fresh pages first.
    std::vector<uint8_t> spare_pixels;
    std::mutex wake_mutex;
    std::condition_variable wake_condition;
    bool has_work = false;
    std::atomic<bool> running{true};
    int counter = 0;
    std::atomic<bool> busy{false};
};
