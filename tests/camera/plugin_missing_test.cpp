// Without the camera element installed, enumeration and opening fail with the installation hint.
#include "linux_imagesource.h"

#include <gtest/gtest.h>

using namespace orv_imagesource;

TEST(PluginMissing, EnumerationAndOpenNameTheInstallation)
{
    gst_init(nullptr, nullptr);
    ASSERT_EQ(gst_element_factory_find("quonbin"), nullptr) << "run with an empty GST_PLUGIN_PATH";
    quon_imagesource source;
    const std::string hint = "'quonbin' could not be initialized! Check orvcamera installation";
    try {
        source.devices();
        FAIL() << "devices() did not throw";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(e.what(), hint);
    }
    try {
        source.open(std::wstring(L"SimCam 4K Color"));
        FAIL() << "open() did not throw";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(e.what(), hint);
    }
    EXPECT_FALSE(source.is_open());
}
