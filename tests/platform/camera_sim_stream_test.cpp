// The simulated camera element in a capture pipeline: caps, buffers, states and faults.
#include "sim_test_util.h"

#include <gst/base/gstpushsrc.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace simtest;

namespace {

// Three cameras. S1 has seven format entries, and the caps test reads them back by index in this
// order: listed bayer formats and rates, a fixed raw format list, a GRAY8 size range, single YUY2
// values, a rate range, a 0/1 rate, and ANY. STALL stops delivering after three frames, and FAIL
// is configured to fail on start.
const char* const stream_cameras = R"({"cameras": [
 {"serial": "S1", "model": "Stream Cam", "formats": [
   {"media": "video/x-bayer", "format": ["rggb", "grbg", "gbrg", "bggr", "rggb16", "grbg16", "gbrg16", "bggr16"],
    "width": 70, "height": 50, "framerate": ["15/2", "30/1", "120/1"]},
   {"media": "video/x-raw", "format": ["GRAY8", "BGR", "BGRx"], "width": 70, "height": 50, "framerate": ["120/1"]},
   {"media": "video/x-raw", "format": "GRAY8", "width": {"min": 16, "max": 4096}, "height": {"min": 16, "max": 3072},
    "framerate": ["30/1"]},
   {"media": "video/x-raw", "format": "YUY2", "width": 640, "height": 480, "framerate": "30/1"},
   {"media": "video/x-bayer", "format": "rggb", "width": 320, "height": 240, "framerate": {"min": "1/1", "max": "60/1"}},
   {"media": "video/x-raw", "format": "GRAY8", "width": 32, "height": 24, "framerate": ["0/1"]},
   {"media": "ANY"}],
  "properties": [
   {"name": "Reverse X", "type": "boolean", "category": "Image", "group": "Reverse X"},
   {"name": "Trigger Mode", "type": "boolean", "category": "Special", "group": "Trigger Mode"},
   {"name": "Software Trigger", "type": "button", "category": "Special", "group": "Trigger Mode"}]},
 {"serial": "STALL", "stall_after_frames": 3, "formats": [
   {"media": "video/x-raw", "format": "GRAY8", "width": 32, "height": 24, "framerate": ["120/1"]}]},
 {"serial": "FAIL", "start_fails": true, "formats": [
   {"media": "video/x-raw", "format": "GRAY8", "width": 32, "height": 24, "framerate": ["120/1"]}]}
]})";

// The single format of the STALL and FAIL cameras.
const char* const gray_small = "video/x-raw,format=GRAY8,width=32,height=24,framerate=120/1";
// Matches S1's second entry, whose only rate is 120/1.
const char* const gray_s1 = "video/x-raw,format=GRAY8,width=70,height=50,framerate=120/1";

// Each test gets its own camera_file, whose constructor points KVR_SIM_CAMERAS at this JSON before
// any element is made, and whose destructor unplugs every camera and removes the file.
class CameraSimStream : public ::testing::Test {
protected:
    // ensure_gst keeps a function-local static environment, so GStreamer setup runs once for the
    // whole process.
    static void SetUpTestSuite() { ensure_gst(); }
    camera_file file{stream_cameras};
};

// Sets a boolean camera property by its display name through the quon_prop interface. ASSERT_TRUE
// inside a void helper returns only from the helper, so the calling test carries on after a failed
// set.
void set_bool(GstElement* camera, const char* name, bool b)
{
    GValue v = G_VALUE_INIT;
    g_value_init(&v, G_TYPE_BOOLEAN);
    g_value_set_boolean(&v, b);
    ASSERT_TRUE(quon_prop_set_quon_property(prop(camera), name, &v)) << name;
    g_value_unset(&v);
}

} // namespace

