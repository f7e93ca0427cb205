// The property model bound to the simulated camera: building, getters, setters, availability and device state.
#include "camera_test_access.h"
#include "log_capture.h"
#include "quon_property_interface.h"
#include "quon_property_serialize.h"
#include "sim_fixture.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace orv_imagesource;
using et = property_element_type;
using it = property_item_type;

namespace {

// Holds its source through a shared_ptr because that is the form passed to save_device_state and
// load_device_state.
class PropertiesTest : public kvr_test::sim_test {
protected:
    // Opening alone leaves the property model empty (see LoadingBuildsTheModelWhenEmpty), so tests
    // that read properties open through here, which builds the model right after the open.
    void open(const std::wstring& model = L"SimCam 4K Color")
    {
        source->open(model);
        source->init_properties();
    }

    // Looks up an interface by item, element and kind and downcasts it. A missing interface, or
    // one of another type, yields null and records a non-fatal failure naming the numeric item and
    // element, so the test continues.
    template <class T>
    std::shared_ptr<T> find(it item, et element, property_interface_type kind)
    {
        auto found = std::dynamic_pointer_cast<T>(source->find_interface(item, element, kind));
        EXPECT_TRUE(found) << "item " << static_cast<int>(item) << " element " << static_cast<int>(element);
        return found;
    }

    // A fresh source per test. The base fixture's SetUp has already selected the built-in camera
    // unless the test calls use_cameras before opening.
    std::shared_ptr<quon_imagesource> source = std::make_shared<quon_imagesource>();
};

// Short kind names used in describe lines and in failure messages; any other value prints "?".
const char* kind_name(property_interface_type t)
{
    switch (t) {
    case PT_RANGE: return "RANGE";
    case PT_ABS: return "ABS";
    case PT_SWITCH: return "SWITCH";
    case PT_LIST: return "LIST";
    case PT_PUSH: return "PUSH";
    }
    return "?";
}

// One line per element: "item(type,category) / element(type): kinds"; items without elements end in " /".
std::vector<std::string> describe(const imagesource_base& source)
{
    // Walks the model in its stored order, so expected lists also pin the order of items and
    // elements. Along the way it checks the back-pointers of each interface and element. For
    // example, "Gamma(29,Image) / Gamma(2): RANGE" means item type 29 in category Image, holding
    // element type 2 with one RANGE interface.
    std::vector<std::string> out;
    for (const auto& item : source.properties) {
        std::ostringstream head;
        head << item->name << "(" << static_cast<int>(item->type) << "," << item->category << ") /";
        if (item->elements.empty()) {
            out.push_back(head.str());
        }
        for (const auto& e : item->elements) {
            std::ostringstream line;
            line << head.str() << " " << e->name << "(" << static_cast<int>(e->type) << "):";
            for (const auto& itf : e->interfaces) {
                line << " " << kind_name(itf->type);
                EXPECT_EQ(itf->element, e.get());
            }
            EXPECT_EQ(e->item, item.get());
            out.push_back(line.str());
        }
    }
    return out;
}

// Wraps comma-separated JSON fields into one property object for the simulated camera's
// "properties" array.
std::string prop(const std::string& fields)
{
    return "{" + fields + "}";
}

}  // namespace

