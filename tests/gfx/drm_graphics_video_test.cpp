// The video path of the display: buffer pool, conversion, hook, placement and the asynchronous update.
#include "display_fixture.h"

#include <drm_fourcc.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

using orvgx::PixelFormat;
using probe = orvgx::drm_graphics_probe;

namespace {

// A grey frame whose value grows with x (and a little with y), rows `pitch` bytes apart.
std::vector<unsigned char> grey_ramp(int w, int h, int pitch)
{
    // Row bytes past w are padding set to 0xEE, so a reader that ignores the pitch picks up 0xEE.
    std::vector<unsigned char> f(static_cast<size_t>(pitch) * h, 0xEE);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            f[static_cast<size_t>(y) * pitch + x] = static_cast<unsigned char>((x + y / 4) & 0xFF);
    return f;
}

// An XRGB frame: each pixel's blue byte is x, green y, red a constant.
std::vector<unsigned char> xrgb_frame(int w, int h, int pitch)
{
    std::vector<unsigned char> f(static_cast<size_t>(pitch) * h, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Four bytes per pixel; the fourth stays 0.
            unsigned char* p = &f[static_cast<size_t>(y) * pitch + x * 4];
            p[0] = static_cast<unsigned char>(x);
            p[1] = static_cast<unsigned char>(y);
            p[2] = 0x80;
        }
    return f;
}

// One recorded call of the plane_data_written hook.
struct hook_call {
    unsigned char* data;
    int width, height, pitch;
    PixelFormat format;
};

}  // namespace

class Video : public kvr_test::display_test {};

TEST_F(Video, FirstFrameMakesFiveBuffersAndSizeOrFormatChangesRemakeThem)
{
    auto gfx = open_display();
    const size_t base = card.dumb_buffers();  // CRTC framebuffer and the two overlay buffers
    EXPECT_EQ(base, 3u);
    auto frame = grey_ramp(640, 480, 640);
    gfx->set_plane_data(frame.data(), 640, 480, 640, PixelFormat::Y800);
    // The first frame adds a pool of five buffers.
    EXPECT_EQ(card.dumb_buffers(), base + 5);
    EXPECT_EQ(probe::free_count(*gfx), 4u);  // one is shown
    const uint32_t first_fb = probe::shown(*gfx)->fb_id;

    gfx->set_plane_data(frame.data(), 640, 480, 640, PixelFormat::Y800);
    EXPECT_EQ(card.dumb_buffers(), base + 5);  // same size and format: reused

    auto big = grey_ramp(800, 600, 800);
    // A new size remakes the pool in place: the count is unchanged, and the shown buffer has a
    // higher framebuffer id.
    gfx->set_plane_data(big.data(), 800, 600, 800, PixelFormat::Y800);
    EXPECT_EQ(card.dumb_buffers(), base + 5);
    EXPECT_EQ(probe::shown(*gfx)->width(), 800u);
    EXPECT_GT(probe::shown(*gfx)->fb_id, first_fb);  // made anew

    auto xrgb = xrgb_frame(800, 600, 3200);
    gfx->set_plane_data(xrgb.data(), 800, 600, 3200, PixelFormat::RGB32);
    EXPECT_EQ(card.dumb_buffers(), base + 5);
    // An RGB32 frame is shown as an XRGB8888 framebuffer.
    EXPECT_EQ(card.framebuffer(primary().fb_id)->format, DRM_FORMAT_XRGB8888);

    gfx.reset();
    // Destroying the display must free every buffer, framebuffer, mapping and descriptor on the
    // card.
    EXPECT_EQ(card.dumb_buffers(), 0u);
    EXPECT_EQ(card.framebuffers(), 0u);
    EXPECT_EQ(card.mappings(), 0u);
    EXPECT_EQ(card.open_fds(), 0u);
}

