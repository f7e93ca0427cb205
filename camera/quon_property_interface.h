// The property model's interfaces bound to a camera property: every call reads or writes through the library.
#pragma once

#include "gst_ptr.h"
#include "property_model.h"
#include "quon_helper.h"

#include <string>

namespace orv_imagesource {

// The part every camera interface shares. It keeps its own reference to the camera element, so an
// interface that outlives its model (or the pipeline) still reaches a valid element.
class quon_property_interface {
public:
    quon_property_interface(GstElement* camera, std::string property_name);
    quon_property_interface(const quon_property_interface&) = delete;
    quon_property_interface& operator=(const quon_property_interface&) = delete;

    // Re-reads all six values; false (and `info` unchanged) when the camera cannot answer now.
    bool update_internal();
    // Throws std::runtime_error when the camera refuses the value.
    void set_internal_value(const GValue& value);
    void set_internal_value(bool value);
    void set_internal_value(int value);
    void set_internal_value(float value);
    void set_internal_value(const std::string& value);
    // Auto modes lock manual values: the availability rule for the interface of `element`.
    bool get_available_internal(property_element& element);
    // The camera reports it read-only now; false when it cannot answer.
    bool flagged_read_only();

    element_ptr camera_element;
    std::string name;  // the camera's own property name
    quon_helper::quon_property_info info;
};

class quon_range_interface : public quon_property_interface, public property_range {
public:
    quon_range_interface(GstElement* camera, property_element* owner, std::string property_name);
    bool available() override;
    bool read_only() override { return flagged_read_only(); }
    int get_default() override;
    int get_value() override;
    void set_value(int value) override;
    int get_minimum() override;
    int get_maximum() override;
    int get_stepsize() override;
};

class quon_abs_interface : public quon_property_interface, public property_abs {
public:
    quon_abs_interface(GstElement* camera, property_element* owner, std::string property_name);
    bool available() override;
    bool read_only() override { return flagged_read_only(); }
    float get_default() override;
    float get_value() override;
    void set_value(float value) override;
    float get_minimum() override;
    float get_maximum() override;
};

// An integer property in microseconds shown in seconds.
class quon_range_abs_wrapper_interface : public quon_property_interface, public property_abs {
public:
    quon_range_abs_wrapper_interface(GstElement* camera, property_element* owner, std::string property_name);
    bool available() override;
    bool read_only() override { return flagged_read_only(); }
    float get_default() override;
    float get_value() override;
    void set_value(float value) override;
    float get_minimum() override;
    float get_maximum() override;
};

class quon_switch_interface : public quon_property_interface, public property_switch {
public:
    quon_switch_interface(GstElement* camera, property_element* owner, std::string property_name);
    bool available() override;
    bool read_only() override { return flagged_read_only(); }
    bool get_default() override;
    bool get_value() override;
    void set_value(bool value) override;
};

class quon_list_interface : public quon_property_interface, public property_list {
public:
    quon_list_interface(GstElement* camera, property_element* owner, std::string property_name);
    bool available() override;
    bool read_only() override { return flagged_read_only(); }
    std::string get_default() override;
    std::string get_value() override;
    void set_value(std::string value) override;
};

class quon_push_interface : public quon_property_interface, public property_push {
public:
    quon_push_interface(GstElement* camera, property_element* owner, std::string property_name);
    bool available() override;
    void push() override;
};

}  // namespace orv_imagesource
