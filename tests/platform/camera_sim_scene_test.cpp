// The simulated camera's test scene: layouts, mosaicing, processing, mirroring, the counter.
#include "camera_sim_testenv.h"
#include "sim_camera.h"
#include "sim_scene.h"

#include <gtest/gtest.h>
#ifdef KVR_HAVE_OPENCV
#include <opencv2/imgproc.hpp>
#endif

#include <cmath>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

using camsim::pixel_layout;
using camsim::scene;
using camsim::scene_params;

namespace {

// These dimensions are render's default frame size and drive all of the index arithmetic below.
constexpr int W = 640, H = 480;
// Levels of the eight bars, red, green, blue.
constexpr int bars[8][3] = {{192, 192, 192}, {192, 192, 0}, {0, 192, 192}, {0, 192, 0},
                            {192, 0, 192},   {192, 0, 0},   {0, 0, 192},   {0, 0, 0}};

// The buffer is pre-filled with 0xa5, so any byte render leaves unwritten shows up as that value
// rather than as zero. Its length comes from frame_size after configure.
std::vector<std::uint8_t> render(const std::string& media, const std::string& format,
                                 const scene_params& params = {}, std::uint64_t n = 0, int w = W,
                                 int h = H)
{
    auto layout = camsim::layout_for(media, format);
    EXPECT_TRUE(layout) << format;
    scene s;
    s.configure(*layout, w, h);
    s.set_params(params);
    std::vector<std::uint8_t> frame(s.frame_size(), 0xa5);
    s.render(frame.data(), n);
    return frame;
}

int channel_index(char c)
{
    // Maps a Bayer pattern letter to a column of bars. Any letter other than 'r' and 'g' counts as
    // blue.
    return c == 'r' ? 0 : c == 'g' ? 1 : 2;
}

// Rows 300/301 and the middle of each bar lie clear of the block and the counter at frame 0.
constexpr int sample_y = 300;
// Bars are W/8 = 80 pixels wide, and this returns the centre of a bar; for example, bar 3 gives
// 3*80 + 40 = 280.
int bar_x(int bar) { return bar * W / 8 + W / 16; }

} // namespace

class CameraSimScene : public ::testing::Test {
protected:
    // The environment is a function-local static, so it is created on first use and lives until
    // the process exits.
    static void SetUpTestSuite() { static kvr_sim::gst_test_env env; }
};

// Each layout's frame is w*h*bpp bytes; for example, BGR at 70x50 gives 10500.
TEST_F(CameraSimScene, LayoutsOfTheOfferedFormats)
{
    struct row {
        const char* media;
        const char* format;
        int bpp;
    } rows[] = {
        {"video/x-raw", "GRAY8", 1},     {"video/x-bayer", "rggb", 1},   {"video/x-bayer", "grbg", 1},
        {"video/x-bayer", "gbrg", 1},    {"video/x-bayer", "bggr", 1},   {"video/x-bayer", "rggb16", 2},
        {"video/x-bayer", "grbg16", 2},  {"video/x-bayer", "gbrg16", 2}, {"video/x-bayer", "bggr16", 2},
        {"video/x-raw", "BGR", 3},       {"video/x-raw", "BGRx", 4},
    };
    for (const auto& r : rows) {
        auto l = camsim::layout_for(r.media, r.format);
        ASSERT_TRUE(l) << r.format;
        EXPECT_EQ(l->bytes_per_pixel, r.bpp) << r.format;
        EXPECT_EQ(render(r.media, r.format, {}, 0, 70, 50).size(), std::size_t(70 * 50 * r.bpp));
    }
    // Bayer names must be lower case, with "16" as the only suffix accepted, and none of these
    // names is accepted under either media type.
    for (const char* bad : {"YUY2", "RGGB", "rgbg", "rggb8", "rggb12", "GRAY16_LE"}) {
        EXPECT_FALSE(camsim::layout_for("video/x-bayer", bad)) << bad;
        EXPECT_FALSE(camsim::layout_for("video/x-raw", bad)) << bad;
    }
    // An unknown media type is refused even with a valid format.
    EXPECT_FALSE(camsim::layout_for("ANY", "GRAY8"));
}