TEST_F(Video, FrameWithoutAFreeBufferIsDroppedNotBlocked)
{
    auto gfx = open_display();
    int hooked = 0;
    gfx->plane_data_written = [&](unsigned char*, int, int, int, PixelFormat) { ++hooked; };
    auto frame = grey_ramp(320, 240, 320);
    gfx->set_plane_data(frame.data(), 320, 240, 320, PixelFormat::Y800);
    const uint64_t shown_updates = primary().updates;

    // take_pool removes every free buffer, so the next frame finds none.
    auto held = probe::take_pool(*gfx);
    gfx->set_plane_data(frame.data(), 320, 240, 320, PixelFormat::Y800);
    // The dropped frame neither calls the hook, nor updates the plane, nor logs an error.
    EXPECT_EQ(hooked, 1);
    EXPECT_EQ(primary().updates, shown_updates);
    EXPECT_EQ(log.count("[error]"), 0u);

    probe::give_pool(*gfx, std::move(held));
    // With the pool back, frames are written and shown again.
    gfx->set_plane_data(frame.data(), 320, 240, 320, PixelFormat::Y800);
    EXPECT_EQ(hooked, 2);
    EXPECT_GT(primary().updates, shown_updates);
}

TEST_F(Video, HookSeesEveryWrittenFrame)
{
    auto gfx = open_display();
    std::vector<hook_call> calls;
    std::vector<unsigned char> row7;  // the buffer is mapped only during the call
    gfx->plane_data_written = [&](unsigned char* d, int w, int h, int p, PixelFormat f) {
        calls.push_back({d, w, h, p, f});
        // Copies row 7 while the mapping is valid, w * 4 bytes for RGB32.
        row7.assign(d + 7 * p, d + 7 * p + w * 4);
    };
    // Rows of DRM buffers made from here on are padded to multiples of 64 bytes.
    card.set_pitch_align(64);

    auto grey = grey_ramp(100, 50, 128);
    gfx->set_plane_data(grey.data(), 100, 50, 128, PixelFormat::Y800);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].data, grey.data());  // a grey frame's hook gets the camera frame
    EXPECT_EQ(calls[0].pitch, 128);
    EXPECT_EQ(calls[0].format, PixelFormat::Y800);

    std::vector<unsigned char> bayer(100 * 50, 0x40);
    gfx->set_plane_data(bayer.data(), 100, 50, 100, PixelFormat::RGGB8);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_NE(calls[1].data, bayer.data());  // a Bayer frame's hook gets the converted buffer
    EXPECT_EQ(calls[1].format, PixelFormat::RGB24);
    EXPECT_EQ(calls[1].pitch, 320);  // 300 bytes of pixels, rows padded to 64

    auto xrgb = xrgb_frame(100, 50, 400);
    gfx->set_plane_data(xrgb.data(), 100, 50, 400, PixelFormat::RGB32);
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[2].format, PixelFormat::RGB32);
    // 400 bytes of pixels padded to 448 = 7 * 64; row 7 must equal the caller's row 7, so rows are
    // copied at each side's own pitch.
    EXPECT_EQ(calls[2].pitch, 448);
    EXPECT_EQ(std::memcmp(row7.data(), xrgb.data() + 7 * 400, 400), 0);
}

TEST_F(Video, GreyFrameShowsAsGreyUprightAndFullScreen)
{
    // 1001 * 3 = 3003 bytes per row, padded to 3008.
    card.set_pitch_align(64);  // rows of 1001 × 3 bytes padded: catches a shear
    auto gfx = open_display();
    const int w = 1001, h = 563;
    auto frame = grey_ramp(w, h, 1024);  // the frame's own pitch is larger than its width
    gfx->set_plane_data(frame.data(), w, h, 1024, PixelFormat::Y800);

    const auto p = primary();
    // The expected destination from compute_plane_coordinates for the display's 1920 x 1080 size.
    const auto want = orvgx::compute_plane_coordinates({1920, 1080, 1.0f, 0, 0}, w, h);
    EXPECT_EQ(p.src_w >> 16, static_cast<uint32_t>(w));
    EXPECT_EQ(p.src_h >> 16, static_cast<uint32_t>(h));
    EXPECT_EQ(p.crtc_w, static_cast<uint32_t>(want.dst_w));
    EXPECT_EQ(p.crtc_h, static_cast<uint32_t>(want.dst_h));
    EXPECT_GE(p.crtc_w, 1919u);  // full screen
    // compose renders the planes into one RGB image to sample.
    const kvr_sim::rgb_image screen = card.compose();
    // Screen pixel (sx, sy) shows frame pixel (sx × w / 1918, sy × h / 1078) roughly;
    // sample inside each frame pixel's footprint, away from edges.
    for (int fy : {0, 100, 300, 562}) {
        for (int fx : {0, 1, 500, 999, 1000}) {
            // Centre of frame pixel fx's footprint on screen: crtc_x plus (fx + 0.5) times the
            // scale crtc_w / w; likewise in y.
            const int sx = p.crtc_x + static_cast<int>((fx + 0.5) * p.crtc_w / w);
            const int sy = p.crtc_y + static_cast<int>((fy + 0.5) * p.crtc_h / h);
            const uint8_t* px = screen.at(sx, sy);
            const uint8_t want = frame[static_cast<size_t>(fy) * 1024 + fx];
            SCOPED_TRACE(testing::Message() << "frame pixel " << fx << "," << fy);
            // Grey must show as equal red, green and blue.
            EXPECT_EQ(px[0], want);
            EXPECT_EQ(px[1], want);
            EXPECT_EQ(px[2], want);
        }
    }
}

