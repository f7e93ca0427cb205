// The simulated camera file against damaged and hostile input: each fault skips its camera
// with a message, or refuses the file, and leaks nothing (this suite runs without leak
// suppressions) and never reaches GStreamer with a value it would refuse.
#include "sim_desc.h"
#include "sim_test_util.h"
#include "testutil.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace simtest;

namespace {

// A well-formed camera with serial "OK". It is placed after the faulty camera so each case can
// show that parsing goes on past a skipped camera and keeps the later one.
const char* const good_camera = R"({"serial": "OK", "formats": [{"media": "video/x-raw", "format": "GRAY8", "width": 64, "height": 48, "framerate": "30/1"}]})";

// A file with one camera holding `entry` as its only format, then a good camera.
std::string file_with_format(const std::string& entry)
{
    // The result is {"cameras": [BAD camera with formats [entry], good_camera]}. `entry` is
    // spliced in raw, so it may hold several comma-separated entries, as the valid-entries test
    // does.
    return R"({"cameras": [{"serial": "BAD", "formats": [)" + entry + "]}, " + good_camera + "]}";
}

// Serials are gathered in parse order, so a comparison checks both which cameras survived and
// their order.
std::vector<std::string> serials_of(const std::vector<camsim::camera_desc>& cams)
{
    std::vector<std::string> out;
    for (const auto& c : cams)
        out.push_back(c.serial);
    return out;
}

// GStreamer is started once per suite. The glib_log member captures GLib log output, which each
// test inspects for the expected warning and for the absence of CRITICAL.
class CameraSimDesc : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ensure_gst(); }
    glib_log log;
};

}  // namespace