// Pins the built-in camera's whole model after one build, including the type-0 Sensor item. It
// also checks the log lines for names without a known type and for a property whose type got no
// interface.
TEST_F(PropertiesTest, BuiltinCameraModel)
{
    // Created before the open so the messages logged while the model is built are captured.
    kvr_test::log_capture log;
    open();
    const std::vector<std::string> expected = {
        "Exposure(27,Exposure) / Exposure Auto(0): SWITCH",
        "Exposure(27,Exposure) / Exposure Time (us)(2): RANGE ABS",
        "Exposure(27,Exposure) / Exposure Auto Reference(47): RANGE",
        "Gain(26,Exposure) / Gain Auto(0): SWITCH",
        "Gain(26,Exposure) / Gain(2): ABS",
        "Whitebalance(22,Color) / Whitebalance Auto(0): SWITCH",
        "Whitebalance(22,Color) / Whitebalance Red(102): RANGE",
        "Whitebalance(22,Color) / Whitebalance Green(103): RANGE",
        "Whitebalance(22,Color) / Whitebalance Blue(104): RANGE",
        "Gamma(29,Image) / Gamma(2): RANGE",
        "Reverse X(61,Image) / Reverse X(7): SWITCH",
        "Reverse Y(62,Image) / Reverse Y(8): SWITCH",
        "Invert Image(1,Image) / Invert Image(2): SWITCH",
        "PartialScanOffset(38,Partial Scan) / Offset X(79): RANGE",
        "PartialScanOffset(38,Partial Scan) / Offset Y(80): RANGE",
        "Trigger Mode(47,Trigger) / Trigger Mode(91): SWITCH",
        "Trigger Mode(47,Trigger) / Software Trigger(83): PUSH",
        "Trigger Mode(47,Trigger) / Trigger Polarity(93): LIST",
        "Trigger Mode(47,Trigger) / Trigger Delay (us)(90): RANGE ABS",
        "Strobe Enable(44,Strobe) / Strobe Enable(2): SWITCH",
        "Strobe Enable(44,Strobe) / Strobe Polarity(87): LIST",
        "Strobe Enable(44,Strobe) / Strobe Duration(85): RANGE",
        "Sensor(0,Device) / Sensor Temperature(123): ABS",
    };
    // "Device User ID" is absent from the list: interface creation failed for its string type, as
    // the warning checked below shows.
    EXPECT_EQ(describe(*source), expected);

    // The interface keeps the camera's own property name, not the element's display name
    // "Whitebalance Red".
    auto red = source->find_interface(it::whitebalance, et::whitebalance_red, PT_RANGE);
    ASSERT_TRUE(red);
    EXPECT_EQ(dynamic_cast<quon_property_interface&>(*red).name, "whitebalance-red");
    auto polarity = find<property_list>(it::trigger_mode, et::trigger_polarity, PT_LIST);
    // The list offers exactly the camera's two polarity entries, in this order.
    EXPECT_EQ(polarity->get_values(), (std::vector<std::string>{"Falling Edge", "Rising Edge"}));

    // Sensor Temperature has neither a known item type nor a known element type. It still stays in
    // the model, as the last expected line shows.
    EXPECT_TRUE(log.contains("[info] Unknown property item type: 'Device'::'Sensor'::'Sensor Temperature'"));
    EXPECT_TRUE(log.contains("[info] Unknown property element type: 'Device'::'Sensor'::'Sensor Temperature'"));
    EXPECT_TRUE(log.contains(
        "[warning] Property: 'Device'::'Device Info'::'Device User ID', failed to create interface for type?string"));

    // A rebuild does not append a second copy: the described model matches the first build line
    // for line.
    source->init_properties();  // a rebuild replaces the whole model
    EXPECT_EQ(describe(*source), expected);
}