TEST_F(Video, BayerFrameShowsItsColoursUnshearedOnPaddedRows)
{
    card.set_pitch_align(64);
    auto gfx = open_display();
    // RGGB mosaic: the left 400 columns red, the rest blue, the top 100 rows green everywhere.
    const int w = 1001, h = 563, pitch = 1024;
    std::vector<unsigned char> f(static_cast<size_t>(pitch) * h, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // In an RGGB mosaic even rows hold R, G and odd rows G, B, so red sites have even x
            // and y and blue sites odd x and y.
            const bool r_site = (x % 2 == 0) && (y % 2 == 0);
            const bool b_site = (x % 2 == 1) && (y % 2 == 1);
            const bool g_site = !r_site && !b_site;
            unsigned char v = 0;
            if (y < 100)
                v = g_site ? 200 : 0;
            else if (x < 400)
                v = r_site ? 200 : 0;
            else
                v = b_site ? 200 : 0;
            f[static_cast<size_t>(y) * pitch + x] = v;
        }
    gfx->set_plane_data(f.data(), w, h, pitch, PixelFormat::RGGB8);
    const auto p = primary();
    const kvr_sim::rgb_image screen = card.compose();
    // Samples at the centre of a frame pixel's footprint, as in the grey test.
    auto at = [&](int fx, int fy) {
        return screen.at(p.crtc_x + static_cast<int>((fx + 0.5) * p.crtc_w / w),
                         p.crtc_y + static_cast<int>((fy + 0.5) * p.crtc_h / h));
    };
    // Away from the colour edges: a shear would move the red/blue edge from row to row.
    for (int fy : {50, 150, 300, 555}) {
        SCOPED_TRACE(testing::Message() << "row " << fy);
        const uint8_t* left = at(200, fy);
        const uint8_t* right = at(800, fy);
        const uint8_t* before_edge = at(390, fy);
        const uint8_t* after_edge = at(410, fy);
        // The top 100 rows are green on both sides of the edge.
        if (fy < 100) {
            EXPECT_GT(left[1], 150);
            EXPECT_LT(left[0], 50);
            EXPECT_GT(right[1], 150);
            continue;
        }
        EXPECT_GT(left[0], 150);   // red
        EXPECT_LT(left[2], 50);
        EXPECT_GT(right[2], 150);  // blue
        EXPECT_LT(right[0], 50);
        // Ten frame pixels either side of the edge at column 400 must show their own colour on
        // every sampled row.
        EXPECT_GT(before_edge[0], 150);
        EXPECT_GT(after_edge[2], 150);
    }
}

TEST_F(Video, CopiedFrameKeepsItsRowsWithEachSidesPitch)
{
    card.set_pitch_align(64);
    auto gfx = open_display();
    const int w = 321, h = 200;  // 1284-byte rows, buffer rows 1344
    auto frame = xrgb_frame(w, h, w * 4 + 12);
    gfx->set_plane_data(frame.data(), w, h, w * 4 + 12, PixelFormat::RGB32);
    const auto buffer = probe::shown(*gfx);
    ASSERT_TRUE(buffer);
    // 1284 rounded up to a multiple of 64 is 1344.
    EXPECT_EQ(buffer->pitch(), 1344u);
    auto* mapped = static_cast<unsigned char*>(buffer->dump.ptr());  // mapped for the buffer's lifetime
    // Each row must match over its 1284 pixel bytes, read at pitch 1344 in the buffer and 1296 in
    // the frame.
    for (int y : {0, 1, 199})
        EXPECT_EQ(std::memcmp(mapped + y * 1344, frame.data() + y * (w * 4 + 12), w * 4), 0) << "row " << y;
}

