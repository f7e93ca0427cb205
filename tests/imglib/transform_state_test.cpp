// Transform state lifetime, scratch sizing and the gamma cache.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "pipeline/img_pipe_impl.h"
#include "pipeline/img_pipe_polarization_impl.h"
#include "pipeline/img_transform_pipe.h"
#include "pipeline/k520_pixelfix_internal.h"
#include "pipeline/mipos_work_pool.h"
#include "pipeline/scope_profiler.h"
#include "pipeline/tonemapping.h"
#include "test_image.h"

namespace {

using img::fourcc;

img::img_type type(const char (&code)[5], int w, int h)
{
    // Only code, width and height are given, and the fourth field is zero.
    return {fourcc(code), w, h, 0};
}

struct state_deleter {
    void operator()(img_pipe::transform_state* s) const { img::deallocate_transform_state(s); }
};
using state_ptr = std::unique_ptr<img_pipe::transform_state, state_deleter>;

// Uses EXPECT rather than ASSERT because a fatal gtest assertion cannot be used in a function that
// returns a value; on failure, callers get null.
state_ptr make_state()
{
    state_ptr s(img::allocate_transform_state());
    EXPECT_NE(s, nullptr);
    return s;
}

TEST(TransformStateTest, FreshStateAndNullDeallocation)
{
    // Deallocating null is accepted.
    img::deallocate_transform_state(nullptr);
    auto s = make_state();
    // A fresh state holds -1 as lut_gamma before any table is built, so a first request for
    // another gamma fills the table.
    EXPECT_EQ(s->lut_gamma, -1.0f);
    EXPECT_TRUE(s->scratch.empty());
    EXPECT_EQ(s->scratch_used, 0u);
    EXPECT_EQ(s->sample_points.count, 0);
    EXPECT_FALSE(s->tonemapping_context.initialized);
    // A fresh state comes with its parallel state already created.
    EXPECT_NE(s->parallel_state, nullptr);
}

TEST(TransformStateTest, AllocationReturnsNullWhenTheWorkersCannotStart)
{
    // With these overrides in place, allocation fails and leaves no default work pool behind.
    // Passing -1, -1 removes the overrides, after which allocation succeeds and a default pool
    // exists.
    parallel_mipo::mipos_work_pool::set_test_overrides(2, 0);
    EXPECT_EQ(img::allocate_transform_state(), nullptr);
    EXPECT_EQ(parallel_mipo::peek_default_mipos_work_pool(), nullptr);
    parallel_mipo::mipos_work_pool::set_test_overrides(-1, -1);
    auto s = make_state();
    EXPECT_NE(parallel_mipo::peek_default_mipos_work_pool(), nullptr);
}

TEST(TransformStateTest, EnterTakesFeaturesAndBandCountFromTheBlock)
{
    auto s = make_state();
    img::img_transform_params p;
    img::img_descriptor d{};
    struct row {
        uint32_t features;
        int threads;
        uint32_t want_features;
        bool parallel;
    };
    // A zero feature mask comes out as 3, while a nonzero one is kept. thread_count is copied
    // unchanged, and in these rows only 1 and -1 turn parallel bands off.
    for (const row r : {row{0, 0, 3, true}, row{1, 1, 1, false}, row{2, -1, 2, false}, row{3, 4, 3, true},
                        row{0, 2, 3, true}}) {
        p.cpu_features = r.features;
        p.thread_count = r.threads;
        // Setting scratch_used beforehand shows that every enter resets the scratch cursor to 0.
        s->scratch_used = 5;
        s->transform_enter(d, d, p);
        EXPECT_EQ(s->cpu_features, r.want_features);
        EXPECT_EQ(s->thread_count, r.threads);
        EXPECT_EQ(s->scratch_used, 0u);
        EXPECT_EQ(s->can_parallize(), r.parallel) << r.threads;
    }
}

int section_count(const std::vector<std::string>& lines, const std::string& name)
{
    for (const auto& l : lines) {
        if (l.find("{" + name + "}") != std::string::npos) {
            // Returns the number after the first '#' on the section's line, taken as the count of
            // times the section ran, or 0 when the section is absent.
            return std::atoi(l.c_str() + l.find('#') + 1);
        }
    }
    return 0;
}

std::vector<std::string> dump_profile()
{
    // Dumping also resets the counters, so each call returns only what happened since the previous
    // one.
    std::vector<std::string> lines;
    img_pipe::dump_and_reset_profile_info(
        [](void* ctx, const char* line) { static_cast<std::vector<std::string>*>(ctx)->push_back(line); }, &lines);
    return lines;
}

TEST(TransformStateTest, GammaTableIsRefilledOnlyForANewValue)
{
    auto s = make_state();
    img_pipe::enable_profile_info(true);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct step {
        float gamma;
        int fills;
    };
    int total = 0;
    // 2.2 fills the table, the same 2.2 again does not, 1.0 fills, and NaN fills every time
    // because NaN never equals the stored NaN.
    for (const step st : {step{2.2f, 1}, step{2.2f, 0}, step{1.0f, 1}, step{nan, 1}, step{nan, 1}}) {
        const auto& lut = s->get_lut_context(st.gamma);
        // Every request returns the one gamma_lut member, refilled in place.
        EXPECT_EQ(&lut, &s->gamma_lut);
        total += st.fills;
        EXPECT_EQ(section_count(dump_profile(), "get_lut_context"), st.fills) << st.gamma;
    }
    // The last value requested is stored even when it is NaN.
    EXPECT_TRUE(std::isnan(s->lut_gamma));
    EXPECT_EQ(total, 4);
    img_pipe::enable_profile_info(false);
}

TEST(TransformStateTest, SetupKeepsContentForAnUnchangedSizeAndZeroFillsANewOne)
{
    auto s = make_state();
    // 8 by 8 GRBG to BGR3 needs 6 bytes per pixel, 384 bytes in all.
    ASSERT_TRUE(img::setup_transform_pipe(*s, type("BGR3", 8, 8), type("GRBG", 8, 8)));
    ASSERT_EQ(s->scratch.size(), 6u * 64);
    std::fill(s->scratch.begin(), s->scratch.end(), uint8_t(0x5A));
    s->tonemapping_context.initialized = true;
    // Repeating the same pair keeps the 0x5A bytes, so setup neither reallocates nor clears a
    // buffer whose size is unchanged.
    ASSERT_TRUE(img::setup_transform_pipe(*s, type("BGR3", 8, 8), type("GRBG", 8, 8)));
    EXPECT_EQ(s->scratch[0], 0x5A);
    EXPECT_EQ(s->scratch.back(), 0x5A);
    EXPECT_FALSE(s->tonemapping_context.initialized) << "setup restarts the tone-mapping history";
    // BG16 to RGB6 needs 12 bytes per pixel, 768 bytes, and the new buffer is all zero.
    ASSERT_TRUE(img::setup_transform_pipe(*s, type("RGB6", 8, 8), type("BG16", 8, 8)));
    ASSERT_EQ(s->scratch.size(), 12u * 64);
    for (uint8_t b : s->scratch) {
        ASSERT_EQ(b, 0);
    }
    EXPECT_EQ(s->dst_type.fourcc, fourcc("RGB6"));
    EXPECT_EQ(s->src_type.fourcc, fourcc("BG16"));
    // Y800 to BGR4 needs no scratch.
    ASSERT_TRUE(img::setup_transform_pipe(*s, type("BGR4", 8, 8), type("Y800", 8, 8)));
    EXPECT_TRUE(s->scratch.empty()) << "a pair needing no scratch empties the buffer";
}

TEST(TransformStateTest, OversizedScratchFailsSetupInsteadOfWrapping)
{
    auto s = make_state();
    ASSERT_TRUE(img::setup_transform_pipe(*s, type("BGR3", 8, 8), type("GRBG", 8, 8)));
    // 6 * 65536 * 10923 bytes is 131072 more than 2^32: a 32-bit size would wrap to 128 KiB.
    const auto big_dst = type("BGR3", 65536, 10923);
    const auto big_src = type("GRBG", 65536, 10923);
    // The size comes back in full as a 64-bit value, then setup fails and drops the old scratch.
    EXPECT_EQ(img_pipe::get_needed_scratchspace_size(big_dst, big_src), 6ull * 65536 * 10923);
    EXPECT_FALSE(img::setup_transform_pipe(*s, big_dst, big_src));
    EXPECT_TRUE(s->scratch.empty());
    EXPECT_EQ(s->dst_type.width, 8) << "the last successful pair stays recorded";
    EXPECT_EQ(s->src_type.fourcc, fourcc("GRBG"));
}

TEST(TransformStateTest, ScratchRequestsBeyondTheBufferGetNull)
{
    auto s = make_state();
    ASSERT_TRUE(img::setup_transform_pipe(*s, type("BGR3", 4, 4), type("GRBG", 4, 4)));  // 96 bytes
    // Requests are handed out in order from the start of the buffer, each one placed right after
    // the last.
    void* a = s->fetch_scratch_space_ptr(64);
    EXPECT_EQ(a, s->scratch.data());
    // 64 + 33 = 97, which exceeds 96, so the request is refused.
    EXPECT_EQ(s->fetch_scratch_space_ptr(33), nullptr);
    EXPECT_EQ(s->scratch_used, 64u) << "a refused request takes nothing";
    // 32 fits exactly, ending at byte 96.
    EXPECT_EQ(s->fetch_scratch_space_ptr(32), s->scratch.data() + 64);
    EXPECT_EQ(s->fetch_scratch_space_ptr(1), nullptr);
    // In 32 bits, 96 + 0xFFFFFFFF would wrap to 95, below the size; the request must still be
    // refused.
    EXPECT_EQ(s->fetch_scratch_space_ptr(0xFFFFFFFFu), nullptr);
    s->flush_scratch_space();
    // Flushing frees the storage itself, not just its contents, so later requests fail.
    EXPECT_EQ(s->scratch.capacity(), 0u);
    EXPECT_EQ(s->fetch_scratch_space_ptr(1), nullptr);
}

struct size_case {
    img::img_type dst;
    img::img_type src;
    uint64_t bytes;
};

TEST(ScratchSizeTest, TableRows)
{
    // The k520 sizes in this file follow 4 * (ceil(w / 4) * ceil(h / 8) + 2212). For example, 640
    // by 480 gives 160 * 60, 6 by 12 gives 2 * 2, and 8 by 8 gives 2.
    const uint64_t K640 = 4 * (160 * 60 + 2212);  // k520 state for 640 x 480
    const size_case cases[] = {
        {type("BGR3", 640, 480), type("GRBG", 640, 480), 1843200},
        {type("BGR4", 640, 480), type("CBY2", 640, 480), 1843200},
        {type("RGB6", 640, 480), type("BG16", 640, 480), 3686400},
        {type("RGB6", 640, 480), type("GRCp", 640, 480), 3686400},
        {type("RGB6", 640, 480), type("RGAp", 640, 480), 3686400},
        {type("BGR4", 640, 480), type("Y800", 640, 480), 0},
        {type("BGR3", 640, 480), type("Y800", 640, 480), 640 * 480},
        {type("Y800", 4, 4), type("Y800", 4, 4), 4 * (1 + 2212)},
        {type("Y16 ", 640, 480), type("Y16 ", 640, 480), 640 * 480 * 2},
        {type("Y16 ", 8, 8), type("Y16 ", 8, 8), 4 * (2 + 2212)},
        {type("Y16 ", 640, 480), type("Y12p", 640, 480), 2 * 640 * 480 * 2},
        {type("Y16 ", 640, 480), type("Y10p", 640, 480), 2 * 640 * 480 * 2},
        // The k520 state (8-byte aligned) after the unpacked or decoded copy.
        {type("Y16 ", 8, 8), type("Y12p", 8, 8), 8 * 8 * 2 + 4 * (2 + 2212) + 8},
        {type("Y800", 640, 480), type("CY60", 640, 480), 640 * 480 + K640 + 8},
        {type("BGR3", 640, 480), type("CY60", 640, 480), 6 * 640 * 480},
        {type("BY8 ", 640, 480), type("CY60", 640, 480), 0},
        {type("YUY2", 640, 480), type("YUY2", 640, 480), 6 * 640 * 480},
        {type("Y411", 640, 480), type("Y411", 640, 480), 6 * 640 * 480},
        {type("YUY2", 640, 480), type("Y411", 640, 480), 0},
        {type("Y800", 640, 480), type("GRBG", 640, 480), 0},
        {type("RGB6", 640, 480), type("Y16 ", 640, 480), 0},
        {type("BGR3", 640, 480), type("BGR3", 640, 480), 0},
    };
    // 8-bit Bayer to BGR3 or BGR4 takes 6 bytes per pixel, and 16-bit or packed Bayer to RGB6
    // takes 12. Y16 to Y16 takes the larger of 2 bytes per pixel and the k520 state, so 640 by 480
    // gives 614400 but 8 by 8 gives the state's 8856.
    for (const auto& c : cases) {
        EXPECT_EQ(img_pipe::get_needed_scratchspace_size(c.dst, c.src), c.bytes)
            << kvr_test::code_name(c.src.fourcc) << " -> "
            << kvr_test::code_name(c.dst.fourcc);
    }
    // These check the two component sizes on their own: tone-mapping needs 2 bytes per pixel for
    // BA81, 4 for BG16, and none for the mono codes.
    EXPECT_EQ(img_filter::k520_pixelfix::get_scratch_space_size(type("Y800", 640, 480)), K640);
    EXPECT_EQ(img_filter::k520_pixelfix::get_scratch_space_size(type("Y800", 6, 12)), 4u * (4 + 2212));
    EXPECT_EQ(img_filter::k520_pixelfix::get_scratch_space_size(type("Y800", 4, 4)), 4u * (1 + 2212));
    EXPECT_EQ(img_filter::tonemapping::get_scratch_space_size(type("BA81", 640, 1)), 1280u);
    EXPECT_EQ(img_filter::tonemapping::get_scratch_space_size(type("BG16", 640, 1)), 2560u);
    EXPECT_EQ(img_filter::tonemapping::get_scratch_space_size(type("Y800", 640, 1)), 0u);
    EXPECT_EQ(img_filter::tonemapping::get_scratch_space_size(type("Y16 ", 640, 1)), 0u);
}

TEST(ScratchSizeTest, PolarizationPairs)
{
    // Destinations are half the source size in each direction, and sizes are counted in
    // destination pixels. So P280 to BGR4 needs 20 bytes each and P180 needs 5, while P116 needs
    // none.
    const size_case cases[] = {
        {type("BGR4", 100, 100), type("P280", 200, 200), 20 * 100 * 100},
        {type("BGR4", 100, 100), type("P180", 200, 200), 5 * 100 * 100},
        {type("BGR4", 100, 100), type("P116", 200, 200), 0},
        {type("ADC2", 100, 100), type("P2CP", 200, 200), 200 * 400 + 24 * 100 * 100},
        {type("ADC1", 100, 100), type("P280", 200, 200), 12 * 100 * 100},
        {type("ADI2", 100, 100), type("P1Cp", 200, 200), 200 * 400},
        {type("ADI1", 100, 100), type("P180", 200, 200), 0},
        {type("Y800", 200, 200), type("P180", 200, 200), 0},
        {type("Y16 ", 200, 200), type("P116", 200, 200), 0},
        {type("Y16 ", 200, 200), type("P1CP", 200, 200), 0},
        // Packed sources to "BGR4" or "Y800" are unpacked into a "Y16 " temporary first.
        {type("BGR4", 100, 100), type("P1CP", 200, 200), 200 * 400},
        {type("BGR4", 100, 100), type("P2Cp", 200, 200), 200 * 400},
        {type("Y800", 100, 100), type("P1Cp", 200, 200), 200 * 400},
        {type("Y800", 100, 100), type("P2CP", 200, 200), 200 * 400},
    };
    // ADC2 from the packed P2CP adds an 80000-byte unpack area, 200 * 200 pixels at 2 bytes, on
    // top of 24 bytes per destination pixel.
    for (const auto& c : cases) {
        EXPECT_EQ(img_pipe::get_needed_scratchspace_size(c.dst, c.src), c.bytes)
            << kvr_test::code_name(c.src.fourcc) << " -> "
            << kvr_test::code_name(c.dst.fourcc);
    }
}

}  // namespace
