// A camera source with a fixed, in-memory property model, for the device-state tests.
#pragma once

#include "imagesource.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace fake {

using namespace orv_imagesource;

// Every value write, in order: "<element>/<kind>=<value>".
inline std::vector<std::string>& write_log()
{
    // One function-local log shared by every interface of every source in the process, so writes
    // from all tests go into the same vector. Nothing in this header clears it, which leaves that
    // to each test.
    static std::vector<std::string> log;
    return log;
}

// Available unless the item's auto switch (element type 0) is on.
inline bool unlocked(property_interface& itf);

// Numeric interface with public fields a test can change directly. It is available only while
// unlocked() holds and min differs from max. With the defaults 0..1000 that depends only on the
// auto switch, while setting min equal to max hides it. set_value stores any int without clamping
// to min or max.
struct range : property_range {
    int value = 0, def = 0, min = 0, max = 1000;
    bool available() override { return unlocked(*this) && min != max; }
    int get_default() override { return def; }
    int get_value() override { return value; }
    void set_value(int v) override
    {
        value = v;
        // Dereferences element, so the interface must have been attached through add(), which sets
        // it. For example, setting Exposure Auto Reference to 128 logs "Exposure Auto
        // Reference/range=128".
        write_log().push_back(element->name + "/range=" + std::to_string(v));
    }
    int get_minimum() override { return min; }
    int get_maximum() override { return max; }
};

struct abs : property_abs {
    float value = 0.0f;
    bool available() override { return unlocked(*this); }
    float get_default() override { return 0.0f; }
    float get_value() override { return value; }
    void set_value(float v) override
    {
        value = v;
        // std::to_string prints a float with six decimals, so writing 0.0005f logs "Exposure Time
        // (us)/abs=0.000500".
        write_log().push_back(element->name + "/abs=" + std::to_string(v));
    }
    float get_minimum() override { return 0.0f; }
    float get_maximum() override { return 1e6f; }
};

struct toggle : property_switch {
    bool value = false;
    // For the Exposure Auto switch itself, unlocked() returns true because its element is of type
    // auto_mode, so the switch stays writable while it is on.
    bool available() override { return unlocked(*this); }
    bool get_default() override { return false; }
    bool get_value() override { return value; }
    void set_value(bool v) override
    {
        value = v;
        write_log().push_back(element->name + "/switch=" + (v ? "1" : "0"));
    }
};

struct list : property_list {
    std::string value;
    bool available() override { return unlocked(*this); }
    // The default is the first entry of values, or "" when values is empty. set_value does not
    // check the new string against values.
    std::string get_default() override { return values.empty() ? "" : values[0]; }
    std::string get_value() override { return value; }
    void set_value(std::string v) override
    {
        value = v;
        write_log().push_back(element->name + "/list=" + v);
    }
};

struct button : property_push {
    int pushes = 0;
    // Always available and never logged, even under an active auto switch. Tests read pushes
    // instead of write_log().
    bool available() override { return true; }
    void push() override { ++pushes; }
};

// An interface is locked only when its item has an auto_mode element with a toggle switch that is
// on. If there is no element or no item, or the element is the auto switch itself, the interface
// counts as unlocked.
inline bool unlocked(property_interface& itf)
{
    if (!itf.element || !itf.element->item || itf.element->type == property_element_type::auto_mode) {
        return true;
    }
    // The first auto_mode element whose switch is a toggle decides the result. For example,
    // turning Exposure Auto on locks both interfaces of Exposure Time (us) and Exposure Auto
    // Reference, while Gamma, whose item has no auto element, stays unlocked.
    for (const auto& e : itf.element->item->elements) {
        if (e->type == property_element_type::auto_mode) {
            // A switch that is not a toggle fails the cast, and the scan moves on.
            if (auto s = std::dynamic_pointer_cast<toggle>(e->find_interface(PT_SWITCH))) {
                return !s->value;
            }
        }
    }
    return true;
}