// Camera-specific names run through the remap tables. Some are renamed to a known element, some
// are dropped, several share one element type, and properties without a group or category are left
// out.
TEST_F(PropertiesTest, NameTablesRemapDropAndShare)
{
    // Examples from the expected result: "Brightness Reference" becomes element "Exposure Auto
    // Reference" (47); "Gain Red" and "Gain Green" both land under Gain as type 122. "Foo A" stays
    // under Alpha with item type 0, while "Foo B" in group Beta is dropped. "Exposure Time (us)"
    // and "X Offset" carry no group yet appear under Exposure and PartialScanOffset, "Orphan" is
    // dropped, and "Exposure Min" appears nowhere.
    const std::string props = prop(R"("name":"Brightness Reference","type":"integer","category":"Exposure","group":"Exposure","min":0,"max":255,"value":100)") + "," +
        prop(R"("name":"Highlight Reduction","type":"boolean","category":"Exposure","group":"Highlightreduction","value":false)") + "," +
        prop(R"("name":"Trigger Exposure Mode","type":"enum","category":"Special","group":"Trigger Mode","entries":["Timed","Width"],"value":"Timed")") + "," +
        prop(R"("name":"Gain Red","type":"integer","category":"Exposure","group":"Gain","min":0,"max":9,"value":1)") + "," +
        prop(R"("name":"Gain Green","type":"integer","category":"Exposure","group":"Gain","min":0,"max":9,"value":1)") + "," +
        prop(R"("name":"Foo A","type":"integer","category":"Misc","group":"Alpha","min":0,"max":9,"value":1)") + "," +
        prop(R"("name":"Foo B","type":"double","category":"Misc","group":"Beta","min":0,"max":9,"value":1)") + "," +
        prop(R"("name":"Orphan","type":"integer","min":0,"max":9,"value":1)") + "," +
        prop(R"J("name":"Exposure Time (us)","type":"integer","min":1,"max":1000000,"value":500)J") + "," +
        prop(R"("name":"X Offset","type":"boolean","value":false)") + "," +
        prop(R"("name":"Exposure Min","type":"integer","category":"Exposure","group":"Exposure","min":0,"max":9,"value":1)");
    // Replaces the built-in camera for this test only; TearDown unsets the variable again.
    use_cameras(kvr_test::sim_camera("T1", "Tables", R"("properties":[)" + props + "]"));
    // Created after the camera file is written, so only messages from opening and building are
    // captured.
    kvr_test::log_capture log;
    open(L"Tables");
    // "Highlightreduction" appears with no elements and therefore ends in " /".
    EXPECT_EQ(describe(*source), (std::vector<std::string>{
        "Exposure(27,Exposure) / Exposure Auto Reference(47): RANGE",
        "Exposure(27,Exposure) / Exposure Time (us)(2): RANGE ABS",
        "Highlightreduction(33,Exposure) /",
        "Trigger Mode(47,Trigger) / Trigger Exposure Mode(122): LIST",
        "Gain(26,Exposure) / Gain Red(122): RANGE",
        "Gain(26,Exposure) / Gain Green(122): RANGE",
        "Alpha(0,Misc) / Foo A(123): RANGE ABS",
        "PartialScanOffset(38,Partial Scan) / Offset X(79): SWITCH",
    }));
    // These two log lines account for the absence of Orphan and Foo B.
    EXPECT_TRUE(log.contains("[info] Failed to find valid group/category name for quon-property: 'Orphan'"));
    EXPECT_TRUE(log.contains("[info] Unknown property item type: 'Misc'::'Beta'::'Foo B'"));
    // The interface keeps the camera's own name under the remapped element.
    auto reference = source->find_interface(it::exposure, et::exposure_auto_reference, PT_RANGE);
    ASSERT_TRUE(reference);
    EXPECT_EQ(dynamic_cast<quon_property_interface&>(*reference).name, "Brightness Reference");
    // Forced default: a switch of type 79 reports on although the camera's default is off.
    EXPECT_TRUE(find<property_switch>(it::partial_scan_offset, et::offset_x, PT_SWITCH)->get_default());
}

// Exposure time is offered twice over one camera property: a RANGE in microseconds and an ABS in
// seconds. Writing through either view is read back through the other.
TEST_F(PropertiesTest, MicrosecondWrapperAndGetters)
{
    open();
    auto us = find<property_range>(it::exposure, et::value, PT_RANGE);
    auto seconds = find<property_abs>(it::exposure, et::value, PT_ABS);
    ASSERT_TRUE(us && seconds);
    EXPECT_EQ(seconds->linear_scale, 0);
    EXPECT_EQ(find<property_abs>(it::gain, et::value, PT_ABS)->linear_scale, 1);
    // Built-in defaults: 10000 us reads as 0.01 s, and the range 20 to 4000000 us reads as 20e-6
    // to 4 s. The step stays 1.0 in the seconds view; it is not divided by a million.
    EXPECT_EQ(us->get_value(), 10000);
    EXPECT_EQ(us->get_minimum(), 20);
    EXPECT_EQ(us->get_maximum(), 4000000);
    EXPECT_EQ(us->get_stepsize(), 1);
    EXPECT_EQ(seconds->get_value(), 0.01f);
    EXPECT_EQ(seconds->get_minimum(), 20.0f / 1000000.0f);
    EXPECT_EQ(seconds->get_maximum(), 4.0f);
    EXPECT_EQ(seconds->get_stepsize(), 1.0f);

    // 0.5 s times 1000000 gives 500000 us; the other way, 500 us reads as 0.0005 s.
    seconds->set_value(0.5f);
    EXPECT_EQ(us->get_value(), 500000);
    us->set_value(500);
    EXPECT_EQ(seconds->get_value(), 500.0f / 1000000.0f);

    // Gain's ABS view reads back the written fraction unchanged, and its maximum is 48.
    auto gain = find<property_abs>(it::gain, et::value, PT_ABS);
    gain->set_value(6.5f);
    EXPECT_EQ(gain->get_value(), 6.5f);
    EXPECT_EQ(gain->get_maximum(), 48.0f);
    // The built-in default polarity is "Rising Edge".
    auto polarity = find<property_list>(it::trigger_mode, et::trigger_polarity, PT_LIST);
    EXPECT_EQ(polarity->get_value(), "Rising Edge");
    polarity->set_value("Falling Edge");
    EXPECT_EQ(polarity->get_value(), "Falling Edge");
    auto reverse = find<property_switch>(it::reverse_x, et::reverse_x, PT_SWITCH);
    EXPECT_FALSE(reverse->get_default());
    reverse->set_value(true);
    EXPECT_TRUE(reverse->get_value());
    // A push has no readable result; the test passes as long as the call does not throw.
    find<property_push>(it::trigger_mode, et::software_trigger, PT_PUSH)->push();
}

