// The virtual card: plane requests it refuses, and the picture it composes and writes.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <thread>

#include <drm_fourcc.h>
#include <gtest/gtest.h>
#include <stb_image.h>

#include "drm_sys.h"
#include "drm_util.h"
#include "virtual_drm.h"
#include "testutil.h"

using namespace orvgx;
using kvr_sim::virtual_drm;

namespace {

// Plane request with a source rectangle given in whole pixels.
int show(drm_device& d, const drm_plane& plane, const drm_buffer& buf, int x, int y, unsigned w, unsigned h,
         unsigned sx, unsigned sy, unsigned sw, unsigned sh)
{
    // Source coordinates go to set_plane in 16.16 fixed point, hence the shifts: sx 2 becomes
    // 131072.
    return drm_system().set_plane(d.get_fd(), plane.plane_id(), virtual_drm::active_crtc, buf.fb_id, 0, x, y, w, h,
                                  sx << 16, sy << 16, sw << 16, sh << 16);
}

// Visits every pixel through the dump mapping; bytes per pixel come from the bit count (24 for
// RGB888 gives 3), and rows step by pitch, so padding at line ends is never handed to fn.
void fill(drm_buffer& buf, const std::function<void(uint8_t* px, unsigned x, unsigned y)>& fn)
{
    auto* base = static_cast<uint8_t*>(buf.dump.map());
    const unsigned cpp = buf.dump.get_bpp() / 8;
    for (unsigned y = 0; y < buf.height(); ++y)
        for (unsigned x = 0; x < buf.width(); ++x)
            fn(base + y * buf.pitch() + x * cpp, x, y);
    buf.dump.unmap();
}

// Rounded blend of c over d at alpha a: blend(255, 200, 128) = (32640 + 25400 + 127) / 255 = 228.
uint8_t blend(int c, int d, int a) { return static_cast<uint8_t>((c * a + d * (255 - a) + 127) / 255); }

// Members are built in declaration order, so dev and guard exist before d, its connector and the
// planes are made from it.
struct Screen : ::testing::Test {
    virtual_drm dev;
    scoped_drm_system guard{dev};
    drm_device d;
    drm_connector c = d.connector();
    std::unique_ptr<drm_plane> primary = d.get_plane(1, 1);
    std::unique_ptr<drm_plane> overlay = d.get_plane(1, 0);
    std::unique_ptr<drm_plane> cursor = d.get_plane(1, 2);

    // find_mode is dereferenced, so the 640x480 at 60 mode must exist on the connector.
    Screen() { d.set_crtc(virtual_drm::active_crtc, c, *c.find_mode(640, 480, 60)); }
};

// A 320x240 screen whose every N-th presentation goes into `dir`, numbered; the mode set is presentation 1.
struct WritingCard {
    virtual_drm dev;
    scoped_drm_system guard{dev};
    drm_device d;
    drm_connector c = d.connector();

    // The mode set in the constructor counts as presentation 1, so the first plane request a test
    // makes is presentation 2.
    WritingCard(const std::filesystem::path& dir, unsigned every, bool wait) : dev(config(dir, every, wait))
    {
        d.set_crtc(virtual_drm::active_crtc, c, *c.find_mode(320, 240, 60));
    }

    static kvr_sim::device_config config(const std::filesystem::path& dir, unsigned every, bool wait)
    {
        kvr_sim::device_config config;
        config.output_dir = dir;
        config.png_every = every;
        config.png_series = true;
        config.png_wait = wait;
        return config;
    }
};

}  // namespace

