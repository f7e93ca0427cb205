// Construction, teardown, display modes and hot-plug of the display on the virtual card.
#include "display_fixture.h"

#include <gtest/gtest.h>

#include <thread>

using orvgx::gfx_mode;
using kvr_sim::make_mode;

namespace {

// The serial goes into the EDID, which is where the display id and the settings file name come
// from.
kvr_sim::monitor_config monitor(const std::string& serial, std::vector<drmModeModeInfo> modes = kvr_sim::default_modes())
{
    kvr_sim::monitor_config m;
    m.edid = kvr_sim::make_edid(serial);
    m.modes = std::move(modes);
    return m;
}

}  // namespace

class Display : public kvr_test::display_test {};

TEST_F(Display, ConstructionSetsTheRequestedModeAndTeardownRestoresTheConsole)
{
    auto gfx = open_display(1280, 720, 60);
    EXPECT_TRUE(gfx->isValid());
    EXPECT_EQ(gfx->get_gfx_mode(), (gfx_mode{1280, 720, 60}));
    EXPECT_EQ(gfx->width(), 1280);
    EXPECT_EQ(gfx->height(), 720);
    EXPECT_EQ(card.crtc().mode.hdisplay, 1280);
    EXPECT_TRUE(log.contains("[info] DRM Name: kvr_virtual"));
    EXPECT_TRUE(log.contains("[info] Display Identifier: KVR0001"));
    EXPECT_TRUE(log.contains("[info] drm_find_mode dump list:"));

    // Destroying the display hands the CRTC back to the console framebuffer and releases every
    // dumb buffer, framebuffer, mapping and descriptor it took.
    gfx.reset();
    EXPECT_EQ(card.crtc().fb_id, kvr_sim::virtual_drm::console_fb);
    EXPECT_EQ(card.dumb_buffers(), 0u);
    EXPECT_EQ(card.framebuffers(), 0u);
    EXPECT_EQ(card.mappings(), 0u);
    EXPECT_EQ(card.open_fds(), 0u);
}

TEST_F(Display, StartupModeFromTheMonitorsDisplayInfoFile)
{
    const struct {
        const char* content;  // nullptr: no file
        gfx_mode want;
    } cases[] = {
        {nullptr, {1920, 1080, 60}},
        {"1280,720,60", {1280, 720, 60}},
        {"720,1280,60", {1920, 1080, 60}},   // portrait: ignored
        {"1920,1080", {1920, 1080, 60}},     // two numbers: no saved mode
        {"1920,1080,60,1", {1920, 1080, 60}},
        {"1280,zz,60", {1920, 1080, 60}},    // malformed: ignored, no reboot loop
        {"800,600,60", {1920, 1080, 60}},    // not offered by the monitor: preferred mode
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content ? c.content : "(none)");
        std::filesystem::remove(settings_file("display-info-KVR0001.txt"));
        if (c.content)
            write_setting("display-info-KVR0001.txt", c.content);
        // Each pass opens a fresh display, and the previous one is destroyed when the loop body
        // ends, so the saved file is read again at every construction.
        auto gfx = open_display(1920, 1080, 60);
        EXPECT_EQ(gfx->get_gfx_mode(), c.want);
    }
}

// 1600x900 is not offered, so the default monitor's preferred 1920x1080 is used.
TEST_F(Display, RequestedModeMissingFallsBackToPreferredOrBest)
{
    EXPECT_EQ(open_display(1600, 900, 60)->get_gfx_mode(), (gfx_mode{1920, 1080, 60}));
    // With no preferred mode among these three, the pick is 1920x1080 at 50: the larger size beats
    // 1280x720 despite its higher rate, and 50 beats 30.
    card.set_monitor(monitor("KVR0001", {make_mode(1280, 720, 60), make_mode(1920, 1080, 30), make_mode(1920, 1080, 50)}));
    EXPECT_EQ(open_display(1600, 900, 60)->get_gfx_mode(), (gfx_mode{1920, 1080, 50}));
}

TEST_F(Display, ConstructionFailuresAreExceptions)
{
    kvr_sim::monitor_config none;
    none.connected = false;
    card.set_monitor(none);
    EXPECT_EQ(kvr_test::thrown_text([&] { open_display(); }), "Failed to find connected connector.");

    kvr_sim::device_config no_planes;
    no_planes.plane_resources_fail = true;
    // A second card replaces the fixture's card for the rest of this test, so the failure can be
    // checked against a card of its own.
    kvr_sim::virtual_drm card2(no_planes);
    orvgx::scoped_drm_system use2(card2);
    EXPECT_EQ(kvr_test::thrown_text([&] { open_display(); }), "Failed to find plane: 1");
    // A constructor that throws must still close the card and free its buffers.
    EXPECT_EQ(card2.open_fds(), 0u);
    EXPECT_EQ(card2.dumb_buffers(), 0u);
}

