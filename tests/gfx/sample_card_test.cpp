// A sample card over a simulated-camera frame on the virtual display, left as a PNG in the build tree.
#include "render_fixture.h"

#include "sim_scene.h"

#include <cmath>

using namespace orvgx;
using kvr_test::render_test;

namespace {

// A round badge with a soft edge: every alpha from 0 to 255 appears.
std::shared_ptr<Image> badge(Graphics& g, int size)
{
    // A 32-bit image whose pixel bytes are written directly, 4 per pixel, in blue, green, red,
    // alpha order.
    auto img = g.createImage(size, size, PixelFormat::RGB32, default_texture_flags);
    uint8_t* p = static_cast<drmImage*>(img.get())->data();
    const float r = size / 2.0f;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const float d = std::hypot(x + 0.5f - r, y + 0.5f - r);
            // Alpha ramps from 0 at the rim to 1 at 6 pixels inside it. With size 96, r is 48, so
            // a pixel at distance 45 gets (48-45)/6 = 0.5, which is alpha 127.
            const float a = std::clamp((r - d) / 6.0f, 0.0f, 1.0f);
            uint8_t* q = p + (y * size + x) * 4;
            q[0] = static_cast<uint8_t>(40 + 200 * x / size);  // blue
            q[1] = 160;
            q[2] = static_cast<uint8_t>(240 - 200 * y / size);  // red
            q[3] = static_cast<uint8_t>(a * 255.0f);
        }
    }
    return img;
}

// A crosshair for the cursor plane: two opaque green lines, a ring at half alpha.
std::vector<uint8_t> crosshair()
{
    // 256x256 pixels of 4 bytes, with zero as fully transparent. The bytes are written as blue,
    // green, red, alpha, so index 1 is green.
    std::vector<uint8_t> argb(256 * 256 * 4, 0);
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x) {
            const float d = std::hypot(x - 127.5f, y - 127.5f);
            uint8_t* q = &argb[(y * 256 + x) * 4];
            // |x-128| < 3 covers x 126 to 130, so each line is 5 pixels wide.
            if (std::abs(x - 128) < 3 || std::abs(y - 128) < 3) {
                q[1] = 255;
                q[3] = 255;
            } else if (std::abs(d - 90.0f) < 3.0f) {
                q[1] = 128;
                q[3] = 128;
            }
        }
    }
    return argb;
}

}  // namespace

