// The display's exact calls: default block with 4 bands, 1920x1080, its top-down frame buffer
// described from the last line with a negative pitch, setup on every format change, and a
// camera frame mapped read-only.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <vector>

#include "debayer_reference.h"
#include "pipeline/img_transform_pipe.h"
#include "testutil.h"

namespace {

using img::fourcc;

struct frame_size {
    int width;
    int height;
};

struct state_deleter {
    void operator()(img_pipe::transform_state* s) const { img::deallocate_transform_state(s); }
};
using state_ptr = std::unique_ptr<img_pipe::transform_state, state_deleter>;

// A camera frame: filled once, then mapped read-only so that any write to it faults.
class camera_frame {
public:
    camera_frame(frame_size size, unsigned seed)
        : image_(0u, size.width, size.height, {.memory = kvr_test::image_memory::page_end})
    {
        image_.fill_random(seed);
        copy_ = image_.bytes();
        const auto page = std::uintptr_t(sysconf(_SC_PAGESIZE));
        const auto start = std::uintptr_t(image_.buffer()) & ~(page - 1);
        const auto end = std::uintptr_t(image_.buffer()) + image_.size();
        EXPECT_EQ(mprotect(reinterpret_cast<void*>(start), end - start, PROT_READ), 0);
    }

    img::img_descriptor view(uint32_t code) { return image_.view_as(code); }

    bool unchanged() { return std::memcmp(image_.buffer(), copy_.data(), copy_.size()) == 0; }

private:
    kvr_test::test_image image_;
    std::vector<uint8_t> copy_;
};

// The display's frame buffer: top-down memory, described bottom-up.
kvr_test::test_image frame_buffer(frame_size size)
{
    return kvr_test::test_image("BGR3", size.width, size.height, {.channels = 3, .fill = 0x5a});
}

TEST(DisplayConversions, EveryCameraFormatLandsTopDownAndLeavesTheFrameAlone)
{
    state_ptr state(img::allocate_transform_state());
    ASSERT_NE(state, nullptr);
    img::img_transform_params params;
    params.thread_count = 4;
    struct camera_format {
        const char* code;
        frame_size size;
    };
    // Every format, and a size change in between, each with its own setup.
    const camera_format formats[] = {
        {"Y800", {1920, 1080}}, {"BA81", {1920, 1080}}, {"GRBG", {1920, 1080}}, {"GRBG", {640, 480}},
        {"RGGB", {1920, 1080}}, {"GBRG", {1920, 1080}}, {"Y800", {1920, 1080}},
    };
    unsigned seed = 1;
    for (const auto& format : formats) {
        const char* name = format.code;
        SCOPED_TRACE(testing::Message() << name << " " << format.size.width << "x" << format.size.height);
        const uint32_t code = kvr_test::code_of(name);
        camera_frame frame(format.size, seed++);
        kvr_test::test_image fb = frame_buffer(format.size);
        const img::img_descriptor src = frame.view(code);
        const img::img_descriptor dst = img::upside_down(fb.view());
        ASSERT_TRUE(img::setup_transform_pipe(*state, dst, src));

        std::vector<uint8_t> expected;
        if (code == fourcc("Y800")) {
            for (std::size_t i = 0; i < std::size_t(src.width) * src.height; ++i) {
                expected.insert(expected.end(), 3, src.data[i]);
            }
        } else {
            expected = kvr_test::reference_debayer(src, {img::default_color_matrix, false, false}, 3,
                                                   kvr_test::pipeline_rules);
        }
        for (int frame_no = 0; frame_no < 2; ++frame_no) {
            fb.fill(0x5a);
            img::transform_pipe(dst, src, params, *state);
            EXPECT_TRUE(kvr_test::same_bytes(fb.bytes(), expected)) << "frame " << frame_no;
        }
        EXPECT_TRUE(frame.unchanged());
    }
}

}  // namespace