// Availability follows the item's auto switch. With auto on, the manual exposure time in both
// views is unavailable and the auto reference is available; with auto off it is the reverse.
TEST_F(PropertiesTest, AvailabilityFollowsTheAutoSwitch)
{
    open();
    auto exposure_auto = find<property_switch>(it::exposure, et::auto_mode, PT_SWITCH);
    auto time = find<property_range>(it::exposure, et::value, PT_RANGE);
    auto seconds = find<property_abs>(it::exposure, et::value, PT_ABS);
    auto reference = find<property_range>(it::exposure, et::exposure_auto_reference, PT_RANGE);
    EXPECT_TRUE(exposure_auto->get_default());  // forced on for type 0
    exposure_auto->set_value(true);
    EXPECT_TRUE(exposure_auto->available());
    EXPECT_FALSE(time->available());
    EXPECT_FALSE(seconds->available());
    EXPECT_TRUE(reference->available());
    exposure_auto->set_value(false);
    EXPECT_TRUE(time->available());
    EXPECT_TRUE(seconds->available());
    EXPECT_FALSE(reference->available());

    EXPECT_TRUE(find<property_range>(it::gamma, et::value, PT_RANGE)->available());  // no auto switch in its item
    auto offset = find<property_range>(it::partial_scan_offset, et::offset_x, PT_RANGE);
    EXPECT_FALSE(offset->available());  // min == max
    EXPECT_EQ(offset->get_value(), 0);
}

// Properties the camera marks unreadable read as zero (both value and maximum for a range) or
// false for a switch, and report unavailable. The values 5 and true in the file are never seen.
TEST_F(PropertiesTest, UnreadablePropertyReadsAsZeroAndIsUnavailable)
{
    use_cameras(kvr_test::sim_camera("U1", "Unreadable", R"("properties":[)" +
        prop(R"("name":"Gamma","type":"integer","category":"Image","group":"Gamma","min":1,"max":9,"value":5,"readable":false)") + "," +
        prop(R"("name":"Reverse X","type":"boolean","category":"Image","group":"Reverse X","value":true,"readable":false)") + "]"));
    open(L"Unreadable");
    auto gamma = find<property_range>(it::gamma, et::value, PT_RANGE);
    EXPECT_EQ(gamma->get_value(), 0);
    EXPECT_EQ(gamma->get_maximum(), 0);
    EXPECT_FALSE(gamma->available());
    auto reverse = find<property_switch>(it::reverse_x, et::reverse_x, PT_SWITCH);
    EXPECT_FALSE(reverse->get_value());
    EXPECT_FALSE(reverse->available());
}

// before_change sees the old value and after_change the new one. A refused write calls only
// before_change, keeps the old value and logs an error instead of throwing.
TEST_F(PropertiesTest, SettersCallBackAroundTheWriteAndLogRefusals)
{
    open();
    auto gamma = find<property_range>(it::gamma, et::value, PT_RANGE);
    std::vector<std::string> calls;
    gamma->before_change = [&](property_interface& i) {
        calls.push_back("before " + std::to_string(dynamic_cast<property_range&>(i).get_value()));
    };
    gamma->after_change = [&](property_interface& i) {
        calls.push_back("after " + std::to_string(dynamic_cast<property_range&>(i).get_value()));
    };
    gamma->set_value(150);
    // Gamma's default is 100, so the write of 150 yields "before 100" then "after 150".
    EXPECT_EQ(calls, (std::vector<std::string>{"before 100", "after 150"}));

    kvr_test::log_capture log;
    calls.clear();
    // 100000 lies outside gamma's range, so the camera refuses it: the value stays 150 and no
    // after callback follows.
    gamma->set_value(100000);
    EXPECT_EQ(calls, std::vector<std::string>{"before 150"});
    EXPECT_EQ(gamma->get_value(), 150);
    EXPECT_TRUE(log.contains("[error] Error setting property: Error setting value of quon-property: Gamma"));

    // The look-up by the unknown item and element types reaches Sensor Temperature, a value the
    // camera only reports.
    auto temperature = source->find_interface(it::unknown, et::unknown, PT_ABS);
    ASSERT_TRUE(temperature);
    dynamic_cast<property_abs&>(*temperature).set_value(20.0f);  // read-only
    EXPECT_TRUE(log.contains("Error setting value of quon-property: Sensor Temperature"));

    auto seconds = find<property_abs>(it::exposure, et::value, PT_ABS);
    // 1e30 s in microseconds does not fit an int, so the write is refused and the stored 10000 us
    // stays.
    seconds->set_value(1e30f);  // beyond int microseconds
    EXPECT_TRUE(log.contains("[error] Error setting property: time out of range"));
    EXPECT_EQ(find<property_range>(it::exposure, et::value, PT_RANGE)->get_value(), 10000);

    // An interface built by hand for a name the camera does not have; pushing it logs an error
    // rather than throwing.
    quon_push_interface missing(quon_imagesource_test_access::camera_element(*source), nullptr, "No Such Button");
    missing.push();
    EXPECT_TRUE(log.contains("[error] Error pushing property: Error setting value of quon-property: No Such Button"));
}