TEST_F(render_test, SampleCardOverACameraFrame)
{
    camsim::scene scene;
    scene.configure(*camsim::layout_for("video/x-bayer", "rggb"), 1920, 1080);
    std::vector<uint8_t> frame(scene.frame_size());
    scene.render(frame.data(), 42);
    // A stride of 1920 for 1920 pixels: one byte per pixel of RGGB Bayer data, frame number 42 of
    // the scene.
    gfx->set_plane_data(frame.data(), 1920, 1080, 1920, PixelFormat::RGGB8);

    const int ox = 560, oy = 140;  // the overlay's place on the screen
    gfx->set_overlay_dst_rect(ox, oy, 800, 800);
    // The source rectangle matches the 800x800 destination, so the overlay is shown pixel for
    // pixel.
    gfx->set_overlay_src_rect(0, 0, 800, 800);
    gfx->begin_render();
    // Cleared to zero alpha, so the camera frame shows wherever nothing is drawn.
    gfx->clear(0, 0, 0, 0);
    gfx->setScissor(0, 0, 800, 800);

    // Panels at several alphas.
    const float alphas[] = {1.0f, 0.75f, 0.5f, 0.25f};
    // Four panels 190 apart, at x 20, 210, 400 and 590, each with a blue bar in its lower part.
    for (int i = 0; i < 4; ++i) {
        gfx->setAlpha(alphas[i]);
        gfx->setColor(Color{30, 30, 40, 255});
        gfx->drawRectangle(20 + 190 * i, 20, 180, 110);
        gfx->setColor(Color{0, 122, 204, 255});
        gfx->drawRectangle(30 + 190 * i, 90, 160, 30);
    }
    gfx->setAlpha(0.85f);
    gfx->setColor(Color{37, 37, 38, 255});
    gfx->drawRectangle(20, 150, 760, 620);
    gfx->setAlpha(1.0f);
    gfx->setColor(Color{63, 63, 70, 255});
    gfx->drawRectangle(20, 150, 760, 56);

    auto icon = badge(*gfx, 96);
    gfx->drawImage(icon, 660.0f, 230.0f);
    // The second copy, at half alpha, is drawn after the handle is set to 48,48, half the badge's
    // size.
    icon->setHandle(48.0f, 48.0f);
    gfx->setAlpha(0.5f);
    gfx->drawImage(icon, 708.0f, 420.0f);
    gfx->setAlpha(1.0f);

    struct line {
        const char* font;
        unsigned size;
        std::wstring text;
    };
    const line lines[] = {
        {"OpenSans-Regular.ttf", 32, L"Camera settings"},
        {"arial.ttf", 18, L"Exposure time: 12.5 ms   Gain: 6.0 dB"},
        {"arial.ttf", 32, L"White balance 5600 K"},
        {"OpenSans-Regular.ttf", 18, L"Gr\u00fc\u00dfe \u00c5\u00c9\u00ce\u00f5\u00fc \u2013 \u0141\u00f3d\u017a \u0151"},
        {"arial.ttf", 18, L"The quick brown fox jumps over the lazy dog 0123456789"},
        {"OpenSans-Regular.ttf", 32, L"Please connect a video capture device."},
    };
    float y = 160.0f;
    for (const line& l : lines) {
        gfx->setFont(gfx->createFont(l.font, l.size));
        gfx->setColor(255.0f, 255.0f, 255.0f);
        gfx->drawString(l.text, 36.0f, y);
        // The gap after a line is 24 while y is still below 170, which happens only for the first
        // line; later gaps are 14.
        y += static_cast<float>(gfx->getFont()->line_height) + (y < 170.0f ? 24.0f : 14.0f);
    }
    auto status = gfx->createFont("OpenSans-Regular.ttf", 32);
    std::vector<std::wstring> wrapped;
    // Wraps the status text to 480 pixels wide and returns the lines in wrapped, which are then
    // drawn one by one 2 pixels apart beyond the line height.
    status->measureText(gfx.get(), L"Failed to start live stream. Please try to reconnect the camera.", 480,
                        HorizontalTextAlignment::center, VerticalTextAlignment::center, wrapped);
    gfx->setFont(status);
    gfx->setColor(255.0f, 220.0f, 120.0f);
    for (size_t i = 0; i < wrapped.size(); ++i)
        gfx->drawString(wrapped[i], 36.0f, 560.0f + (status->line_height + 2.0f) * i);
    gfx->end_render();
    gfx->flip(true);

    const auto cross = crosshair();
    // The cursor sits at 1620,780 on the 1920x1080 screen.
    gfx->set_cursor_dst(1920 - 300, 1080 - 300, 256, 256);
    gfx->set_cursor_enabled(true);
    // A pitch of 1024 is 256 pixels × 4 bytes.
    gfx->set_cursor_data(const_cast<uint8_t*>(cross.data()), 256, 256, 1024);

    const auto out = std::filesystem::path(std::getenv("KVR_BINARY_DIR")) / "sample_card.png";
    ASSERT_TRUE(card.write_png(out));

    const kvr_sim::rgb_image screen = card.compose();
    auto rgb = [&](int x, int y) {
        const uint8_t* p = screen.at(x, y);
        return std::make_tuple(int(p[0]), int(p[1]), int(p[2]));
    };
    // The opaque panel and the title bar show their own colours; the camera shows outside the overlay.
    EXPECT_EQ(rgb(ox + 25, oy + 25), std::make_tuple(30, 30, 40));
    // (590,240) is at the bar's left edge x 30 and inside its rows 90 to 120, still in the opaque
    // first panel.
    EXPECT_EQ(rgb(ox + 30, oy + 100), std::make_tuple(0, 122, 204));
    // x 770 is inside the title bar's 20 to 780, and y 155 is inside its 150 to 206.
    EXPECT_EQ(rgb(ox + 770, oy + 155), std::make_tuple(63, 63, 70));
    // Column 128 is on the crosshair's vertical line. Row 20 is about 108 from the centre, off the
    // ring, so it shows pure green.
    EXPECT_EQ(rgb(1920 - 300 + 128, 1080 - 300 + 20), std::make_tuple(0, 255, 0));
    // Text is there: the first line's row holds bright pixels on the title bar.
    int bright = 0;
    // Counts pixels with a red channel above 200 in a 264×40 area where the first white line is
    // drawn.
    for (int x = ox + 36; x < ox + 300; ++x)
        for (int yy = oy + 160; yy < oy + 200; ++yy)
            bright += std::get<0>(rgb(x, yy)) > 200;
    EXPECT_GT(bright, 100);
}