TEST_F(CameraSimScene, BayerBarsCarryThePatternsChannel)
{
    for (const std::string pattern : {"rggb", "grbg", "gbrg", "bggr"}) {
        for (const bool wide : {false, true}) {
            const auto f = render("video/x-bayer", wide ? pattern + "16" : pattern);
            for (int bar = 0; bar < 8; ++bar) {
                for (int dy = 0; dy < 2; ++dy) {
                    for (int dx = 0; dx < 2; ++dx) {
                        const int x = bar_x(bar) + dx, y = sample_y + dy;
                        // The 2x2 cell index is (y&1)*2 + (x&1) into the four-letter pattern. For
                        // rggb at even y = 300 and odd x, pattern[1] = 'g' selects the green
                        // level.
                        const int level = bars[bar][channel_index(pattern[(y & 1) * 2 + (x & 1)])];
                        // 16-bit samples are little-endian, low byte first. The 8-bit level times
                        // 257 spans the full 16 bits, so 192 becomes 49344.
                        const int got = wide ? f[(y * W + x) * 2] | f[(y * W + x) * 2 + 1] << 8 : f[y * W + x];
                        EXPECT_EQ(got, wide ? level * 257 : level) << pattern << " bar " << bar;
                    }
                }
            }
        }
    }
}

// OpenCV, the reference, exists on the host only.
#ifdef KVR_HAVE_OPENCV
TEST_F(CameraSimScene, DemosaicedBarsMatchTheSceneColours)
{
    // OpenCV names Bayer patterns after the second row's cell, hence the shift.
    const std::pair<const char*, int> patterns[] = {{"rggb", cv::COLOR_BayerBG2BGR},
                                                    {"grbg", cv::COLOR_BayerGB2BGR},
                                                    {"gbrg", cv::COLOR_BayerGR2BGR},
                                                    {"bggr", cv::COLOR_BayerRG2BGR}};
    for (const auto& [pattern, code] : patterns) {
        auto f = render("video/x-bayer", pattern);
        cv::Mat bayer(H, W, CV_8UC1, f.data()), bgr;
        cv::cvtColor(bayer, bgr, code);
        for (int bar = 0; bar < 8; ++bar) {
            // At a bar's centre, every neighbour the demosaic reads lies in the same bar, so the
            // result is the exact bar colour.
            const auto px = bgr.at<cv::Vec3b>(sample_y, bar_x(bar));
            // cvtColor writes BGR, so px[2] is red and px[0] is blue.
            EXPECT_EQ(px[2], bars[bar][0]) << pattern << " bar " << bar;
            EXPECT_EQ(px[1], bars[bar][1]) << pattern << " bar " << bar;
            EXPECT_EQ(px[0], bars[bar][2]) << pattern << " bar " << bar;
        }
    }
}

#endif

TEST_F(CameraSimScene, GreyAndColourFormats)
{
    const auto gray = render("video/x-raw", "GRAY8");
    const auto bgr = render("video/x-raw", "BGR");
    const auto bgrx = render("video/x-raw", "BGRx");
    for (int bar = 0; bar < 8; ++bar) {
        const int x = bar_x(bar), y = sample_y;
        const unsigned r = bars[bar][0] * 257u, g = bars[bar][1] * 257u, b = bars[bar][2] * 257u;
        // Grey uses weights 77/150/29, which sum to 256, on the 16-bit channels, adds 128 to
        // round, then takes the top byte. For bar 0, r=g=b=49344 gives (256*49344 + 128) >> 8 =
        // 49344, and >> 8 gives 192.
        EXPECT_EQ(gray[y * W + x], ((77 * r + 150 * g + 29 * b + 128) >> 8) >> 8) << bar;
        const std::uint8_t* p3 = &bgr[(y * W + x) * 3];
        // BGRx sets its padding byte to 255.
        const std::uint8_t* p4 = &bgrx[(y * W + x) * 4];
        EXPECT_EQ((std::vector<int>{p3[0], p3[1], p3[2]}),
                  (std::vector<int>{bars[bar][2], bars[bar][1], bars[bar][0]}));
        EXPECT_EQ((std::vector<int>{p4[0], p4[1], p4[2], p4[3]}),
                  (std::vector<int>{bars[bar][2], bars[bar][1], bars[bar][0], 255}));
    }
    // The grey ramp fills the bottom quarter.
    for (int x = 0; x < W; x += 37)
        EXPECT_EQ(gray[(H - 2) * W + x], x * 256 / W) << x;
}

