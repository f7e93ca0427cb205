// Device-state file: the saved text, round trips, the order values are applied in, and malformed documents.
#include "fake_source.h"
#include "json_text.h"
#include "log_capture.h"
#include "quon_property_serialize.h"
#include "testutil.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

using namespace orv_imagesource;

namespace {

// Before each test the fake write log is cleared and the fake source's properties are built. log
// captures the lines logged meanwhile.
class DeviceStateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // write_log is a single list shared by every source, so it must be emptied per test before
        // writes are checked.
        fake::write_log().clear();
        source->init_properties();
    }

    std::shared_ptr<fake::source> source = std::make_shared<fake::source>();
    kvr_test::log_capture log;
};

// The golden file is read from the source tree named by KVR_SOURCE_DIR.
std::string golden()
{
    return kvr_test::read_file(std::filesystem::path(std::getenv("KVR_SOURCE_DIR")) /
                               "tests/camera/data/device_state_fake.json");
}

}  // namespace

TEST_F(DeviceStateTest, SavedTextMatchesGoldenFileByteForByte)
{
    // The comparison is byte for byte, so key order, number formatting and whitespace of the saved
    // text all count.
    EXPECT_EQ(save_device_state(source), golden());
}

// With the properties cleared, saving builds them itself, through exactly one init_properties
// call, and the result still matches the golden file.
TEST_F(DeviceStateTest, SaveBuildsAnEmptyModelFirst)
{
    source->properties.clear();
    source->init_calls = 0;
    EXPECT_EQ(save_device_state(source), golden());
    EXPECT_EQ(source->init_calls, 1);
}

TEST_F(DeviceStateTest, InvalidUtf8FailsTheSaveWithALogLine)
{
    // Two bytes that are not valid UTF-8 make the save return an empty string and log one error
    // line.
    source->find<fake::list>("Trigger Polarity").value = "\xff\xfe";
    EXPECT_EQ(save_device_state(source), "");
    EXPECT_TRUE(log.contains("[error] FAiled to save device state. what(): "));
}

// After seven values are changed, loading the saved text and saving again gives the identical
// text. Without settings, loading starts nothing and logs nothing.
TEST_F(DeviceStateTest, RoundTripRestoresEveryValue)
{
    const std::string saved = save_device_state(source);
    source->find<fake::range>("Exposure Time (us)").value = 7;
    source->find<fake::abs>("Exposure Time (us)").value = 0.25f;
    source->find<fake::toggle>("Exposure Auto").value = true;
    source->find<fake::range>("Exposure Auto Reference").value = 1;
    source->find<fake::toggle>("Trigger Mode").value = false;
    source->find<fake::list>("Trigger Polarity").value = "Falling Edge";
    source->find<fake::abs>("Gamma").value = 2.5f;

    load_device_state(saved, source, false);

    EXPECT_EQ(save_device_state(source), saved);
    EXPECT_EQ(source->starts, 0);
    EXPECT_EQ(log.text(), "");
}

// The saved text has auto exposure off, which must be written first. Only then is the time range
// unlocked, so the saved range value 500 replaces 9.
TEST_F(DeviceStateTest, AutoSwitchesAreAppliedBeforeTheValuesTheyLock)
{
    // Saved with auto exposure off; now it is on, which locks the range.
    const std::string saved = save_device_state(source);
    source->find<fake::toggle>("Exposure Auto").value = true;
    source->find<fake::range>("Exposure Time (us)").value = 9;
    load_device_state(saved, source, false);
    EXPECT_EQ(source->find<fake::range>("Exposure Time (us)").value, 500);
    const auto& writes = fake::write_log();
    ASSERT_FALSE(writes.empty());
    EXPECT_EQ(writes.front(), "Exposure Auto/switch=0");
}

// The text is saved with auto on. On load the time range is unavailable and keeps 9, while the abs
// time is still written back to 0.0005.
TEST_F(DeviceStateTest, RangeIsAppliedOnlyWhenAvailableOtherKindsAlways)
{
    source->find<fake::toggle>("Exposure Auto").value = true;
    const std::string saved = save_device_state(source);
    source->find<fake::range>("Exposure Time (us)").value = 9;
    source->find<fake::abs>("Exposure Time (us)").value = 0.125f;
    load_device_state(saved, source, false);
    EXPECT_EQ(source->find<fake::range>("Exposure Time (us)").value, 9);
    EXPECT_FLOAT_EQ(source->find<fake::abs>("Exposure Time (us)").value, 0.0005f);
}