// Each of these once leaked the values built before the fault (the watch re-reads the
// file every 500 ms, so the leak grew), or handed GStreamer a name it refuses.
TEST_F(CameraSimDesc, FaultyFormatEntrySkipsItsCameraAndLeaksNothing)
{
    // Each case has a label for SCOPED_TRACE, the raw JSON of the single format entry, and the
    // reason text expected after the common warning prefix.
    const struct {
        const char* name;
        std::string entry;
        std::string message;
    } cases[] = {
        {"word for a later rate", R"({"media": "video/x-raw", "format": "GRAY8", "framerate": ["30/1", "15/1", "thirty"]})", "rate \"thirty\" is not a fraction like 30/1"},
        {"zero denominator", R"({"media": "video/x-raw", "format": "GRAY8", "framerate": ["30/1", "30/0"]})", "rate \"30/0\" is not a valid frame rate"},
        {"negative rate", R"({"media": "video/x-raw", "format": "GRAY8", "framerate": ["30/1", -5]})", "rate -5 is not a valid frame rate"},
        {"rate beyond an int", R"({"media": "video/x-raw", "format": "GRAY8", "framerate": ["30/1", "99999999999/1"]})", "rate \"99999999999/1\" is not a fraction like 30/1"},
        {"bad rate in a range", R"({"media": "video/x-raw", "format": "GRAY8", "framerate": {"min": "1/1", "max": "x"}})", "rate \"x\" is not a fraction"},
        {"rate range upside down", R"({"media": "video/x-raw", "format": "GRAY8", "framerate": {"min": "60/1", "max": "1/1"}})", "\"framerate\" range needs \"min\" below \"max\""},
        {"format list with a number", R"({"media": "video/x-raw", "format": ["GRAY8", 5], "framerate": "30/1"})", "\"format\" must be a string or a list of strings"},
        {"format list with a list", R"({"format": ["rggb", ["bggr"]]})", "\"format\" must be a string or a list of strings"},
        {"empty media name", R"({"media": "", "format": "GRAY8", "width": 64, "height": 48, "framerate": "30/1"})", "\"media\" \"\" is not a valid name"},
        {"media name with a blank", R"({"media": "1 bad name", "format": "GRAY8", "width": 64, "height": 48, "framerate": ["30/1"]})", "\"media\" \"1 bad name\" is not a valid name"},
        {"media a number", R"({"media": 5, "format": "GRAY8"})", "\"media\" must be a string"},
        {"width range upside down", R"({"media": "video/x-raw", "format": "GRAY8", "width": {"min": 64, "max": 16}, "height": 48})", "\"width\" range needs \"min\" below \"max\""},
        {"width beyond an int", R"({"media": "video/x-raw", "format": "GRAY8", "width": 4294967296, "height": 48})", "\"width\" must be a 32-bit integer"},
        {"size not a pair", R"({"media": "video/x-raw", "format": "GRAY8", "sizes": [[64, 48], [64]]})", "\"sizes\" must be a list of [width, height]"},
        {"entry not an object", R"("video/x-raw")", "a format entry must be an object"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The log is cleared per case, so contains() sees only the messages of this case.
        log.clear();
        const auto cams = camsim::parse_cameras(file_with_format(c.entry), "cams.json");
        // A bad format skips only its own camera, so the file as a whole still yields a camera
        // list.
        ASSERT_TRUE(cams);
        EXPECT_EQ(serials_of(*cams), std::vector<std::string>{"OK"});
        // The warning names the file, then "skipping a camera", the camera serial and the 1-based
        // entry index, then the specific reason.
        EXPECT_TRUE(log.contains("WARNING : cams.json: skipping a camera: camera \"BAD\": format entry 1: " + c.message))
            << log.text();
        // A CRITICAL message would mean a GLib or GStreamer precondition failed, so a rejected
        // value got past the parser's checks.
        EXPECT_FALSE(log.contains("CRITICAL")) << log.text();
    }
}

// Camera BAD gets two entries. Each "sizes" pair becomes its own caps structure, format and
// framerate lists become sets, min/max objects become ranges, and the second entry, which has no
// "media", comes out as video/x-raw.
TEST_F(CameraSimDesc, ValidEntriesStillMakeTheirCaps)
{
    const auto cams = camsim::parse_cameras(
        file_with_format(R"({"media": "video/x-bayer", "format": ["rggb", "bggr"], "sizes": [[64, 48], [32, 24]], "framerate": ["15/2", 30, "60/1"]},
                            {"format": "GRAY8", "width": {"min": 16, "max": 64}, "height": 48, "framerate": {"min": "1/1", "max": "60/1"}})"),
        "cams.json");
    ASSERT_TRUE(cams);
    ASSERT_EQ(serials_of(*cams), (std::vector<std::string>{"BAD", "OK"}));
    // The integer rate 30 in the file is expected as the fraction 30/1.
    GstCaps* expected = gst_caps_from_string(
        "video/x-bayer, width=(int)64, height=(int)48, format=(string){ rggb, bggr }, framerate=(fraction){ 15/2, 30/1, 60/1 }; "
        "video/x-bayer, width=(int)32, height=(int)24, format=(string){ rggb, bggr }, framerate=(fraction){ 15/2, 30/1, 60/1 }; "
        "video/x-raw, width=(int)[ 16, 64 ], height=(int)48, format=(string)GRAY8, framerate=(fraction)[ 1/1, 60/1 ]");
    // front() is camera BAD, which holds both entries. On a mismatch, the caps actually built are
    // printed.
    EXPECT_TRUE(gst_caps_is_equal(cams->front().caps.get(), expected))
        << gst_caps_to_string(cams->front().caps.get());
    gst_caps_unref(expected);
    // Valid input must produce no log output at all, not even a warning.
    EXPECT_EQ(log.text(), "");
}

// Nesting is bounded before anything walks, copies or prints the file: a deep one used to
// overflow the stack of every process that listed the simulated cameras.
TEST_F(CameraSimDesc, DeeplyNestedFileIsRefusedWhole)
{
    // 65 is one past the 64-level limit in the expected message. The prefix already opens five
    // levels (the outer object, cameras array, camera object, formats array and entry object), so
    // just_over - 5 more arrays reach a depth of 65.
    const int just_over = 65;
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"arrays in a format entry, just over", kvr_test::nested(R"({"cameras":[{"serial":"C1","formats":[{"media":5,"x":)", "[", just_over - 5, "", "]", "}]}]}")},
        {"arrays in a format entry, 100,000 deep", kvr_test::nested(R"({"cameras":[{"serial":"C1","formats":[{"media":5,"x":)", "[", 100000, "", "]", "}]}]}")},
        {"objects in a property, 100,000 deep", kvr_test::nested(R"({"cameras":[{"serial":"C1","properties":[{"name":"P","type":"integer","min":0,"max":1,"x":)", "{\"a\":", 100000, "1", "}", "}]}]}")},
        {"a bare nest", kvr_test::nested("", "[", 100000, "", "]")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        // The whole file is refused, not just the deep camera. The depth check also comes before
        // the entry's invalid "media": 5 could be reported.
        EXPECT_FALSE(camsim::parse_cameras(c.text, "deep.json"));
        EXPECT_TRUE(log.contains("WARNING : deep.json: not valid JSON: JSON nested deeper than 64 levels")) << log.text();
    }
}
