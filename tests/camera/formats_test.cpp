// Video formats: the format table, reading caps, frame-rate keys, the capsfilter's caps and frame descriptors.
#include "camera_test_access.h"
#include "quon_formats.h"

#include <gst/app/gstappsrc.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

using namespace orv_imagesource;
using namespace orv_imagesource::quon;

namespace {

class FormatsTest : public ::testing::Test {
protected:
    // GStreamer must be initialised once before any caps are parsed or any pipeline is built in
    // this suite.
    static void SetUpTestSuite() { gst_init(nullptr, nullptr); }
};

// Runs caps text through the same two steps the source uses: parse_format_caps, then
// make_format_descs.
std::vector<fmt_desc> descs_from(const char* caps_text)
{
    caps_ptr caps(gst_caps_from_string(caps_text));
    EXPECT_NE(caps, nullptr) << caps_text;
    return make_format_descs(parse_format_caps(caps.get()));
}

std::vector<std::string> names(const std::vector<fmt_desc>& descs)
{
    std::vector<std::string> out;
    for (const auto& d : descs) {
        out.push_back(d.name);
    }
    return out;
}

}  // namespace

// Lookup is case-sensitive and exact. Bayer names are lower case and raw names upper case, so
// "gray8" and "RGGB" find nothing, and neither does the empty string.
TEST_F(FormatsTest, TableMapsEveryOfferedFormatAndNothingElse)
{
    struct row {
        const char* gst;
        const char* name;
        uint32_t bpp;
        uint32_t type;
    };
    const row rows[] = {
        {"GRAY8", "MONO8", 1, 4},   {"rggb", "RGGB8", 1, 5},    {"grbg", "GRBG8", 1, 6},
        {"gbrg", "GBRG8", 1, 7},    {"bggr", "BGGR8", 1, 8},    {"rggb16", "RGGB16", 2, 10},
        {"grbg16", "GRBG16", 2, 11}, {"gbrg16", "GBRG16", 2, 12}, {"bggr16", "BGGR16", 2, 13},
        {"BGR", "RGB24", 3, 1},     {"BGRx", "RGB32", 4, 2},
    };
    for (const auto& r : rows) {
        const format_table_entry* e = find_format(r.gst);
        ASSERT_NE(e, nullptr) << r.gst;
        EXPECT_EQ(e->name, r.name);
        EXPECT_EQ(e->bytes_per_pixel, r.bpp);
        EXPECT_EQ(static_cast<uint32_t>(e->type), r.type);
    }
    for (const char* unknown : {"YUY2", "gray8", "RGGB", "BGRA", "GRAY16_LE", ""}) {
        EXPECT_EQ(find_format(unknown), nullptr) << unknown;
    }
}

TEST_F(FormatsTest, CapsStructuresBecomeFormatsInOrder)
{
    // YUY2 inside the bayer list is dropped while rggb is kept, and formats follow the order of
    // the structures. Rate keys are rate*1000, so 15/2 gives 7500 and 30/1 gives 30000. The map is
    // ordered, so begin() is the smallest key.
    const auto descs = descs_from("video/x-bayer,format={rggb,YUY2},width=1920,height=1080,framerate={15/2,30/1};"
                                  "video/x-raw,format=GRAY8,width=1920,height=1080,framerate={15/2,30/1}");
    EXPECT_EQ(names(descs), (std::vector<std::string>{"RGGB8 (1920x1080)", "MONO8 (1920x1080)"}));
    for (const auto& d : descs) {
        EXPECT_EQ(d.width, 1920u);
        EXPECT_EQ(d.height, 1080u);
        ASSERT_EQ(d.framerates.size(), 2u);
        EXPECT_EQ(d.framerates.begin()->first, 7500);
        EXPECT_EQ(d.framerates.rbegin()->first, 30000);
        EXPECT_EQ(d.framerates.at(7500).numerator, 15);
        EXPECT_EQ(d.framerates.at(7500).denominator, 2);
    }
    EXPECT_EQ(descs[0].gst_format, "rggb");
    EXPECT_EQ(descs[1].gst_format, "GRAY8");
}

