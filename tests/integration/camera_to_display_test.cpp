// Simulated camera → camera source → display → virtual card → PNG: the live picture end to end.
#include "drm_graphics.h"
#include "drm_sys.h"
#include "helper.h"
#include "imagesource.h"
#include "testutil.h"
#include "virtual_drm.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

using orvgx::PixelFormat;

namespace {

struct rgb {
    int r, g, b;
};

rgb pixel(const kvr_sim::rgb_image& img, int x, int y)
{
    const uint8_t* p = img.at(x, y);
    return {p[0], p[1], p[2]};
}

std::filesystem::path output_dir()
{
    const char* bin = std::getenv("KVR_BINARY_DIR");
    std::filesystem::path dir = std::filesystem::path(bin ? bin : ".") / "integration";
    std::filesystem::create_directories(dir);
    return dir;
}

// The test scene's bars, left to right (white, yellow, cyan, green, magenta, red, blue, black),
// as which of red, green and blue are lit.
constexpr bool bar_lit[8][3] = {{1, 1, 1}, {1, 1, 0}, {0, 1, 1}, {0, 1, 0}, {1, 0, 1}, {1, 0, 0}, {0, 0, 1}, {0, 0, 0}};

class CameraToDisplay : public ::testing::Test {
protected:
    CameraToDisplay() { helper::setup_directory_paths(dir.path() / "data", dir.path() / "settings"); }

    // Streams the format for about three seconds, longer on a loaded machine until a few frames
    // were shown, into the display; returns the frames shown.
    int stream(orvgx::drmGraphics& gfx, const std::string& format)
    {
        orv_imagesource::init_camera_lib(0, nullptr);
        auto source = orv_imagesource::create_image_source();
        const auto devices = source->devices();
        if (devices.empty())
            return -1;
        source->open(devices.front());
        source->set_videoformat(format);
        std::atomic<int> frames{0};
        source->frame_callback = [&](const orv_imagesource::image_descriptor& f) {
            gfx.set_plane_data(const_cast<unsigned char*>(f.data), static_cast<int>(f.width),
                               static_cast<int>(f.height), static_cast<int>(f.pitch),
                               static_cast<PixelFormat>(f.type - 1));
            ++frames;
        };
        source->start();
        std::this_thread::sleep_for(std::chrono::seconds(3));
        for (int waited = 0; frames < min_frames && waited < 600; ++waited)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        source->stop();
        source->close();
        return frames;
    }

    // Bars in their order, the grey ramp rising left to right below them, upright.
    void expect_scene(const kvr_sim::rgb_image& s, bool colour)
    {
        ASSERT_EQ(s.width, 1920);
        ASSERT_EQ(s.height, 1080);
        // Below the moving block (rows 338..472), which would cover any bar it passes.
        const int bar_row = 1080 * 5 / 8;
        for (int i = 0; i < 8; ++i) {
            const rgb p = pixel(s, (2 * i + 1) * 1920 / 16, bar_row);
            SCOPED_TRACE(testing::Message() << "bar " << i << " = " << p.r << "," << p.g << "," << p.b);
            if (colour) {
                const int c[3] = {p.r, p.g, p.b};
                for (int k = 0; k < 3; ++k)
                    EXPECT_EQ(c[k] > 100, bar_lit[i][k]) << "channel " << k;
            } else {
                EXPECT_EQ(p.r, p.g);
                EXPECT_EQ(p.g, p.b);
                if (i > 0) {
                    EXPECT_LT(p.g, pixel(s, (2 * i - 1) * 1920 / 16, bar_row).g);  // luma falls bar by bar
                }
            }
        }
        const int ramp_row = 1080 * 15 / 16;
        EXPECT_LT(pixel(s, 100, ramp_row).g + 40, pixel(s, 960, ramp_row).g);
        EXPECT_LT(pixel(s, 960, ramp_row).g + 40, pixel(s, 1820, ramp_row).g);
    }

    // Zoom 2 scrolled to the top-left corner: the first four bars fill the screen.
    void expect_zoomed(const kvr_sim::rgb_image& s, bool colour)
    {
        for (int i = 0; i < 4; ++i) {
            const rgb p = pixel(s, (2 * i + 1) * 1920 / 8, 540);
            SCOPED_TRACE(testing::Message() << "zoomed bar " << i << " = " << p.r << "," << p.g << "," << p.b);
            if (colour) {
                const int c[3] = {p.r, p.g, p.b};
                for (int k = 0; k < 3; ++k)
                    EXPECT_EQ(c[k] > 100, bar_lit[i][k]) << "channel " << k;
            }
        }
        if (!colour) {
            EXPECT_GT(pixel(s, 240, 540).g, pixel(s, 1680, 540).g);
        }
    }

    void run(const std::string& format, const std::string& name, bool colour)
    {
        auto gfx = std::make_unique<orvgx::drmGraphics>(1920, 1080, 60, true);
        const int frames = stream(*gfx, format);
        ASSERT_GE(frames, min_frames) << "the simulated camera delivered too few frames";
        const auto full = output_dir() / (name + ".png");
        ASSERT_TRUE(card.write_png(full));
        expect_scene(card.compose(), colour);

        gfx->set_zoom(2.0f);
        gfx->scroll(-1e4f, -1e4f);
        const auto zoomed = output_dir() / (name + "_zoom2_topleft.png");
        ASSERT_TRUE(card.write_png(zoomed));
        expect_zoomed(card.compose(), colour);
        std::printf("pictures: %s %s (%d frames)\n", full.c_str(), zoomed.c_str(), frames);
    }

    static constexpr int min_frames = 5;
    kvr_test::stub_env stubs;
    kvr_test::temp_dir dir;
    kvr_sim::virtual_drm card;
    orvgx::scoped_drm_system use_card{card};
};

}  // namespace

TEST_F(CameraToDisplay, BayerFramesShowUprightInColourFullScreen)
{
    run("RGGB8 (1920x1080)", "camera_display_rggb8", true);
}

TEST_F(CameraToDisplay, GreyFramesShowUprightFullScreen)
{
    run("MONO8 (1920x1080)", "camera_display_mono8", false);
}