TEST_F(DeviceStateTest, WithSettingsRestoresFormatAndRateAndGoesLive)
{
    const std::string saved = save_device_state(source);
    source->format = "MONO8 (640x480)";
    source->rate = 15.0f;
    // Passing true also restores the format and rate and starts the source once, leaving it live.
    load_device_state(saved, source, true);
    EXPECT_EQ(source->format, "RGB24 (1920x1080)");
    EXPECT_EQ(source->rate, 29.97f);
    EXPECT_TRUE(source->live);
    EXPECT_EQ(source->starts, 1);
}

TEST_F(DeviceStateTest, WithSettingsFailureStillAppliesProperties)
{
    source->live = true;
    // An unknown format logs a warning and leaves the source stopped, yet Gamma 3.5 is still
    // applied.
    load_device_state(R"J({"settings":{"videoformat":"NOPE (1x1)"},"properties":{"Gamma":{"Gamma":{"PT_ABS":{"value":3.5}}}}})J",
                      source, true);
    EXPECT_TRUE(log.contains("[warning] Failed to load video format. what(): Videoformat: Value is not available."));
    EXPECT_FALSE(source->live);
    EXPECT_EQ(source->find<fake::abs>("Gamma").value, 3.5f);
}

// An integer framerate such as 30 is ignored and the default 29.97 stays, while 30.0 is taken. A
// live source is restarted exactly once, while empty text starts nothing and every row logs
// nothing.
TEST_F(DeviceStateTest, VideoformatLoaderTakesFloatRatesOnlyAndRestartsLive)
{
    struct row {
        const char* text;
        bool live;
        const char* format;
        float rate;
        int starts;
    };
    const row rows[] = {
        {R"J({"settings":{"videoformat":"MONO8 (640x480)","framerate":30}})J", false, "MONO8 (640x480)", 29.97f, 0},
        {R"J({"settings":{"videoformat":"MONO8 (640x480)","framerate":30.0}})J", false, "MONO8 (640x480)", 30.0f, 0},
        {R"J({"settings":{"framerate":15.0}})J", true, "RGB24 (1920x1080)", 15.0f, 1},
        {R"J({})J", true, "RGB24 (1920x1080)", 29.97f, 1},
        {"", true, "RGB24 (1920x1080)", 29.97f, 0},
    };
    for (const auto& r : rows) {
        auto s = std::make_shared<fake::source>();
        s->live = r.live;
        load_device_videoformat(r.text, s);
        EXPECT_EQ(s->format, r.format) << r.text;
        EXPECT_EQ(s->rate, r.rate) << r.text;
        EXPECT_EQ(s->live, r.live) << r.text;
        EXPECT_EQ(s->starts, r.starts) << r.text;
    }
    EXPECT_EQ(log.text(), "");
}

// Each failure logs an error, keeps 29.97 and never restarts. Truncated text fails to parse before
// the stop, so it stays live; the other texts parse and then fail after the stop.
TEST_F(DeviceStateTest, VideoformatLoaderLogsAndLeavesStoppedOnFailure)
{
    struct row {
        std::string text;
        bool live_after;  // a parse error comes before the stop; any later failure leaves it stopped
    };
    const row rows[] = {{"[1,2]", false},
                        {"{\"settings\":", true},
                        {R"J({"settings":"x"})J", false},
                        {R"J({"settings":{"framerate":1e300}})J", false},
                        {R"J({"settings":{"framerate":-1e300}})J", false},
                        {R"J({"settings":{"videoformat":"NOPE"}})J", false}};
    for (const auto& r : rows) {
        log.clear();
        auto s = std::make_shared<fake::source>();
        s->live = true;
        load_device_videoformat(r.text, s);
        EXPECT_TRUE(log.contains("[error] Failed to load video format. what(): ")) << r.text << log.text();
        EXPECT_EQ(s->rate, 29.97f) << r.text;
        EXPECT_EQ(s->live, r.live_after) << r.text;
        EXPECT_EQ(s->starts, 0) << r.text;
    }
}

