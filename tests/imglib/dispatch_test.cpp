// Kernel dispatch through recording fake modules. Built three times, once per allowed
// feature set (KVR_DISPATCH_FEATURES 3, 1 or 2): the dispatch table fills once per process.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "fake_kernel_modules.h"
#include "pipeline/filter_dispatch.h"
#include "pipeline/img_transform_pipe.h"

#ifndef KVR_DISPATCH_FEATURES
#error "KVR_DISPATCH_FEATURES selects the scenario"
#endif

namespace {

using fake_modules::take;
using fake_modules::take_names;
using img::fourcc;
using Names = std::vector<std::string>;

// Releases the fixture's transform state through img::deallocate_transform_state.
struct state_deleter {
    void operator()(img_pipe::transform_state* s) const { img::deallocate_transform_state(s); }
};

class DispatchTest : public ::testing::Test {
protected:
    // Registers both fake modules before the state exists, then enters the state once with this
    // build's feature set and one thread. The final take() drops whatever setup recorded, so each
    // test sees only its own calls.
    void SetUp() override
    {
        fake_modules::register_both();
        state.reset(img::allocate_transform_state());
        ASSERT_NE(state, nullptr);
        img::img_transform_params p;
        p.cpu_features = KVR_DISPATCH_FEATURES;
        p.thread_count = 1;
        img::img_descriptor none{};
        state->transform_enter(none, none, p);
        take();
    }

    static img::img_descriptor image(const char (&code)[5], int w, int h)
    {
        // All views share this static buffer with pitch w * 4. A 64 x 8 view spans 8 * 256 = 2048
        // of its 32768 bytes, so views with more lines must set their own data and pitch, as the
        // banded test does.
        static uint8_t buffer[64 * 64 * 8];
        return img::make_view(fourcc(code), w, h, buffer, w * 4);
    }

    std::unique_ptr<img_pipe::transform_state, state_deleter> state;
};

TEST_F(DispatchTest, ModulesRegisteredAreTheFakesInOrder)
{
    EXPECT_EQ(img_pipe::modules::count(), 2);
    // load is called while two fakes are already registered, and the count must stay at 2.
    img_pipe::modules::load(3, nullptr);
    EXPECT_EQ(img_pipe::modules::count(), 2) << "a registered list is left alone";
}

#if KVR_DISPATCH_FEATURES == 3

TEST_F(DispatchTest, TableHoldsNeonFirstWherePresentAndPortableAlone)
{
    // The edge slot lists the entry with features 2 before the one with features 1 and ends with a
    // null getter. Slots 4, 10 and 11 hold a single features-1 entry and then the terminator.
    img_pipe::ensure_dispatch_list();
    const auto& edge = img_pipe::get_dispatch_slot(1);
    EXPECT_EQ(edge[0].cpu_features, 2u);
    EXPECT_EQ(edge[1].cpu_features, 1u);
    EXPECT_EQ(edge[2].getter, nullptr);
    for (int slot : {4, 10, 11}) {
        const auto& s = img_pipe::get_dispatch_slot(slot);
        EXPECT_EQ(s[0].cpu_features, 1u) << slot;
        EXPECT_NE(s[0].getter, nullptr) << slot;
        EXPECT_EQ(s[1].getter, nullptr) << slot;
    }
}

TEST_F(DispatchTest, NeonIsAskedFirstAndServesWhatItAccepts)
{
    // At 64 wide the neon fake accepts the step, so the records are one lookup and one run, both
    // from neon.
    img_pipe::functions::transform_by_edge_to_dst(*state, image("BGR3", 64, 8), image("GRBG", 64, 8),
                                                  img::default_color_matrix, false, true);
    EXPECT_EQ(take_names(), (Names{"get:neon:by_edge", "run:neon:by_edge"}));
}

TEST_F(DispatchTest, PortableServesWhatNeonDeclinesInTheSameStep)
{
    // At 16 wide neon declines, and the portable getter is asked within the same call. White
    // balance shows the same fallback.
    img_pipe::functions::transform_by_edge_to_dst(*state, image("BGR3", 16, 8), image("GRBG", 16, 8),
                                                  img::default_color_matrix, false, true);
    EXPECT_EQ(take_names(), (Names{"get:neon:by_edge", "get:portable:by_edge", "run:portable:by_edge"}));
    img_pipe::functions::apply_whitebalance(*state, image("GRBG", 16, 8), 1, 2, 3, 4);
    EXPECT_EQ(take_names(), (Names{"get:neon:whitebalance", "get:portable:whitebalance", "run:portable:whitebalance"}));
}

TEST_F(DispatchTest, SlotsWithoutNeonGetterGoToPortable)
{
    // The pixel-fix slot has no neon getter, so neither record names neon, and the run receives
    // the value 77 as i1.
    img_pipe::functions::apply_k520_pixelfix(*state, image("Y800", 64, 8), nullptr, 77);
    const auto r = take();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].what, "get:portable:k520_pixelfix");
    EXPECT_EQ(r[1].what, "run:portable:k520_pixelfix");
    EXPECT_EQ(r[1].i1, 77);
}