// Saves the device state, changes every part of it and stops, then loads with the start flag true.
// The reloaded state must serialize to the identical text, and the camera must be live again in
// the saved format and rate.
TEST_F(PropertiesTest, DeviceStateRoundTripThroughTheCamera)
{
    open();
    source->set_videoformat("MONO8 (640x480)");
    source->set_framerate(15.0f);
    source->start();
    source->init_properties();  // the start rebuilt the pipeline and emptied the model
    // The auto switches go off first so that the manual values written below are available.
    for (auto item : {it::exposure, it::gain, it::whitebalance}) {
        find<property_switch>(item, et::auto_mode, PT_SWITCH)->set_value(false);
    }
    find<property_range>(it::exposure, et::value, PT_RANGE)->set_value(2000);
    // The saved text is later compared whole, so any property that fails to round-trip breaks the
    // equality.
    const std::string saved = save_device_state(source);
    ASSERT_FALSE(saved.empty());

    find<property_switch>(it::exposure, et::auto_mode, PT_SWITCH)->set_value(true);
    find<property_range>(it::exposure, et::value, PT_RANGE)->set_value(30);
    find<property_switch>(it::gain, et::auto_mode, PT_SWITCH)->set_value(true);
    find<property_abs>(it::gain, et::value, PT_ABS)->set_value(12.0f);
    find<property_switch>(it::whitebalance, et::auto_mode, PT_SWITCH)->set_value(true);
    find<property_range>(it::whitebalance, et::whitebalance_red, PT_RANGE)->set_value(1);
    find<property_range>(it::gamma, et::value, PT_RANGE)->set_value(300);
    find<property_switch>(it::reverse_y, et::reverse_y, PT_SWITCH)->set_value(true);
    // In trigger mode the restarted camera sends no frame until the saved state turns it off again.
    find<property_switch>(it::trigger_mode, et::trigger_mode, PT_SWITCH)->set_value(true);
    find<property_list>(it::trigger_mode, et::trigger_polarity, PT_LIST)->set_value("Falling Edge");
    find<property_range>(it::trigger_mode, et::trigger_delay, PT_RANGE)->set_value(77);
    find<property_list>(it::strobe, et::strobe_polarity, PT_LIST)->set_value("Active Low");
    find<property_range>(it::strobe, et::strobe_duration, PT_RANGE)->set_value(5);
    // After the stop plus a new format and rate, nothing of the saved state is still in force
    // before the load.
    source->stop();
    source->set_videoformat("RGGB8 (1280x720)");
    source->set_framerate(60.0f);

    kvr_test::log_capture log;
    // With the flag true the load ends with live video running, as checked below.
    load_device_state(saved, source, true);
    EXPECT_EQ(save_device_state(source), saved);
    EXPECT_TRUE(source->live_video_running());
    EXPECT_EQ(source->videoformat_current().name, "MONO8 (640x480)");
    EXPECT_EQ(source->framerate(), 15.0f);
    // Any "Failed" in the log means some part of the state did not load; the log text is printed
    // on failure.
    EXPECT_EQ(log.text().find("Failed"), std::string::npos) << log.text();
}

