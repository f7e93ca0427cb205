// The DRM device layer against the virtual card: opening, modes, EDID, planes, buffers, CRTC.
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sys/mman.h>

#include <drm_fourcc.h>
#include <gtest/gtest.h>

#include "drm_sys.h"
#include "drm_util.h"
#include "log_capture.h"
#include "testutil.h"
#include "virtual_drm.h"

using namespace orvgx;
using kvr_sim::card_config;
using kvr_sim::make_edid;
using kvr_sim::make_mode;
using kvr_sim::monitor_config;
using kvr_sim::virtual_drm;

namespace {

// Matches a captured line only when both the level and the whole text are equal, so a partial text
// or the same text at another level gives false.
bool logged(const kvr_test::log_capture& log, spdlog::level::level_enum level, const std::string& text)
{
    for (const auto& [l, t] : log.lines())
        if (l == level && t == text)
            return true;
    return false;
}

// Each test gets a fresh virtual card, installed as the DRM system for the fixture's lifetime,
// plus a log capture. The destructor body runs after the test body's locals are gone but before
// the members are destroyed, so the count checks still see the device.
class DrmLayer : public ::testing::Test {
protected:
    // dev is declared before guard, so it is built first and the guard can install it; in reverse
    // order the guard would be given an unbuilt device.
    explicit DrmLayer(kvr_sim::device_config config = {}) : dev(std::move(config)), guard(dev) {}
    // The test's objects are gone by now: each record went back exactly once.
    ~DrmLayer() override
    {
        EXPECT_EQ(dev.records(), 0u);
        EXPECT_EQ(dev.foreign_frees(), 0u);
    }
    virtual_drm dev;
    // It is destroyed before dev, because members are destroyed in reverse declaration order, so
    // the system is uninstalled while the device it points at still exists.
    scoped_drm_system guard;
    kvr_test::log_capture log;
};

}  // namespace

// With no selection, drm_system() must be the libdrm implementation. On a machine without a card,
// opening must fail with the real system error rather than quietly using the virtual card. A
// machine that has a card is skipped, since opening could succeed there.
TEST(DrmSystem, WithoutASelectionTheRealCardIsOpened)
{
    // Asserted rather than expected, because a set variable would change which system is installed
    // and make every later check meaningless.
    ASSERT_EQ(std::getenv("KVR_SIM_DISPLAY"), nullptr);
    EXPECT_EQ(&drm_system(), &libdrm_sys());
    if (std::filesystem::exists("/dev/dri/card0") || std::filesystem::exists("/dev/dri/card1"))
        GTEST_SKIP() << "this machine has a DRM card";
    // thrown_text runs the lambda and yields the message of the runtime_error it throws; the
    // lambda does nothing but construct a device.
    EXPECT_EQ(kvr_test::thrown_text<std::runtime_error>([] { drm_device d; }), "Could not open drm device, due to=No such file or directory")
        << "no silent fallback to the virtual card";
}

TEST_F(DrmLayer, OpensCard1AndReportsTheDriver)
{
    {
        // The inner scope ends the device's life before the final open_fds check.
        drm_device d;
        EXPECT_GE(d.get_fd(), 0);
        EXPECT_EQ(dev.open_fds(), 1u);
        // version_info yields a tuple of driver name, description and version strings.
        auto [name, desc, version] = d.version_info();
        EXPECT_EQ(name, "kvr_virtual");
        EXPECT_EQ(desc, "Virtual KMS display");
        EXPECT_EQ(version, "1.0");
    }
    EXPECT_EQ(dev.open_fds(), 0u) << "the destructor closes the card";
}

// A failed version query does not stop the card from opening; only version_info degrades, giving
// three empty strings and one error line.
TEST(DrmVersion, UnreadableVersionLogsAndGivesEmptyStrings)
{
    kvr_sim::device_config config;
    config.version_fails = true;
    virtual_drm dev(config);
    scoped_drm_system guard(dev);
    kvr_test::log_capture log;
    drm_device d;
    EXPECT_EQ(d.version_info(), std::make_tuple(std::string(), std::string(), std::string()));
    EXPECT_TRUE(logged(log, spdlog::level::err, "could not get DRM driver information."));
}

