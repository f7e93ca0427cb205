// A camera property model made by hand for the settings dialogs' tests, and a camera source that
// builds it: every interface counts its reads and records its writes, availability may follow an
// automatic switch as the camera's does, and the source can drop its model as a format change does.
#pragma once

#include "imagesource.h"

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace settings_test {

using namespace orv_imagesource;

// What every fake interface shares: availability and a count of the camera reads.
struct fake_state {
    bool reachable = true;                       // false: the camera does not answer
    std::shared_ptr<property_switch> auto_lock;  // when set, available only while it is off
    int reads = 0;

    bool is_available()
    {
        ++reads;
        return reachable && !(auto_lock && auto_lock->get_value());
    }
};

struct fake_range : property_range, fake_state {
    fake_range(int lo, int hi, int v, int d) : minimum(lo), maximum(hi), value(v), preset(d) {}
    bool available() override { return is_available(); }
    int get_default() override { return preset; }
    int get_value() override { return ++reads, value; }
    void set_value(int v) override { writes.push_back(v), value = v; }
    int get_minimum() override { return minimum; }
    int get_maximum() override { return maximum; }
    int minimum, maximum, value, preset;
    std::vector<int> writes;
};

struct fake_abs : property_abs, fake_state {
    fake_abs(float lo, float hi, float v, float d, int linear) : minimum(lo), maximum(hi), value(v), preset(d)
    {
        linear_scale = linear;
    }
    bool available() override { return is_available(); }
    float get_default() override { return preset; }
    float get_value() override { return ++reads, value; }
    void set_value(float v) override { writes.push_back(v), value = v; }
    float get_minimum() override { return minimum; }
    float get_maximum() override { return maximum; }
    float minimum, maximum, value, preset;
    std::vector<float> writes;
};

struct fake_switch : property_switch, fake_state {
    fake_switch(bool v, bool d) : value(v), preset(d) {}
    bool available() override { return is_available(); }
    bool get_default() override { return preset; }
    bool get_value() override { return ++reads, value; }
    void set_value(bool v) override { writes.push_back(v), value = v; }
    bool value, preset;
    std::vector<bool> writes;
};

struct fake_list : property_list, fake_state {
    fake_list(std::vector<std::string> entries, std::string v, std::string d)
        : value(std::move(v)), preset(std::move(d))
    {
        values = std::move(entries);
    }
    bool available() override { return is_available(); }
    std::string get_default() override { return preset; }
    std::string get_value() override { return ++reads, value; }
    void set_value(std::string v) override { writes.push_back(v), value = std::move(v); }
    std::string value, preset;
    std::vector<std::string> writes;
};

struct fake_push : property_push, fake_state {
    bool available() override { return is_available(); }
    void push() override { ++pushes; }
    int pushes = 0;
};

// Builds items, elements and interfaces with their back pointers, in the order given.
class model_builder {
public:
    model_builder& item(const std::string& name, const std::string& category, property_item_type type)
    {
        auto i = std::make_shared<property_item>();
        i->name = name;
        i->category = category;
        i->type = type;
        items.push_back(i);
        return *this;
    }
    // An element of the last item with these interfaces.
    model_builder& element(const std::string& name, property_element_type type,
                           std::vector<std::shared_ptr<property_interface>> interfaces)
    {
        auto e = std::make_shared<property_element>();
        e->item = items.back().get();
        e->name = name;
        e->type = type;
        for (auto& itf : interfaces) {
            itf->element = e.get();
            e->interfaces.push_back(itf);
        }
        items.back()->elements.push_back(e);
        return *this;
    }

    std::vector<std::shared_ptr<property_item>> items;
};

// Element types without a name of their own.
inline constexpr property_element_type element_type(int v) { return static_cast<property_element_type>(v); }

// A source whose property model comes from `make_model`, afresh at every init_properties, as the
// camera's does after a format change.
class fake_source : public imagesource_base {
public:
    std::function<std::vector<std::shared_ptr<property_item>>()> make_model;
    std::wstring model_name = L"Fake Cam";
    float rate = 30.0f;
    int builds = 0;

    void init_properties() override
    {
        ++builds;
        properties = make_model ? make_model() : std::vector<std::shared_ptr<property_item>>{};
    }
    // What the source does on a format or rate change and on close.
    void drop_model() { properties.clear(); }

    std::vector<std::wstring> devices() override { return {model_name}; }
    void open(std::wstring const&) override {}
    void close() override { drop_model(); }
    void start() override {}
    void stop() override {}
    std::wstring name() override { return model_name; }
    std::string filename() override { return "fake"; }
    bool is_open() override { return true; }
    bool is_valid() override { return true; }
    bool live_video_running() override { return true; }
    std::string serialnumber() override { return "FAKE0001"; }
    std::vector<video_format> videoformat_descs() override { return {}; }
    video_format videoformat_current() override { return {}; }
    void set_videoformat(std::string const&) override { drop_model(); }
    std::vector<float> framerates() override { return {rate}; }
    float framerate() override { return rate; }
    void set_framerate(float fps) override
    {
        rate = fps;
        drop_model();
    }
};

}  // namespace settings_test