TEST_F(Video, RejectedFormatLogsAndTheNextFrameShows)
{
    auto gfx = open_display();
    std::vector<unsigned char> y16(64 * 64 * 2, 0);
    // Y16 has no DRM format: buffer creation fails, is logged, and nothing is shown.
    gfx->set_plane_data(y16.data(), 64, 64, 128, PixelFormat::Y16);
    EXPECT_TRUE(log.contains("[error] Failed to create buffer. Exception: invalid pixel format RGB64/Y16 for DRM buffer"));
    EXPECT_FALSE(probe::shown(*gfx));
    // A failure is not remembered; the same frame tries and logs again.
    gfx->set_plane_data(y16.data(), 64, 64, 128, PixelFormat::Y16);
    EXPECT_EQ(log.count("Failed to create buffer."), 2u);

    auto grey = grey_ramp(64, 64, 64);
    gfx->set_plane_data(grey.data(), 64, 64, 64, PixelFormat::Y800);
    EXPECT_TRUE(probe::shown(*gfx));
    // A Y800 frame is shown as an RGB888 framebuffer.
    EXPECT_EQ(card.framebuffer(primary().fb_id)->format, DRM_FORMAT_RGB888);
}

// None of these frames is read: the data handed in is a small buffer whatever the
// sizes claim, so the sanitizers catch a read as well as an overflowing product.
TEST_F(Video, MalformedFramesAreDroppedWithAMessage)
{
    // Each case must fail before any buffer is made: 600000000 * 4 = 2.4e9 bytes per row and 30000
    // * 80000 = 2.4e9 bytes per frame exceed 2 GiB, and a 40000 x 40000 grey frame would need
    // 4.8e9 bytes once converted to three bytes per pixel.
    const struct {
        const char* name;
        int width, height, pitch;
        PixelFormat format;
        bool with_data;
        const char* logged;
    } cases[] = {
        {"pitch shorter than a row", 64, 64, 32, PixelFormat::Y800, true, "[error] Dropped frame 64x64 with pitch 32"},
        {"no data", 64, 64, 64, PixelFormat::Y800, false, "[error] Dropped frame 64x64 with pitch 64"},
        {"no width", 0, 64, 64, PixelFormat::RGB24, true, "[error] Dropped frame 0x64 with pitch 64"},
        {"row beyond 2 GiB", 600000000, 1, INT32_MAX, PixelFormat::RGB32, true,
         "[error] Dropped frame 600000000x1 with pitch 2147483647"},
        {"frame beyond 2 GiB", 100, 30000, 80000, PixelFormat::Y800, true, "[error] Dropped frame 100x30000 with pitch 80000"},
        {"converted buffer beyond 2 GiB", 40000, 40000, 40000, PixelFormat::Y800, true,
         "[error] Failed to create buffer. Exception: frame size 40000x40000 does not fit a DRM buffer"},
        {"wider than a DRM buffer", 70000, 2, 280000, PixelFormat::RGB32, true,
         "[error] Failed to create buffer. Exception: frame size 70000x2 does not fit a DRM buffer"},
    };
    auto gfx = open_display();
    const size_t buffers = card.dumb_buffers();
    std::vector<unsigned char> frame(64 * 64, 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cases without data pass a null pointer; the rest all pass the same 4096-byte frame.
        gfx->set_plane_data(c.with_data ? frame.data() : nullptr, c.width, c.height, c.pitch, c.format);
        EXPECT_EQ(log.count(c.logged), 1u) << log.text();
        EXPECT_FALSE(probe::shown(*gfx));
        EXPECT_EQ(card.dumb_buffers(), buffers);  // no primary buffer was made
    }
}