TEST_F(DispatchTest, EdgeStepFlipsDestinationAndPassesOptions)
{
    auto dst = image("BGR3", 64, 8);
    img::color_matrix m{{1, 2, 3, 4, 5, 6, 7, 8, 9}};
    img_pipe::functions::transform_by_edge_to_dst(*state, dst, image("RGGB", 64, 8), m, true, false);
    const auto r = take();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[1].dst.pitch, -dst.pitch);
    EXPECT_EQ(r[1].dst.data, dst.data + 7 * dst.pitch);
    EXPECT_EQ(r[1].dst.flags, uint32_t(img::line_order_fixed));
    EXPECT_EQ(r[1].edge_options.color_matrix.m[8], 9);
    EXPECT_TRUE(r[1].edge_options.apply_color_matrix);
    EXPECT_FALSE(r[1].edge_options.smooth_green);
}

TEST_F(DispatchTest, ThreeArgumentMatrixStepUsesTheDefaultOptions)
{
    // Without options, the matrix step must hand the kernel the default matrix unapplied, zero
    // contrast, brightness and hue, and saturation 1.
    img_pipe::functions::transform_by_matrix_to_dst(*state, image("BGR4", 64, 8), image("BA81", 64, 8));
    const auto r = take();
    ASSERT_EQ(r.size(), 2u);
    const auto& o = r[1].matrix_options;
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(o.color_matrix.m[i], img::default_color_matrix.m[i]);
    }
    EXPECT_FALSE(o.apply_color_matrix);
    EXPECT_EQ(o.contrast, 0.0f);
    EXPECT_EQ(o.brightness, 0.0f);
    EXPECT_EQ(o.saturation, 1.0f);
    EXPECT_EQ(o.hue, 0.0f);
}

TEST_F(DispatchTest, SharpnessStepDoesNotFlipAnRgbDestination)
{
    auto dst = image("BGR3", 64, 8);
    // Unlike the edge step, this step keeps the RGB destination's data and pitch, and it passes 3
    // and 4 on as i1 and i2.
    img_pipe::functions::transform_sharpness_denoise(*state, dst, image("YU8p", 64, 8), 3, 4);
    const auto r = take();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[1].dst.pitch, dst.pitch);
    EXPECT_EQ(r[1].dst.data, dst.data);
    EXPECT_EQ(r[1].i1, 3);
    EXPECT_EQ(r[1].i2, 4);
}

TEST_F(DispatchTest, TransformImageWithoutKernelLeavesDestinationAlone)
{
    // No getter takes YUY2 to BGR3, so both are asked, the call reports false and nothing runs.
    // Y800 to BGR3 succeeds, with the run as the third record.
    EXPECT_FALSE(img_pipe::functions::transform_image(*state, image("BGR3", 16, 8), image("YUY2", 16, 8)));
    EXPECT_EQ(take_names(), (Names{"get:neon:image_transform", "get:portable:image_transform"}));
    EXPECT_TRUE(img_pipe::functions::transform_image(*state, image("BGR3", 16, 8), image("Y800", 16, 8)));
    const auto r = take();
    ASSERT_EQ(r.size(), 3u);
    EXPECT_LT(r[2].dst.pitch, 0) << "Y800 to BGR3 is written bottom-up";
}