TEST_F(Display, ConstructionFailsWhenBuffersCannotBeMapped)
{
    kvr_sim::device_config config;
    config.map_dumb_fails = true;
    kvr_sim::virtual_drm failing(config);
    orvgx::scoped_drm_system use(failing);
    // Even though the mapping failed, no buffer or descriptor created before it may be left
    // behind.
    EXPECT_EQ(kvr_test::thrown_text([&] { open_display(); }), "Failed to map dumb buffer object");
    EXPECT_EQ(failing.dumb_buffers(), 0u);
    EXPECT_EQ(failing.open_fds(), 0u);
}

TEST_F(Display, GfxModesOfferedAreLandscapeWithoutRepeats)
{
    // The duplicate 1920x1080 at 60 collapses to one entry, and both the portrait and the square
    // mode are dropped; the order of the monitor's list is kept.
    card.set_monitor(monitor("KVR0001", {make_mode(1920, 1080, 60), make_mode(1920, 1080, 60), make_mode(1920, 1080, 50),
                                         make_mode(1080, 1920, 60), make_mode(1024, 1024, 60)}));
    const auto modes = orvgx::get_gfx_modes();
    ASSERT_EQ(modes.size(), 2u);
    EXPECT_EQ(modes[0], (gfx_mode{1920, 1080, 60}));
    EXPECT_EQ(modes[1], (gfx_mode{1920, 1080, 50}));
    EXPECT_EQ(orvgx::get_display_id(), "KVR0001");

    kvr_sim::monitor_config none;
    none.connected = false;
    card.set_monitor(none);
    EXPECT_TRUE(orvgx::get_gfx_modes().empty());
    // Without a connected monitor there is no serial, so a fixed id is reported.
    EXPECT_EQ(orvgx::get_display_id(), "invalid_display_id");
}

TEST_F(Display, SetGfxModeChangesSavesAndLogs)
{
    auto gfx = open_display();
    gfx->set_gfx_mode({1280, 720, 60});
    EXPECT_EQ(gfx->get_gfx_mode(), (gfx_mode{1280, 720, 60}));
    EXPECT_EQ(card.crtc().mode.hdisplay, 1280);
    // A successful switch saves the new mode under the monitor's serial.
    EXPECT_EQ(read_setting("display-info-KVR0001.txt"), "1280,720,60");
    EXPECT_TRUE(log.contains("[info] Changed gfx mode to dim=(1280/720)"));
    EXPECT_TRUE(gfx->isValid());

    // A mode the monitor lacks: nothing changes, the current mode is saved again.
    std::filesystem::remove(settings_file("display-info-KVR0001.txt"));
    gfx->set_gfx_mode({1600, 900, 60});
    // An unoffered mode leaves the CRTC alone, yet the current mode is saved again.
    EXPECT_EQ(gfx->get_gfx_mode(), (gfx_mode{1280, 720, 60}));
    EXPECT_EQ(read_setting("display-info-KVR0001.txt"), "1280,720,60");
}

TEST_F(Display, SetGfxModeKeepsTheFrameAndPlacesTheNextForTheNewSize)
{
    auto gfx = open_display();
    // A 1280x960 frame on 1920x1080 is scaled to the full height, so its width is 1280 * 1080 /
    // 960 = 1440.
    std::vector<unsigned char> frame(1280 * 960, 0x80);
    gfx->set_plane_data(frame.data(), 1280, 960, 1280, orvgx::PixelFormat::Y800);
    EXPECT_EQ(primary().crtc_w, 1440u);
    gfx->set_gfx_mode({1280, 720, 60});
    gfx->set_plane_data(frame.data(), 1280, 960, 1280, orvgx::PixelFormat::Y800);
    // After the switch to 1280x720 the width is 1280 * 720 / 960 = 960, centred at (1280 - 960) /
    // 2 = 160.
    EXPECT_EQ(primary().crtc_w, 960u);
    EXPECT_EQ(primary().crtc_x, 160);
}

TEST_F(Display, SetGfxModeWithoutAMonitorLogsAndKeepsTheDisplay)
{
    auto gfx = open_display();
    kvr_sim::monitor_config none;
    none.connected = false;
    card.set_monitor(none);
    gfx->set_gfx_mode({1280, 720, 60});
    // The failure is caught and logged with the exception's text instead of escaping.
    EXPECT_TRUE(log.contains("[error] Failed to set new gfx mode. what(): Failed to find connected connector."));
    EXPECT_EQ(gfx->get_gfx_mode(), (gfx_mode{1920, 1080, 60}));
    // Nothing is saved when the switch fails.
    EXPECT_FALSE(std::filesystem::exists(settings_file("display-info-KVR0001.txt")));
    EXPECT_TRUE(gfx->isValid());
}

TEST_F(Display, MonitorWithoutSerialCanSwitchButIsNotSaved)
{
    card.set_monitor(monitor(""));
    auto gfx = open_display();
    gfx->set_gfx_mode({1280, 720, 60});
    EXPECT_EQ(gfx->get_gfx_mode(), (gfx_mode{1280, 720, 60}));
    // The switch still happens; only saving is refused when the serial is empty.
    EXPECT_TRUE(log.contains("[error] Failed to save display mode because the EDID was empty."));
    EXPECT_TRUE(std::filesystem::is_empty(dir.path() / "settings") ||
                !std::filesystem::exists(settings_file("display-info-.txt")));
}