// quonbin is a bin that wraps a push source named "quonbin-source", exposes it through a ghost
// "src" pad and itself implements the quon_prop interface.
TEST_F(CameraSimStream, ElementShape)
{
    element_ptr cam = make_camera("S1");
    GstElement* child = gst_bin_get_by_name(GST_BIN(cam.get()), "quonbin-source");
    ASSERT_NE(child, nullptr);
    EXPECT_TRUE(GST_IS_PUSH_SRC(child));
    GParamSpec* buffers = g_object_class_find_property(G_OBJECT_GET_CLASS(child), "camera-buffers");
    GParamSpec* stamp = g_object_class_find_property(G_OBJECT_GET_CLASS(child), "do-timestamp");
    ASSERT_NE(buffers, nullptr);
    ASSERT_NE(stamp, nullptr);
    EXPECT_EQ(buffers->value_type, G_TYPE_INT);
    EXPECT_EQ(stamp->value_type, G_TYPE_BOOLEAN);
    // Setting both properties with values of the found types shows they are writable as declared.
    g_object_set(child, "camera-buffers", 3, "do-timestamp", FALSE, nullptr);
    // gst_bin_get_by_name returns a new reference, which is dropped here.
    gst_object_unref(child);

    GstPad* src = gst_element_get_static_pad(cam.get(), "src");
    ASSERT_NE(src, nullptr);
    EXPECT_TRUE(GST_IS_GHOST_PAD(src));
    gst_object_unref(src);
    // prop() in the helpers casts the bin itself to this interface, so the bin must implement it.
    EXPECT_TRUE(G_TYPE_CHECK_INSTANCE_TYPE(cam.get(), quon_prop_get_type()));

    gchar* serial = nullptr;
    g_object_get(cam.get(), "serial", &serial, nullptr);
    EXPECT_STREQ(serial, "S1");
    g_free(serial);
}

// In READY the pad's caps query already reports S1's entries, one structure each and in file
// order, with JSON shapes mapped to GStreamer value types.
TEST_F(CameraSimStream, CapsInReadyHoldTheConfiguredStructures)
{
    element_ptr cam = make_camera("S1");
    ASSERT_EQ(gst_element_set_state(cam.get(), GST_STATE_READY), GST_STATE_CHANGE_SUCCESS);
    GstPad* src = gst_element_get_static_pad(cam.get(), "src");
    caps_ptr caps(gst_pad_query_caps(src, nullptr));
    gst_object_unref(src);
    // Seven structures, one per format entry of S1, with ANY included.
    ASSERT_EQ(gst_caps_get_size(caps.get()), 7u);

    auto s = [&](guint i) { return gst_caps_get_structure(caps.get(), i); };
    // Returns the GType of field f in structure i.
    auto type = [&](guint i, const char* f) { return G_VALUE_TYPE(gst_structure_get_value(s(i), f)); };
    EXPECT_STREQ(gst_structure_get_name(s(0)), "video/x-bayer");
    EXPECT_EQ(type(0, "width"), G_TYPE_INT);
    // A JSON array of formats becomes a GST_TYPE_LIST of its eight strings.
    EXPECT_EQ(type(0, "format"), GST_TYPE_LIST);
    EXPECT_EQ(gst_value_list_get_size(gst_structure_get_value(s(0), "format")), 8u);
    const GValue* rates = gst_structure_get_value(s(0), "framerate");
    ASSERT_EQ(G_VALUE_TYPE(rates), GST_TYPE_LIST);
    ASSERT_EQ(gst_value_list_get_size(rates), 3u);
    // The first listed rate "15/2" keeps list order and comes back as numerator 15, denominator 2.
    EXPECT_EQ(gst_value_get_fraction_numerator(gst_value_list_get_value(rates, 0)), 15);
    EXPECT_EQ(gst_value_get_fraction_denominator(gst_value_list_get_value(rates, 0)), 2);
    EXPECT_STREQ(gst_structure_get_name(s(1)), "video/x-raw");
    // A {"min", "max"} object becomes an integer range.
    EXPECT_EQ(type(2, "width"), GST_TYPE_INT_RANGE);
    EXPECT_EQ(type(2, "height"), GST_TYPE_INT_RANGE);
    // A single JSON value stays a plain string or fraction instead of a one-element list.
    EXPECT_EQ(type(3, "format"), G_TYPE_STRING);
    EXPECT_STREQ(gst_structure_get_string(s(3), "format"), "YUY2");
    EXPECT_EQ(type(3, "framerate"), GST_TYPE_FRACTION);
    // A rate given as {"min", "max"} becomes a fraction range.
    EXPECT_EQ(type(4, "framerate"), GST_TYPE_FRACTION_RANGE);
    // The {"media": "ANY"} entry becomes a structure named ANY with no fields.
    EXPECT_STREQ(gst_structure_get_name(s(6)), "ANY");
    EXPECT_EQ(gst_structure_n_fields(s(6)), 0);
    gst_element_set_state(cam.get(), GST_STATE_NULL);
}