TEST_F(CameraSimScene, BlockMovesAndCounterCounts)
{
    // With W=640 and H=480, the block is 60 pixels square. Its top is (360 - 60) / 2 = 150,
    // already even, and it moves W/64 = 10 pixels per frame.
    const int side = H / 8, top = ((H * 3 / 4 - side) / 2) & ~1, step = W / 64;
    // c = 5 pixels at H = 480.
    const int c = H / 96; // font cell
    for (const std::uint64_t n : {0u, 5u, 31u}) {
        const auto f = render("video/x-raw", "GRAY8", {}, n);
        // The left edge is n*10 modulo 580, rounded down to even; for example, n = 31 gives 310.
        const int left = static_cast<int>(n * step % (W - side)) & ~1;
        EXPECT_EQ(f[(top + side / 2) * W + left], 255) << n;
        EXPECT_EQ(f[(top + side / 2) * W + left + side - 1], 255) << n;
        EXPECT_NE(f[(top + side / 2) * W + left + side], 255) << n;
        // Last digit's top row: '0' is 111, '1' 010, '5' 111; the middle of a '0' is hollow.
        const int digit_x = 2 * c + 28 * c, row0 = 2 * c + c / 2, row1 = 3 * c + c / 2;
        const int last = static_cast<int>(n % 10);
        // The first cell of the top row is lit for 0 and 5 but dark for 1, which covers n = 31.
        EXPECT_EQ(f[row0 * W + digit_x + c / 2], last == 1 ? 0 : 255) << n;
        EXPECT_EQ(f[row0 * W + digit_x + c + c / 2], 255) << n;
        // The first digit is 0 for each n tested, and its middle cell at row1 is dark while its
        // left cell is lit.
        EXPECT_EQ(f[row1 * W + 2 * c + c + c / 2], 0) << n; // leading '0'
        EXPECT_EQ(f[row1 * W + 2 * c + c / 2], 255) << n;
    }
    // Frames differ only where the block and the counter are.
    const auto f0 = render("video/x-raw", "GRAY8", {}, 0), f1 = render("video/x-raw", "GRAY8", {}, 1);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            if (f0[y * W + x] != f1[y * W + x]) {
                // Differences must lie in the block's rows or in the 34c-by-8c counter area, which
                // is 170 by 40 pixels.
                ASSERT_TRUE((y >= top && y < top + side) || (y < 8 * c && x < 34 * c)) << x << "," << y;
            }
}

TEST_F(CameraSimScene, ReverseMirrorsTheDeliveredFrame)
{
    scene_params rx, ry, rxy;
    rx.reverse_x = true;
    ry.reverse_y = true;
    rxy.reverse_x = rxy.reverse_y = true;
    for (const char* fmt : {"GRAY8", "BGR"}) {
        const int bpp = std::string(fmt) == "BGR" ? 3 : 1;
        const auto plain = render("video/x-raw", fmt, {}, 7);
        const auto fx = render("video/x-raw", fmt, rx, 7), fy = render("video/x-raw", fmt, ry, 7),
                   fxy = render("video/x-raw", fmt, rxy, 7);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                for (int k = 0; k < bpp; ++k) {
                    // Returns byte k of the pixel at (xx, yy) in frame f.
                    const auto at = [&](const std::vector<std::uint8_t>& f, int xx, int yy) {
                        return f[(yy * W + xx) * bpp + k];
                    };
                    ASSERT_EQ(at(fx, x, y), at(plain, W - 1 - x, y)) << fmt << " " << x << "," << y;
                    ASSERT_EQ(at(fy, x, y), at(plain, x, H - 1 - y)) << fmt << " " << x << "," << y;
                    ASSERT_EQ(at(fxy, x, y), at(plain, W - 1 - x, H - 1 - y)) << fmt;
                }
    }
    // Bayer data stays in its pattern; the scene is mirrored: black bar at the left.
    const auto mosaic = render("video/x-bayer", "rggb", rx);
    for (int dx = 0; dx < 2; ++dx)
        EXPECT_EQ(mosaic[sample_y * W + bar_x(0) + dx], 0);
    EXPECT_EQ(mosaic[sample_y * W + bar_x(7)], 192);
}