TEST_F(Video, ZoomAndScrollPlaceTheCurrentFrame)
{
    auto gfx = open_display();
    const uint64_t updates = primary().updates;
    gfx->set_zoom(2.0f);  // before the first frame: stored, applied to it
    EXPECT_EQ(primary().updates, updates);
    auto frame = grey_ramp(1280, 960, 1280);
    gfx->set_plane_data(frame.data(), 1280, 960, 1280, PixelFormat::Y800);
    auto p = primary();
    // Zoom 2 on 16:9: crop width 1280 / 2 = 640, height 640 * 1080 / 1920 = 360, centred at (1280
    // - 640) / 2 = 320 and (960 - 360) / 2 = 300, stretched to the full 1920 x 1080.
    EXPECT_EQ(p.src_x >> 16, 320u);
    EXPECT_EQ(p.src_y >> 16, 300u);
    EXPECT_EQ(p.src_w >> 16, 640u);
    EXPECT_EQ(p.src_h >> 16, 360u);
    EXPECT_EQ(p.crtc_w, 1920u);
    EXPECT_EQ(p.crtc_h, 1080u);

    // Scrolling shifts the crop: 320 + 16 = 336.
    gfx->scroll(16, 0);
    EXPECT_EQ(primary().src_x >> 16, 336u);

    // At zoom 1 the whole 1280 x 960 frame fits by height: 1280 * 1080 / 960 = 1440 wide, at (1920
    // - 1440) / 2 = 240.
    gfx->set_zoom(1.0f);
    p = primary();
    EXPECT_EQ(p.src_w >> 16, 1280u);
    EXPECT_EQ(p.crtc_x, 240);
    EXPECT_EQ(p.crtc_w, 1440u);
}

TEST_F(Video, RefusedPlaneRequestIsLoggedAndThePictureStays)
{
    auto gfx = open_display();
    auto frame = grey_ramp(1280, 960, 1280);
    gfx->set_plane_data(frame.data(), 1280, 960, 1280, PixelFormat::Y800);
    const auto before = primary();
    // From here on the card refuses set-plane requests with EINVAL.
    card.refuse_set_plane(EINVAL);
    gfx->set_zoom(2.0f);
    EXPECT_TRUE(log.contains("[error] failed to update plane: Invalid argument"));
    const auto after = primary();
    // The refused request leaves the plane's update count, source and framebuffer as they were.
    EXPECT_EQ(after.updates, before.updates);
    EXPECT_EQ(after.src_w, before.src_w);
    EXPECT_EQ(after.fb_id, before.fb_id);
}

namespace {

// The display-shaped crop of a zoom, before it is cut to the frame: every crop
// that fits in the frame must still be exactly this, centred.
struct crop {
    int w, h;
};
// Divides the camera size by z along the display's longer side and takes the other side from the
// display's aspect, rounded to nearest. E.g. W = 1280, H = 1024, camera 1920 x 1080, z = 1.41: w =
// int(1920 / 1.41) = 1361, h = int(0.5 + 1361 * 0.8) = 1089, taller than the 1080-row frame.
crop display_shaped_crop(int W, int H, float z, int bw, int bh)
{
    if (W > H) {
        const int w = static_cast<int>(static_cast<float>(bw) / z);
        return {w, static_cast<int>(0.5 + w * (static_cast<float>(H) / static_cast<float>(W)))};
    }
    if (W < H) {
        const int h = static_cast<int>(static_cast<float>(bh) / z);
        return {static_cast<int>(0.5 + h * (static_cast<float>(W) / static_cast<float>(H))), h};
    }
    // A square display divides both sides by z.
    return {static_cast<int>(static_cast<float>(bw) / z), static_cast<int>(static_cast<float>(bh) / z)};
}

}  // namespace

