// The application model against a recording camera: format and rate choice, the open and change
// sequences, the watchdog, frame hand-off and the device-state file.
#include "core/main_model.h"

#include "app_fixture.h"
#include "log_capture.h"
#include "recording_source.h"
#include "testutil.h"

#include "helper.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace app_test;

namespace {

// Fixture pairing a recording camera with a model built on it. cam is declared before model, so it
// already exists when model's initializer takes it.
class MainModel : public app_fixture {
protected:

    // A model whose camera is open and valid at its best format.
    main_model& opened()
    {
        // An empty name opens the first listed camera at its best format and rate. Clearing the
        // recorded calls afterwards lets a test compare only the calls its own steps cause.
        model.open_device(L"");
        cam->clear_calls();
        return model;
    }
    void deliver(int frames)
    {
        // 64 bytes is exactly 8 rows of 8 one-byte pixels, matching the 8x8 descriptor with pitch
        // 8 built next.
        std::vector<uint8_t> pixels(64);
        image_descriptor d{RGGB8, 8, 8, 8, pixels.data()};
        // Frames reach the model only through the callback it installed on the source; the
        // watchdog tests count frames delivered this way.
        for (int i = 0; i < frames; ++i) cam->frame_callback(d);
    }

    std::shared_ptr<recording_source> cam = std::make_shared<recording_source>();
    main_model model{cam};
};

// Types 1 through 13 map onto pixel-format values one lower, so type 1 gives 0 and type 13 gives
// 12. The values 0, 14 and the largest uint32 each throw "Unknown image_type.".
TEST(ImageTypeToPixelFormat, maps_each_type_to_its_format_and_rejects_the_rest)
{
    for (uint32_t t = 1; t <= 13; ++t) {
        EXPECT_EQ(static_cast<int>(app::image_type_to_pixel_format(static_cast<image_type>(t))), int(t) - 1) << t;
    }
    EXPECT_EQ(app::image_type_to_pixel_format(RGGB8), orvgx::PixelFormat::RGGB8);
    for (uint32_t bad : {0u, 14u, 0xffffffffu}) {
        EXPECT_EQ(kvr_test::thrown_text<std::runtime_error>(
                      [&] { app::image_type_to_pixel_format(static_cast<image_type>(bad)); }),
                  "Unknown image_type.")
            << bad;
    }
}

// Each row gives the formats offered, the names the filter keeps in offer order, and the best
// name. One pixel type wins by preference, and sizes above 4000x3000 in either dimension are
// dropped. A listed size beats a larger area; otherwise the largest area wins, and the first one
// on a tie.
TEST_F(MainModel, filtered_formats_and_the_best_one)
{
    struct row {
        const char* what;
        std::vector<video_format> offered;
        std::vector<std::string> kept;
        std::string best;
    };
    const std::vector<row> rows = {
        {"first Bayer type of the preference wins, whatever the offer order",
         {format_of(1920, 1080, BGGR8, "b"), format_of(640, 480, Y800, "y"), format_of(1280, 720, RGGB8, "r"), format_of(640, 480, BGGR8, "b2")},
         {"r"}, "r"},
        {"GRBG before GBRG before BGGR",
         {format_of(640, 480, BGGR8, "b"), format_of(640, 480, GBRG8, "gb"), format_of(640, 480, GRBG8, "gr")}, {"gr"}, "gr"},
        {"RGB24 and Y800 without Bayer keep the Y800 formats up to 4000x3000",
         {format_of(640, 480, RGB24, "c"), format_of(4000, 3000, Y800, "y1"), format_of(4001, 3000, Y800, "y2"),
          format_of(4000, 3001, Y800, "y3"), format_of(640, 480, Y800, "y4")},
         {"y1", "y4"}, "y1"},
        {"RGB32 alone", {format_of(1024, 768, RGB32, "x")}, {"x"}, "x"},
        {"only oversized formats", {format_of(4096, 3072, RGGB8, "big")}, {}, ""},
        {"only 16-bit Bayer: the type falls back to Y800", {format_of(1920, 1080, RGGB16, "w")}, {}, ""},
        {"nothing offered", {}, {}, ""},
        {"no preferred size: the largest area", {format_of(640, 480, RGGB8, "s"), format_of(2592, 1944, RGGB8, "l")}, {"s", "l"}, "l"},
        {"a preferred size beats a larger one",
         {format_of(640, 480, RGGB8, "s"), format_of(2592, 1944, RGGB8, "l"), format_of(1280, 720, RGGB8, "hd")}, {"s", "l", "hd"}, "hd"},
        {"3840x2160 before 1920x1080", {format_of(1920, 1080, RGGB8, "fhd"), format_of(3840, 2160, RGGB8, "uhd")},
         {"fhd", "uhd"}, "uhd"},
        {"2560x1440 before 1920x1080", {format_of(1920, 1080, RGGB8, "fhd"), format_of(2560, 1440, RGGB8, "qhd")},
         {"fhd", "qhd"}, "qhd"},
        {"equal areas: the first", {format_of(800, 600, RGGB8, "a"), format_of(600, 800, RGGB8, "b")}, {"a", "b"}, "a"},
    };
    // The rows only change what is offered, so the camera stays marked open for all of them.
    cam->opened = true;
    for (const auto& r : rows) {
        cam->formats = r.offered;
        std::vector<std::string> kept;
        for (const auto& f : model.get_filtered_videoformat_list()) kept.push_back(f.name);
        EXPECT_EQ(kept, r.kept) << r.what;
        EXPECT_EQ(model.find_best_videoformat(), r.best) << r.what;
        std::vector<std::wstring> wide;
        // Names here are ASCII, so widening them one character at a time matches the wide strings
        // videoformats returns.
        for (const auto& k : r.kept) wide.emplace_back(k.begin(), k.end());
        EXPECT_EQ(model.videoformats(), wide) << r.what;
    }
    // A closed camera yields no formats and an empty best name, whatever was offered before.
    cam->opened = false;
    EXPECT_TRUE(model.get_filtered_videoformat_list().empty());
    EXPECT_EQ(model.find_best_videoformat(), "");
}

// Each row gives the current size, the rates offered, the rates kept, and the maximum. The maximum
// is the highest kept rate, or 30 when none is kept. For example, 3840x2160 offering 20 and 30
// keeps nothing and reports 30, while 19.29 is kept and 19.3 is not.
TEST_F(MainModel, rate_limits)
{
    struct row {
        uint32_t w, h;
        std::vector<float> offered;
        std::vector<float> kept;
        float max;
    };
    const std::vector<row> rows = {
        {3840, 2160, {15.0f, 19.0f, 19.5f, 30.0f}, {15.0f, 19.0f}, 19.0f},
        {3840, 2160, {19.29f, 19.3f}, {19.29f}, 19.29f},
        {3840, 2160, {20.0f, 30.0f}, {}, 30.0f},
        {1920, 1080, {7.5f, 30.0f, 60.0f, 61.0f, 61.5f, 120.0f}, {7.5f, 30.0f, 60.0f, 61.0f}, 61.0f},
        {1920, 1080, {}, {}, 30.0f},
        // Larger than any filtered format: the product still compares without overflow.
        {8000, 6000, {1.0f, 5.0f, 60.0f}, {1.0f}, 1.0f},
    };
    cam->opened = true;
    for (const auto& r : rows) {
        cam->current = format_of(r.w, r.h, RGGB8);
        cam->rates = r.offered;
        EXPECT_EQ(model.framerates(), r.kept) << r.w << "x" << r.h;
        EXPECT_EQ(model.max_framerate(), r.max) << r.w << "x" << r.h;
    }
    // Closed: no rates at all, and the same fallback of 30.
    cam->opened = false;
    EXPECT_TRUE(model.framerates().empty());
    EXPECT_EQ(model.max_framerate(), 30.0f);
}

// Each row fixes the order of calls: stop, close, the device list only when no name is given,
// open, the best format, then the fastest allowed rate. on_device_configured fires once, and only
// when the camera ends up valid.
TEST_F(MainModel, open_sequences)
{
    struct row {
        const char* what;
        std::wstring name;
        std::vector<std::wstring> devices;
        std::string open_error;
        std::vector<std::string> calls;
        bool valid;
        bool throws;
    };
    const std::vector<row> rows = {
        {"first listed camera at its best format and fastest allowed rate", L"", {L"Cam One", L"Cam Two"}, "",
         {"stop", "close", "devices", "open Cam One", "set_videoformat 5@1920x1080", "set_framerate 60"}, true, false},
        {"a named camera", L"Cam Two", {L"Cam One", L"Cam Two"}, "",
         {"stop", "close", "open Cam Two", "set_videoformat 5@1920x1080", "set_framerate 60"}, true, false},
        {"no camera: nothing opened", L"", {}, "", {"stop", "close", "devices"}, false, false},
        {"open fails", L"", {L"Cam One"}, "Device does not exist.", {"stop", "close", "devices", "open Cam One"}, false, true},
    };
    for (const auto& r : rows) {
        auto source = std::make_shared<recording_source>();
        source->device_list = r.devices;
        source->open_error = r.open_error;
        // Each row gets its own source and model, so recorded calls and flags never carry over
        // between rows.
        main_model m(source);
        int configured = 0;
        m.on_device_configured = [&](std::shared_ptr<imagesource_base> s) {
            EXPECT_EQ(s, source);
            ++configured;
        };
        // device_lost is raised beforehand to show that open_device clears it in every row,
        // including the failing one.
        m.device_lost = true;
        // A failing open's message reaches the caller unchanged; thrown_text returns
        // nothing_thrown when no exception occurs.
        EXPECT_EQ(kvr_test::thrown_text<std::runtime_error>([&] { m.open_device(r.name); }),
                  r.throws ? r.open_error : kvr_test::nothing_thrown)
            << r.what;
        EXPECT_EQ(source->calls(), r.calls) << r.what;
        EXPECT_EQ(source->is_valid(), r.valid) << r.what;
        EXPECT_EQ(configured, r.valid ? 1 : 0) << r.what;
        EXPECT_FALSE(m.device_lost) << r.what;
        EXPECT_FALSE(source->live) << r.what;
    }
}

TEST_F(MainModel, open_with_no_usable_format_passes_the_source_error_on)
{
    // Only a 16-bit Bayer format is offered, so the filter keeps nothing and the best name is
    // empty.
    cam->formats = {format_of(640, 480, RGGB16)};
    EXPECT_EQ(kvr_test::thrown_text<std::runtime_error>([&] { model.open_device(L""); }),
              "Videoformat: Value is not available.");
    // The model still calls set_videoformat with the empty name, and the source's own error is
    // what reaches the caller.
    EXPECT_EQ(cam->calls().back(), "set_videoformat ");
}

// The first trigger-mode item's first interface, when it is a switch, reports trigger mode.
TEST_F(MainModel, trigger_switch)
{
    // Each mode damages the property tree after the normal setup. Mode 0 leaves it intact, 1
    // replaces the switch with a range, 2 removes the element, and 3 retypes the first item as
    // strobe.
    struct mangling_source : recording_source {
        int mode = 0;
        void init_properties() override
        {
            recording_source::init_properties();
            if (mode == 1) properties[0]->elements[0]->interfaces[0] = gain_range;  // not a switch
            if (mode == 2) properties[0]->elements.clear();                         // no element
            if (mode == 3) properties[0]->type = property_item_type::strobe;        // no trigger item
        }
    };
    for (int mode : {0, 1, 2, 3}) {
        auto source = std::make_shared<mangling_source>();
        source->mode = mode;
        main_model m(source);
        // Before any open there is no camera, so trigger mode reads false.
        EXPECT_FALSE(m.trigger_is_anebaled());
        m.open_device(L"");
        ASSERT_TRUE(source->is_valid());
        EXPECT_FALSE(m.trigger_is_anebaled()) << mode;
        source->trigger_switch->value = true;
        // Only the intact tree of mode 0 lets the switch's value reach trigger_is_anebaled.
        EXPECT_EQ(m.trigger_is_anebaled(), mode == 0) << mode;
        // The next open forgets the old camera's switch.
        source->mode = 3;
        // Mode 3 has no trigger item, so a true result here could only come from a switch kept
        // from the previous open.
        m.open_device(L"");
        EXPECT_FALSE(m.trigger_is_anebaled()) << mode;
    }
}

TEST_F(MainModel, change_sequences)
{
    opened();
    model.start();
    int configured = 0;
    model.on_device_configured = [&](auto) { ++configured; };

    cam->clear_calls();
    // While live, a format change stops, sets the format, re-applies the fastest rate allowed for
    // it (60 here), and starts again.
    model.set_videoformat(L"5@640x480");
    EXPECT_EQ(cam->calls(), (std::vector<std::string>{"stop", "set_videoformat 5@640x480", "set_framerate 60", "start"}));
    EXPECT_EQ(configured, 1);
    EXPECT_TRUE(model.is_running());

    cam->clear_calls();
    model.set_framerate(15.0f);
    EXPECT_EQ(cam->calls(), (std::vector<std::string>{"stop", "set_framerate 15", "start"}));
    // The rate change leaves the chosen format as it was.
    EXPECT_EQ(model.framerate(), 15.0f);
    EXPECT_EQ(model.get_current_videoformat_name(), L"5@640x480");

    // Not live: the format changes and live video starts.
    model.stop();
    cam->clear_calls();
    // Even when stopped, a format change ends with start, so live video follows.
    model.set_videoformat(L"5@1920x1080");
    EXPECT_EQ(cam->calls(), (std::vector<std::string>{"set_videoformat 5@1920x1080", "set_framerate 60", "start"}));

    // An unknown name reaches the caller; the camera stays valid but not live.
    cam->clear_calls();
    // The error comes after the stop, which is why the model is left not running.
    EXPECT_THROW(model.set_videoformat(L"nope"), std::runtime_error);
    EXPECT_FALSE(model.is_running());

    // Closed: nothing happens.
    model.close();
    // A deliberate close is not a device loss.
    EXPECT_FALSE(model.device_lost);
    cam->clear_calls();
    model.set_videoformat(L"5@640x480");
    model.set_framerate(30.0f);
    model.start();
    EXPECT_TRUE(cam->calls().empty());
    EXPECT_EQ(model.get_current_videoformat_name(), L"");
}

TEST_F(MainModel, start_failure_reaches_the_caller)
{
    opened();
    // The source throws from start; the model must pass the error on and not count itself as
    // running.
    cam->start_error = "Failed to start live.";
    EXPECT_THROW(model.start(), std::runtime_error);
    EXPECT_FALSE(model.is_running());
}

// Each step: time advance in ms, frames delivered, then the decision expected.
TEST_F(MainModel, watchdog_decides_at_most_every_two_and_a_half_seconds)
{
    struct step {
        int advance_ms;
        int frames;
        bool expected;
    };
    // Trace of the steps: the decision is only recomputed once more than 2500 ms have passed since
    // the last one, and it is true when no frame came in between. At 2500 ms nothing changes; at
    // 2501 ms there are no frames, so true. Adding 100 then 2400 ms is still within 2500, so it
    // stays true. One more ms reaches 2501 with five new frames, so false.
    const std::vector<step> steps = {
        {0, 0, false},     {2500, 0, false},  // not more than 2500 ms yet
        {1, 0, true},                         // 2501 ms without a frame
        {100, 5, true},                       // frames arrived, but the window is still closed
        {2400, 0, true},   {1, 0, false},     // new frames since the last decision
        {2501, 0, true},   {2501, 1, false}, {2501, 0, true},
    };
    opened();
    model.start();
    for (size_t i = 0; i < steps.size(); ++i) {
        // fake_now is the clock the model reads, so each step moves time by exactly its advance.
        fake_now += steps[i].advance_ms;
        deliver(steps[i].frames);
        EXPECT_EQ(model.no_images_in_live_mode(), steps[i].expected) << "step " << i;
    }
    // A clock that went backwards is a huge unsigned difference: a new decision.
    fake_now -= 10'000;
    // A frame is delivered so that the decision forced by the wrapped difference comes out false.
    deliver(1);
    EXPECT_FALSE(model.no_images_in_live_mode());
}

TEST_F(MainModel, watchdog_keeps_its_decision_while_not_live_or_in_trigger_mode)
{
    opened();
    model.start();
    fake_now += 2501;
    ASSERT_TRUE(model.no_images_in_live_mode());

    // In trigger mode, frames and 10 s of time leave the decision untouched.
    cam->trigger_switch->value = true;
    deliver(3);
    fake_now += 10'000;
    EXPECT_TRUE(model.no_images_in_live_mode());

    cam->trigger_switch->value = false;
    // Stopped: the decision is frozen as well.
    model.stop();
    fake_now += 10'000;
    EXPECT_TRUE(model.no_images_in_live_mode());

    // A new start resets counters and time, not the decision.
    model.start();
    deliver(1);
    // start restarted the window, so no new decision is due yet, and the old true stays.
    EXPECT_TRUE(model.no_images_in_live_mode());
    fake_now += 2501;
    // 2501 ms after start, the frame delivered since then turns the decision false.
    EXPECT_FALSE(model.no_images_in_live_mode());
}

TEST_F(MainModel, frames_reach_the_image_callback_and_loss_sets_the_flag)
{
    std::vector<uint32_t> widths;
    // The callback is installed before opening; frames then go to it with their own sizes.
    model.image_callback = [&](image_descriptor const& d) { widths.push_back(d.width); };
    opened();
    model.start();
    std::vector<uint8_t> pixels(12);
    cam->frame_callback(image_descriptor{Y800, 4, 3, 4, pixels.data()});
    cam->frame_callback(image_descriptor{Y800, 2, 6, 2, pixels.data()});
    EXPECT_EQ(widths, (std::vector<uint32_t>{4, 2}));

    // The loss comes from another thread.
    std::thread([&] { cam->device_lost_callback(cam.get()); }).join();
    EXPECT_TRUE(model.device_lost);
    cam->spare_callback(cam.get());
    model.close();
    // close clears the loss flag and closes the camera.
    EXPECT_FALSE(model.device_lost);
    EXPECT_FALSE(cam->is_open());
}

TEST_F(MainModel, destruction_closes_the_camera_and_detaches_from_it)
{
    auto source = std::make_shared<recording_source>();
    {
        main_model m(source);
        m.open_device(L"");
        m.start();
        source->clear_calls();
    }
    // Destroying the model while live stops and closes the camera, in that order.
    EXPECT_EQ(source->calls(), (std::vector<std::string>{"stop", "close"}));
    // Both callbacks are left empty, so the source keeps nothing that points into the destroyed
    // model.
    EXPECT_FALSE(source->frame_callback);
    EXPECT_FALSE(source->device_lost_callback);
}

TEST_F(MainModel, device_state_file)
{
    opened();
    cam->gain_range->value = 42;
    model.save_device_state_to_file();
    // The state file is named after the device, under the settings folder of the fixture's
    // directory.
    const auto file = dir / "settings" / "Cam One.json";
    const std::string saved = kvr_test::read_file(file);
    EXPECT_NE(saved.find("\"videoformat\": \"5@1920x1080\""), std::string::npos) << saved;
    // The property value set just before saving must appear in the file, next to the format name.
    EXPECT_NE(saved.find("42"), std::string::npos) << saved;
}

TEST_F(MainModel, device_state_that_cannot_be_serialised_keeps_the_saved_file)
{
    struct broken : recording_source {
        bool fail = false;
        // framerate throws on demand, so serialising fails part-way through.
        float framerate() override
        {
            if (fail) throw std::runtime_error("camera gone");
            return recording_source::framerate();
        }
    };
    auto source = std::make_shared<broken>();
    main_model m(source);
    m.open_device(L"");
    m.save_device_state_to_file();
    const auto file = dir / "settings" / "Cam One.json";
    const std::string before = kvr_test::read_file(file);
    ASSERT_FALSE(before.empty());

    source->fail = true;
    kvr_test::log_capture log;
    m.save_device_state_to_file();
    // The failure happens before anything is written, so the earlier file survives byte for byte.
    EXPECT_EQ(kvr_test::read_file(file), before);
    EXPECT_TRUE(log.contains("Failed to write device state to file 'Cam One.json'")) << log.text();
}

TEST_F(MainModel, device_state_write_failure_is_logged_not_thrown)
{
    opened();
    // Without the settings folder, opening the file for writing fails; the save must log this with
    // an error prefix and not throw.
    std::filesystem::remove_all(dir / "settings");
    kvr_test::log_capture log;
    EXPECT_NO_THROW(model.save_device_state_to_file());
    EXPECT_TRUE(log.contains("[error] Failed to write device state to file 'Cam One.json'. Exception: 'Failed to open for write : "))
        << log.text();
}

// Without an image callback frames go through the pool of five buffers.
class BufferPool : public MainModel {
protected:
    // A Y800 frame whose every byte is `value`, `pitch` bytes per row.
    void frame(uint8_t value, uint32_t width, uint32_t height, uint32_t pitch)
    {
        // pitch is widened to size_t before the multiplication, so the buffer holds every row at
        // full pitch.
        std::vector<uint8_t> pixels(size_t(pitch) * height, value);
        cam->frame_callback(image_descriptor{Y800, width, height, pitch, pixels.data()});
    }
    static uint8_t first_byte(const std::shared_ptr<orvgx::IImageBuffer>& b) { return b->data()[0]; }