namespace {

// gamma and reference hold the two values expected after loading, which show which parts of a
// document were applied.
struct malformed_case {
    std::string name;
    std::string text;
    std::string logged;  // expected log line fragment; "" means nothing logged
    float gamma;         // Gamma afterwards (1.0 when nothing applies)
    int reference;       // Exposure Auto Reference afterwards (128 when nothing applies)
};

std::vector<malformed_case> malformed_cases()
{
    // The 10 MB strings and the 100,000 nested brackets test size and depth limits.
    const std::string big(10 * 1024 * 1024, 'x');
    std::string deep(100000, '[');
    deep += std::string(100000, ']');
    // Text that does not parse logs "Failed to load properties" and applies nothing. A bad item
    // logs "Failed to load property" while the other items still apply. A value of the wrong JSON
    // kind, a wrong element or an unknown name is skipped without a log line.
    return {
        {"truncated", R"J({"properties":{"Gamma":{"Gamma":{"PT_ABS":{"value":2.0)J", "[warning] Failed to load properties.", 1.0f, 128},
        {"strings for numbers", R"J({"properties":{"Gamma":{"Gamma":{"PT_ABS":{"value":"2.0"}}},"Exposure":{"Exposure Auto Reference":{"PT_RANGE":{"value":77}}}}})J", "", 1.0f, 77},
        {"unknown kind", R"J({"properties":{"Gamma":{"Gamma":{"PT_FOO":{"value":9.0},"PT_ABS":{"value":2.5}}}}})J", "", 2.5f, 128},
        {"element of another item", R"J({"properties":{"Gamma":{"Exposure Auto Reference":{"PT_RANGE":{"value":5}}},"Exposure":{"Gamma":{"PT_ABS":{"value":4.0}}}}})J", "", 1.0f, 128},
        {"unknown item", R"J({"properties":{"Zoom":{"Zoom":{"PT_RANGE":{"value":5}}}}})J", "", 1.0f, 128},
        {"empty object", "{}", "", 1.0f, 128},
        {"null document", "null", "", 1.0f, 128},
        {"array document", "[1,2]", "[warning] Failed to load properties. what(): ", 1.0f, 128},
        {"properties not an object", R"J({"properties":5})J", "[warning] Failed to load property. what(): ", 1.0f, 128},
        {"item not an object", R"J({"properties":{"Gamma":"oops","Exposure":{"Exposure Auto Reference":{"PT_RANGE":{"value":99}}}}})J", "[warning] Failed to load property. what(): ", 1.0f, 99},
        {"value object missing", R"J({"properties":{"Gamma":{"Gamma":{"PT_ABS":{}}}}})J", "", 1.0f, 128},
        {"wrong kinds of number", R"J({"properties":{"Gamma":{"Gamma":{"PT_ABS":{"value":2}}},"Exposure":{"Exposure Auto Reference":{"PT_RANGE":{"value":7.0}},"Exposure Auto":{"PT_SWITCH":{"value":1}}}}})J", "", 1.0f, 128},
        {"huge float", R"J({"properties":{"Gamma":{"Gamma":{"PT_ABS":{"value":1e300}}},"Exposure":{"Exposure Auto Reference":{"PT_RANGE":{"value":12}}}}})J", "[warning] Failed to load property. what(): value out of range", 1.0f, 12},
        {"huge integers", R"J({"properties":{"Exposure":{"Exposure Auto Reference":{"PT_RANGE":{"value":4294967296}},"Exposure Time (us)":{"PT_RANGE":{"value":-3000000000}}},"Gamma":{"Gamma":{"PT_ABS":{"value":0.5}}}}})J", "[warning] Failed to load property. what(): integer out of range", 0.5f, 128},
        {"integer beyond 64 bits", R"J({"properties":{"Exposure":{"Exposure Auto Reference":{"PT_RANGE":{"value":99999999999999999999999}}}}})J", "", 1.0f, 128},
        {"10 MB strings", R"J({"settings":{"videoformat":")J" + big + R"J("},"properties":{"Gamma":{"Gamma":{"PT_LIST":{"value":")J" + big + R"J("},"PT_ABS":{"value":3.0}}}}})J", "", 3.0f, 128},
        {"invalid UTF-8", "{\"properties\":{\"Gamma\xff\":1}}", "[warning] Failed to load properties. what(): ", 1.0f, 128},
        {"deep nesting", deep, "[warning] Failed to load properties. what(): ", 1.0f, 128},
        {"trailing garbage", R"J({"properties":{}} x)J", "[warning] Failed to load properties. what(): ", 1.0f, 128},
    };
}

}  // namespace

TEST_F(DeviceStateTest, MalformedDocumentsLogAndApplyWhatIsValid)
{
    for (const auto& c : malformed_cases()) {
        SCOPED_TRACE(c.name);
        // Each case gets a new source so no value carries over between cases.
        auto s = std::make_shared<fake::source>();
        s->init_properties();
        log.clear();
        EXPECT_NO_THROW(load_device_state(c.text, s, false));
        if (c.logged.empty()) {
            EXPECT_EQ(log.text(), "");
        } else {
            EXPECT_TRUE(log.contains(c.logged)) << log.text().substr(0, 300);
        }
        EXPECT_EQ(s->find<fake::abs>("Gamma").value, c.gamma);
        EXPECT_EQ(s->find<fake::range>("Exposure Auto Reference").value, c.reference);
        EXPECT_EQ(s->starts, 0);
    }
}