TEST_F(FormatsTest, StructuresThatOfferNoFormatAreSkipped)
{
    struct row {
        const char* caps;
        std::vector<std::string> expected;
    };
    // A format is produced only when the structure has a known format and fixed width and height.
    // An unknown format, ranges for width or height, a missing format field, ANY, or a format
    // given as an int all give nothing. A framerate range does not stop a format from being
    // produced.
    const row rows[] = {
        {"video/x-raw,format=YUY2,width=640,height=480,framerate={30/1}", {}},
        {"video/x-raw,format=GRAY8,width=[1,4096],height=[1,4096],framerate={30/1}", {}},
        {"video/x-raw,width=640,height=480,framerate={30/1}", {}},
        {"ANY", {}},
        {"video/x-raw,format=(int)5,width=640,height=480", {}},
        {"video/x-raw,format=BGRx,width=640,height=480,framerate=30/1", {"RGB32 (640x480)"}},
        {"video/x-raw,format=BGR,width=8,height=2,framerate=[1/1,60/1]", {"RGB24 (8x2)"}},
        // Two structures of one format and size give two formats of one name.
        {"video/x-bayer,format=bggr16,width=64,height=48;video/x-bayer,format=bggr16,width=64,height=48",
         {"BGGR16 (64x48)", "BGGR16 (64x48)"}},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(names(descs_from(r.caps)), r.expected) << r.caps;
    }
}

TEST_F(FormatsTest, ASingleRateIsAListOfOneAndARangeGivesItsEnds)
{
    struct row {
        const char* caps;
        std::vector<int> keys;
    };
    // 30000/1001 is 29.97003, and times 1000 truncates to 29970. A range contributes only its two
    // ends. A missing framerate, or one that is not a fraction, still gives the format, just with
    // no rates.
    const row rows[] = {
        {"video/x-raw,format=BGRx,width=640,height=480,framerate=30/1", {30000}},
        {"video/x-raw,format=BGRx,width=640,height=480,framerate=30000/1001", {29970}},
        {"video/x-raw,format=BGRx,width=640,height=480,framerate=[15/2,60/1]", {7500, 60000}},
        {"video/x-raw,format=BGRx,width=640,height=480,framerate={30/1}", {30000}},
        {"video/x-raw,format=BGRx,width=640,height=480", {}},
        {"video/x-raw,format=BGRx,width=640,height=480,framerate=fast", {}},
    };
    for (const auto& r : rows) {
        const auto descs = descs_from(r.caps);
        ASSERT_EQ(descs.size(), 1u) << r.caps;
        std::vector<int> keys;
        for (const auto& [key, rate] : descs[0].framerates) {
            keys.push_back(key);
        }
        EXPECT_EQ(keys, r.keys) << r.caps;
    }
}

TEST_F(FormatsTest, FrameRateKeys)
{
    struct row {
        FrameRate rate;
        int key;
    };
    // The key is numerator*1000/denominator truncated: 60000*1000/1001 = 59940.06 gives 59940, and
    // 0/1 gives 0.
    const row rows[] = {{{15, 2}, 7500}, {{30, 1}, 30000}, {{30000, 1001}, 29970}, {{60000, 1001}, 59940},
                        {{1, 1}, 1000},  {{0, 1}, 0}};
    for (const auto& r : rows) {
        EXPECT_EQ(framerate_key(r.rate), r.key) << r.rate.numerator << "/" << r.rate.denominator;
    }
    // The float overload also truncates: 30.0004 times 1000 is 30000.4, which gives 30000. A zero
    // denominator, infinity, NaN, and 1e30 (too large for the key) give no key.
    EXPECT_EQ(framerate_key(30.0004f), 30000);
    EXPECT_EQ(framerate_key(29.0f), 29000);
    EXPECT_EQ(framerate_key(FrameRate{1, 0}), std::nullopt);
    EXPECT_EQ(framerate_key(std::numeric_limits<float>::infinity()), std::nullopt);
    EXPECT_EQ(framerate_key(std::numeric_limits<float>::quiet_NaN()), std::nullopt);
    EXPECT_EQ(framerate_key(1e30f), std::nullopt);
}

TEST_F(FormatsTest, FirstFractionOfAKeyWins)
{
    // 30000/1001 and 2997/100 both map to key 29970. Only the first is kept, so the numerator
    // stays 30000, and 15/2 fills the second slot.
    const auto descs = descs_from("video/x-raw,format=GRAY8,width=4,height=4,framerate={30000/1001,2997/100,15/2}");
    ASSERT_EQ(descs.size(), 1u);
    ASSERT_EQ(descs[0].framerates.size(), 2u);
    EXPECT_EQ(descs[0].framerates.at(29970).numerator, 30000);
}

