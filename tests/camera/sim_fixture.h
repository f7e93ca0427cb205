// Shared set-up for tests against the simulated camera: camera files and frame capture.
#pragma once

#include "linux_imagesource.h"
#include "testutil.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

namespace kvr_test {

// A camera entry of the simulation's camera file.
inline std::string sim_camera(const std::string& serial, const std::string& model, const std::string& extra = "")
{
    return R"({"serial":")" + serial + R"(","model":")" + model +
           R"(","formats":[{"media":"video/x-bayer","format":"rggb","sizes":[[64,48]],"framerate":["15/1","30/1"]}])" +
           (extra.empty() ? "" : "," + extra) + "}";
}

class sim_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        gst_init(nullptr, nullptr);
        unsetenv("KVR_SIM_CAMERAS");  // the built-in camera
    }
    void TearDown() override { unsetenv("KVR_SIM_CAMERAS"); }

    // Switches the simulation to a camera file holding these cameras (JSON objects, comma-separated).
    void use_cameras(const std::string& cameras)
    {
        write_cameras(cameras);
        setenv("KVR_SIM_CAMERAS", camera_file().c_str(), 1);
    }
    // Rewrites the camera file in place: the simulation sees it at its next enumeration.
    void write_cameras(const std::string& cameras)
    {
        const auto tmp = dir_ / "cameras.json.tmp";
        write_file(tmp, R"({"cameras":[)" + cameras + "]}");
        std::filesystem::rename(tmp, camera_file());
    }
    std::string camera_file() const { return (dir_ / "cameras.json").string(); }

private:
    temp_dir dir_;
};

// Collects frames delivered on the streaming thread.
class frame_sink {
public:
    void install(orv_imagesource::imagesource_base& source)
    {
        source.frame_callback = [this](const orv_imagesource::image_descriptor& d) {
            std::lock_guard lock(mutex_);
            last_ = d;
            last_.data = nullptr;
            pixels_.assign(d.data, d.data + static_cast<size_t>(d.pitch) * d.height);
            ++count_;
            cv_.notify_all();
        };
    }
    bool wait_for(int n, std::chrono::seconds limit = std::chrono::seconds(20))
    {
        std::unique_lock lock(mutex_);
        const int target = count_ + n;
        return cv_.wait_for(lock, limit, [&] { return count_ >= target; });
    }
    // Waits until `total` frames have arrived since install, counting those already seen.
    bool wait_until(int total, std::chrono::seconds limit = std::chrono::seconds(20))
    {
        std::unique_lock lock(mutex_);
        return cv_.wait_for(lock, limit, [&] { return count_ >= total; });
    }
    int count() const
    {
        std::lock_guard lock(mutex_);
        return count_;
    }
    orv_imagesource::image_descriptor last() const
    {
        std::lock_guard lock(mutex_);
        return last_;
    }
    std::vector<uint8_t> pixels() const
    {
        std::lock_guard lock(mutex_);
        return pixels_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    int count_ = 0;
    orv_imagesource::image_descriptor last_;
    std::vector<uint8_t> pixels_;
};

}  // namespace kvr_test
