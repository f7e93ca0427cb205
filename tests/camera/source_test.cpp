// The camera source against the simulated camera: opening, formats, live video, frames, state and loss.
#include "camera_test_access.h"
#include "log_capture.h"
#include "quon_property_serialize.h"
#include "sim_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

using namespace orv_imagesource;
using peek = quon_imagesource_test_access;
using kvr_test::frame_sink;
using kvr_test::sim_camera;

namespace {

// Each test runs on the built-in camera unless it calls use_cameras.
class SourceTest : public kvr_test::sim_test {};

constexpr const char* builtin_model = "SimCam 4K Color";

// The simulation's plain scene (default properties): eight bars of level 192 in the upper rows.
uint8_t bar_channel(uint32_t x, uint32_t width, int channel)
{
    // Eight bars, each an R,G,B triple of 0 or 192. The bar for column x is x*8/width, so at width
    // 640 each bar is 80 columns wide; x=85 falls in bar 1, (192,192,0).
    static const uint8_t bars[8][3] = {{192, 192, 192}, {192, 192, 0}, {0, 192, 192}, {0, 192, 0},
                                       {192, 0, 192},   {192, 0, 0},   {0, 0, 192},   {0, 0, 0}};
    return bars[x * 8 / width][channel];
}

// Bayer RGGB: R at (even, even), B at (odd, odd), G elsewhere.
uint8_t expected_rggb(uint32_t x, uint32_t y, uint32_t width)
{
    // Even rows alternate R and G, odd rows G and B; e.g. (1,1) reads the blue channel of bar 0,
    // which is 192.
    const int channel = (y % 2 == 0) ? (x % 2 == 0 ? 0 : 1) : (x % 2 == 0 ? 1 : 2);
    return bar_channel(x, width, channel);
}

uint8_t expected_mono(uint32_t x, uint32_t width)
{
    // Each channel is widened to 16 bits by multiplying by 257, weighted 77/150/29 out of 256 with
    // rounding, then brought back to 8 bits. For bar 1 (192,192,0): 227*49344+128 shifted by 8
    // gives 43754, and shifted by 8 again gives 170.
    const uint32_t r = bar_channel(x, width, 0) * 257u, g = bar_channel(x, width, 1) * 257u,
                   b = bar_channel(x, width, 2) * 257u;
    return static_cast<uint8_t>(((77 * r + 150 * g + 29 * b + 128) >> 8) >> 8);
}

// g_object_get hands the caller its own reference to the filter's caps, which goes into the
// returned caps_ptr; the result is null if no caps are set.
caps_ptr filter_caps(quon_imagesource& source)
{
    GstCaps* caps = nullptr;
    g_object_get(peek::capsfilter(source), "caps", &caps, nullptr);
    return caps_ptr(caps);
}

// Keeps the order videoformat_descs returns, so comparisons pin the order as well.
std::vector<std::string> format_names(imagesource_base& s)
{
    std::vector<std::string> out;
    for (const auto& f : s.videoformat_descs()) {
        out.push_back(f.name);
    }
    return out;
}

}  // namespace

