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
#include <type_traits>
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

// The properties the keyboard shortcuts use; each write is reported.
struct image_switch : property_switch {
    bool value = false;
    std::function<void(bool)> on_set;
    bool available() override { return true; }
    bool get_default() override { return false; }
    bool get_value() override { return value; }
    void set_value(bool v) override
    {
        value = v;
        if (on_set) on_set(v);
    }
};

struct gamma_value : property_range {
    int value = 100;
    int minimum = 10;
    int maximum = 500;
    int default_value = 100;
    std::function<void(int)> on_set;
    bool available() override { return true; }
    int get_default() override { return default_value; }
    int get_value() override { return value; }
    void set_value(int v) override
    {
        value = v;
        if (on_set) on_set(v);
    }
    int get_minimum() override { return minimum; }
    int get_maximum() override { return maximum; }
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
    // As the real source: an opening leaves the property list empty until init_properties builds it.
    bool lazy_properties = false;
    // The camera's trigger mode as the next property list finds it.
    bool trigger_mode_on = false;
    // Runs at the start of every filename() call (a test may throw from it).
    std::function<void()> on_filename;
    // Which of "Gamma", "Reverse X", "Reverse Y" and "Invert Image" the next opening builds; their
    // writes are recorded as "set <name> <value>".
    std::vector<std::string> image_properties;
    // Runs at the start of every property look-up (a test may throw from it); look-ups by item type.
    std::function<void(property_item_type)> on_lookup;
    mutable std::map<property_item_type, int> lookups;

    // Camera state.
    bool opened = false;
    bool live = false;
    video_format current;
    float rate = 0.0f;
    std::shared_ptr<trigger> trigger_switch;
    std::shared_ptr<gain> gain_range;
    std::shared_ptr<gamma_value> gamma;
    std::shared_ptr<image_switch> reverse_x, reverse_y, invert;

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
        trigger_switch->value = trigger_mode_on;
        gain_range = std::make_shared<gain>();
        add_item("Trigger Mode", property_item_type::trigger_mode, trigger_switch);
        add_item("Gain", property_item_type::gain, gain_range);
        gamma.reset();
        reverse_x.reset();
        reverse_y.reset();
        invert.reset();
        auto noted = [this](const std::string& name) {
            return [this, name](auto v) {
                if constexpr (std::is_same_v<decltype(v), bool>)
                    record("set " + name + (v ? " true" : " false"));
                else
                    record("set " + name + " " + std::to_string(v));
            };
        };
        for (const std::string& name : image_properties) {
            if (name == "Gamma") {
                gamma = std::make_shared<gamma_value>();
                gamma->on_set = noted(name);
                add_item(name, property_item_type::gamma, gamma);
            } else {
                auto sw = std::make_shared<image_switch>();
                sw->on_set = noted(name);
                if (name == "Reverse X") {
                    reverse_x = sw;
                    add_item(name, property_item_type::reverse_x, sw, property_element_type::reverse_x);
                } else if (name == "Reverse Y") {
                    reverse_y = sw;
                    add_item(name, property_item_type::reverse_y, sw, property_element_type::reverse_y);
                } else {
                    invert = sw;
                    add_item(name, property_item_type::invert_image, sw);
                }
            }
        }
    }

    std::shared_ptr<property_interface> find_interface(property_item_type item, property_element_type element,
                                                       property_interface_type kind) const override
    {
        ++lookups[item];
        if (on_lookup) on_lookup(item);
        return imagesource_base::find_interface(item, element, kind);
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
        if (!lazy_properties) init_properties();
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
        if (lazy_properties) properties.clear();
        live = false;
        opened = false;
        current = {};
        rate = 0.0f;
    }
    void add_item(const std::string& name, property_item_type type, std::shared_ptr<property_interface> itf,
                  property_element_type element_type = property_element_type::value)
    {
        auto item = std::make_shared<property_item>();
        item->name = name;
        item->type = type;
        auto element = std::make_shared<property_element>();
        element->item = item.get();
        element->name = name;
        element->type = element_type;
        itf->element = element.get();
        element->interfaces.push_back(itf);
        item->elements.push_back(element);
        properties.push_back(item);
    }

    mutable std::mutex mutex_;
    std::vector<std::string> calls_;
};

}  // namespace app_test