// A 16:9 camera on a 5:4 monitor once got a crop taller than the frame at the
// first zoom step, and the card refused every frame.
TEST_F(Video, EveryZoomStepOnEveryModeAndCameraSizeIsAccepted)
{
    const float zoom_steps[] = {1.0f, 1.41f, 2.0f, 2.82f, 4.0f, 5.64f, 8.0f, 11.28f, 16.0f, 22.56f, 32.0f};
    const struct {
        int w, h;
    } cameras[] = {{640, 480}, {1280, 720}, {1920, 1080}, {3840, 2160}};
    auto gfx = open_display();
    int cut = 0;
    for (const auto& cam : cameras) {
        std::vector<unsigned char> frame(static_cast<size_t>(cam.w) * cam.h, 0x80);
        // Zoom goes back to 1 before each camera's first frame, so every camera starts unzoomed.
        gfx->set_zoom(1.0f);
        gfx->set_plane_data(frame.data(), cam.w, cam.h, cam.w, PixelFormat::Y800);
        // Each mode of the virtual card is set and must read back unchanged.
        for (const drmModeModeInfo& mode : kvr_sim::default_modes()) {
            const orvgx::gfx_mode m{mode.hdisplay, mode.vdisplay, static_cast<int>(mode.vrefresh)};
            gfx->set_gfx_mode(m);
            ASSERT_EQ(gfx->get_gfx_mode(), m);
            for (const float z : zoom_steps) {
                SCOPED_TRACE(testing::Message() << cam.w << "x" << cam.h << " on " << m.width << "x" << m.height
                                                << " at zoom " << z);
                const uint64_t updates = primary().updates;
                gfx->set_zoom(z);
                const auto p = primary();
                // Each set_zoom must send exactly one plane request, and the card must accept it.
                ASSERT_EQ(p.updates, updates + 1);
                const uint32_t x = p.src_x >> 16, y = p.src_y >> 16, w = p.src_w >> 16, h = p.src_h >> 16;
                EXPECT_GT(w, 0u);
                EXPECT_GT(h, 0u);
                // The source must lie inside the frame and the destination inside the mode.
                EXPECT_LE(x + w, static_cast<uint32_t>(cam.w));
                EXPECT_LE(y + h, static_cast<uint32_t>(cam.h));
                EXPECT_LE(p.crtc_x + p.crtc_w, static_cast<uint32_t>(m.width));
                EXPECT_LE(p.crtc_y + p.crtc_h, static_cast<uint32_t>(m.height));
                // Zoom 1 fits the whole frame rather than a display-shaped crop.
                if (z <= 1.0f)
                    continue;
                const crop want = display_shaped_crop(m.width, m.height, z, cam.w, cam.h);
                // Inside the frame: the crop as it always was. Beyond it: cut to the frame
                // in that direction only, still centred.
                const uint32_t want_w = std::min(want.w, cam.w), want_h = std::min(want.h, cam.h);
                cut += want.w > cam.w || want.h > cam.h;
                EXPECT_EQ(w, want_w);
                EXPECT_EQ(h, want_h);
                // Centred: half the frame minus half the crop, both by integer division.
                EXPECT_EQ(x, static_cast<uint32_t>(cam.w / 2 - static_cast<int>(want_w) / 2));
                EXPECT_EQ(y, static_cast<uint32_t>(cam.h / 2 - static_cast<int>(want_h) / 2));
            }
        }
    }
    EXPECT_FALSE(log.contains("failed to update plane"));
    EXPECT_GT(cut, 0);  // the table does reach crops that had to be cut
}

