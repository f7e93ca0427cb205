// One simulated camera while it is plugged in: its live property values, faults and trigger.
#pragma once

#include "sim_desc.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace camsim {

// What the picture depends on, derived from the property values.
struct scene_params {
    double channel_gain[3] = {1.0, 1.0, 1.0}; // red, green, blue: exposure x gain x white balance
    double gamma = 1.0;
    bool invert = false;
    bool reverse_x = false;
    bool reverse_y = false;
};

enum class frame_wait { frame, flushing, lost };

class sim_camera {
public:
    explicit sim_camera(camera_desc desc);

    const std::string& serial() const { return desc_.serial; }
    const camera_desc& desc() const { return desc_; } // fixed while plugged in
    GstCaps* caps() const { return desc_.caps.get(); }

    // Faults and presence follow the camera file while the camera stays plugged in.
    void update_faults(const camera_desc& fresh);
    void unplug();
    bool lost() const { return lost_.load(); }
    bool start_fails() const { return start_fails_.load(); }
    std::int64_t stall_after_frames() const { return stall_after_.load(); }

    // Property calls; the GValue conventions are those of the library header.
    std::vector<std::string> property_names() const;
    const property_desc* find(const std::string& name) const;
    bool read(const std::string& name, GValue* value, GValue* min, GValue* max, GValue* def,
              GValue* step, GValue* flags) const;
    bool write(const std::string& name, const GValue* value);

    // Bumped by every write that may change the picture.
    std::uint64_t generation() const { return generation_.load(); }
    scene_params params() const;

    // Blocks the streaming thread until frame number `frame` is due: at the deadline
    // when free running, at a software trigger in trigger mode, never once the camera
    // stalls. Returns early when flushing is set (and notify() called) or the camera is lost.
    frame_wait wait_frame(const std::atomic<bool>& flushing,
                          std::chrono::steady_clock::time_point deadline, std::uint64_t frame);
    void notify();

private:
    int index_of(const std::string& name) const;
    bool bool_value(const char* name, bool fallback) const; // under mutex_
    double number_value(const char* name, double fallback) const;

    const camera_desc desc_;
    std::atomic<bool> lost_{false};
    std::atomic<bool> start_fails_{false};
    std::atomic<std::int64_t> stall_after_{-1};
    std::atomic<std::uint64_t> generation_{1};

    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<prop_value> values_; // by property index
    unsigned pending_triggers_ = 0;
    bool trigger_mode_ = false;
};

// The cameras known to the process, reloaded from the camera file on request.
class registry {
public:
    static registry& instance();

    // Reads the camera file again and returns the serials of the cameras plugged in.
    std::vector<std::string> enumerate();
    // A plugged-in camera by serial (the first one for an empty serial), reloading first
    // when asked to; nullptr when none.
    std::shared_ptr<sim_camera> find(const std::string& serial, bool reload);

private:
    void reload_locked();
    void apply_locked(const std::vector<camera_desc>& cams);

    std::mutex mutex_;
    bool loaded_ = false;
    std::vector<std::shared_ptr<sim_camera>> cameras_; // plugged in, in file order
};

} // namespace camsim
