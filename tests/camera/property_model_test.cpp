// Property model: the fixed name tables and the interface look-ups.
#include "fake_source.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace orv_imagesource;
using et = property_element_type;
using it = property_item_type;

// Checks a sample of item names against their numeric types; several names share one type, e.g.
// "Strobe" and "Strobe Enable" are both 44. The look-up is exact, so other letter case, a spaced
// variant, a shorter name and the empty string all miss.
TEST(PropertyTables, ItemNamesMapToTheirTypes)
{
    // 37 rows, "Reverse Y" twice.
    EXPECT_EQ(property_item_type_dict.size(), 36u);
    const std::pair<const char*, int> rows[] = {
        {"Reverse Y", 62}, {"Strobe", 44}, {"Strobe Enable", 44}, {"PartialScanOffset", 38},
        {"Offset Auto Center", 38}, {"Invert Image", 1}, {"Auto Functions ROI Control", 2},
        {"MultiFrameOutputMode", 19}, {"Highlightreduction", 33}, {"Trigger Mode", 47}, {"ColorMatrix", 59},
        {"Override Scanning Mode", 63}, {"Whitebalance", 22}, {"Exposure", 27}, {"Gain", 26}, {"Gamma", 29},
    };
    for (const auto& [name, value] : rows) {
        ASSERT_TRUE(property_item_type_dict.contains(name)) << name;
        EXPECT_EQ(static_cast<int>(property_item_type_dict.at(name)), value) << name;
    }
    for (const char* missing : {"reverse y", "Highlight Reduction", "INVALID_PORPERTY", "Trigger", ""}) {
        EXPECT_FALSE(property_item_type_dict.contains(missing)) << missing;
    }
}

TEST(PropertyTables, ElementNamesMapToTheirTypes)
{
    // Element names also share types: "Gain Auto" and "Focus Auto" are both 0, and "Exposure Time
    // (us)" and "Focus" are both 2.
    EXPECT_EQ(property_element_type_dict.size(), 53u);
    const std::pair<const char*, int> rows[] = {
        {"Gain Auto", 0}, {"Focus Auto", 0}, {"Exposure Time (us)", 2}, {"Focus", 2}, {"IMX Low-Latency Mode", 3},
        {"Highlight Reduction", 13}, {"Exposure Auto Upper Limit Auto", 13}, {"White Balance Temperature Preset", 43},
        {"Exposure Auto Reference", 47}, {"Trigger Noise Surpression Time (us)", 97}, {"Whitebalance", 101},
        {"Focus ROI Height", 122}, {"Offset X", 79}, {"Whitebalance Blue", 104}, {"Trigger Global Reset Release", 98},
    };
    for (const auto& [name, value] : rows) {
        ASSERT_TRUE(property_element_type_dict.contains(name)) << name;
        EXPECT_EQ(static_cast<int>(property_element_type_dict.at(name)), value) << name;
    }
    // The look-up is exact, so only the spelling stored in the table is found.
    EXPECT_FALSE(property_element_type_dict.contains("Trigger Noise Suppression Time (us)"));
}

// Pins the sizes of the category remap, the blacklist in its stored order, and the full item
// remap.
TEST(PropertyTables, CategoriesBlacklistAndRemap)
{
    EXPECT_EQ(category_names_map.size(), 2u);
    EXPECT_EQ(category_names_map.at("Trigger Mode"), "Trigger");
    EXPECT_EQ(category_names_map.at("Strobe Enable"), "Strobe");

    std::vector<int> blacklist;
    for (auto t : element_blacklist) {
        blacklist.push_back(static_cast<int>(t));
    }
    EXPECT_EQ(blacklist, (std::vector<int>{101, 42, 43, 89, 35, 36, 12, 11, 10, 13}));

    EXPECT_EQ(full_item_remap.size(), 26u);
    size_t drops = 0;
    // Every key stores the unknown element type. A target whose element name is empty counts as a
    // drop; 10 of the 26 entries are drops.
    for (const auto& [key, target] : full_item_remap) {
        EXPECT_EQ(key.type, et::unknown) << key.element;
        drops += target.element.empty() ? 1 : 0;
    }
    EXPECT_EQ(drops, 10u);
    // The type takes no part in the key.
    const auto found = full_item_remap.find({"Exposure", "Exposure", "Brightness Reference", et::separate});
    ASSERT_NE(found, full_item_remap.end());
    EXPECT_EQ(found->second.element, "Exposure Auto Reference");
    // at() with the unknown type finds the same kind of entry as the separate-typed key above. The
    // target's category text and its separate type are pinned exactly.
    const auto trig = full_item_remap.at({"Special", "Trigger Mode", "Trigger Exposure Mode", et::unknown});
    EXPECT_EQ(trig.category, "TRigger");
    EXPECT_EQ(trig.type, et::separate);
}

