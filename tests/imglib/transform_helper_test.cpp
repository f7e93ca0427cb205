// Transform helpers: parameter conversion and clamps, mono correction priority, tone-mapping
// write-back, and the same-code Bayer copy, seen through recording fake kernel modules.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "fake_kernel_modules.h"
#include "pipeline/img_pipe_impl.h"
#include "pipeline/img_transform_pipe.h"

namespace {

using img::fourcc;
namespace th = img_pipe::transform_helper;

// Lets unique_ptr release the state through img::deallocate_transform_state rather than plain
// delete.
struct state_deleter {
    void operator()(img_pipe::transform_state* s) const { img::deallocate_transform_state(s); }
};

// Kernel runs only, without the getter questions.
std::vector<fake_modules::record> runs()
{
    // fake_modules::take() hands over every record made so far. Only those whose tag starts with
    // "run:" are kept, so the questions the helpers ask the fakes never count toward the expected
    // run totals.
    std::vector<fake_modules::record> out;
    for (auto& r : fake_modules::take()) {
        if (r.what.rfind("run:", 0) == 0) {
            out.push_back(r);
        }
    }
    return out;
}

class HelperTest : public ::testing::Test {
protected:
    // Each test starts from a fresh state entered once with empty descriptors and default params.
    // The records produced by that setup are drained, so each test sees only its own calls.
    void SetUp() override
    {
        fake_modules::register_both();
        state.reset(img::allocate_transform_state());
        ASSERT_NE(state, nullptr);
        img::img_descriptor none{};
        state->transform_enter(none, none, params);
        fake_modules::take();
    }

    static img::img_descriptor image(const char (&code)[5])
    {
        // One static buffer backs every view. 4096 bytes covers 8 lines at the 128-byte pitch, and
        // its contents are never checked here.
        static uint8_t buffer[64 * 8 * 8];
        img::img_descriptor d = img::make_view(fourcc(code), 64, 8, buffer, 64 * 2, 3);
        // An odd plane_stride lets a test see whether a helper rewrites it on the descriptor it
        // hands to a kernel.
        d.plane_stride = 99;
        return d;
    }

    img::img_transform_params params;
    std::unique_ptr<img_pipe::transform_state, state_deleter> state;
};

TEST_F(HelperTest, WhiteBalanceGainBytes)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct row {
        float gain;
        uint8_t byte;
    };
    // The rows show the byte is the gain times 64, truncated and clamped to 0..255. For example,
    // 3.98 gives 254.72 and so 254, 3.984375 gives exactly 255, 3.99 and 4.0 clamp to 255, and a
    // negative gain or NaN gives 0.
    for (const row r : {row{1.0f, 64}, row{0.5f, 32}, row{4.0f, 255}, row{-1.0f, 0}, row{nan, 0},
                        row{3.984375f, 255}, row{3.99f, 255}, row{0.0f, 0}, row{3.98f, 254}}) {
        EXPECT_EQ(th::wb_gain_to_byte(r.gain), r.byte) << r.gain;
    }
    params.wb_enable = true;
    params.wb_gain_r = 1.0f;
    params.wb_gain_gr = 0.5f;
    params.wb_gain_b = 4.0f;
    params.wb_gain_gb = -1.0f;
    // With four different gains, one kernel run carries the bytes in the order red, green-on-red,
    // blue, green-on-blue.
    th::apply_wb(*state, image("BA16"), params);
    const auto r = runs();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].bytes[0], 64);
    EXPECT_EQ(r[0].bytes[1], 32);
    EXPECT_EQ(r[0].bytes[2], 255);
    EXPECT_EQ(r[0].bytes[3], 0);
}

TEST_F(HelperTest, WhiteBalanceOnlyWhenEnabledAndOnBayerCodes)
{
    // Disabled white balance runs nothing even on a Bayer code. With it enabled, Y800 and CBY0
    // still run nothing.
    th::apply_wb(*state, image("GRBG"), params);
    params.wb_enable = true;
    th::apply_wb(*state, image("Y800"), params);
    th::apply_wb(*state, image("CBY0"), params);
    EXPECT_TRUE(runs().empty());
    for (const char* code : {"GRBG", "BA81", "RGGB", "GBRG", "BG16", "BA16", "GB16", "RG16"}) {
        // The cast turns the pointer back into a reference to a five-char array, which image()
        // takes; each literal is four characters plus its terminator.
        th::apply_wb(*state, image(*reinterpret_cast<const char(*)[5]>(code)), params);
    }
    EXPECT_EQ(runs().size(), 8u);
}

TEST_F(HelperTest, LumaAndChromaClamps)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct row {
        int brightness, contrast;
        float saturation, hue;
        float want_b, want_c, want_s, want_h;
    };
    const row rows[] = {
        {300, -100, 7.0f, 0.5f, 255.0f / 256, -0.25f, 4.0f, 0.5f},
        {-5, 300, -1.0f, -3.0f, 0.0f, 255.0f / 256, 0.0f, -1.0f},
        {128, -64, nan, nan, 0.5f, -0.25f, 4.0f, 1.0f},
        {0, 0, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f},
    };
    // Per the rows, brightness and contrast are divided by 256, with brightness clamped to
    // 0..255/256 and contrast to -0.25..255/256, so -100 and -64 both give -0.25. Saturation
    // clamps to 0..4 and hue to -1..1, and NaN lands on the upper bound of each.
    for (const auto& r : rows) {
        params.brightness = r.brightness;
        params.contrast = r.contrast;
        params.saturation = r.saturation;
        params.hue = r.hue;
        th::apply_img_y_or_yuv_params(*state, image("YU8p"), params);
        const auto got = runs();
        // A colour image gets two runs: the chroma one first, with saturation in f1 and hue in f2,
        // then the luma one with brightness and contrast.
        ASSERT_EQ(got.size(), 2u);
        EXPECT_EQ(got[0].what.substr(got[0].what.rfind(':') + 1), "uv_params");
        EXPECT_EQ(got[0].f1, r.want_s);
        EXPECT_EQ(got[0].f2, r.want_h);
        EXPECT_EQ(got[1].f1, r.want_b);
        EXPECT_EQ(got[1].f2, r.want_c);
    }
    params.saturation = 7.0f;
    th::apply_img_y_or_yuv_params(*state, image("Y800"), params);
    const auto mono = runs();
    ASSERT_EQ(mono.size(), 1u) << "no saturation or hue on a mono image";
    EXPECT_NE(mono[0].what.find("y_params"), std::string::npos);
}