// A damaged file nested deep inside a member used to be copied (and freed) recursively
// until the stack ran out; now the whole file is refused before anything applies.
TEST_F(DeviceStateTest, DeeplyNestedFilesAreRefusedWholeByBothLoaders)
{
    // The object wrapping and the properties or settings object count as two levels, so just_over
    // - 2 nested openers bring the depth to one past the limit.
    const int just_over = helper::json_max_depth + 1;
    struct row {
        std::string name;
        std::string text;
    };
    // Each text also carries valid values, which must not be applied.
    const std::string valid = R"J("settings":{"videoformat":"MONO8 (640x480)","framerate":15.0},)J"
                              R"J("properties":{"Gamma":{"Gamma":{"PT_ABS":{"value":2.5}}},)J";
    const row rows[] = {
        {"objects in a property, just over", kvr_test::nested("{" + valid + R"J("Exposure":)J", R"J({"a":)J", just_over - 2, "1", "}", "}}")},
        {"objects in a property, 100,000 deep", kvr_test::nested("{" + valid + R"J("Exposure":)J", R"J({"a":)J", 100000, "1", "}", "}}")},
        {"arrays in the settings, just over", kvr_test::nested(R"J({"properties":{"Gamma":{"Gamma":{"PT_ABS":{"value":2.5}}}},"settings":{"videoformat":"MONO8 (640x480)","x":)J", "[", just_over - 2, "", "]", "}}")},
        {"arrays in the settings, 100,000 deep", kvr_test::nested(R"J({"properties":{"Gamma":{"Gamma":{"PT_ABS":{"value":2.5}}}},"settings":{"videoformat":"MONO8 (640x480)","x":)J", "[", 100000, "", "]", "}}")},
        {"the issue's own file", kvr_test::nested(R"J({"properties":)J", R"J({"a":)J", 60000, "1", "}", "}")},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // The text is loaded both with and without settings. The whole file is refused: Gamma
        // stays 1.0, the format is kept and the source stays live and unstarted.
        for (const bool with_settings : {false, true}) {
            auto s = std::make_shared<fake::source>();
            s->init_properties();
            s->live = true;
            log.clear();
            EXPECT_NO_THROW(load_device_state(r.text, s, with_settings));
            EXPECT_TRUE(log.contains("[warning] Failed to load properties. what(): JSON nested deeper than 64 levels"))
                << log.text().substr(0, 300);
            EXPECT_EQ(s->find<fake::abs>("Gamma").value, 1.0f);
            EXPECT_EQ(s->format, "RGB24 (1920x1080)");
            EXPECT_TRUE(s->live);
            EXPECT_EQ(s->starts, 0);
        }
        auto s = std::make_shared<fake::source>();
        s->live = true;
        log.clear();
        // The format loader refuses the same texts with its own error line and leaves format, rate
        // and live state untouched.
        EXPECT_NO_THROW(load_device_videoformat(r.text, s));
        EXPECT_TRUE(log.contains("[error] Failed to load video format. what(): JSON nested deeper than 64 levels"));
        EXPECT_EQ(s->format, "RGB24 (1920x1080)");
        EXPECT_EQ(s->rate, 29.97f);
        EXPECT_TRUE(s->live);
        EXPECT_EQ(s->starts, 0);
    }
}

// A cheap stand-in for a fuzzer: random byte edits of a valid document, run under the sanitizers.
TEST_F(DeviceStateTest, RandomlyEditedDocumentsNeverThrow)
{
    const std::string base = golden();
    // The fixed seed makes every round, and so any failure, repeatable.
    std::mt19937 rng(20261214);
    // The alphabet holds JSON punctuation, digits, letters of the keywords and property kinds, and
    // two bytes that cannot start a UTF-8 character.
    const std::string alphabet = "{}[]\",:0123456789.eE-+ tfnulrPT_ABSRANGEvalue\xff\x80";
    for (int round = 0; round < 3000; ++round) {
        std::string text = base;
        // Each round makes one to eight edits, each a replacement, an insertion or a deletion of 1
        // to 16 bytes. Every other round loads with settings.
        const int edits = 1 + static_cast<int>(rng() % 8);
        for (int e = 0; e < edits && !text.empty(); ++e) {
            const size_t at = rng() % text.size();
            const char c = alphabet[rng() % alphabet.size()];
            switch (rng() % 3) {
            case 0: text[at] = c; break;
            case 1: text.insert(at, 1, c); break;
            default: text.erase(at, 1 + rng() % 16); break;
            }
        }
        auto s = std::make_shared<fake::source>();
        s->init_properties();
        ASSERT_NO_THROW(load_device_state(text, s, round % 2 == 0)) << text;
        ASSERT_NO_THROW(load_device_videoformat(text, s)) << text;
    }
}