class source : public imagesource_base {
public:
    // The model: Exposure {Exposure Time (us) [range, abs], Exposure Auto [switch], Exposure Auto Reference [range]},
    // Trigger Mode {Trigger Mode [switch], Trigger Polarity [list], Software Trigger [push]}, Gamma {Gamma [abs]},
    // Whitebalance {} and Device {Device User ID}.
    void init_properties() override
    {
        // Clearing first means each call rebuilds fresh objects with the values below and drops
        // any earlier writes. write_log() is not reset. init_calls lets tests count rebuilds.
        ++init_calls;
        properties.clear();
        auto exposure = add_item("Exposure", property_item_type::exposure);
        auto& time = add_element(*exposure, "Exposure Time (us)", property_element_type::value);
        add<range>(time).value = 500;
        add<abs>(time).value = 0.0005f;
        add<toggle>(add_element(*exposure, "Exposure Auto", property_element_type::auto_mode)).value = false;
        add<range>(add_element(*exposure, "Exposure Auto Reference", property_element_type::exposure_auto_reference)).value = 128;
        auto trigger = add_item("Trigger Mode", property_item_type::trigger_mode);
        add<toggle>(add_element(*trigger, "Trigger Mode", property_element_type::trigger_mode)).value = true;
        // The default (values[0]) is "Falling Edge" while the current value is "Rising Edge", so
        // default and value differ on purpose.
        auto& polarity = add<list>(add_element(*trigger, "Trigger Polarity", property_element_type::trigger_polarity));
        polarity.values = {"Falling Edge", "Rising Edge"};
        polarity.value = "Rising Edge";
        add<button>(add_element(*trigger, "Software Trigger", property_element_type::software_trigger));
        auto gamma = add_item("Gamma", property_item_type::gamma);
        add<abs>(add_element(*gamma, "Gamma", property_element_type::value)).value = 1.0f;
        // Whitebalance gets no elements, and Device gets one element with no interfaces.
        add_item("Whitebalance", property_item_type::whitebalance);
        auto device = add_item("Device", property_item_type::unknown);
        add_element(*device, "Device User ID", property_element_type::unknown);
    }

    // Returns the first interface castable to T on any element with that exact name, across all
    // items. Item names are not searched. Exposure Time (us) holds both a range and an abs, so
    // find<range> and find<abs> on that name return different objects. Throws std::logic_error
    // when nothing matches.
    template <class T>
    T& find(const std::string& element_name)
    {
        for (const auto& item : properties) {
            for (const auto& e : item->elements) {
                if (e->name != element_name) {
                    continue;
                }
                for (const auto& itf : e->interfaces) {
                    if (auto t = std::dynamic_pointer_cast<T>(itf)) {
                        return *t;
                    }
                }
            }
        }
        throw std::logic_error("no such interface: " + element_name);
    }

    std::vector<std::wstring> devices() override { return {L"Fake"}; }
    void open(std::wstring const&) override {}
    void close() override {}
    void start() override
    {
        ++starts;
        live = true;
    }
    void stop() override
    {
        ++stops;
        live = false;
    }
    std::wstring name() override { return L"Fake"; }
    std::string filename() override { return "Fake"; }
    bool is_open() override { return true; }
    bool is_valid() override { return true; }
    bool live_video_running() override { return live; }
    std::string serialnumber() override { return "F1"; }
    std::vector<video_format> videoformat_descs() override { return {}; }
    // Only the last field follows set_videoformat. The other values stay fixed whatever format was
    // chosen.
    video_format videoformat_current() override { return {1920, 1080, 3, RGB24, format}; }
    void set_videoformat(std::string const& name) override
    {
        // Only these two names are accepted. Any other name throws, and format keeps its previous
        // value.
        if (name != "RGB24 (1920x1080)" && name != "MONO8 (640x480)") {
            throw std::runtime_error("Videoformat: Value is not available.");
        }
        format = name;
    }
    std::vector<float> framerates() override { return {}; }
    float framerate() override { return rate; }
    void set_framerate(float fps) override
    {
        // Exact float comparisons, so a rate passes only if it equals one of these float literals.
        // On a throw, rate keeps its previous value.
        if (fps != 30.0f && fps != 29.97f && fps != 15.0f) {
            throw std::runtime_error("fps value not valid");
        }
        rate = fps;
    }

    // Public state for tests to read or preset: the chosen format and rate, and how often start,
    // stop and init_properties ran.
    std::string format = "RGB24 (1920x1080)";
    float rate = 29.97f;
    bool live = false;
    int starts = 0, stops = 0, init_calls = 0;

private:
    std::shared_ptr<property_item> add_item(const std::string& name, property_item_type type)
    {
        auto item = std::make_shared<property_item>();
        item->name = name;
        item->type = type;
        // Items are appended, so properties keeps the order in which init_properties adds them.
        properties.push_back(item);
        return item;
    }
    property_element& add_element(property_item& item, const std::string& name, property_element_type type)
    {
        auto e = std::make_shared<property_element>();
        // A raw back-pointer into the item owned by properties. It stays valid only until
        // properties.clear() drops that item.
        e->item = &item;
        e->name = name;
        e->type = type;
        item.elements.push_back(e);
        return *e;
    }
    template <class T>
    T& add(property_element& e)
    {
        auto itf = std::make_shared<T>();
        // The back-pointer lets set_value log the element name and lets unlocked() reach the
        // item's auto switch.
        itf->element = &e;
        e.interfaces.push_back(itf);
        return *itf;
    }
};

}  // namespace fake