// Loading into a source that was opened but never built first builds the model and then applies
// values. The JSON nests item, element and kind names, e.g. Gamma / Gamma / PT_RANGE with value
// 222.
TEST_F(PropertiesTest, LoadingBuildsTheModelWhenEmpty)
{
    source->open(std::wstring(L"SimCam 4K Color"));
    ASSERT_TRUE(source->properties.empty());
    load_device_state(R"J({"properties":{"Gamma":{"Gamma":{"PT_RANGE":{"value":222}}}}})J", source, false);
    ASSERT_FALSE(source->properties.empty());
    EXPECT_EQ(find<property_range>(it::gamma, et::value, PT_RANGE)->get_value(), 222);
}

// The read-only bit as each property type reports its flags. A switch's flags only say that some bit
// is set, which cannot tell read-only from inactive: it counts as writable.
TEST_F(PropertiesTest, ReadOnlyFollowsTheFlagsOfEachType)
{
    // One property per interface kind has writable false; Reverse Y is left writable. Strobe
    // Duration instead sets raw flags 2 without a writable field, and must still read as writable.
    use_cameras(kvr_test::sim_camera("R1", "Flags", R"("properties":[)" +
        prop(R"("name":"Gamma","type":"integer","category":"Image","group":"Gamma","min":1,"max":9,"value":5,"writable":false)") + "," +
        prop(R"J("name":"Exposure Time (us)","type":"integer","category":"Exposure","group":"Exposure","min":1,"max":9,"value":5,"writable":false)J") + "," +
        prop(R"("name":"Gain","type":"double","category":"Exposure","group":"Gain","min":0,"max":9,"value":5,"writable":false)") + "," +
        prop(R"("name":"Trigger Polarity","type":"enum","category":"Special","group":"Trigger Mode","entries":["A","B"],"value":"A","writable":false)") + "," +
        prop(R"("name":"Reverse X","type":"boolean","category":"Image","group":"Reverse X","value":true,"writable":false)") + "," +
        prop(R"("name":"Reverse Y","type":"boolean","category":"Image","group":"Reverse Y","value":true)") + "," +
        prop(R"("name":"Strobe Duration","type":"integer","category":"Strobe","group":"Strobe Enable","min":1,"max":9,"value":5,"flags":2)") + "]"));
    open(L"Flags");
    struct row {
        it item;
        et element;
        property_interface_type kind;
        bool read_only;
    };
    const row rows[] = {
        {it::gamma, et::value, PT_RANGE, true},
        {it::exposure, et::value, PT_RANGE, true},
        {it::exposure, et::value, PT_ABS, true},  // the microsecond wrapper
        {it::gain, et::value, PT_ABS, true},
        {it::trigger_mode, et::trigger_polarity, PT_LIST, true},
        {it::reverse_x, et::reverse_x, PT_SWITCH, false},
        {it::reverse_y, et::reverse_y, PT_SWITCH, false},
        {it::strobe, et::strobe_duration, PT_RANGE, false},  // inactive, not read-only
    };
    // The ASSERT stops at the first interface not found. The messages name the numeric item and
    // the kind, so the failing row can be identified.
    for (const row& r : rows) {
        const auto itf = source->find_interface(r.item, r.element, r.kind);
        ASSERT_TRUE(itf) << static_cast<int>(r.item) << " " << kind_name(r.kind);
        EXPECT_EQ(itf->read_only(), r.read_only) << static_cast<int>(r.item) << " " << kind_name(r.kind);
    }
}

// A saved state holds what the camera only reports (its temperature); restoring it writes the rest.
TEST_F(PropertiesTest, ARestoreLeavesReadOnlyPropertiesAlone)
{
    // Save, change, then load without restarting. The read-only temperature in the saved text must
    // be skipped without an error, while gamma and polarity return to their saved defaults 100 and
    // "Rising Edge".
    open();
    const std::string saved = save_device_state(source);
    // The saved text does hold the read-only value, so the load is bound to meet it.
    ASSERT_NE(saved.find("Sensor Temperature"), std::string::npos);
    find<property_range>(it::gamma, et::value, PT_RANGE)->set_value(300);
    find<property_list>(it::trigger_mode, et::trigger_polarity, PT_LIST)->set_value("Falling Edge");

    kvr_test::log_capture log;
    load_device_state(saved, source, false);
    EXPECT_EQ(log.text().find("Error setting property"), std::string::npos) << log.text();
    EXPECT_EQ(find<property_range>(it::gamma, et::value, PT_RANGE)->get_value(), 100);
    EXPECT_EQ(find<property_list>(it::trigger_mode, et::trigger_polarity, PT_LIST)->get_value(), "Rising Edge");
}