TEST_F(HelperTest, MonoCorrectionsRunAtMostOneInPriorityOrder)
{
    // With smoothing and the k520 fix both on, only smoothing runs on Y800, followed by the luma
    // parameter run.
    params.smooth_2x2_enable = true;
    params.k520_pixelfix_enable = true;
    th::apply_yXX_mono_inplace_params(*state, image("Y800"), params, nullptr, 0);
    auto r = runs();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_NE(r[0].what.find("smooth_2x2_y8"), std::string::npos);
    EXPECT_NE(r[1].what.find("y_params"), std::string::npos);

    // On Y16 smoothing does not apply, yet being enabled it still keeps the k520 fix from running,
    // leaving only the luma run.
    th::apply_yXX_mono_inplace_params(*state, image("Y16 "), params, nullptr, 0);
    r = runs();
    ASSERT_EQ(r.size(), 1u) << "smoothing is only for Y800, and it still shadows the others";

    params.smooth_2x2_enable = false;
    params.empia_fix_enable = true;
    // The empia fix is carried out as a white-balance run on the image relabelled RG16, with the
    // 99 plane_stride from image() reset to 0 and flags zero.
    th::apply_yXX_mono_inplace_params(*state, image("Y16 "), params, nullptr, 0);
    r = runs();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_NE(r[0].what.find("whitebalance"), std::string::npos);
    EXPECT_EQ(r[0].dst.fourcc, fourcc("RG16"));
    EXPECT_EQ(r[0].dst.plane_stride, 0);
    EXPECT_EQ(r[0].dst.flags, 0u);

    params.empia_fix_enable = false;
    // The trailing argument reaches the k520 kernel as its i1 value.
    th::apply_yXX_mono_inplace_params(*state, image("Y800"), params, nullptr, 123);
    r = runs();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_NE(r[0].what.find("k520_pixelfix"), std::string::npos);
    EXPECT_EQ(r[0].i1, 123);
}

TEST_F(HelperTest, ToneMappingFactors)
{
    params.tonemapping_enable = true;
    params.tonemapping_fixed_factors = true;
    // In fixed-factor mode a zero scale means no kernel run at all.
    params.tonemapping_scale = 0.0f;
    params.tonemapping_exponent = 0.3f;
    th::apply_tonemapping(*state, image("BA81"), params, nullptr, 0);
    EXPECT_TRUE(runs().empty()) << "a zero scale leaves the image untouched";
    params.tonemapping_scale = 2.0f;
    // A nonzero scale runs the kernel once, with scale in f1, exponent in f2 and the trailing
    // argument in i1.
    th::apply_tonemapping(*state, image("BA81"), params, nullptr, 9);
    auto r = runs();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].f1, 2.0f);
    EXPECT_EQ(r[0].f2, 0.3f);
    EXPECT_EQ(r[0].i1, 9);

    // Computed factors are written back, even when all are zero.
    params.tonemapping_fixed_factors = false;
    // Seeding every output with 5 shows each one is overwritten by the computed value, here zero,
    // while intensity keeps its default of 1.0.
    params.tonemapping_scale = params.tonemapping_offset = params.tonemapping_exponent = 5.0f;
    params.tonemapping_luminance = 5.0f;
    th::apply_tonemapping(*state, image("BA81"), params, nullptr, 0);
    EXPECT_EQ(params.tonemapping_scale, 0.0f);
    EXPECT_EQ(params.tonemapping_offset, 0.0f);
    EXPECT_EQ(params.tonemapping_exponent, 0.0f);
    EXPECT_EQ(params.tonemapping_luminance, 0.0f);
    EXPECT_EQ(params.tonemapping_intensity, 1.0f) << "inputs are not written";
    EXPECT_TRUE(runs().empty());
}

TEST_F(HelperTest, SameCodeBayerIsWhiteBalancedInPlaceThenCopied)
{
    // Each byte is its index modulo 256, so a copy from the wrong place shows in the memcmp.
    static uint8_t src_buf[64 * 8], dst_buf[64 * 8];
    for (int i = 0; i < 64 * 8; ++i) {
        src_buf[i] = uint8_t(i);
    }
    img::img_descriptor src{};
    src.fourcc = fourcc("GRBG");
    src.width = 64;
    src.height = 8;
    src.pitch = 64;
    src.buffer_size = 512;
    src.data = src_buf;
    img::img_descriptor dst = src;
    dst.data = dst_buf;
    params.wb_enable = true;
    // A GRBG to GRBG call with white balance on makes a single run whose target is the source
    // buffer, and the destination then matches the balanced source byte for byte.
    img::transform_pipe(dst, src, params, *state);
    const auto r = runs();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].dst.data, src_buf) << "the caller's source is balanced in place";
    EXPECT_EQ(std::memcmp(dst_buf, src_buf, 512), 0);
}

}  // namespace