// Runs a full cycle on the built-in camera. It enumerates and opens, then picks a format and rate,
// streams and checks pixels. It then switches to a mono format, closes, and checks what is reset
// and what survives.
TEST_F(SourceTest, BuiltinCameraStreamsTheSceneAndChangesFormat)
{
    frame_sink frames;  // outlives the source's streaming thread
    quon_imagesource source;
    frames.install(source);
    const auto devices = source.devices();
    ASSERT_EQ(devices, std::vector<std::wstring>{L"SimCam 4K Color"});
    source.open(devices[0]);
    EXPECT_TRUE(source.is_open());
    // Opening chooses no format, so the source is open but not valid, and the current name is
    // empty.
    EXPECT_FALSE(source.is_valid());
    EXPECT_EQ(source.name(), L"SimCam 4K Color");
    EXPECT_EQ(source.serialnumber(), "SIM00001");
    EXPECT_EQ(source.videoformat_current().name, "");

    const auto names = format_names(source);
    const std::vector<std::string> expected = {
        "RGGB8 (640x480)",   "BGGR8 (640x480)",   "RGGB8 (1280x720)", "BGGR8 (1280x720)", "RGGB8 (1920x1080)",
        "BGGR8 (1920x1080)", "RGGB8 (2592x1944)", "BGGR8 (2592x1944)", "RGGB8 (3840x2160)", "BGGR8 (3840x2160)",
        "MONO8 (640x480)",   "MONO8 (1280x720)",  "MONO8 (1920x1080)", "MONO8 (2592x1944)", "MONO8 (3840x2160)"};
    EXPECT_EQ(names, expected);

    source.set_videoformat("RGGB8 (640x480)");
    EXPECT_TRUE(source.is_valid());
    // The offered rates come sorted ascending, and choosing a format makes the first of them, 7.5,
    // the current rate.
    EXPECT_EQ(source.framerates(), (std::vector<float>{7.5f, 15.0f, 30.0f, 60.0f}));
    EXPECT_EQ(source.framerate(), 7.5f);
    source.set_framerate(30.0f);
    source.start();
    EXPECT_TRUE(source.live_video_running());

    // The caps on the filter must equal exactly the chosen size, the rate as a fraction, and the
    // Bayer format.
    caps_ptr expected_caps(gst_caps_from_string("video/x-bayer,width=640,height=480,framerate=30/1,format=rggb"));
    caps_ptr set_caps = filter_caps(source);
    ASSERT_TRUE(set_caps);
    EXPECT_TRUE(gst_caps_is_equal(set_caps.get(), expected_caps.get()));

    ASSERT_TRUE(frames.wait_for(3));
    auto d = frames.last();
    EXPECT_EQ(d.type, 5u);
    EXPECT_EQ(d.width, 640u);
    EXPECT_EQ(d.height, 480u);
    // One byte per pixel, so the pitch equals the width.
    EXPECT_EQ(d.pitch, 640u);
    auto px = frames.pixels();
    ASSERT_EQ(px.size(), 640u * 480u);
    // Only rows 60 to 139, inside the bar area, are compared against the Bayer pattern of the
    // bars.
    for (uint32_t y = 60; y < 140; ++y) {
        for (uint32_t x = 0; x < 640; ++x) {
            ASSERT_EQ(px[y * 640 + x], expected_rggb(x, y, 640)) << x << "," << y;
        }
    }

    source.stop();
    EXPECT_FALSE(source.live_video_running());
    EXPECT_TRUE(source.is_valid());
    source.init_properties();
    EXPECT_FALSE(source.properties.empty());
    source.set_videoformat("MONO8 (1280x720)");
    // Choosing a format while stopped leaves both low bits of the pending mask set until the next
    // start.
    EXPECT_EQ(peek::pending(source) & 3u, 3u);
    source.start();
    // The start with a new format rebuilt the pipeline, which discards the property model built
    // before it.
    EXPECT_TRUE(source.properties.empty());  // the pipeline was rebuilt
    ASSERT_TRUE(frames.wait_for(2));
    d = frames.last();
    EXPECT_EQ(d.type, 4u);
    EXPECT_EQ(d.pitch, 1280u);
    EXPECT_EQ(d.height, 720u);
    px = frames.pixels();
    // Row 100 of the mono frame is compared column by column with the luma from expected_mono at
    // width 1280.
    for (uint32_t x = 0; x < 1280; ++x) {
        ASSERT_EQ(px[100 * 1280 + x], expected_mono(x, 1280)) << x;
    }

    source.close();
    EXPECT_FALSE(source.is_open());
    EXPECT_FALSE(source.live_video_running());
    EXPECT_TRUE(source.videoformat_descs().empty());
    EXPECT_EQ(source.videoformat_current().width, 0u);
    EXPECT_EQ(source.framerate(), 7.5f);  // survives the close
    EXPECT_EQ(source.name(), L"");
}

// Starting again without a new format or rate reuses the same pipeline object, so the model built
// while stopped survives.
TEST_F(SourceTest, RestartWithoutAChoiceKeepsThePipeline)
{
    quon_imagesource source;
    source.open(std::wstring(L"SimCam 4K Color"));
    source.set_videoformat("MONO8 (640x480)");
    source.start();
    GstElement* first = peek::pipeline(source);
    source.stop();
    source.init_properties();
    source.start();
    EXPECT_EQ(peek::pipeline(source), first);
    EXPECT_FALSE(source.properties.empty());
    source.start();  // live: returns at once
    EXPECT_EQ(peek::pipeline(source), first);
}

