// Headless run as the environment selects it: KVR_SIM_DISPLAY and KVR_SIM_INPUT reach the stand-ins.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include <drm_fourcc.h>
#include <gtest/gtest.h>

#include "drm_sys.h"
#include "drm_util.h"
#include "linux_input.h"

using namespace orvgx;

TEST(SimSelect, VirtualDisplayWritesPicturesIntoTheNamedDirectory)
{
    ASSERT_NE(&drm_system(), &libdrm_sys());
    const std::filesystem::path out = std::getenv("KVR_SIM_DISPLAY");
    std::filesystem::remove(out / "screen.png");
    drm_device d;
    drm_connector c = d.connector();
    EXPECT_EQ(c.name(), "KVR0001");
    d.set_crtc(c.encoder().crtc_id(), c, c.find_highest_bandwidth_mode());
    auto plane = d.get_plane(c.find_crtc_index(c.encoder().crtc_id()), 1);
    auto buf = d.create_buffer(64, 36, DRM_FORMAT_XRGB8888);
    for (int i = 0; i < 10; ++i)  // KVR_SIM_DISPLAY_EVERY=5
        ASSERT_EQ(drm_system().set_plane(d.get_fd(), plane->plane_id(), c.encoder().crtc_id(), buf->fb_id, 0, 0, 0,
                                         1920, 1080, 0, 0, 64 << 16, 36 << 16),
                  0);
    for (int i = 0; i < 200 && !std::filesystem::exists(out / "screen.png"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    EXPECT_TRUE(std::filesystem::exists(out / "screen.png"));
}

TEST(SimSelect, ScriptedKeysReachTheToolkitQueries)
{
    auto input = create_input_manager(640, 480);
    bool hit = false;
    // The scripted keyboard appears with the first scan, about a second in.
    for (int i = 0; i < 400 && !hit; ++i) {
        input->update();
        hit = keyHit(KEY_ENTER);
        if (!hit)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(hit);
    EXPECT_FALSE(keyDown(KEY_ENTER));
    EXPECT_EQ(get_mouse_state().x, 25);
}