// Every refusal must come back as -EINVAL; the errno check after them covers only the last one,
// the plane of the other CRTC.
TEST_F(Screen, RefusesWhatADriverRefuses)
{
    auto buf = d.create_buffer(64, 32, DRM_FORMAT_RGB888);
    const int fd = d.get_fd();
    auto& sys = drm_system();
    EXPECT_EQ(sys.set_plane(fd, 999, 91, buf->fb_id, 0, 0, 0, 64, 32, 0, 0, 64 << 16, 32 << 16), -EINVAL)
        << "unknown plane";
    EXPECT_EQ(sys.set_plane(fd, primary->plane_id(), 91, 4242, 0, 0, 0, 64, 32, 0, 0, 64 << 16, 32 << 16), -EINVAL)
        << "unknown framebuffer";
    // A source x of 1 with width 64 ends at 65, one past the 64-pixel buffer; a height of 33
    // passes its 32 lines the same way.
    EXPECT_EQ(show(d, *primary, *buf, 0, 0, 64, 32, 1, 0, 64, 32), -EINVAL) << "source past the right edge";
    EXPECT_EQ(show(d, *primary, *buf, 0, 0, 64, 32, 0, 0, 64, 33), -EINVAL) << "source past the bottom";
    EXPECT_EQ(sys.set_plane(fd, d.get_plane(0, 1)->plane_id(), 91, buf->fb_id, 0, 0, 0, 64, 32, 0, 0, 64 << 16,
                            32 << 16),
              -EINVAL)
        << "plane of the other CRTC";
    EXPECT_EQ(errno, EINVAL);
    // A request that succeeds must raise the plane's update count by exactly one and keep a
    // negative crtc_x as given.
    const auto before = dev.plane(primary->plane_id());
    EXPECT_EQ(show(d, *primary, *buf, -10, 5, 64, 32, 0, 0, 64, 32), 0) << "a plane may hang off the screen";
    const auto after = dev.plane(primary->plane_id());
    EXPECT_EQ(after.updates, before.updates + 1);
    EXPECT_EQ(after.crtc_x, -10);
    EXPECT_EQ(after.fb_id, buf->fb_id);
    // Framebuffer 0 with all sizes zero is accepted and clears the plane's framebuffer.
    EXPECT_EQ(sys.set_plane(fd, primary->plane_id(), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0), 0);
    EXPECT_EQ(dev.plane(primary->plane_id()).fb_id, 0u) << "framebuffer 0 switches the plane off";

    uint32_t fb = 0;
    // The pitch is one byte below the buffer's own; 64 pixels of 3 bytes need at least 192.
    const uint32_t handles[4] = {buf->dump.get_handle()}, pitches[4] = {buf->pitch() - 1}, offsets[4] = {};
    EXPECT_EQ(sys.add_fb2(fd, 64, 32, DRM_FORMAT_RGB888, handles, pitches, offsets, &fb, 0), -EINVAL)
        << "pitch shorter than a row";
}

TEST_F(Screen, RemovingAFramebufferOnScreenSwitchesItsPlaneOff)
{
    auto buf = d.create_buffer(64, 32, DRM_FORMAT_ARGB8888);
    ASSERT_EQ(show(d, *overlay, *buf, 0, 0, 64, 32, 0, 0, 64, 32), 0);
    // Destroying the buffer while the overlay still shows it must leave the overlay off rather
    // than pointing at a freed framebuffer.
    buf.reset();
    EXPECT_EQ(dev.plane(overlay->plane_id()).fb_id, 0u);
}