    void SetUp() override
    {
        MainModel::SetUp();
        // A single 8x4 Y800 format at 30 makes every pool buffer 8 wide, 4 high and 8 bytes per
        // row.
        cam->formats = {format_of(8, 4, Y800, "y")};
        cam->rates = {30.0f};
        opened();
        model.start();
    }
};

TEST_F(BufferPool, consumer_gets_the_frame_before_the_newest)
{
    EXPECT_FALSE(model.get_display_buffer());  // nothing delivered
    frame(1, 8, 4, 8);
    // With one frame there is only the newest one, and the model keeps it for itself.
    EXPECT_FALSE(model.get_display_buffer());  // the newest stays with the model
    frame(2, 8, 4, 8);
    frame(3, 8, 4, 8);
    auto shown = model.get_display_buffer();
    ASSERT_TRUE(shown);
    // Frame 3 is now the newest, so frame 2 is handed out; frame 1's buffer was recycled.
    EXPECT_EQ(first_byte(shown), 2);  // frame 1 went back to the pool when frame 2 replaced it
    EXPECT_EQ(shown->width(), 8);
    EXPECT_EQ(shown->height(), 4);
    EXPECT_EQ(shown->stride(), 8);
    EXPECT_EQ(shown->format(), orvgx::PixelFormat::Y800);
    EXPECT_FALSE(model.get_display_buffer());
    model.release_display_buffer(shown);
    // Releasing a null buffer must be harmless.
    model.release_display_buffer(nullptr);  // ignored
}

TEST_F(BufferPool, frames_are_dropped_while_consumers_hold_every_buffer)
{
    std::vector<std::shared_ptr<orvgx::IImageBuffer>> held;
    // Trace of the loop: from frame 2 onward each get returns the frame before the newest, giving
    // 1 through 4. After frame 5, four buffers are held and one holds the newest. Frames 6 to 10
    // then find no free buffer and are dropped.
    for (uint8_t v = 1; v <= 10; ++v) {
        frame(v, 8, 4, 8);
        if (auto b = model.get_display_buffer()) held.push_back(b);
    }
    // Five buffers: one newest with the model, four held by the consumer; later frames found none.
    ASSERT_EQ(held.size(), 4u);
    EXPECT_EQ(first_byte(held[0]), 1);
    EXPECT_EQ(first_byte(held[3]), 4);
    model.release_display_buffer(held[0]);
    frame(11, 8, 4, 8);
    auto next = model.get_display_buffer();
    ASSERT_TRUE(next);
    // The released buffer takes frame 11, which makes frame 5 the one before the newest.
    EXPECT_EQ(first_byte(next), 5);
}

// Frames of another layout than the pool's: each row copies what fits, never past either buffer.
TEST_F(BufferPool, rows_are_cut_to_what_frame_and_buffer_hold)
{
    struct row {
        uint32_t width, height, pitch;
        int copied_bytes, copied_rows;
    };
    // Each row gives the frame's width, height and pitch, then the expected copy. Bytes per row
    // are the smaller of the frame width and 8, and rows are the smaller of the frame height and
    // 4. For example, 16x8 at pitch 20 copies 8 bytes into each of 4 rows.
    for (const auto& r : {row{8, 4, 12, 8, 4}, row{8, 6, 8, 8, 4}, row{4, 2, 4, 4, 2}, row{16, 8, 20, 8, 4}}) {
        model.close();  // a fresh pool of zeroed buffers
        opened();
        model.start();
        frame(9, r.width, r.height, r.pitch);
        // An all-zero 8x4 frame makes the test frame the one before the newest, so it is the
        // buffer handed out.
        frame(0, 8, 4, 8);
        auto b = model.get_display_buffer();
        ASSERT_TRUE(b);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 8; ++x)
                EXPECT_EQ(b->data()[y * 8 + x], (x < r.copied_bytes && y < r.copied_rows) ? 9 : 0)
                    << r.width << "x" << r.height << " pitch " << r.pitch << " at " << x << "," << y;
    }
}