// Runs each operation in four states (closed, opened, valid and live). Each must throw exactly the
// listed text, or nothing where nothing_thrown stands.
TEST_F(SourceTest, OperationsThrowTheirTextsPerState)
{
    quon_imagesource source;
    using op = std::function<void()>;
    struct row {
        const char* name;
        op call;
        const char* closed;
        const char* open;
        const char* valid;
        const char* live;
    };
    const char* const none = kvr_test::nothing_thrown;
    // For example, set_framerate(29) when merely opened reports the missing format before the bad
    // rate, and when live the live check wins.
    const row rows[] = {
        {"start", [&] { source.start(); }, "no device open.", "device not valid.", none, none},
        {"stop", [&] { source.stop(); }, none, none, none, none},
        {"serialnumber", [&] { source.serialnumber(); }, "No device opened.", none, none, none},
        {"framerates", [&] { source.framerates(); }, "no device open.", "device not valid.", none, none},
        {"set_framerate 30", [&] { source.set_framerate(30.0f); }, "no device open.", "device not valid.", none,
         "Not available in live mode"},
        {"set_framerate 29", [&] { source.set_framerate(29.0f); }, "no device open.", "device not valid.",
         "fps value not valid", "Not available in live mode"},
        {"set_videoformat", [&] { source.set_videoformat("MONO8 (640x480)"); }, "No device opened.", none, none,
         "Videoformat: Option is not available in live mode"},
        {"set_videoformat unknown", [&] { source.set_videoformat("MONO8 (1x1)"); }, "No device opened.",
         "Videoformat: Value is not available.", "Videoformat: Value is not available.",
         "Videoformat: Option is not available in live mode"},
    };
    // Always closes first so each state is reached from scratch: 0 closed, 1 opened, 2 format
    // chosen, 3 live.
    auto enter = [&](int state) {
        source.close();
        if (state >= 1) {
            source.open(std::wstring(L"SimCam 4K Color"));
        }
        if (state >= 2) {
            source.set_videoformat("MONO8 (640x480)");
        }
        if (state >= 3) {
            source.start();
        }
    };
    for (const auto& r : rows) {
        const char* expected[] = {r.closed, r.open, r.valid, r.live};
        for (int state = 0; state < 4; ++state) {
            enter(state);
            EXPECT_EQ(kvr_test::thrown_text(r.call), expected[state]) << r.name << " in state " << state;
        }
    }
    // An unknown name throws and leaves the source invalid, yet the current format still reports
    // the last accepted one.
    enter(2);
    EXPECT_EQ(kvr_test::thrown_text([&] { source.set_videoformat("nope"); }), "Videoformat: Value is not available.");
    EXPECT_FALSE(source.is_valid());
    EXPECT_EQ(source.videoformat_current().name, "MONO8 (640x480)");  // the last good choice
    source.close();
    // A second close on an already closed source must not throw.
    source.close();
}

// Rates from the camera's list come back sorted, with 30000/1001 read as 29.97. A request near a
// listed rate is accepted and read back as the requested float (30.0004 passes, 29.96 does not),
// while the caps carry the listed fraction. A refused rate leaves the current one in force.
TEST_F(SourceTest, FrameRateChoice)
{
    use_cameras(sim_camera("R1", "Rates", R"("formats":[{"media":"video/x-raw","format":"GRAY8","sizes":[[32,16]],)"
                                          R"("framerate":["15/2","30/1","30000/1001"]}])"));
    quon_imagesource source;
    source.open(std::wstring(L"Rates"));
    source.set_videoformat("MONO8 (32x16)");
    EXPECT_EQ(source.framerates(), (std::vector<float>{7.5f, 29.97f, 30.0f}));
    EXPECT_EQ(source.framerate(), 7.5f);
    for (float accepted : {30.0f, 30.0004f, 29.97f, 7.5f}) {
        source.set_framerate(accepted);
        EXPECT_EQ(source.framerate(), accepted);
    }
    // Zero, negative, infinite and NaN rates are refused the same way as any unlisted one.
    for (float refused : {29.0f, 29.96f, 0.0f, -30.0f, std::numeric_limits<float>::infinity(),
                          std::numeric_limits<float>::quiet_NaN()}) {
        EXPECT_EQ(kvr_test::thrown_text([&] { source.set_framerate(refused); }), "fps value not valid") << refused;
        EXPECT_EQ(source.framerate(), 7.5f);
    }
    source.set_framerate(29.97f);
    source.start();
    caps_ptr set_caps = filter_caps(source);
    caps_ptr expected(gst_caps_from_string("video/x-raw,width=32,height=16,framerate=30000/1001,format=GRAY8"));
    EXPECT_TRUE(gst_caps_is_equal(set_caps.get(), expected.get()));
    EXPECT_EQ(source.framerates().size(), 3u);  // the look-up inserted nothing
}

