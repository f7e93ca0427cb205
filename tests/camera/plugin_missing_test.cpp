// Without the camera element installed, enumeration and opening fail with the installation hint.
#include "linux_imagesource.h"
#include "testutil.h"

#include <gtest/gtest.h>

using namespace orv_imagesource;

// The process must start with no plugin providing the "quonbin" factory. Both device enumeration
// and opening must then throw the same runtime_error text, and the failed open leaves the source
// closed.
TEST(PluginMissing, EnumerationAndOpenNameTheInstallation)
{
    gst_init(nullptr, nullptr);
    ASSERT_EQ(gst_element_factory_find("quonbin"), nullptr) << "run with an empty GST_PLUGIN_PATH";
    quon_imagesource source;
    const std::string hint = "'quonbin' could not be initialized! Check orvcamera installation";
    EXPECT_EQ(kvr_test::thrown_text<std::runtime_error>([&] { source.devices(); }), hint);
    EXPECT_EQ(kvr_test::thrown_text<std::runtime_error>([&] { source.open(std::wstring(L"SimCam 4K Color")); }), hint);
    EXPECT_FALSE(source.is_open());
}