TEST_F(Screen, ComposesPrimaryOverlayAndCursorLikeTheHardware)
{
    // Primary: 4x2 pixels of distinct colours, scaled to the whole 640x480 screen (160x240 each).
    auto video = d.create_buffer(4, 2, DRM_FORMAT_RGB888);
    // RGB888 is stored blue, green, red in memory; source pixel (3, 1) gets red 50, green 180,
    // blue 220, which the composed image shows at (639, 479) in red, green, blue order.
    fill(*video, [](uint8_t* px, unsigned x, unsigned y) {
        px[0] = uint8_t(40 + 60 * x);   // blue
        px[1] = uint8_t(60 + 120 * y);  // green
        px[2] = uint8_t(200 - 50 * x);  // red
    });
    // 4x2 stretched to 640x480 makes each source pixel 160 wide and 240 high.
    ASSERT_EQ(show(d, *primary, *video, 0, 0, 640, 480, 0, 0, 4, 2), 0);

    // Overlay: 8x8 white at alpha 128, shown 2x at (100, 100); only its left half is opaque at all.
    auto gui = d.create_buffer(8, 8, DRM_FORMAT_ARGB8888);
    fill(*gui, [](uint8_t* px, unsigned x, unsigned) {
        px[0] = 255; px[1] = 255; px[2] = 255;
        px[3] = x < 4 ? 128 : 0;
    });
    // 8x8 shown at 16x16 doubles each source pixel; columns 0 to 3, the half at alpha 128, cover
    // screen x 100 to 107.
    ASSERT_EQ(show(d, *overlay, *gui, 100, 100, 16, 16, 0, 0, 8, 8), 0);

    // Cursor: opaque pure red 4x4 at (300, 200), one transparent pixel in its corner.
    auto cross = d.create_buffer(4, 4, DRM_FORMAT_ARGB8888);
    fill(*cross, [](uint8_t* px, unsigned x, unsigned y) {
        px[0] = 0; px[1] = 0; px[2] = 255;
        px[3] = (x == 0 && y == 0) ? 0 : 255;
    });
    ASSERT_EQ(show(d, *cursor, *cross, 300, 200, 4, 4, 0, 0, 4, 4), 0);

    auto img = dev.compose();
    ASSERT_EQ(img.width, 640);
    ASSERT_EQ(img.height, 480);
    auto px = [&](int x, int y) { return std::vector<int>(img.at(x, y), img.at(x, y) + 3); };
    // Nearest scaling of the video.
    EXPECT_EQ(px(0, 0), (std::vector<int>{200, 60, 40}));
    EXPECT_EQ(px(159, 239), (std::vector<int>{200, 60, 40}));
    // x 160 falls in source column 1: red 200 - 50 = 150, blue 40 + 60 = 100.
    EXPECT_EQ(px(160, 0), (std::vector<int>{150, 60, 100}));
    EXPECT_EQ(px(639, 479), (std::vector<int>{50, 180, 220}));
    // y 240 falls in source row 1: green 60 + 120 = 180.
    EXPECT_EQ(px(0, 240), (std::vector<int>{200, 180, 40}));
    // Half-transparent overlay over video pixel (0,0): (c*a + d*(255-a) + 127) / 255.
    EXPECT_EQ(px(100, 100), (std::vector<int>{blend(255, 200, 128), blend(255, 60, 128), blend(255, 40, 128)}));
    EXPECT_EQ(px(107, 115), px(100, 100)) << "source column 3 at 2x ends at x 107";
    EXPECT_EQ(px(108, 100), (std::vector<int>{200, 60, 40})) << "alpha 0 leaves the video";
    EXPECT_EQ(px(99, 100), (std::vector<int>{200, 60, 40}));
    // Cursor on top; its transparent pixel shows the video below.
    EXPECT_EQ(px(301, 201), (std::vector<int>{255, 0, 0}));
    // The cursor's transparent (0, 0) lies over video column 1 (300 / 160 = 1), and x 304 is one
    // past its four columns 300 to 303.
    EXPECT_EQ(px(300, 200), (std::vector<int>{150, 60, 100}));
    EXPECT_EQ(px(304, 200), (std::vector<int>{150, 60, 100}));

    // The PNG holds exactly the composed picture; it stays in the build tree for a look.
    const std::filesystem::path out = std::filesystem::path(std::getenv("KVR_BINARY_DIR")) / "virtual_drm_compose.png";
    ASSERT_TRUE(dev.write_png(out));
    int w = 0, h = 0, n = 0;
    // Asking stbi_load for 3 channels makes its bytes comparable one to one with img.rgb.
    uint8_t* png = stbi_load(out.c_str(), &w, &h, &n, 3);
    ASSERT_NE(png, nullptr);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    EXPECT_EQ(std::memcmp(png, img.rgb.data(), img.rgb.size()), 0);
    stbi_image_free(png);
}

TEST_F(Screen, AlignedPitchGivesAnUnshearedPicture)
{
    // 10 pixels of 3 bytes are 30 bytes a row, padded to a pitch of 64; a composer stepping rows
    // by 30 would start row 1 in row 0's padding and shift the diagonal.
    dev.set_pitch_align(64);
    auto video = d.create_buffer(10, 3, DRM_FORMAT_RGB888);  // rows of 30 bytes, pitch 64
    ASSERT_EQ(video->pitch(), 64u);
    fill(*video, [](uint8_t* px, unsigned x, unsigned y) { px[0] = px[1] = px[2] = uint8_t(x == y ? 255 : 0); });
    ASSERT_EQ(show(d, *primary, *video, 0, 0, 10, 3, 0, 0, 10, 3), 0);
    auto img = dev.compose();
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 10; ++x)
            EXPECT_EQ(img.at(x, y)[0], x == y ? 255 : 0) << x << "," << y;
}