TEST_F(SourceTest, ASingleRateOrARangesEndsAreChosenAndReachTheCaps)
{
    use_cameras(sim_camera("R3", "Fixed", R"("formats":[{"media":"video/x-raw","format":"GRAY8","sizes":[[32,16]],)"
                                          R"("framerate":"30/1"},{"media":"video/x-raw","format":"BGRx",)"
                                          R"("sizes":[[32,16]],"framerate":{"min":"15/2","max":"60/1"}}])"));
    struct row {
        const char* format;
        std::vector<float> rates;
        float chosen;
        const char* caps;
    };
    const row rows[] = {
        {"MONO8 (32x16)", {30.0f}, 30.0f, "video/x-raw,width=32,height=16,framerate=30/1,format=GRAY8"},
        {"RGB32 (32x16)", {7.5f, 60.0f}, 60.0f, "video/x-raw,width=32,height=16,framerate=60/1,format=BGRx"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.format);
        frame_sink frames;  // outlives the source's streaming thread
        quon_imagesource source;
        frames.install(source);
        source.open(std::wstring(L"Fixed"));
        source.set_videoformat(r.format);
        EXPECT_EQ(source.framerates(), r.rates);
        // The first offered rate becomes the current one when the format is chosen.
        EXPECT_EQ(source.framerate(), r.rates.front());
        source.set_framerate(r.chosen);
        EXPECT_EQ(source.framerate(), r.chosen);
        EXPECT_EQ(kvr_test::thrown_text([&] { source.set_framerate(29.0f); }), "fps value not valid");
        source.start();
        caps_ptr set_caps = filter_caps(source);
        caps_ptr expected(gst_caps_from_string(r.caps));
        EXPECT_TRUE(gst_caps_is_equal(set_caps.get(), expected.get()));
        EXPECT_TRUE(frames.wait_for(1));
        source.close();
    }
}

// A format without a rate list keeps the rate chosen for the previous format and offers no rates.
// Its caps carry no framerate field at all.
TEST_F(SourceTest, FormatWithoutRatesKeepsThePreviousRate)
{
    use_cameras(sim_camera("R2", "NoList", R"("formats":[{"media":"video/x-raw","format":"GRAY8","sizes":[[32,16]]},)"
                                           R"({"media":"video/x-raw","format":"BGRx",)"
                                           R"("sizes":[[32,16]],"framerate":["15/1"]}])"));
    frame_sink frames;  // outlives the source's streaming thread
    quon_imagesource source;
    frames.install(source);
    source.open(std::wstring(L"NoList"));
    source.set_videoformat("RGB32 (32x16)");
    EXPECT_EQ(source.framerate(), 15.0f);
    source.set_videoformat("MONO8 (32x16)");
    EXPECT_EQ(source.framerate(), 15.0f);
    EXPECT_TRUE(source.framerates().empty());
    source.start();
    caps_ptr set_caps = filter_caps(source);
    caps_ptr expected(gst_caps_from_string("video/x-raw,width=32,height=16,format=GRAY8"));
    EXPECT_TRUE(gst_caps_is_equal(set_caps.get(), expected.get()));
    EXPECT_TRUE(frames.wait_for(1));
}

TEST_F(SourceTest, FilenameReplacesTheEightCharacters)
{
    use_cameras(sim_camera("F1", R"(a<b>c:d\"e/f\\g?h*i|j)"));
    quon_imagesource source;
    EXPECT_EQ(source.filename(), "");
    source.open(std::wstring(L"a<b>c:d\"e/f\\g?h*i|j"));
    EXPECT_EQ(source.filename(), "a_b_c_d_e_f_g_h_i|j");
}