// a sorts before b because its group "A" precedes "B", though its other fields sort later. b and c
// share group and category, so the element decides, with "A" before "AB". Paths that differ only
// in type compare equal both ways.
TEST(PropertyTables, PathOrderIsGroupThenCategoryThenElement)
{
    const full_entry_path a{"Z", "A", "Z", et::unknown};
    const full_entry_path b{"A", "B", "A", et::unknown};
    const full_entry_path c{"A", "B", "AB", et::value};
    EXPECT_TRUE(a < b);
    EXPECT_FALSE(b < a);
    EXPECT_TRUE(b < c);  // a shorter prefix first
    EXPECT_FALSE(full_entry_path({"A", "B", "A", et::value}) < b);
    EXPECT_FALSE(b < full_entry_path({"A", "B", "A", et::value}));
}

// On the fake source, the exposure value element carries both a RANGE and an ABS interface,
// reachable from each other through the shared element. Look-ups miss for an absent element, kind
// or item.
TEST(PropertyModel, FindInterface)
{
    fake::source source;
    EXPECT_EQ(source.find_interface(it::exposure, et::value, PT_RANGE), nullptr);  // empty model is not built
    source.init_properties();

    auto range = source.find_interface(it::exposure, et::value, PT_RANGE);
    auto abs = source.find_interface(it::exposure, et::value, PT_ABS);
    ASSERT_TRUE(range && abs);
    EXPECT_TRUE(std::dynamic_pointer_cast<property_range>(range));
    EXPECT_TRUE(std::dynamic_pointer_cast<property_abs>(abs));
    EXPECT_EQ(range->element->name, "Exposure Time (us)");
    EXPECT_EQ(range->element->find_interface(PT_ABS), abs);

    EXPECT_EQ(source.find_interface(it::exposure, et::brightness, PT_RANGE), nullptr);
    EXPECT_EQ(source.find_interface(it::exposure, et::value, PT_LIST), nullptr);
    EXPECT_EQ(source.find_interface(it::zoom, et::value, PT_RANGE), nullptr);
    // In the fake model, gamma's value element also offers an ABS interface.
    EXPECT_NE(source.find_interface(it::gamma, et::value, PT_ABS), nullptr);
}

// An item of the right type but with no elements sits at the front of the model. The look-up must
// pass over it to a later gamma item that has the interface.
TEST(PropertyModel, FindInterfaceLooksIntoLaterItemsOfTheType)
{
    fake::source source;
    auto empty = std::make_shared<property_item>();
    empty->type = it::gamma;
    source.properties.push_back(empty);
    source.init_properties();
    source.properties.insert(source.properties.begin(), empty);
    EXPECT_NE(source.find_interface(it::gamma, et::value, PT_ABS), nullptr);
}

// get_values returns by value: appending to the result leaves the list's two entries unchanged.
TEST(PropertyModel, GetValuesIsACopy)
{
    fake::source source;
    source.init_properties();
    auto& list = source.find<fake::list>("Trigger Polarity");
    auto values = list.get_values();
    values.push_back("extra");
    EXPECT_EQ(list.get_values().size(), 2u);
}
