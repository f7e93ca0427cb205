// A camera source that records every operation and follows the real source's rules
// (open before format, format before live, no format or rate change while live).
#pragma once

#include "imagesource.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace app_test {

using namespace orv_imagesource;

inline video_format format_of(uint32_t w, uint32_t h, uint32_t type, const std::string& name = "")
{
    const uint32_t bpp = type == RGB24 ? 3 : type == RGB32 ? 4 : (type >= Y16 ? 2 : 1);
    return {w, h, bpp, type, name.empty() ? std::to_string(type) + "@" + std::to_string(w) + "x" + std::to_string(h) : name};
}

struct trigger : property_switch {
    bool value = false;
    bool available() override { return true; }
    bool get_default() override { return false; }
    bool get_value() override { return value; }
    void set_value(bool v) override { value = v; }
};

struct gain : property_range {
    int value = 10;
    bool available() override { return true; }
    int get_default() override { return 10; }
    int get_value() override { return value; }
    void set_value(int v) override { value = v; }
    int get_minimum() override { return 0; }
    int get_maximum() override { return 100; }
};

class recording_source : public imagesource_base {
public:
    // What the camera offers: device names, formats in order, rates per format name.
    std::vector<std::wstring> device_list{L"Cam One", L"Cam Two"};
    std::vector<video_format> formats{format_of(1920, 1080, RGGB8), format_of(640, 480, RGGB8)};
    std::vector<float> rates{15.0f, 30.0f, 60.0f};
    std::map<std::string, std::vector<float>> rates_by_format;  // overrides `rates`
    std::string model_name = "Cam One";
    // Failures to play: a message makes the operation throw std::runtime_error.
    std::string open_error;
    std::string start_error;
    std::string set_videoformat_error;
    // A format change puts the property values back to their defaults, as cameras do.
    bool format_resets_properties = false;
    // Runs at the start of every filename() call (a test may throw from it).
    std::function<void()> on_filename;

    // Camera state.
    bool opened = false;
    bool live = false;
    video_format current;
    float rate = 0.0f;
    std::shared_ptr<trigger> trigger_switch;
    std::shared_ptr<gain> gain_range;

    // Every call, in order: "devices", "open Cam One", "set_videoformat 5@1920x1080", "set_framerate 60",
    // "start", "stop", "close"; queries are not recorded.
    std::vector<std::string> calls() const
    {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    // Lets a test interleave its own events (a view's calls) with the camera's.
    void note(const std::string& event) { record(event); }
    void clear_calls()
    {
        std::lock_guard lock(mutex_);
        calls_.clear();
    }

    // Builds a property list with a trigger-mode item (switch) and a gain item (range).
    void init_properties() override
    {
        properties.clear();
        trigger_switch = std::make_shared<trigger>();
        gain_range = std::make_shared<gain>();
        add_item("Trigger Mode", property_item_type::trigger_mode, trigger_switch);
        add_item("Gain", property_item_type::gain, gain_range);
    }

    std::vector<std::wstring> devices() override
    {
        record("devices");
        return device_list;
    }
    void open(std::wstring const& name) override
    {
        record("open " + std::string(name.begin(), name.end()));
        close_camera();
        if (!open_error.empty()) {
            throw std::runtime_error(open_error);
        }
        opened = true;
        init_properties();
    }
    void close() override
    {
        record("close");
        close_camera();
    }
    void start() override
    {
        record("start");
        if (!opened) throw std::runtime_error("no device open.");
        if (current.name.empty()) throw std::runtime_error("device not valid.");
        if (!start_error.empty()) throw std::runtime_error(start_error);
        live = true;
    }
    void stop() override
    {
        record("stop");
        live = false;
    }
    std::wstring name() override { return opened ? std::wstring(model_name.begin(), model_name.end()) : L""; }
    std::string filename() override
    {
        if (on_filename) on_filename();
        return opened ? model_name : "";
    }
    bool is_open() override { return opened; }
    bool is_valid() override { return opened && !current.name.empty(); }
    bool live_video_running() override { return live; }
    std::string serialnumber() override { return opened ? "REC0001" : ""; }
    std::vector<video_format> videoformat_descs() override { return opened ? formats : std::vector<video_format>{}; }
    video_format videoformat_current() override { return current; }
    void set_videoformat(std::string const& name) override
    {
        record("set_videoformat " + name);
        if (!opened) throw std::runtime_error("No device opened.");
        if (live) throw std::runtime_error("Videoformat: Option is not available in live mode");
        if (!set_videoformat_error.empty()) throw std::runtime_error(set_videoformat_error);
        for (const auto& f : formats) {
            if (f.name == name) {
                current = f;
                if (format_resets_properties && gain_range) gain_range->value = gain_range->get_default();
                return;
            }
        }
        throw std::runtime_error("Videoformat: Value is not available.");
    }
    std::vector<float> framerates() override
    {
        auto it = rates_by_format.find(current.name);
        return it != rates_by_format.end() ? it->second : rates;
    }
    float framerate() override { return rate; }
    void set_framerate(float fps) override
    {
        record("set_framerate " + number(fps));
        if (live) throw std::runtime_error("fps value not valid");
        for (float r : framerates()) {
            if (r == fps) {
                rate = fps;
                return;
            }
        }
        throw std::runtime_error("fps value not valid");
    }

    static std::string number(float v)
    {
        std::string s = std::to_string(v);
        s.erase(s.find_last_not_of('0') + 1);
        if (s.back() == '.') s.pop_back();
        return s;
    }

private:
    void record(const std::string& call)
    {
        std::lock_guard lock(mutex_);
        calls_.push_back(call);
    }
    void close_camera()
    {
        live = false;
        opened = false;
        current = {};
        rate = 0.0f;
    }
    void add_item(const std::string& name, property_item_type type, std::shared_ptr<property_interface> itf)
    {
        auto item = std::make_shared<property_item>();
        item->name = name;
        item->type = type;
        auto element = std::make_shared<property_element>();
        element->item = item.get();
        element->name = name;
        element->type = property_element_type::value;
        itf->element = element.get();
        element->interfaces.push_back(itf);
        item->elements.push_back(element);
        properties.push_back(item);
    }

    mutable std::mutex mutex_;
    std::vector<std::string> calls_;
};

}  // namespace app_test