TEST_F(Display, HostileSerialIsSavedInsideTheSettingsDirectory)
{
    card.set_monitor(monitor("../../x"));
    auto gfx = open_display();
    gfx->set_gfx_mode({1280, 720, 60});
    // The hostile serial is renamed exactly as the settings tests expect, and nothing is written
    // outside the settings directory.
    EXPECT_EQ(read_setting("display-info-.._.._x.txt"), "1280,720,60");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "x.txt"));
}

TEST_F(Display, HotPlugFollowsANewMonitorWithinASecond)
{
    auto gfx = open_display();
    write_setting("display-info-OTHER1.txt", "1280,720,60");
    card.set_monitor(monitor("OTHER1"));
    // The poll runs every second; the generous limit keeps a loaded machine from failing it.
    EXPECT_TRUE(kvr_test::eventually([&] { return gfx->width() == 1280; }));
    EXPECT_EQ(card.crtc().mode.vdisplay, 720);

    // Another monitor without a saved mode: its preferred mode.
    card.set_monitor(monitor("OTHER2", {make_mode(1024, 768, 60), make_mode(640, 480, 60, true)}));
    EXPECT_TRUE(kvr_test::eventually([&] { return gfx->width() == 640; }));
}

TEST_F(Display, ReplugOfTheSameMonitorChangesNothing)
{
    auto gfx = open_display();
    const uint64_t updates = card.crtc().updates;
    card.set_monitor(monitor("KVR0001"));
    // 1.3 seconds covers more than one poll, and the same serial must not trigger a mode set.
    std::this_thread::sleep_for(std::chrono::milliseconds(1300));
    EXPECT_EQ(card.crtc().updates, updates);

    // A monitor reporting no physical size keeps the current mode as target.
    auto sizeless = monitor("OTHER3");
    sizeless.mm_width = 0;
    write_setting("display-info-OTHER3.txt", "1280,720,60");
    card.set_monitor(sizeless);
    // The rising update count shows that the poll did act on the new monitor, so the unchanged
    // width is not a missed poll.
    EXPECT_TRUE(kvr_test::eventually([&] { return card.crtc().updates > updates; }));
    EXPECT_EQ(gfx->width(), 1920);
}

TEST_F(Display, HotPlugSurvivesAMissingMonitorAndReportsOnce)
{
    auto gfx = open_display();
    kvr_sim::monitor_config none;
    none.connected = false;
    card.set_monitor(none);
    // 2.3 seconds spans at least two polls with no monitor, but the failure is logged only once.
    std::this_thread::sleep_for(std::chrono::milliseconds(2300));
    EXPECT_EQ(log.count("Display hot-plug poll failed"), 1u);
    write_setting("display-info-BACK1.txt", "1280,720,60");
    card.set_monitor(monitor("BACK1"));
    // The poll recovers once a monitor returns and applies its saved mode.
    EXPECT_TRUE(kvr_test::eventually([&] { return gfx->width() == 1280; }));
}

TEST_F(Display, CreateGraphicsReturnsOneObjectUntilItIsDeleted)
{
    orvgx::drmGraphics* first = orvgx::create_graphics(1920, 1080, 60, false, true);
    // While the first object lives, a second request returns it and ignores the new mode.
    EXPECT_EQ(orvgx::create_graphics(1280, 720, 60, false, true), first);
    delete first;
    // After the delete, a new object is made with the mode asked for this time.
    std::unique_ptr<orvgx::drmGraphics> second(orvgx::create_graphics(1280, 720, 60, false, true));
    EXPECT_EQ(second->get_gfx_mode(), (gfx_mode{1280, 720, 60}));
}

// A stand-in's run can end: the display turns invalid after the card's last presentation.
TEST_F(Display, EndedSessionMakesTheDisplayInvalid)
{
    EXPECT_FALSE(orvgx::libdrm_sys().session_ended());
    std::vector<unsigned char> frame(64 * 48, 0x80);
    // A throwaway display on the fixture's card counts the presentations that construction alone
    // makes.
    const uint64_t after_start = [&] {
        auto gfx = open_display();
        return card.presentations();
    }();
    kvr_sim::device_config config;
    // The ending card stops one presentation after that count, which is the first frame sent after
    // construction.
    config.stop_after = after_start + 1;
    kvr_sim::virtual_drm ending(config);
    orvgx::scoped_drm_system use_ending(ending);
    auto gfx = open_display();
    // Construction made exactly the counted presentations, so the session is still running here.
    ASSERT_EQ(ending.presentations(), after_start);
    EXPECT_TRUE(gfx->isValid());
    gfx->set_plane_data(frame.data(), 64, 48, 64, orvgx::PixelFormat::Y800);  // the last presentation
    EXPECT_FALSE(gfx->isValid());
    gfx.reset();
    EXPECT_EQ(ending.open_fds(), 0u);  // teardown is as always
}