// One row per open check: a trace label, the card1 configuration and the exact exception text
// expected.
struct open_case {
    const char* label;
    card_config card;
    const char* message;
};

TEST(DrmOpen, EachFailedCheckThrowsItsTextAndClosesTheCard)
{
    // Each configuration starts from the default card and breaks exactly one thing, so each row
    // trips a single check. dumb_zero keeps the capability present but with value 0, which must be
    // refused just as a missing one is.
    card_config no_dumb, dumb_zero, no_vblank, caps_refused2, caps_refused3, no_res;
    no_dumb.caps.erase(DRM_CAP_DUMB_BUFFER);
    dumb_zero.caps[DRM_CAP_DUMB_BUFFER] = 0;
    no_vblank.caps.erase(DRM_CAP_CRTC_IN_VBLANK_EVENT);
    caps_refused2.refused_client_caps = {DRM_CLIENT_CAP_UNIVERSAL_PLANES};
    caps_refused3.refused_client_caps = {DRM_CLIENT_CAP_ATOMIC};
    no_res.resources_fail = true;
    // The texts are compared byte for byte, so their punctuation and spelling must match exactly,
    // including the trailing period on one client-cap message and its absence on the other.
    const open_case cases[] = {
        {"missing", card_config::missing(), "Could not open drm device, due to=No such file or directory"},
        {"universal planes", caps_refused2, "failed to activate DRM_CLIENT_CAP_UNIVERSAL_PLANES"},
        {"atomic", caps_refused3, "failed to activate DRM_CLIENT_CAP_ATOMIC."},
        {"no dumb cap", no_dumb, "drm device does not support dump buffers."},
        {"dumb cap 0", dumb_zero, "drm device does not support dump buffers."},
        {"no vblank cap", no_vblank, "drm device does not support atomic KMS."},
        {"resources", no_res, "drmModeGetResources failed."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // A new device per row keeps one row's open descriptors and cards from affecting the next.
        virtual_drm dev;
        scoped_drm_system guard(dev);
        // The constructor is given the card1 path explicitly, so no other card is tried in this
        // test.
        dev.set_card("/dev/dri/card1", c.card);
        EXPECT_EQ(kvr_test::thrown_text<std::runtime_error>([] { drm_device d("/dev/dri/card1"); }), c.message);
        // Zero open descriptors means the constructor closed the card before throwing.
        EXPECT_EQ(dev.open_fds(), 0u) << "a card that failed a check stays closed";
    }
}

// The default constructor tries card1 first and then card0. In the first block card1 fails a check
// and card0 succeeds. In the second, card1 is missing and card0 fails, and the thrown text is
// card0's, not card1's.
TEST(DrmOpen, FallsBackToCard0AndReportsTheSecondError)
{
    card_config refused;
    refused.refused_client_caps = {DRM_CLIENT_CAP_ATOMIC};
    {
        virtual_drm dev;
        scoped_drm_system guard(dev);
        dev.set_card("/dev/dri/card1", refused);
        dev.set_card("/dev/dri/card0", card_config{});
        drm_device d;
        // One open descriptor proves card1's descriptor was closed when its check failed.
        EXPECT_EQ(dev.open_fds(), 1u) << "only card0 stays open";
        EXPECT_NO_THROW(d.connector());
    }
    {
        virtual_drm dev;
        scoped_drm_system guard(dev);
        dev.set_card("/dev/dri/card1", card_config::missing());
        card_config card0_no_vblank;
        card0_no_vblank.caps.erase(DRM_CAP_CRTC_IN_VBLANK_EVENT);
        dev.set_card("/dev/dri/card0", card0_no_vblank);
        EXPECT_EQ(kvr_test::thrown_text<std::runtime_error>([] { drm_device d; }), "drm device does not support atomic KMS.");
        EXPECT_EQ(dev.open_fds(), 0u);
    }
}

// The expected indexes rely on the order of kvr_sim::default_modes. find_mode needs width, height
// and refresh to match exactly, so 1280x720 at 50 Hz gives nothing. CRTC id 91 gives index 1,
// while 90 and the unknown 12345 both give 0.
TEST_F(DrmLayer, ConnectorListsModesInKernelOrderAndFindsExactOnes)
{
    drm_device d;
    drm_connector c = d.connector();
    auto modes = c.modes();
    ASSERT_EQ(modes.size(), kvr_sim::default_modes().size());
    EXPECT_EQ(modes[0].hdisplay, 1920);
    EXPECT_EQ(modes[1].vrefresh, 50u);
    EXPECT_EQ(c.connector_id(), virtual_drm::connector_id);
    EXPECT_EQ(c.mm_width(), 527u);
    auto m = c.find_mode(1280, 720, 60);
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(m->hdisplay, 1280);
    EXPECT_FALSE(c.find_mode(1280, 720, 50).has_value());
    EXPECT_EQ(c.find_crtc_index(91), 1);
    EXPECT_EQ(c.find_crtc_index(90), 0);
    EXPECT_EQ(c.find_crtc_index(12345), 0);
    EXPECT_EQ(c.encoder().crtc_id(), virtual_drm::active_crtc);
}

// A moved-from connector or encoder owns no records, and move assignment first returns the
// target's own records. After c = std::move(b) only one resources and one connector record remain;
// if c kept its old ones the count would be 4.
TEST_F(DrmLayer, MovedConnectorsAndEncodersKeepOneOwner)
{
    drm_device d;
    {
        drm_connector a = d.connector();
        drm_connector b = std::move(a);
        drm_connector c = d.connector();
        c = std::move(b);  // c's own records go back, b's move over
        EXPECT_EQ(c.connector_id(), virtual_drm::connector_id);
        EXPECT_EQ(c.modes().size(), kvr_sim::default_modes().size());
        EXPECT_EQ(c.find_crtc_index(virtual_drm::active_crtc), 1);
        EXPECT_EQ(dev.records(), 2u) << "one resources and one connector record";

        drm_encoder e = c.encoder();
        drm_encoder f = d.find_encoder(virtual_drm::encoder_id);
        // f's own encoder record goes back and e's moves over, so the encoder adds exactly one
        // record to the two already counted.
        f = std::move(e);
        EXPECT_EQ(f.crtc_id(), virtual_drm::active_crtc);
        EXPECT_EQ(dev.records(), 3u);
    }
    // Leaving the scope returns each record exactly once, and none goes to a card that did not
    // issue it.
    EXPECT_EQ(dev.records(), 0u);
    EXPECT_EQ(dev.foreign_frees(), 0u);
}

// A CRTC record may outlive both the device and the guard that installed the virtual card, and
// releasing it afterwards must still reach the virtual card.
TEST(DrmRecords, ARecordGoesBackToTheCardThatGaveIt)
{
    virtual_drm dev;
    // Declared outside the guard's scope so that it outlives the device and the guard.
    drm_ptr<drmModeCrtc> crtc;
    {
        scoped_drm_system guard(dev);
        drm_device d;
        crtc = d.get_crtc(virtual_drm::active_crtc);
        ASSERT_TRUE(crtc);
    }
    // Destroying the device and uninstalling the guard did not release this record; only its owner
    // does.
    EXPECT_EQ(dev.records(), 1u);
    crtc.reset();  // libdrm is the installed implementation again
    EXPECT_EQ(dev.records(), 0u);
    EXPECT_EQ(dev.foreign_frees(), 0u);
}

// A buffer destroyed while still mapped must unmap itself before its dumb buffer is destroyed,
// leaving neither a mapping nor a dumb buffer behind.
TEST_F(DrmLayer, ADumbBufferStillMappedIsUnmappedWithIt)
{
    drm_device d;
    {
        auto b = d.create_buffer(64, 8, DRM_FORMAT_XRGB8888);
        ASSERT_NE(b->dump.map(), nullptr);
        EXPECT_EQ(dev.mappings(), 1u);
    }
    EXPECT_EQ(dev.mappings(), 0u);
    EXPECT_EQ(dev.dumb_buffers(), 0u);
}

// Resources are readable when the card opens and are then broken. connector() and find_encoder()
// therefore read them at call time instead of reusing what was read on opening.
TEST_F(DrmLayer, ResourcesUnreadableAfterOpeningFailConnectorAndEncoder)
{
    drm_device d;
    card_config broken;
    broken.resources_fail = true;
    dev.set_card("/dev/dri/card1", broken);
    EXPECT_EQ(kvr_test::thrown_text<std::runtime_error>([&] { d.connector(); }), "drmModeGetResources failed.");
    EXPECT_EQ(kvr_test::thrown_text<std::runtime_error>([&] { d.find_encoder(virtual_drm::encoder_id); }), "drmModeGetResources failed.");
}

// Opening succeeds without a monitor; only asking for the connector throws.
TEST_F(DrmLayer, NoConnectedMonitorThrows)
{
    monitor_config none;
    none.connected = false;
    dev.set_monitor(none);
    drm_device d;
    EXPECT_EQ(kvr_test::thrown_text<std::runtime_error>([&] { d.connector(); }), "Failed to find connected connector.");
}

// With a single mode, the dump is one header line followed by one multi-line entry per mode. The
// numbers are what make_mode produces for 1920x1080 at 60 Hz with its last argument set to true.
TEST_F(DrmLayer, DumpAllModesWritesTheExactLines)
{
    monitor_config mon;
    mon.modes = {make_mode(1920, 1080, 60, true)};
    dev.set_monitor(mon);
    drm_device d;
    d.connector().dump_all_modes();
    auto lines = log.lines();
    // Exactly two lines also requires that opening the card and reading the connector write
    // nothing to this capture.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], std::make_pair(spdlog::level::info, std::string("drm_find_mode dump list:")));
    EXPECT_EQ(lines[1].first, spdlog::level::info);
    EXPECT_EQ(lines[1].second,
              "[ 0] clock=148500\n"
              "  hdisplay=1920 hsync_start=2008 hsync_end=2052 htotal=2200 hskew=0\n"
              "  vdisplay=1080 vsync_start=1084 vsync_end=1089 vtotal=1125 vscan=0\n"
              "  vrefresh=60\n"
              "  flags=5 type=72");
}

// One row: the monitor's mode list, the width, height and refresh expected back, and whether the
// error line is logged.
struct best_mode_case {
    const char* label;
    std::vector<drmModeModeInfo> modes;
    int width, height, refresh;
    bool logs_error;
};

// The rows fix the rules. A mode made with the last make_mode argument true is taken even over a
// larger one. 30 Hz and 75 Hz modes are passed over while 50 and 60 Hz ones are kept. Among the
// kept modes the larger area wins, and on equal area the earlier one wins. With only portrait
// modes, 1080x1920 comes back and the error is logged. An empty list throws.
TEST_F(DrmLayer, HighestBandwidthModeFollowsTheRules)
{
    const best_mode_case cases[] = {
        {"preferred wins", {make_mode(1920, 1080, 60), make_mode(1024, 768, 75, true)}, 1024, 768, 75, false},
        {"earlier of equal area", {make_mode(1920, 1080, 50), make_mode(1920, 1080, 60)}, 1920, 1080, 50, false},
        {"30 Hz is no candidate", {make_mode(1280, 720, 60), make_mode(1920, 1080, 30)}, 1280, 720, 60, false},
        {"above 60 Hz is no candidate", {make_mode(1280, 1024, 75), make_mode(640, 480, 60)}, 640, 480, 60, false},
        {"larger later mode", {make_mode(640, 480, 60), make_mode(1280, 720, 60)}, 1280, 720, 60, false},
        {"portrait only", {make_mode(1080, 1920, 60), make_mode(720, 1280, 60)}, 1080, 1920, 60, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        monitor_config mon;
        mon.modes = c.modes;
        dev.set_monitor(mon);
        // A fresh capture per row, so an error logged for an earlier row cannot satisfy or fail
        // this row's check.
        kvr_test::log_capture local;
        drm_device d;
        drmModeModeInfo m = d.connector().find_highest_bandwidth_mode();
        EXPECT_EQ(m.hdisplay, c.width);
        EXPECT_EQ(m.vdisplay, c.height);
        EXPECT_EQ(static_cast<int>(m.vrefresh), c.refresh);
        EXPECT_EQ(logged(local, spdlog::level::err, "drm_find_mode: Failed to find a preferred display mode"), c.logs_error);
    }
    monitor_config empty;
    // Cleared explicitly so the list is empty whatever a default monitor_config holds.
    empty.modes.clear();
    dev.set_monitor(empty);
    drm_device d;
    EXPECT_EQ(kvr_test::thrown_text<std::runtime_error>([&] { d.connector().find_highest_bandwidth_mode(); }),
              "Failed to fetch any modes from connector");
}

namespace {

// Per the EDID layout, byte 90 starts the third 18-byte display descriptor, byte 3 of a descriptor
// is its tag, and 0xFF marks serial-number text in bytes 5 to 17. The helper writes the given 13
// bytes there unchanged, which lets a test use control or high bytes.
std::vector<uint8_t> edid_with_raw_serial_text(const uint8_t (&text)[13], uint32_t number = 0)
{
    auto e = make_edid("", number);
    uint8_t* d = &e[90];
    d[3] = 0xFF;
    std::memcpy(d + 5, text, 13);
    return e;
}

}  // namespace

struct edid_case {
    const char* label;
    std::vector<uint8_t> edid;
    std::string id;
};

// Traced rows: in four_bad, 'A' and four bytes 1 to 4 become "A----", then "BCD", stopping at
// '\n'. With five such bytes the whole identifier is empty. In high_bytes, 0xE9 and 0xFF become
// '-' and '\r' ends the text, giving "S-N-1". Thirteen letters keep only twelve. When the text is
// present but starts with '\n', the result is empty even though the number is 77.
TEST_F(DrmLayer, MonitorIdentifierComesFromTheEdid)
{
    const uint8_t five_bad[13] = {'A', 1, 2, 3, 4, 5, 'B', 'C', '\n', ' ', ' ', ' ', ' '};
    const uint8_t four_bad[13] = {'A', 1, 2, 3, 4, 'B', 'C', 'D', '\n', ' ', ' ', ' ', ' '};
    const uint8_t high_bytes[13] = {'S', 0xE9, 'N', 0xFF, '1', '\r', 'x', 'x', 'x', 'x', 'x', 'x', 'x'};
    const uint8_t lf_first[13] = {'\n', 'A', 'B', 'C', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    auto bad_header = make_edid("ABC123");
    // Byte 1 belongs to the fixed eight-byte EDID header, so zeroing it makes the header invalid.
    bad_header[1] = 0x00;
    auto later_wins = make_edid("FIRST");
    {
        // Byte 108 starts the fourth descriptor, which comes after the one make_edid filled with
        // FIRST.
        uint8_t* d = &later_wins[108];
        d[3] = 0xFF;
        std::memcpy(d + 5, "SECOND\n      ", 13);
    }
    auto short_blob = make_edid("ABC123");
    // Dropping the last byte makes the blob one byte shorter than make_edid made it.
    short_blob.pop_back();
    const edid_case cases[] = {
        {"serial text", make_edid("ABC123"), "ABC123"},
        {"text beats number", make_edid("ABC123", 1000), "ABC123"},
        {"number only", make_edid("", 1000), "1000"},
        {"neither", make_edid("", 0), ""},
        {"13 characters", make_edid("ABCDEFGHIJKLM"), "ABCDEFGHIJKL"},
        {"five unprintable", edid_with_raw_serial_text(five_bad), ""},
        {"four unprintable", edid_with_raw_serial_text(four_bad), "A----BCD"},
        {"bytes above 127 are unprintable", edid_with_raw_serial_text(high_bytes), "S-N-1"},
        {"line end first", edid_with_raw_serial_text(lf_first, 77), ""},
        {"later descriptor wins", later_wins, "SECOND"},
        {"bad header", bad_header, ""},
        {"short blob", short_blob, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        monitor_config mon;
        mon.edid = c.edid;
        dev.set_monitor(mon);
        drm_device d;
        EXPECT_EQ(d.connector().name(), c.id);
    }
}

// The same open device is reused across the two monitor changes, so each connector() call reads
// the monitor as it is at that moment. A failed blob read is logged at info level, not as an
// error.
TEST_F(DrmLayer, MissingEdidGivesEmptyIdentifierAndUnreadableBlobIsLogged)
{
    monitor_config no_edid;
    no_edid.edid.clear();
    dev.set_monitor(no_edid);
    drm_device d;
    EXPECT_EQ(d.connector().name(), "");

    monitor_config broken;
    broken.edid_blob_fails = true;
    dev.set_monitor(broken);
    EXPECT_EQ(d.connector().name(), "");
    EXPECT_TRUE(logged(log, spdlog::level::info, "Failed to find EDID blob, connector-id=50, prop-index=1"));
}

// Copying stops at a zero byte, and every remaining byte of the 13-byte destination is zeroed.
// Filling dst with 'x' first makes any byte left untouched visible.
TEST(EdidParseString, StopsAtZeroAndAlwaysTerminates)
{
    const unsigned char src[13] = {'A', 'B', 0, 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L'};
    char dst[13];
    std::memset(dst, 'x', sizeof dst);
    edid_parse_string(src, dst);
    EXPECT_STREQ(dst, "AB");
    for (char ch : std::string(dst + 2, dst + 13))
        EXPECT_EQ(ch, 0);
}

TEST_F(DrmLayer, EncoderLookUp)
{
    drm_device d;
    EXPECT_EQ(d.find_encoder(virtual_drm::encoder_id).crtc_id(), virtual_drm::active_crtc);
    // An unknown encoder id, whether 0 or one the card lacks, throws with the same text as a
    // missing connector.
    EXPECT_EQ(kvr_test::thrown_text<std::runtime_error>([&] { d.find_encoder(0); }), "Failed to find connected connector.");
    EXPECT_EQ(kvr_test::thrown_text<std::runtime_error>([&] { d.find_encoder(999); }), "Failed to find connected connector.");
}

// When reading the encoder by id fails, the lookup still finds it by walking the card's encoder
// list.
TEST(DrmEncoder, FoundByWalkingTheListWhenTheDirectReadFails)
{
    kvr_sim::device_config config;
    config.encoder_by_id_fails = true;
    virtual_drm dev(config);
    scoped_drm_system guard(dev);
    drm_device d;
    EXPECT_EQ(d.find_encoder(virtual_drm::encoder_id).crtc_id(), virtual_drm::active_crtc);
}

// The second argument is the plane type in the kernel's numbering (overlay 0, primary 1, cursor
// 2), and the first selects the CRTC. For CRTC 1 each type gives one plane. An unknown type throws
// with the type in the text.
TEST_F(DrmLayer, PlanesAreFoundByTypeForTheCrtc)
{
    drm_device d;
    EXPECT_EQ(d.get_plane(1, 0)->plane_id(), 41u);
    EXPECT_EQ(d.get_plane(1, 1)->plane_id(), 42u);
    EXPECT_EQ(d.get_plane(1, 2)->plane_id(), 43u);
    EXPECT_EQ(d.get_plane(0, 1)->plane_id(), 31u);
    EXPECT_EQ(kvr_test::thrown_text<std::runtime_error>([&] { d.get_plane(1, 7); }), "Failed to find plane: 7");
    EXPECT_EQ(kvr_test::thrown_text<std::runtime_error>([&] { d.get_plane(40, 1); }), "Failed to find plane: 1") << "index 32 or more matches nothing";
}

// A plane list that cannot be read is not an exception: get_plane gives null and the system error
// text is logged.
TEST(DrmPlanes, UnreadablePlaneListLogsAndGivesNone)
{
    kvr_sim::device_config config;
    config.plane_resources_fail = true;
    virtual_drm dev(config);
    scoped_drm_system guard(dev);
    kvr_test::log_capture log;
    drm_device d;
    EXPECT_EQ(d.get_plane(1, 1), nullptr);
    EXPECT_TRUE(logged(log, spdlog::level::err, "drmModeGetPlaneResources failed with 'Invalid argument'."));
}

TEST(DrmFormats, BitsPerPixelTable)
{
    const std::pair<const char*, uint32_t> table[] = {
        {"YU12", 16}, {"BG16", 16}, {"RG16", 16}, {"YU16", 16}, {"YU08", 16}, {"YVYU", 16}, {"NV12", 12},
        {"BG24", 24}, {"RG24", 24}, {"XR24", 32}, {"AR24", 32}, {"XB24", 32}, {"Y800", 32}};
    // Each code is built from its four characters with fourcc_code, and the row's name is printed
    // with any mismatch.
    for (auto [name, bpp] : table) {
        const uint32_t fourcc = fourcc_code(name[0], name[1], name[2], name[3]);
        EXPECT_EQ(drm_format_bpp(fourcc), bpp) << name;
    }
}

// 100 pixels at 4 bytes each give a pitch of 400, and 10 rows need at least 4000 bytes. map()
// records the pointer that ptr() returns, and unmap() clears it. Index 3999 is the last of those
// 4000 bytes. The framebuffer and the dumb buffer both go when b leaves scope.
TEST_F(DrmLayer, BufferLifecycleMapsAndReleasesEverything)
{
    drm_device d;
    {
        auto b = d.create_buffer(100, 10, DRM_FORMAT_XRGB8888);
        EXPECT_EQ(b->pitch(), 400u);
        EXPECT_EQ(b->dump.get_bpp(), 32u);
        EXPECT_GE(b->dump.get_size(), 4000u);
        auto fb = dev.framebuffer(b->fb_id);
        ASSERT_TRUE(fb.has_value());
        EXPECT_EQ(fb->format, DRM_FORMAT_XRGB8888);
        auto* p = static_cast<uint8_t*>(b->dump.map());
        EXPECT_EQ(b->dump.ptr(), p);
        std::memset(p, 0x5A, b->dump.get_size());
        b->dump.unmap();
        EXPECT_EQ(b->dump.ptr(), nullptr);
        EXPECT_EQ(dev.mappings(), 0u);
        // A second mapping sees what the first wrote: one shared buffer.
        auto* q = static_cast<uint8_t*>(b->dump.map());
        EXPECT_EQ(q[3999], 0x5A);
        b->dump.unmap();
        EXPECT_EQ(dev.framebuffers(), 1u);
        EXPECT_EQ(dev.dumb_buffers(), 1u);
    }
    EXPECT_EQ(dev.framebuffers(), 0u);
    EXPECT_EQ(dev.dumb_buffers(), 0u);
}

// The pitch is width times bytes per pixel, rounded up to the alignment. RGB888: 100 x 3 = 300,
// rounded to 320, five times 64. ARGB8888: 800 x 4 = 3200 is already a multiple of 64. XRGB8888:
// 33 x 4 = 132, rounded to 192.
TEST_F(DrmLayer, DumbBufferPitchHonoursTheDriverAlignment)
{
    dev.set_pitch_align(64);
    drm_device d;
    auto rgb = d.create_buffer(100, 3, DRM_FORMAT_RGB888);
    EXPECT_EQ(rgb->pitch(), 320u) << "300 bytes rounded up to 64";
    auto argb = d.create_buffer(800, 800, DRM_FORMAT_ARGB8888);
    EXPECT_EQ(argb->pitch(), 3200u);
    auto odd = d.create_buffer(33, 2, DRM_FORMAT_XRGB8888);
    EXPECT_EQ(odd->pitch(), 192u);
}

TEST_F(DrmLayer, BufferFailuresCarryTheSystemText)
{
    drm_device d;
    // The virtual card refuses a YUV420 framebuffer. The text is the fixed message followed
    // directly by the system error text, with no separator.
    EXPECT_EQ(kvr_test::thrown_text<std::runtime_error>([&] { d.create_buffer(16, 16, DRM_FORMAT_YUV420); }), "failed to add fb.Invalid argument");
    EXPECT_EQ(dev.dumb_buffers(), 0u) << "the dumb buffer of a refused framebuffer is freed";
}

// A refused dumb-buffer creation throws with the system error text appended. A failed map throws,
// but a failed destroy when the buffer goes out of scope only logs, so destruction never throws.
TEST(DrmBuffers, RefusedDumbRequestsThrowOrLog)
{
    {
        kvr_sim::device_config config;
        config.create_dumb_errno = ENOMEM;
        virtual_drm dev(config);
        scoped_drm_system guard(dev);
        drm_device d;
        EXPECT_EQ(kvr_test::thrown_text<std::runtime_error>([&] { d.create_buffer(16, 16, DRM_FORMAT_XRGB8888); }),
                  "Failed to create dumb buffer object.Cannot allocate memory");
    }
    {
        kvr_sim::device_config config;
        config.map_dumb_fails = true;
        config.destroy_dumb_fails = true;
        virtual_drm dev(config);
        scoped_drm_system guard(dev);
        kvr_test::log_capture log;
        drm_device d;
        {
            auto b = d.create_buffer(16, 16, DRM_FORMAT_XRGB8888);
            EXPECT_EQ(kvr_test::thrown_text<std::runtime_error>([&] { b->dump.map(); }), "Failed to map dumb buffer object");
        }
        EXPECT_TRUE(logged(log, spdlog::level::err, "Failed to destroy dumb buffer object"));
    }
}

TEST_F(DrmLayer, SetCrtcShowsABlackFramebufferAndRestoresTheSavedState)
{
    drm_device d;
    drm_connector c = d.connector();
    // The pointer is const but the CRTC record it holds is not, which lets the last step change
    // its id.
    const drm_ptr<drmModeCrtc> saved = d.get_crtc(virtual_drm::active_crtc);
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->buffer_id, virtual_drm::console_fb);

    auto mode = *c.find_mode(1280, 720, 60);
    // set_crtc creates an XRGB8888 framebuffer as wide as the mode and shows it.
    d.set_crtc(virtual_drm::active_crtc, c, mode);
    auto state = dev.crtc();
    EXPECT_TRUE(state.mode_valid);
    EXPECT_EQ(state.mode.hdisplay, 1280);
    auto fb = dev.framebuffer(state.fb_id);
    ASSERT_TRUE(fb.has_value());
    EXPECT_EQ(fb->width, 1280u);
    EXPECT_EQ(fb->format, DRM_FORMAT_XRGB8888);
    const uint32_t first_fb = state.fb_id;

    d.set_crtc(virtual_drm::active_crtc, c, *c.find_mode(640, 480, 60));
    // Each set_crtc frees the framebuffer it replaces, so only one stays alive.
    EXPECT_FALSE(dev.framebuffer(first_fb).has_value()) << "the previous CRTC buffer is gone";
    EXPECT_EQ(dev.framebuffers(), 1u);

    // A framebuffer the device refuses leaves the picture and the mode on screen.
    const uint32_t shown_fb = dev.crtc().fb_id;
    dev.set_create_dumb_errno(ENOMEM);
    // The buffer fails before the CRTC is touched, so the 640x480 mode and its framebuffer stay on
    // screen.
    EXPECT_EQ(kvr_test::thrown_text<std::runtime_error>([&] { d.set_crtc(virtual_drm::active_crtc, c, *c.find_mode(1280, 720, 60)); }),
              std::string("Failed to create dumb buffer object.") + std::strerror(ENOMEM));
    EXPECT_TRUE(dev.crtc().mode_valid);
    EXPECT_EQ(dev.crtc().fb_id, shown_fb);
    EXPECT_EQ(dev.crtc().mode.hdisplay, 640);
    dev.set_create_dumb_errno(0);

    // 1000x500 is not among the connector's modes, so the card refuses it when the CRTC is set,
    // not when the buffer is made.
    drmModeModeInfo unknown = make_mode(1000, 500, 60);
    EXPECT_EQ(kvr_test::thrown_text<std::runtime_error>([&] { d.set_crtc(virtual_drm::active_crtc, c, unknown); }), "drmModeSetCrtc failed.");

    // Restoring the saved record brings back the console framebuffer and the original 1920-wide
    // mode without a warning.
    d.set_crtc_info(saved.get(), c.connector_id());
    EXPECT_EQ(dev.crtc().fb_id, virtual_drm::console_fb);
    EXPECT_EQ(dev.crtc().mode.hdisplay, 1920);
    EXPECT_FALSE(logged(log, spdlog::level::warn, "drmModeSetCrtc() restore original crtc failed."));
    // With a CRTC id the card lacks, the restore fails, but it logs a warning instead of throwing,
    // since a thrown exception here would fail the test.
    saved->crtc_id = 4242;
    d.set_crtc_info(saved.get(), c.connector_id());
    EXPECT_TRUE(logged(log, spdlog::level::warn, "drmModeSetCrtc() restore original crtc failed."));
}