// Frame size is width × height × bytes per pixel: 70 × 50 = 3500 pixels. That gives 3500 bytes for
// 8-bit bayer and GRAY8, 7000 for the 16-bit bayer forms, 10500 for BGR at 3 bytes and 14000 for
// BGRx at 4.
TEST_F(CameraSimStream, EveryFormatDeliversExactlySizedFrames)
{
    struct row {
        const char* caps;
        std::size_t bytes;
    } rows[] = {
        {"video/x-bayer,format=rggb", 3500},   {"video/x-bayer,format=grbg", 3500},
        {"video/x-bayer,format=gbrg", 3500},   {"video/x-bayer,format=bggr", 3500},
        {"video/x-bayer,format=rggb16", 7000}, {"video/x-bayer,format=grbg16", 7000},
        {"video/x-bayer,format=gbrg16", 7000}, {"video/x-bayer,format=bggr16", 7000},
        {"video/x-raw,format=GRAY8", 3500},    {"video/x-raw,format=BGR", 10500},
        {"video/x-raw,format=BGRx", 14000},
    };
    for (const auto& r : rows) {
        // 120/1 is listed for both the bayer entry and the raw format-list entry, so every row
        // names an offered rate.
        pipeline p("S1", std::string(r.caps) + ",width=70,height=50,framerate=120/1");
        ASSERT_NE(p.set_state(GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE) << r.caps;
        // Three pulls per format, so later buffers are checked as well as the first.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(p.pull_bytes().size(), r.bytes) << r.caps;
    }
}

// After each stop to NULL the same pipeline must stream again from READY.
TEST_F(CameraSimStream, StateCyclesAndRestart)
{
    pipeline p("S1", "video/x-bayer,format=rggb,width=70,height=50,framerate=120/1");
    for (int cycle = 0; cycle < 3; ++cycle) {
        ASSERT_EQ(p.set_state(GST_STATE_READY), GST_STATE_CHANGE_SUCCESS);
        ASSERT_NE(p.set_state(GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
        // 70 × 50 pixels at one byte each for 8-bit rggb.
        ASSERT_EQ(p.pull_bytes().size(), 3500u) << cycle;
        ASSERT_EQ(p.set_state(GST_STATE_NULL), GST_STATE_CHANGE_SUCCESS);
    }
}

TEST_F(CameraSimStream, RangeSizeAndZeroRateStream)
{
    // A size picked from the range, and a listed rate of 0/1 (free running).
    pipeline ranged("S1", "video/x-raw,format=GRAY8,width=100,height=60,framerate=30/1");
    ASSERT_NE(ranged.set_state(GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
    // 100 × 60 lies inside the 16..4096 by 16..3072 range, and one byte per GRAY8 pixel gives
    // 6000.
    EXPECT_EQ(ranged.pull_bytes().size(), 6000u);

    pipeline zero("S1", "video/x-raw,format=GRAY8,width=32,height=24,framerate=0/1");
    ASSERT_NE(zero.set_state(GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
    // 32 × 24 GRAY8 gives 768 bytes.
    EXPECT_EQ(zero.pull_bytes().size(), 768u);
}

TEST_F(CameraSimStream, UnofferedCapsFailWithAnErrorNotACrash)
{
    // 0/0 cannot even be set on caps; the camera source may end up asking for a rate
    // the camera does not list, or for a format it cannot stream.
    for (const char* caps : {"video/x-bayer,format=rggb,width=70,height=50,framerate=25/1",
                             "video/x-raw,format=YUY2,width=640,height=480,framerate=30/1"}) {
        pipeline p("S1", caps);
        p.set_state(GST_STATE_PLAYING);
        // error() waits up to 20 s for an ERROR message on the bus, so an empty string here means
        // none was posted.
        EXPECT_NE(p.error(20 * GST_SECOND), "") << caps;
        // Once the error is reported, no sample may arrive.
        EXPECT_FALSE(p.pull(100 * GST_MSECOND)) << caps;
    }
}

TEST_F(CameraSimStream, CapsBuiltWithAZeroZeroRateDoNotCrashIt)
{
    // As the camera source builds caps for a rate missing from its map.
    pipeline p("S1", gray_s1);
    // The 0/0 fraction may leave caps null, so the format is added only when construction produced
    // caps.
    caps_ptr caps(gst_caps_new_simple("video/x-raw", "width", G_TYPE_INT, 70, "height", G_TYPE_INT, 50,
                                      "framerate", GST_TYPE_FRACTION, 0, 0, nullptr));
    if (caps)
        gst_caps_set_simple(caps.get(), "format", G_TYPE_STRING, "GRAY8", nullptr);
    // Replaces the gray_s1 caps given to the constructor with whatever was built above.
    g_object_set(p.filter, "caps", caps.get(), nullptr);
    gst_element_set_state(p.bin.get(), GST_STATE_PLAYING);
    // Whatever the caps became, the camera streams or reports an error: whichever comes
    // first (a slow start must not read as neither).
    for (int tries = 0; tries < 200; ++tries) {
        if (sample_ptr s = p.pull(100 * GST_MSECOND)) {
            // 70 × 50 GRAY8 at one byte per pixel.
            EXPECT_EQ(gst_buffer_get_size(gst_sample_get_buffer(s.get())), 3500u);
            return;
        }
        if (!p.error(0).empty())
            return;
    }
    ADD_FAILURE() << "neither a frame nor an error";
}

TEST_F(CameraSimStream, UnknownSerialRefusesReady)
{
    element_ptr cam = make_camera("NOPE");
    // No camera in the file has serial NOPE, so the element refuses READY.
    EXPECT_EQ(gst_element_set_state(cam.get(), GST_STATE_READY), GST_STATE_CHANGE_FAILURE);
    // Returned to NULL before the element is released.
    gst_element_set_state(cam.get(), GST_STATE_NULL);
}

TEST_F(CameraSimStream, StartFailureFailsThePlayingChange)
{
    pipeline p("FAIL", gray_small);
    ASSERT_EQ(p.set_state(GST_STATE_READY), GST_STATE_CHANGE_SUCCESS);
    // Called directly, so the test sees the immediate return of the PLAYING change and does not
    // wait on the state.
    EXPECT_EQ(gst_element_set_state(p.bin.get(), GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
    // The start failure also posts an error whose text contains "failed to start".
    EXPECT_NE(p.error(GST_SECOND).find("failed to start"), std::string::npos);
}

TEST_F(CameraSimStream, StallKeepsTheStreamLiveWithoutFrames)
{
    pipeline p("STALL", gray_small);
    g_object_set(p.sink, "max-buffers", 0u, "drop", FALSE, nullptr); // keep every frame
    ASSERT_NE(p.set_state(GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
    int frames = 0;
    // The loop ends at the first 500 ms pull with no sample, so frames counts what arrived before
    // the stall.
    while (p.pull(500 * GST_MSECOND))
        ++frames;
    // stall_after_frames is 3 in the camera file.
    EXPECT_EQ(frames, 3);
    // A stall must not post an error.
    EXPECT_EQ(p.error(0), "");
    // Stopping a stalled camera does not hang.
    EXPECT_EQ(p.set_state(GST_STATE_NULL), GST_STATE_CHANGE_SUCCESS);
}

TEST_F(CameraSimStream, UnpluggingEndsTheRunningStream)
{
    pipeline p("S1", gray_s1);
    ASSERT_NE(p.set_state(GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
    ASSERT_FALSE(p.pull_bytes().empty());
    // Marks S1 as not present while its pipeline is still running.
    file.rewrite(R"({"cameras": [{"serial": "S1", "present": false}, {"serial": "STALL"}]})");
    EXPECT_EQ(serials(), (std::vector<std::string>{"STALL"})); // the next enumeration notices
    // The running stream reports the disconnect as a bus error.
    EXPECT_NE(p.error(20 * GST_SECOND).find("disconnected"), std::string::npos);
    // Drains the frames still queued until one 200 ms pull comes back empty.
    while (p.pull(200 * GST_MSECOND)) {
    }
    // After the drain, the sink has received end-of-stream.
    EXPECT_TRUE(gst_app_sink_is_eos(GST_APP_SINK(p.sink)));
}

TEST_F(CameraSimStream, TriggerModeDeliversOneFramePerPush)
{
    pipeline p("S1", gray_s1);
    // Trigger mode is set before the element starts, so no free-running frame is produced first.
    set_bool(p.camera, "Trigger Mode", true);
    // The sink completes PLAYING only with a first frame: do not wait for it here.
    ASSERT_NE(gst_element_set_state(p.bin.get(), GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
    // Without a trigger, no frame arrives within 300 ms.
    EXPECT_FALSE(p.pull(300 * GST_MSECOND));
    // Each push of the Software Trigger button yields one frame, pulled with the default timeout.
    for (int i = 0; i < 3; ++i) {
        set_bool(p.camera, "Software Trigger", true);
        EXPECT_TRUE(p.pull()) << i;
    }
    // Three pushes give three frames and no more.
    EXPECT_FALSE(p.pull(300 * GST_MSECOND));
    set_bool(p.camera, "Trigger Mode", false); // free running again
    EXPECT_TRUE(p.pull());
}

TEST_F(CameraSimStream, ReverseXMirrorsTheDeliveredFrame)
{
    // BGR stores 3 bytes per pixel, so one frame is 70 × 50 × 3 = 10500 bytes.
    const char* caps = "video/x-raw,format=BGR,width=70,height=50,framerate=120/1";
    std::vector<std::uint8_t> plain, mirrored;
    // One triggered frame each: frame 0 both times, so the block stands in one place.
    for (const bool reverse : {false, true}) {
        pipeline p("S1", caps);
        set_bool(p.camera, "Reverse X", reverse);
        set_bool(p.camera, "Trigger Mode", true);
        ASSERT_NE(gst_element_set_state(p.bin.get(), GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
        set_bool(p.camera, "Software Trigger", true);
        (reverse ? mirrored : plain) = p.pull_bytes();
    }
    ASSERT_EQ(plain.size(), 10500u);
    ASSERT_EQ(mirrored.size(), plain.size());
    // Column x of the mirrored frame must equal column 69 - x of the plain one for each of the 3
    // channel bytes. For example, x = 0 is compared with the last column, 69.
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 70; ++x)
            for (int k = 0; k < 3; ++k)
                ASSERT_EQ(mirrored[(y * 70 + x) * 3 + k], plain[(y * 70 + 69 - x) * 3 + k]) << x << "," << y;
}