// With an empty camera list, enumeration returns nothing. Opening any name, even an empty one,
// throws the same text and leaves the source closed.
TEST_F(SourceTest, NoCameraMeansNoDevicesAndNoOpen)
{
    use_cameras("");
    quon_imagesource source;
    EXPECT_TRUE(source.devices().empty());
    EXPECT_EQ(kvr_test::thrown_text([&] { source.open(std::wstring(L"SimCam 4K Color")); }), "Device does not exist.");
    EXPECT_EQ(kvr_test::thrown_text([&] { source.open(std::wstring()); }), "Device does not exist.");
    EXPECT_FALSE(source.is_open());
}

// Opening another camera while live leaves the new one neither live nor valid; it needs a format
// of its own. A failed open of an absent model leaves nothing open or live.
TEST_F(SourceTest, OpeningWhileLiveClosesTheOldCameraFirst)
{
    use_cameras(sim_camera("A1", "Model A") + "," + sim_camera("B1", "Model B"));
    quon_imagesource source;
    EXPECT_EQ(source.devices(), (std::vector<std::wstring>{L"Model A", L"Model B"}));
    source.open(std::wstring(L"Model B"));
    EXPECT_EQ(source.serialnumber(), "B1");
    source.set_videoformat("RGGB8 (64x48)");
    source.start();
    source.open(std::wstring(L"Model A"));
    EXPECT_FALSE(source.live_video_running());
    EXPECT_FALSE(source.is_valid());
    EXPECT_EQ(source.serialnumber(), "A1");
    source.set_videoformat("RGGB8 (64x48)");
    source.start();
    // The failed open also ends the live session of the camera that was open before.
    EXPECT_EQ(kvr_test::thrown_text([&] { source.open(std::wstring(L"Model C")); }), "Device does not exist.");
    EXPECT_FALSE(source.is_open());
    EXPECT_FALSE(source.live_video_running());
}