TEST_F(BufferPool, pool_follows_the_format_and_goes_with_the_camera)
{
    frame(1, 8, 4, 8);
    frame(2, 8, 4, 8);
    model.stop();
    model.start();  // same format: the pool and its frames stay
    // Stop and start with the same format keep the pool, so frame 1 is still there to take.
    EXPECT_TRUE(model.get_display_buffer());

    // 4 RGB24 pixels at 3 bytes each give a stride of 12.
    cam->formats.push_back(format_of(4, 2, RGB24, "c"));
    model.set_videoformat(L"c");
    frame(3, 12, 2, 12);
    frame(4, 12, 2, 12);
    auto b = model.get_display_buffer();
    ASSERT_TRUE(b);
    EXPECT_EQ(b->stride(), 12);
    EXPECT_EQ(b->format(), orvgx::PixelFormat::RGB24);

    model.close();
    // close drops the pool with the camera, so there is nothing to take, even after a new frame.
    EXPECT_FALSE(model.get_display_buffer());
    frame(5, 8, 4, 8);  // no pool: nothing to take
    EXPECT_FALSE(model.get_display_buffer());
}

TEST_F(BufferPool, unknown_frame_type_has_no_pool)
{
    model.close();
    // The camera is marked open directly, so start uses this format without open_device picking
    // another.
    cam->opened = true;
    cam->current = format_of(8, 4, 99, "odd");
    try {
        model.start();
        ADD_FAILURE() << "started";
    } catch (const std::runtime_error& e) {
        // Building the pool converts the frame type, and type 99 throws before the model counts as
        // running.
        EXPECT_STREQ(e.what(), "Unknown image_type.");
    }
    EXPECT_FALSE(model.is_running());
}

}  // namespace