TEST_F(CameraSimScene, ProcessingOfTheWhiteBar)
{
    // Builds params from per-channel gains, a gamma and the invert switch.
    auto with = [](double r, double g, double b, double gamma, bool invert) {
        scene_params p;
        p.channel_gain[0] = r;
        p.channel_gain[1] = g;
        p.channel_gain[2] = b;
        p.gamma = gamma;
        p.invert = invert;
        return p;
    };
    struct row {
        scene_params params;
        int r, g, b;
    } rows[] = {
        {with(1, 1, 1, 1, false), 192, 192, 192},
        {with(2, 2, 2, 1, false), 255, 255, 255}, // clipped
        {with(0.5, 0.5, 0.5, 1, false), 96, 96, 96},
        {with(2, 1, 0.5, 1, false), 255, 192, 96},
        {with(1, 1, 1, 2, false), int(std::lround(std::sqrt(192.0 / 255) * 65535)) >> 8,
         int(std::lround(std::sqrt(192.0 / 255) * 65535)) >> 8, int(std::lround(std::sqrt(192.0 / 255) * 65535)) >> 8},
        {with(1, 1, 1, 1, true), 63, 63, 63},
    };
    for (const auto& r : rows) {
        const auto f = render("video/x-bayer", "rggb", r.params);
        // bar_x(0) = 40 is already even, so (x, y) is the R cell of an rggb quad.
        const int y = sample_y, x = bar_x(0) & ~1; // even x, even y: R; odd x: G; odd y, odd x: B
        EXPECT_EQ(f[y * W + x], r.r) << (&r - rows);
        EXPECT_EQ(f[y * W + x + 1], r.g) << (&r - rows);
        EXPECT_EQ(f[(y + 1) * W + x + 1], r.b) << (&r - rows);
    }
}

namespace {

// Wraps x in a GValue of T's type, with bool as boolean, int as int and anything else as double.
// It expects sim_camera::write to accept the value.
template <typename T>
void set(camsim::sim_camera& cam, const char* name, T x)
{
    GValue v = G_VALUE_INIT;
    if constexpr (std::is_same_v<T, bool>) {
        g_value_init(&v, G_TYPE_BOOLEAN);
        g_value_set_boolean(&v, x);
    } else if constexpr (std::is_same_v<T, int>) {
        g_value_init(&v, G_TYPE_INT);
        g_value_set_int(&v, x);
    } else {
        g_value_init(&v, G_TYPE_DOUBLE);
        g_value_set_double(&v, x);
    }
    EXPECT_TRUE(cam.write(name, &v)) << name;
    g_value_unset(&v);
}

} // namespace

TEST_F(CameraSimScene, BuiltinCameraPropertiesDriveThePicture)
{
    // The first built-in camera starts with unity gains and no mirroring or inversion.
    camsim::sim_camera cam(camsim::builtin_cameras().at(0));
    auto p = cam.params();
    for (double g : p.channel_gain)
        EXPECT_DOUBLE_EQ(g, 1.0);
    EXPECT_FALSE(p.reverse_x || p.reverse_y || p.invert);

    // Each accepted write must advance generation.
    const auto before = cam.generation();
    set(cam, "Exposure Auto Reference", 64); // auto exposure aims lower
    EXPECT_GT(cam.generation(), before);
    EXPECT_DOUBLE_EQ(cam.params().channel_gain[1], 0.5);

    set(cam, "Exposure Auto", false);
    set(cam, "Exposure Time (us)", 20000);
    set(cam, "Gain Auto", false);
    set(cam, "Gain", 20.0); // x10
    set(cam, "whitebalance-auto", false);
    set(cam, "whitebalance-red", 128);
    set(cam, "whitebalance-blue", 32);
    set(cam, "Gamma", 250);
    set(cam, "Reverse X", true);
    set(cam, "Reverse Y", true);
    set(cam, "Invert Image", true);
    p = cam.params();
    // The expected gains are a shared factor of 2*10 times per-channel white balance factors of
    // 2.0, 1.0 and 0.5 for red, green and blue.
    EXPECT_NEAR(p.channel_gain[0], 2 * 10 * 2.0, 1e-9);
    EXPECT_NEAR(p.channel_gain[1], 2 * 10 * 1.0, 1e-9);
    EXPECT_NEAR(p.channel_gain[2], 2 * 10 * 0.5, 1e-9);
    // A Gamma of 250 reads back as a gamma of 2.5.
    EXPECT_DOUBLE_EQ(p.gamma, 2.5);
    EXPECT_TRUE(p.reverse_x && p.reverse_y && p.invert);
}