// Removing the opened camera from the file makes the watch report the loss exactly once, passing
// the source's own pointer. Closing is left to the owner.
TEST_F(SourceTest, UnplugFiresDeviceLostOnce)
{
    use_cameras(sim_camera("A1", "Model A") + "," + sim_camera("B1", "Model B"));
    quon_imagesource source;
    std::atomic<int> lost{0};
    std::atomic<imagesource_base*> who{nullptr};
    source.device_lost_callback = [&](imagesource_base* s) {
        who = s;
        ++lost;
    };
    source.open(std::wstring(L"Model A"));
    source.set_videoformat("RGGB8 (64x48)");
    source.start();
    // A quiet period first: no loss may be reported while the camera is still listed.
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    EXPECT_EQ(lost, 0);
    // A1 leaves the file; the loop below polls for up to 100 × 50 ms = 5 s.
    write_cameras(sim_camera("B1", "Model B"));
    for (int i = 0; i < 100 && lost == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(lost, 1);
    EXPECT_EQ(who, &source);
    // A further wait shows that later enumerations do not report the same loss again.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(lost, 1);
    EXPECT_TRUE(source.is_open());  // the owner closes
    source.close();
}

// With two cameras of one model, removing the opened one (A1) must count as a loss even though the
// model name is still listed.
TEST_F(SourceTest, UnplugOfOneOfTwoCamerasOfTheSameModelIsSeen)
{
    use_cameras(sim_camera("A1", "Twin") + "," + sim_camera("A2", "Twin"));
    quon_imagesource source;
    std::atomic<int> lost{0};
    source.device_lost_callback = [&](imagesource_base*) { ++lost; };
    source.open(std::wstring(L"Twin"));
    ASSERT_EQ(source.serialnumber(), "A1");
    write_cameras(sim_camera("A2", "Twin"));
    for (int i = 0; i < 100 && lost == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(lost, 1);
}

// Removing the camera element's factory from the registry for a while makes the watch's
// enumeration throw. The watch logs the error and carries on, without reporting a device loss.
TEST_F(SourceTest, WatchSurvivesAVanishingElementFactory)
{
    kvr_test::log_capture log;  // swapped in before the watch thread starts logging
    quon_imagesource source;
    std::atomic<int> lost{0};
    source.device_lost_callback = [&](imagesource_base*) { ++lost; };
    source.open(std::wstring(L"SimCam 4K Color"));
    GstRegistry* registry = gst_registry_get();
    GstPluginFeature* factory = gst_registry_lookup_feature(registry, "quonbin");
    ASSERT_NE(factory, nullptr);
    // Removal drops the registry's reference; the one returned by the look-up keeps the factory
    // alive until it is re-added.
    gst_registry_remove_feature(registry, factory);
    // Polls for up to 5 s for the watch to log the failure.
    for (int i = 0; i < 100 && !log.contains("Check orvcamera installation"); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    gst_registry_add_feature(registry, factory);  // the registry takes a reference of its own
    gst_object_unref(factory);
    EXPECT_TRUE(log.contains("[error] Camera watch: enumeration failed: 'quonbin' could not be initialized!"));
    // After the factory is back, a further wait must still show no loss reported.
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    EXPECT_EQ(lost, 0);
    source.close();
}

// A camera that stops sending after three frames keeps the source live with no further frames;
// stop and close still work.
TEST_F(SourceTest, StalledCameraKeepsThePipelineUpWithoutFrames)
{
    use_cameras(sim_camera("S1", "Staller", R"("stall_after_frames":3)"));
    frame_sink frames;  // outlives the source's streaming thread
    quon_imagesource source;
    frames.install(source);
    source.open(std::wstring(L"Staller"));
    source.set_videoformat("RGGB8 (64x48)");
    source.set_framerate(30.0f);
    source.start();
    // The three frames may all arrive before start() returns.
    ASSERT_TRUE(frames.wait_until(3));
    // Half a second with no new frame shows the stall.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(frames.count(), 3);
    EXPECT_TRUE(source.live_video_running());
    source.stop();
    source.close();
}

// A start the camera refuses throws "Failed to start live." but keeps the chosen format, so the
// source stays valid.
TEST_F(SourceTest, FailedStartLeavesTheSourceValidButNotLive)
{
    use_cameras(sim_camera("X1", "Failing", R"("start_fails":true)"));
    quon_imagesource source;
    source.open(std::wstring(L"Failing"));
    source.set_videoformat("RGGB8 (64x48)");
    EXPECT_EQ(kvr_test::thrown_text([&] { source.start(); }), "Failed to start live.");
    EXPECT_FALSE(source.live_video_running());
    EXPECT_TRUE(source.is_valid());
    source.close();
}

// The sink is declared first so it outlives the source. Once the source's scope ends, no further
// frames may arrive.
TEST_F(SourceTest, DestroyingALiveSourceStopsIt)
{
    frame_sink frames;
    {
        quon_imagesource source;
        frames.install(source);
        source.open(std::wstring(L"SimCam 4K Color"));
        source.set_videoformat("MONO8 (640x480)");
        source.start();
        ASSERT_TRUE(frames.wait_for(1));
    }
    // The frame count taken after destruction must not grow over the next 200 ms.
    const int seen = frames.count();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(frames.count(), seen);
}

// Tracks every pipeline and camera element the source creates, across ten format switches with
// start and stop, using GObject weak pointers that GLib sets to null on finalization. After close,
// only objects something still references may remain alive.
TEST_F(SourceTest, NoPipelineOrElementOutlivesItsUse)
{
    quon_imagesource source;
    source.open(std::wstring(L"SimCam 4K Color"));
    std::vector<GObject*> watched;
    // Each weak pointer needs a stable address, so every slot sits in its own heap cell that
    // growing the vector does not move.
    std::vector<std::unique_ptr<GObject*>> slots;
    auto watch = [&](GstElement* e) {
        slots.push_back(std::make_unique<GObject*>(G_OBJECT(e)));
        g_object_add_weak_pointer(G_OBJECT(e), reinterpret_cast<gpointer*>(slots.back().get()));
    };
    watch(peek::pipeline(source));
    const char* formats[] = {"MONO8 (640x480)", "RGGB8 (640x480)"};
    std::shared_ptr<property_interface> kept;
    for (int i = 0; i < 10; ++i) {
        source.set_videoformat(formats[i % 2]);
        source.start();
        watch(peek::pipeline(source));
        watch(peek::camera_element(source));
        // In the fifth round the model is built and one interface is kept beyond its pipeline's
        // life.
        if (i == 4) {
            source.init_properties();
            kept = source.find_interface(property_item_type::gamma, property_element_type::value, PT_RANGE);
            ASSERT_TRUE(kept);
        }
        source.stop();
    }
    source.close();
    // The interface kept from a released pipeline still reaches its camera element.
    auto gamma = std::dynamic_pointer_cast<property_range>(kept);
    ASSERT_TRUE(gamma);
    EXPECT_EQ(gamma->get_value(), 100);
    // A stopping streaming thread posts its last stream-status message (which
    // holds the element) after the state change has returned; give it a moment.
    auto alive = [&] {
        size_t n = 0;
        for (const auto& slot : slots) {
            n += *slot ? 1 : 0;
        }
        return n;
    };
    // Polls for up to 250 × 20 ms = 5 s until the number of live objects reaches the expected
    // count.
    auto settle_to = [&](size_t expected) {
        for (int i = 0; i < 250 && alive() != expected; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return alive();
    };
    EXPECT_EQ(settle_to(1), 1u);  // only the camera element the interface holds
    kept.reset();
    gamma.reset();
    EXPECT_EQ(settle_to(0), 0u);
    // Weak pointers of objects still alive are removed, so GLib does not write into slots after
    // they are freed.
    for (const auto& slot : slots) {
        EXPECT_EQ(*slot, nullptr);
        if (*slot) {
            g_object_remove_weak_pointer(*slot, reinterpret_cast<gpointer*>(slot.get()));
        }
    }
}

// A camera that sends no frame at all still starts live; stop and a second start must return.
TEST_F(SourceTest, CameraThatSendsNoFrameStillStartsAndStops)
{
    use_cameras(sim_camera("S0", "Silent", R"("stall_after_frames":0)"));
    frame_sink frames;  // outlives the source's streaming thread
    quon_imagesource source;
    frames.install(source);
    source.open(std::wstring(L"Silent"));
    source.set_videoformat("RGGB8 (64x48)");
    source.start();
    EXPECT_TRUE(source.live_video_running());
    // Nothing had arrived by the time start returned.
    EXPECT_EQ(frames.count(), 0);
    source.stop();
    source.start();
    source.close();
}

// A saved format the camera does not offer (another sensor of the model, new firmware) must not leave
// the camera without a format: the one in force before, with its rate, stays and the camera starts.
TEST_F(SourceTest, SavedFormatTheCameraLacksKeepsTheFormatInForce)
{
    // This camera offers only RGGB8 at 320x240 and 640x480.
    use_cameras(R"({"serial":"S1","model":"Two Sizes","formats":[{"media":"video/x-bayer","format":"rggb",)"
                R"("sizes":[[320,240],[640,480]],"framerate":["15/1","30/1"]}]})");
    frame_sink frames;  // outlives the source's streaming thread
    struct row {
        const char* what;
        std::string saved_name;
    };
    // Three saved names the camera cannot apply: a size it lacks, a media type it lacks, and an
    // empty name.
    for (const row& r : {row{"a size not offered", "RGGB8 (1280x720)"}, row{"another media type", "MONO8 (640x480)"},
                         row{"an empty name", ""}}) {
        auto source = std::make_shared<quon_imagesource>();
        frames.install(*source);
        source->open(std::wstring(L"Two Sizes"));
        source->set_videoformat("RGGB8 (640x480)");
        source->set_framerate(30.0f);
        kvr_test::log_capture log;
        // Because the format load fails, the saved rate of 15 is not applied either: the rate
        // stays 30.
        load_device_videoformat(R"({"settings": {"framerate": 15.0, "videoformat": ")" + r.saved_name + R"("}})",
                                source);
        EXPECT_TRUE(log.contains("[error] Failed to load video format. what(): Videoformat: Value is not available."))
            << r.what << "\n" << log.text();
        ASSERT_TRUE(source->is_valid()) << r.what;
        EXPECT_EQ(source->videoformat_current().name, "RGGB8 (640x480)") << r.what;
        EXPECT_EQ(source->framerate(), 30.0f) << r.what;
        const int before = frames.count();
        EXPECT_NO_THROW(source->start()) << r.what;
        // The start must deliver at least one frame beyond the count taken before it.
        EXPECT_TRUE(frames.wait_until(before + 1)) << r.what;
        source->close();
    }
}