TEST(VirtualDisplayOutput, WritesEveryNthPresentationIntoTheDirectory)
{
    kvr_test::temp_dir tmp;
    {
        // With every 2, presentations 1 to 4 are made; 4 is written as a numbered frame, 3 is not,
        // and screen.png is read for the picture.
        WritingCard card(tmp.path(), 2, false);
        drm_device& d = card.d;
        auto p = d.get_plane(1, 1);
        auto buf = d.create_buffer(8, 8, DRM_FORMAT_XRGB8888);
        // XRGB8888 is blue, green, red, unused in memory, so byte 1 is green; png[1] is the green
        // of the first pixel once loaded as RGB.
        fill(*buf, [](uint8_t* px, unsigned, unsigned) { px[0] = 0; px[1] = 255; px[2] = 0; px[3] = 0; });
        for (int i = 0; i < 3; ++i)  // presentations 2 to 4
            ASSERT_EQ(show(d, *p, *buf, 0, 0, 320, 240, 0, 0, 8, 8), 0);
        EXPECT_EQ(card.dev.presentations(), 4u);
    }  // the writer finishes before the device is gone
    int w = 0, h = 0, n = 0;
    uint8_t* png = stbi_load((tmp / "screen.png").c_str(), &w, &h, &n, 3);
    ASSERT_NE(png, nullptr);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(png[1], 255) << "green screen";
    stbi_image_free(png);
    EXPECT_TRUE(std::filesystem::exists(tmp / "frame-000004.png"));
    EXPECT_FALSE(std::filesystem::exists(tmp / "frame-000003.png"));
}

// Video frames faster than the writer, GUI changes between them: with the wait the picture of
// every frame is written, the frame's own.
TEST(VirtualDisplayOutput, WithTheWaitNoVideoFrameGoesUnwritten)
{
    kvr_test::temp_dir tmp;
    // Presentation 1 is the mode set, then each frame makes one primary and three overlay
    // requests, so frame i is presentation 2 + 4i: 2, 6, and 78 for the last.
    constexpr int frames = 20, gui_changes = 3;
    {
        WritingCard card(tmp.path(), 1, true);
        drm_device& d = card.d;
        auto primary = d.get_plane(1, 1);
        auto overlay = d.get_plane(1, 0);
        auto video = d.create_buffer(8, 8, DRM_FORMAT_XRGB8888);
        auto gui = d.create_buffer(8, 8, DRM_FORMAT_ARGB8888);
        // A fully transparent overlay keeps each written picture the video's own red, so its value
        // tells which frame was captured.
        fill(*gui, [](uint8_t* px, unsigned, unsigned) { px[0] = px[1] = px[2] = px[3] = 0; });  // see-through
        for (int i = 0; i < frames; ++i) {  // each frame in a red of its own
            fill(*video, [i](uint8_t* px, unsigned, unsigned) {
                px[0] = px[1] = px[3] = 0;
                px[2] = uint8_t(10 * i);
            });
            ASSERT_EQ(show(d, *primary, *video, 0, 0, 320, 240, 0, 0, 8, 8), 0);
            for (int g = 0; g < gui_changes; ++g)
                ASSERT_EQ(show(d, *overlay, *gui, g, 0, 8, 8, 0, 0, 8, 8), 0);
        }
    }  // the writer finishes before the device is gone
    for (int i = 0; i < frames; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "frame-%06d.png", 2 + i * (1 + gui_changes));
        int w = 0, h = 0, n = 0;
        uint8_t* png = stbi_load((tmp / name).c_str(), &w, &h, &n, 3);
        ASSERT_NE(png, nullptr) << name;
        // Red 10 * i, up to 190 for frame 19, shows the picture written is that frame's and not a
        // later one.
        EXPECT_EQ(png[0], 10 * i) << name;
        stbi_image_free(png);
    }
}

TEST(VirtualDrmRecords, CountsRecordsOutAndFreesOfRecordsNotOut)
{
    virtual_drm dev;
    scoped_drm_system guard(dev);
    drm_device d;
    auto& sys = drm_system();
    // get_crtc and get_resources each hand out one record, and records() counts those not yet
    // freed.
    drmModeCrtc* crtc = sys.get_crtc(d.get_fd(), virtual_drm::active_crtc);
    drmModeRes* res = sys.get_resources(d.get_fd());
    EXPECT_EQ(dev.records(), 2u);
    sys.free_crtc(crtc);
    sys.free_resources(res);
    EXPECT_EQ(dev.records(), 0u);
    EXPECT_EQ(dev.foreign_frees(), 0u);

    sys.free_crtc(crtc);  // freed before: counted, its memory left alone
    drmModeCrtc stranger{};
    sys.free_crtc(&stranger);
    sys.free_crtc(nullptr);
    // The repeated free counts here, and two of the three frees above are counted in all.
    EXPECT_EQ(dev.foreign_frees(), 2u);
}
