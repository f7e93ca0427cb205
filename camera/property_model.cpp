// Property model look-ups and the fixed name tables that normalise camera property names.
#include "imagesource.h"

#include <tuple>

namespace orv_imagesource {

using it = property_item_type;
using et = property_element_type;

// Gives the base destructor its single out-of-line definition.
imagesource_base::~imagesource_base() = default;

std::shared_ptr<property_interface> property_element::find_interface(property_interface_type kind) const
{
    // Null entries in the vector are skipped instead of ending the search.
    for (const auto& itf : interfaces) {
        if (itf && itf->type == kind) {
            return itf;
        }
    }
    return {};
}

// Walks items, then their elements, in stored order and returns the first interface found. An
// element of the right role without that kind does not end the search; the next element is tried.
// Null items and elements are skipped, and the result is empty when nothing matches.
std::shared_ptr<property_interface> imagesource_base::find_interface(property_item_type item,
                                                                     property_element_type element,
                                                                     property_interface_type kind) const
{
    for (const auto& i : properties) {
        if (!i || i->type != item) {
            continue;
        }
        for (const auto& e : i->elements) {
            if (!e || e->type != element) {
                continue;
            }
            if (auto found = e->find_interface(kind)) {
                return found;
            }
        }
    }
    return {};
}

// Compares group first, then category, then element, lexicographically through std::tie. Two paths
// that differ only in type compare equal, so a key built with type unknown finds any entry.
bool full_entry_path::operator<(const full_entry_path& other) const
{
    return std::tie(group, category, element) < std::tie(other.group, other.category, other.element);
}

// "Reverse Y" appears twice on purpose; the map keeps one.
const std::map<std::string_view, property_item_type> property_item_type_dict = {
    {"Invert Image", it::invert_image},
    {"Reverse Y", it::reverse_y},
    {"Reverse X", it::reverse_x},
    {"Brightness", it::brightness},
    {"Contrast", it::contrast},
    {"Denoise", it::denoise},
    {"Exposure", it::exposure},
    {"Focus", it::focus},
    {"Gain", it::gain},
    {"Gamma", it::gamma},
    {"GPIO", it::gpio},
    {"Highlightreduction", it::highlight_reduction},
    {"Hue", it::hue},
    {"IRCutFilter", it::ir_cut_filter},
    {"Iris", it::iris},
    {"MultiSlope", it::multi_slope},
    {"Pan", it::pan},
    {"PartialScanOffset", it::partial_scan_offset},
    {"Roll", it::roll},
    {"Saturation", it::saturation},
    {"Sharpness", it::sharpness},
    {"SignalDetected", it::signal_detected},
    {"Strobe", it::strobe},
    {"Strobe Enable", it::strobe},
    {"Reverse Y", it::reverse_y},
    {"TestPattern", it::test_pattern},
    {"Tilt", it::tilt},
    {"Trigger Mode", it::trigger_mode},
    {"VCRCompatibilityMode", it::vcr_compatibility_mode},
    {"Whitebalance", it::whitebalance},
    {"Zoom", it::zoom},
    {"ToneMapping", it::tone_mapping},
    {"MultiFrameOutputMode", it::multi_frame_output_mode},
    {"ColorMatrix", it::color_matrix},
    {"Offset Auto Center", it::partial_scan_offset},
    {"Override Scanning Mode", it::override_scanning_mode},
    {"Auto Functions ROI Control", it::auto_functions_roi_control},
};

// Maps an element name to its role within its item. Several names share a role, such as the four
// auto modes, and stay apart because they sit in different items. The Focus ROI names are
// separate, so each gets its own element. Names not listed stay unknown, and add_property then
// decides.
const std::map<std::string_view, property_element_type> property_element_type_dict = {
    {"Gain Auto", et::auto_mode},
    {"Exposure Auto", et::auto_mode},
    {"Whitebalance Auto", et::auto_mode},
    {"Focus Auto", et::auto_mode},
    {"Invert Image", et::value},
    {"Exposure Time (us)", et::value},
    {"Focus", et::value},
    {"IMX Low-Latency Mode", et::imx_low_latency_mode},
    {"Reverse X", et::reverse_x},
    {"Reverse Y", et::reverse_y},
    {"Brightness", et::brightness},
    {"Exposure Auto Lower Limit", et::exposure_auto_lower_limit},
    {"Exposure Auto Upper Limit", et::exposure_auto_upper_limit},
    {"Exposure Auto Upper Limit Auto", et::exposure_auto_upper_limit_auto},
    {"Highlight Reduction", et::exposure_auto_upper_limit_auto},
    {"Gain Auto Lower Limit", et::gain_auto_lower_limit},
    {"Gain Auto Upper Limit", et::gain_auto_upper_limit},
    {"Whitebalance Auto Preset", et::whitebalance_auto_preset},
    {"White Balance Temperature Preset", et::whitebalance_temperature_preset},
    {"Exposure Auto Reference", et::exposure_auto_reference},
    {"Auto Functions ROI Preset", et::auto_functions_roi_preset},
    {"Auto Functions ROI Height", et::auto_functions_roi_height},
    {"Auto Functions ROI Left", et::auto_functions_roi_left},
    {"Auto Functions ROI Top", et::auto_functions_roi_top},
    {"Auto Functions ROI Width", et::auto_functions_roi_width},
    {"GPIn", et::gp_in},
    {"GPOut", et::gp_out},
    {"Offset X", et::offset_x},
    {"Offset Y", et::offset_y},
    {"Offset Auto Center", et::offset_auto_center},
    {"Software Trigger", et::software_trigger},
    {"Strobe Delay", et::strobe_delay},
    {"Strobe Duration", et::strobe_duration},
    {"Strobe Polarity", et::strobe_polarity},
    {"Strobe Exposure", et::strobe_exposure},
    {"Whitebalance Temperature", et::whitebalance_temperature},
    {"Trigger Delay (us)", et::trigger_delay},
    {"Trigger Mode", et::trigger_mode},
    {"Trigger Operation", et::trigger_operation},
    {"Trigger Polarity", et::trigger_polarity},
    {"Trigger Burst Count", et::trigger_burst_count},
    {"Trigger Debounce Time (us)", et::trigger_debounce_time},
    {"Trigger Mask Time (us)", et::trigger_mask_time},
    {"Trigger Noise Surpression Time (us)", et::trigger_noise_suppression_time},
    {"Trigger Global Reset Release", et::trigger_global_reset_release},
    {"Whitebalance", et::whitebalance},
    {"Whitebalance Red", et::whitebalance_red},
    {"Whitebalance Green", et::whitebalance_green},
    {"Whitebalance Blue", et::whitebalance_blue},
    {"Focus ROI Left", et::separate},
    {"Focus ROI Top", et::separate},
    {"Focus ROI Width", et::separate},
    {"Focus ROI Height", et::separate},
};

// Keyed by group name. The value replaces the category the camera reported, so 'Strobe Enable'
// items file under 'Strobe'.
const std::map<std::string_view, std::string_view> category_names_map = {
    {"Trigger Mode", "Trigger"},
    {"Strobe Enable", "Strobe"},
};

namespace {

// Short names for the two element types used in remap targets: unk lets add_property look the
// element name up, and sep forces a new element.
constexpr auto unk = et::unknown;
constexpr auto sep = et::separate;

// Builds a remap key. Type has no part in the order, so the unknown type here does not affect
// lookups.
full_entry_path key(std::string_view c, std::string_view g, std::string_view e)
{
    return {c, g, e, unk};
}

// A target whose empty element makes remap report the property as dropped; its other fields are
// not read.
full_entry_path drop()
{
    return {"", "", "", unk};
}

}  // namespace

// A target with an empty element drops the property.
const std::map<full_entry_path, full_entry_path> full_item_remap = {
    {key("Exposure", "Exposure", "Brightness Reference"), {"Exposure", "Exposure", "Exposure Auto Reference", unk}},
    {key("Exposure", "Exposure", "Exposure Min"), drop()},
    {key("Exposure", "Exposure", "Exposure Max"), drop()},
    {key("Exposure", "Gain", "Gain Min"), drop()},
    {key("Exposure", "Gain", "Gain Max"), drop()},
    {key("Unknown", "INVALID_PORPERTY", "Invert Image"), {"Image", "Invert Image", "Invert Image", unk}},
    {key("Unknown", "INVALID_PORPERTY", "X Offset"), {"Partial Scan", "PartialScanOffset", "Offset X", unk}},
    {key("Unknown", "INVALID_PORPERTY", "Y Offset"), {"Partial Scan", "PartialScanOffset", "Offset Y", unk}},
    {key("Unknown", "INVALID_PORPERTY", "Binning"), drop()},
    {key("Unknown", "INVALID_PORPERTY", "Trigger Global Reset Shutter"),
     {"Trigger", "Trigger Mode", "Trigger Global Reset Shutter", sep}},
    {key("Exposure", "Gain", "Gain Red"), {"Exposure", "Gain", "Gain Red", sep}},
    {key("Exposure", "Gain", "Gain Green"), {"Exposure", "Gain", "Gain Green", sep}},
    {key("Exposure", "Gain", "Gain Blue"), {"Exposure", "Gain", "Gain Blue", sep}},
    {key("Color", "Whitebalance", "whitebalance-red"), {"Color", "Whitebalance", "Whitebalance Red", unk}},
    {key("Color", "Whitebalance", "whitebalance-green"), {"Color", "Whitebalance", "Whitebalance Green", unk}},
    {key("Color", "Whitebalance", "whitebalance-blue"), {"Color", "Whitebalance", "Whitebalance Blue", unk}},
    {key("Color", "Whitebalance", "whitebalance-auto"), {"Color", "Whitebalance", "Whitebalance Auto", unk}},
    {key("Color", "Whitebalance", "whitebalance-module-enabled"),
     {"Color", "Whitebalance", "Whitebalance Module Enable", sep}},
    {key("Color", "Whitebalance", "camera-whitebalance"), {"Color", "Whitebalance", "Whitebalance Camera Enable", sep}},
    {key("Exposure", "ROI", "Exposure ROI Left"), drop()},
    {key("Exposure", "ROI", "Exposure ROI Width"), drop()},
    {key("Exposure", "ROI", "Exposure ROI Top"), drop()},
    {key("Exposure", "ROI", "Exposure ROI Height"), drop()},
    {key("Special", "Trigger Mode", "Trigger Exposure Mode"), {"TRigger", "Trigger Mode", "Trigger Exposure Mode", sep}},
    {key("Unknown", "INVALID_PORPERTY", "Override Scanning Mode"), drop()},
    {key("Unknown", "INVALID_PORPERTY", "Exposure Time (us)"), {"Exposure", "Exposure", "Exposure Time (us)", unk}},
};

// Element types that add_property discards once the type is known, found by linear search of this
// short list. A property named 'Whitebalance Temperature', for example, maps to one of these and
// never reaches the model.
const std::vector<property_element_type> element_blacklist = {
    et::whitebalance,
    et::whitebalance_auto_preset,
    et::whitebalance_temperature_preset,
    et::whitebalance_temperature,
    et::gain_auto_lower_limit,
    et::gain_auto_upper_limit,
    et::exposure_auto_upper_limit,
    et::exposure_auto_lower_limit,
    static_cast<et>(10),
    et::exposure_auto_upper_limit_auto,
};

}  // namespace orv_imagesource