TEST_F(DispatchTest, BandedStepRunsTheKernelOncePerBand)
{
    // Re-entering the state with four threads splits the 480 lines into four bands of 120.
    img::img_transform_params p;
    p.thread_count = 4;
    img::img_descriptor none{};
    state->transform_enter(none, none, p);
    static uint8_t src[64 * 480], dst[64 * 480 * 3];
    auto s = image("GRBG", 64, 480);
    s.data = src;
    s.pitch = 64;
    auto d = image("BGR3", 64, 480);
    d.data = dst;
    d.pitch = 192;
    img_pipe::functions::transform_by_edge_to_dst(*state, d, s, img::default_color_matrix, false, false);
    auto r = take();
    ASSERT_EQ(r.size(), 5u) << "one lookup, four bands";
    EXPECT_EQ(r[0].what, "get:neon:by_edge");
    // The run records are sorted by source address, so band i sits at index 1 + i whatever order
    // they were recorded in. Band i then starts at src + i * 120 * 64; for example, band 2 starts
    // at src + 15360.
    std::sort(r.begin() + 1, r.end(), [](const auto& a, const auto& b) { return a.src.data < b.src.data; });
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(r[1 + i].what, "run:neon:by_edge");
        EXPECT_EQ(r[1 + i].src.data, src + i * 120 * 64);
        EXPECT_EQ(r[1 + i].src.height, 120);
        // The flipped destination's band i starts i bands further up in memory.
        EXPECT_EQ(r[1 + i].dst.data, dst + (479 - i * 120) * 192);
        // The first band carries 2, the last carries 1 and the two middle ones carry both bits,
        // each on top of line_order_fixed.
        EXPECT_EQ(r[1 + i].dst.flags, uint32_t(img::line_order_fixed) | (i == 0 ? 2u : i == 3 ? 1u : 3u));
    }
}

#elif KVR_DISPATCH_FEATURES == 1

TEST_F(DispatchTest, PortableOnlyNeverAsksNeon)
{
    // With only portable allowed, each of the five steps yields exactly one portable get and one
    // portable run, in call order.
    img_pipe::functions::transform_by_edge_to_dst(*state, image("BGR3", 64, 8), image("GRBG", 64, 8),
                                                  img::default_color_matrix, false, false);
    img_pipe::functions::apply_whitebalance(*state, image("GRBG", 64, 8), 1, 2, 3, 4);
    img_pipe::functions::transform_image(*state, image("BGR3", 64, 8), image("Y800", 64, 8));
    img_pipe::functions::apply_2x2_smooth_y8(*state, image("Y800", 64, 8));
    img_pipe::functions::apply_k520_pixelfix(*state, image("Y800", 64, 8), nullptr, 0);
    const auto names = take_names();
    EXPECT_EQ(names, (Names{"get:portable:by_edge", "run:portable:by_edge", "get:portable:whitebalance",
                            "run:portable:whitebalance", "get:portable:image_transform",
                            "run:portable:image_transform", "get:portable:smooth_2x2_y8",
                            "run:portable:smooth_2x2_y8", "get:portable:k520_pixelfix",
                            "run:portable:k520_pixelfix"}));
}

#elif KVR_DISPATCH_FEATURES == 2

TEST_F(DispatchTest, NeonOnlyFindsNoKernelForSlotsNeonLacks)
{
    // With only neon allowed, slots that lack a neon getter find nothing, and no getter is asked
    // at all, so nothing is recorded.
    img_pipe::functions::apply_k520_pixelfix(*state, image("Y800", 64, 8), nullptr, 0);
    img_pipe::functions::transform_pol_fmt_to_visualization(*state, image("ADI1", 64, 8), image("P180", 64, 8),
                                                            img::polarization_visualization::minimum);
    img_pipe::functions::transform_pol_accu_adi_rgb(*state, image("ADC1", 64, 8), image("Y800", 64, 8),
                                                    image("BGR4", 64, 8), image("BGR4", 64, 8));
    EXPECT_TRUE(take_names().empty()) << "the portable getters are not even asked";
}

TEST_F(DispatchTest, NeonOnlyLeavesWhatNeonDeclinesUndone)
{
    img_pipe::functions::transform_by_edge_to_dst(*state, image("BGR3", 16, 8), image("GRBG", 16, 8),
                                                  img::default_color_matrix, false, false);
    // The declined 16-wide edge step records only the neon lookup and runs nothing.
    EXPECT_EQ(take_names(), (Names{"get:neon:by_edge"}));
    // transform_image asks only neon, which declines, so the call returns false. Its lookup shows
    // up first in the next batch of names.
    EXPECT_FALSE(img_pipe::functions::transform_image(*state, image("BGR3", 16, 8), image("Y800", 16, 8)));
    // At 64 wide neon serves the edge step, adding its get and run.
    img_pipe::functions::transform_by_edge_to_dst(*state, image("BGR3", 64, 8), image("GRBG", 64, 8),
                                                  img::default_color_matrix, false, false);
    EXPECT_EQ(take_names(), (Names{"get:neon:image_transform", "get:neon:by_edge", "run:neon:by_edge"}));
}

#endif

}  // namespace
