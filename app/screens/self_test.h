// The on-device self test: a fixed list of items that drive the display and the camera through the
// operations the user has, one step at a time on the GUI thread, each at a minimum interval.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class main_model;

enum test_status : int { test_succeeded = 0, test_failed = 1, test_running = 2 };

class test_item_base {
public:
    test_item_base(std::string name_, std::uint32_t steps_, std::uint32_t interval_ms_)
        : name(std::move(name_)), steps(steps_), interval_ms(interval_ms_)
    {
    }
    virtual ~test_item_base() = default;
    // One repetition: 0 success, 1 failure. The display is the About dialog's drmGraphics.
    virtual int step(main_model* model, void* display) = 0;

    std::string name;
    std::uint32_t steps;
    std::uint32_t interval_ms;  // minimum time between two steps
};

// Each mode of the monitor in turn; the display stays in the last one set.
class test_hdmi_formats : public test_item_base {
public:
    test_hdmi_formats() : test_item_base("test hdmi formats", 10, 2000) {}
    int step(main_model* model, void* display) override;
    unsigned position = 0;
};

class test_start_stop : public test_item_base {
public:
    test_start_stop() : test_item_base("start/stop test", 20, 250) {}
    int step(main_model* model, void* display) override;
};

// Each video format in turn, starting with the second.
class test_videoformat_framerate : public test_item_base {
public:
    test_videoformat_framerate() : test_item_base("videoformat change test", 50, 250) {}
    int step(main_model* model, void* display) override;
    unsigned position = 0;
};

class test_open_close : public test_item_base {
public:
    test_open_close() : test_item_base("open / close", 20, 250) {}
    int step(main_model* model, void* display) override;
};

// The model's running flag follows stop and start; a reopened camera starts in its best format.
class test_model_status : public test_item_base {
public:
    test_model_status() : test_item_base("model status flags", 2, 100) {}
    int step(main_model* model, void* display) override;
};

class test_manager {
public:
    test_manager();

    // At most one item step per call; test_running while the run goes on. The callbacks may be empty.
    test_status step(main_model* model, void* display, const std::function<void(float)>& progress,
                     const std::function<void(test_status)>& item_done,
                     const std::function<void(const std::string&)>& item_started);

    std::vector<std::shared_ptr<test_item_base>> items;
    unsigned position = 0;   // the current item
    unsigned remaining = 0;  // its steps still to do
    std::int64_t last_step_ms = 0;
    bool running = false;
    bool start_pending = false;  // the current item's first step is still to come
    test_status status = test_running;
};