TEST_F(FormatsTest, MissingRateFindsNearestKeyWithoutInserting)
{
    fmt_desc f;
    f.framerates = {{1004, {1004, 1000}}, {30000, {30, 1}}};
    // 1.004f * 1000 truncates to 1003: the key that float missed.
    ASSERT_EQ(framerate_key(static_cast<float>(1004) / 1000.0f), 1003);
    const auto rate = find_framerate(f, static_cast<float>(1004) / 1000.0f);
    ASSERT_TRUE(rate);
    EXPECT_EQ(rate->numerator, 1004);
    EXPECT_EQ(f.framerates.size(), 2u);
    EXPECT_EQ(find_framerate(fmt_desc{}, 30.0f), std::nullopt);
}

TEST_F(FormatsTest, CapsForTheCapsfilterMatchGStreamersParser)
{
    struct row {
        uint32_t type;
        const char* gst;
        const char* expected;
    };
    const row rows[] = {
        {RGGB8, "rggb", "video/x-bayer,width=640,height=480,framerate=30/1,format=rggb"},
        {BGGR16, "bggr16", "video/x-bayer,width=640,height=480,framerate=30/1,format=bggr16"},
        {Y800, "GRAY8", "video/x-raw,width=640,height=480,framerate=30/1,format=GRAY8"},
        {RGB24, "BGR", "video/x-raw,width=640,height=480,framerate=30/1,format=BGR"},
        {RGB32, "BGRx", "video/x-raw,width=640,height=480,framerate=30/1,format=BGRx"},
    };
    for (const auto& r : rows) {
        fmt_desc f{640, 480, 1, r.type, "", r.gst, {}};
        caps_ptr made = make_format_caps(f, FrameRate{30, 1});
        caps_ptr expected(gst_caps_from_string(r.expected));
        ASSERT_TRUE(made && expected);
        // gst_caps_is_equal compares caps structurally, so the field order in the expected strings
        // does not matter. Bayer types give video/x-bayer and the others video/x-raw, with format
        // taken from the gst name. The third descriptor field is 1 in every row, so the caps do
        // not depend on it.
        EXPECT_TRUE(gst_caps_is_equal(made.get(), expected.get())) << r.expected;
    }
    fmt_desc f{640, 480, 1, RGGB8, "", "rggb", {}};
    // With no rate, the framerate field is left out altogether.
    caps_ptr no_rate = make_format_caps(f, std::nullopt);
    caps_ptr expected(gst_caps_from_string("video/x-bayer,width=640,height=480,format=rggb"));
    EXPECT_TRUE(gst_caps_is_equal(no_rate.get(), expected.get()));
}

namespace {

// Feeds buffers through appsrc -> appsink into the source's own frame handler.
class frame_feeder {
public:
    explicit frame_feeder(quon_imagesource& source)
    {
        // gst_object_ref_sink takes the floating reference, so pipeline_ owns the pipeline.
        // max-buffers=1 with drop=true keeps only the newest buffer, and sync=false delivers
        // buffers without waiting on the clock.
        pipeline_.reset(GST_ELEMENT(gst_object_ref_sink(
            gst_parse_launch("appsrc name=src ! appsink name=sink max-buffers=1 drop=true sync=false", nullptr))));
        src_.reset(gst_bin_get_by_name(GST_BIN(pipeline_.get()), "src"));
        // This reference is released when the constructor ends, and the pipeline keeps the sink
        // alive.
        element_ptr sink(gst_bin_get_by_name(GST_BIN(pipeline_.get()), "sink"));
        GstAppSinkCallbacks callbacks{};
        callbacks.new_sample = &quon_imagesource::new_frame_callback;
        // The source is passed as raw user data with no destroy notify, so it must outlive the
        // feeder.
        gst_app_sink_set_callbacks(GST_APP_SINK(sink.get()), &callbacks, &source, nullptr);
        gst_element_set_state(pipeline_.get(), GST_STATE_PLAYING);
    }
    // Setting NULL stops the streaming thread before the element references are released.
    ~frame_feeder() { gst_element_set_state(pipeline_.get(), GST_STATE_NULL); }