TEST_F(Video, AsyncFileTurnsTheUpdateThreadOn)
{
    const struct {
        const char* content;
        bool on;
        bool warned;
    } cases[] = {
        {"1", true, false}, {"1\n", true, false}, {"0", false, false},
        {"2", false, false}, {"", false, false},  {"on", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        // The setting is read at construction: 1, with or without a newline, turns the update on;
        // 0, 2 and empty turn it off silently; text that is not a number also logs a warning.
        write_setting("async-primary-plane-update.txt", c.content);
        auto gfx = open_display();
        EXPECT_EQ(gfx->async_plane_update_enabled, c.on);
        EXPECT_EQ(probe::plane_thread_running(*gfx), c.on);
        EXPECT_EQ(log.contains("[warning] drmGraphics::drmGraphics: Failed to load async-primary-plane-update.txt"),
                  c.warned);
    }
}

TEST_F(Video, AsyncUpdateShowsFramesFromItsThread)
{
    write_setting("async-primary-plane-update.txt", "1");
    auto gfx = open_display();
    auto frame = grey_ramp(640, 480, 640);
    for (int i = 0; i < 50; ++i)
        gfx->set_plane_data(frame.data(), 640, 480, 640, PixelFormat::Y800);
    // Waits until the update thread has taken every pending frame.
    EXPECT_TRUE(kvr_test::eventually([&] { return !probe::pending(*gfx); }));
    gfx->setAsyncPlaneUpdateEnabled(false);  // joins the thread before the bookkeeping is read
    // After the last frame, the buffer on screen is the current one.
    EXPECT_EQ(probe::shown(*gfx), probe::current(*gfx));
    EXPECT_EQ(primary().src_w >> 16, 640u);
    // Every buffer is accounted for: shown, or back in the pool.
    EXPECT_EQ(probe::free_count(*gfx), 4u);
}

TEST_F(Video, SwitchingAsyncSavesTheChoiceOnlyOnChange)
{
    auto gfx = open_display();
    // Switching off while already off writes nothing, so no file appears.
    gfx->setAsyncPlaneUpdateEnabled(false);
    EXPECT_FALSE(std::filesystem::exists(settings_file("async-primary-plane-update.txt")));
    gfx->setAsyncPlaneUpdateEnabled(true);
    // A change is saved as 1 or 0 and starts or stops the update thread.
    EXPECT_EQ(read_setting("async-primary-plane-update.txt"), "1");
    EXPECT_TRUE(probe::plane_thread_running(*gfx));
    gfx->setAsyncPlaneUpdateEnabled(false);
    EXPECT_EQ(read_setting("async-primary-plane-update.txt"), "0");
    EXPECT_FALSE(probe::plane_thread_running(*gfx));
}

TEST_F(Video, SwitchingAsyncOffLosesNoBuffer)
{
    auto gfx = open_display();
    gfx->setAsyncPlaneUpdateEnabled(true);
    auto frame = grey_ramp(320, 240, 320);
    // Frames race the switch from another thread; afterwards all five buffers
    // must be shown, current or in the pool, and nothing may stay pending.
    std::atomic<bool> stop{false};
    // Feeds frames from a second thread as fast as it can while the main thread switches the
    // update off.
    std::thread camera([&] {
        while (!stop)
            gfx->set_plane_data(frame.data(), 320, 240, 320, PixelFormat::Y800);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    gfx->setAsyncPlaneUpdateEnabled(false);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    stop = true;
    camera.join();
    // With the update off, one more frame after the race settles the bookkeeping before it is
    // read.
    gfx->set_plane_data(frame.data(), 320, 240, 320, PixelFormat::Y800);
    EXPECT_FALSE(probe::pending(*gfx));
    EXPECT_EQ(probe::shown(*gfx), probe::current(*gfx));
    EXPECT_EQ(probe::free_count(*gfx), 4u);
}

TEST_F(Video, ConcurrentFramesZoomAndModeChangesStayConsistent)
{
    write_setting("async-primary-plane-update.txt", "1");
    auto gfx = open_display();
    auto frame = grey_ramp(640, 480, 640);
    std::atomic<bool> stop{false};
    // Frames arrive from another thread while the main thread alternates zoom 2 and 1, scrolls,
    // and changes the mode; no plane request may be refused.
    std::thread camera([&] {
        while (!stop)
            gfx->set_plane_data(frame.data(), 640, 480, 640, PixelFormat::Y800);
    });
    for (int i = 0; i < 20; ++i) {
        gfx->set_zoom(i % 2 ? 2.0f : 1.0f);
        gfx->scroll(16, -16);
    }
    gfx->set_gfx_mode({1280, 720, 60});
    stop = true;
    camera.join();
    EXPECT_EQ(gfx->width(), 1280);
    EXPECT_EQ(log.count("failed to update plane"), 0u);
}

TEST_F(Video, SwitchingAsyncWhileFramesChangeSizeIsSafe)
{
    // Every frame changes size, so each one stops and restarts the update
    // thread while the main thread switches the update on and off.
    auto gfx = open_display();
    auto small = grey_ramp(320, 240, 320);
    auto large = grey_ramp(640, 480, 640);
    std::atomic<bool> stop{false};
    std::thread camera([&] {
        for (int i = 0; !stop; ++i) {
            if (i % 2)
                gfx->set_plane_data(small.data(), 320, 240, 320, PixelFormat::Y800);
            else
                gfx->set_plane_data(large.data(), 640, 480, 640, PixelFormat::Y800);
            // Yields so the main thread's switches interleave with the frames.
            std::this_thread::yield();
        }
    });
    // 200 switches ending at i = 199, so the update ends up off.
    for (int i = 0; i < 200; ++i)
        gfx->setAsyncPlaneUpdateEnabled(i % 2 == 0);
    stop = true;
    camera.join();
    EXPECT_FALSE(gfx->async_plane_update_enabled);
    EXPECT_FALSE(probe::plane_thread_running(*gfx)) << "no update thread left running with the update off";
    // As in the other races, one more frame settles the state before the checks.
    gfx->set_plane_data(small.data(), 320, 240, 320, PixelFormat::Y800);
    EXPECT_FALSE(probe::pending(*gfx));
    EXPECT_EQ(probe::shown(*gfx), probe::current(*gfx));
    EXPECT_EQ(probe::free_count(*gfx), 4u);
}