    void push(size_t size)
    {
        GstBuffer* buffer = gst_buffer_new_allocate(nullptr, size, nullptr);
        // The buffer is filled with 0x5a so the test can tell real frame data from zeroed memory.
        // gst_app_src_push_buffer takes ownership of it.
        gst_buffer_memset(buffer, 0, 0x5a, size);
        ASSERT_EQ(gst_app_src_push_buffer(GST_APP_SRC(src_.get()), buffer), GST_FLOW_OK);
    }

private:
    element_ptr pipeline_;
    element_ptr src_;
};

// Collects frames that the handler delivers on the streaming thread. The mutex guards the vectors
// against the reading test thread. first_bytes copies d.data[0] inside the callback itself.
struct frame_log {
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<image_descriptor> frames;
    std::vector<uint8_t> first_bytes;

    void install(quon_imagesource& source)
    {
        source.frame_callback = [this](const image_descriptor& d) {
            std::lock_guard lock(mutex);
            frames.push_back(d);
            first_bytes.push_back(d.data[0]);
            cv.notify_all();
        };
    }
    // The bound only decides how long a failing test waits: a sanitizer build on a
    // busy machine may take seconds to set up the pipeline.
    bool wait_for(size_t n)
    {
        std::unique_lock lock(mutex);
        // The predicate covers frames that arrived before the wait began, as well as spurious
        // wakeups.
        return cv.wait_for(lock, std::chrono::seconds(30), [&] { return frames.size() >= n; });
    }
};

}  // namespace

TEST_F(FormatsTest, DescriptorComesFromTheChosenFormatWithPitchPerType)
{
    struct row {
        const char* gst;
        uint32_t pitch_factor;
    };
    // The pitch is width times the factor, and the pushed buffer is exactly pitch*height bytes.
    // For example, BGRx at 10x3 has a pitch of 40 and takes a 120-byte buffer.
    const row rows[] = {{"GRAY8", 1}, {"rggb", 1}, {"grbg", 1}, {"gbrg", 1},     {"bggr", 1},  {"rggb16", 2},
                        {"grbg16", 2}, {"gbrg16", 2}, {"bggr16", 2}, {"BGR", 3}, {"BGRx", 4}};
    for (const auto& r : rows) {
        quon_imagesource source;
        const format_table_entry* e = find_format(r.gst);
        // Sets the current format directly through test access, so no device is opened. Each row
        // gets its own source, log and pipeline.
        quon_imagesource_test_access::current(source) = {10, 3, e->bytes_per_pixel, e->type, "", r.gst, {}};
        frame_log log;
        log.install(source);
        frame_feeder feeder(source);
        feeder.push(10 * 3 * r.pitch_factor);
        ASSERT_TRUE(log.wait_for(1)) << r.gst;
        // Reading under the lock, since the streaming thread could still append.
        std::lock_guard lock(log.mutex);
        const image_descriptor& d = log.frames[0];
        EXPECT_EQ(d.type, static_cast<uint32_t>(e->type)) << r.gst;
        EXPECT_EQ(d.width, 10u);
        EXPECT_EQ(d.height, 3u);
        EXPECT_EQ(d.pitch, 10u * r.pitch_factor) << r.gst;
        EXPECT_EQ(log.first_bytes[0], 0x5a);
    }
}

TEST_F(FormatsTest, ShortBuffersAreSkippedAndMissingCallbackIsHarmless)
{
    quon_imagesource source;
    // Needs 16*4*1 = 64 bytes per frame.
    quon_imagesource_test_access::current(source) = {16, 4, 1, RGGB8, "", "rggb", {}};
    {
        // The feeder is destroyed at the end of this block, which stops that pipeline before the
        // callback is installed below.
        frame_feeder feeder(source);  // no frame callback set
        feeder.push(64);
    }
    frame_log log;
    log.install(source);
    frame_feeder feeder(source);
    // The 63-byte buffer, one byte short, must produce no frame. So exactly one frame, from the
    // 64-byte push, is expected.
    feeder.push(63);
    feeder.push(64);
    ASSERT_TRUE(log.wait_for(1));
    std::lock_guard lock(log.mutex);
    EXPECT_EQ(log.frames.size(), 1u);
}
