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

constexpr int width = 1920;
constexpr int height = 1080;

struct state_deleter {
    void operator()(img_pipe::transform_state* s) const { img::deallocate_transform_state(s); }
};
using state_ptr = std::unique_ptr<img_pipe::transform_state, state_deleter>;

// A camera frame: filled once, then mapped read-only so that any write to it faults.
class camera_frame {
public:
    explicit camera_frame(unsigned seed) : buffer_(std::size_t(width) * height)
    {
        kvr_test::fill_random(buffer_.data(), buffer_.size(), seed);
        copy_.assign(buffer_.data(), buffer_.data() + buffer_.size());
        const auto page = std::uintptr_t(sysconf(_SC_PAGESIZE));
        const auto start = std::uintptr_t(buffer_.data()) & ~(page - 1);
        const auto end = std::uintptr_t(buffer_.data()) + buffer_.size();
        EXPECT_EQ(mprotect(reinterpret_cast<void*>(start), end - start, PROT_READ), 0);
    }

    img::img_descriptor view(uint32_t code)
    {
        img::img_descriptor d{};
        d.fourcc = code;
        d.width = width;
        d.height = height;
        d.buffer_size = width * height;
        d.pitch = width;
        d.data = buffer_.data();
        return d;
    }

    bool unchanged() { return std::memcmp(buffer_.data(), copy_.data(), copy_.size()) == 0; }

private:
    kvr_test::page_end_buffer buffer_;
    std::vector<uint8_t> copy_;
};

// The display's frame buffer: top-down memory, described bottom-up.
struct frame_buffer {
    std::vector<uint8_t> memory = std::vector<uint8_t>(std::size_t(width) * height * 3, 0x5a);

    img::img_descriptor view()
    {
        img::img_descriptor d{};
        d.fourcc = fourcc("BGR3");
        d.width = width;
        d.height = height;
        d.buffer_size = width * height * 3;
        d.pitch = -(width * 3);
        d.data = memory.data() + std::size_t(height - 1) * width * 3;
        return d;
    }
};

TEST(DisplayConversions, EveryCameraFormatLandsTopDownAndLeavesTheFrameAlone)
{
    state_ptr state(img::allocate_transform_state());
    ASSERT_NE(state, nullptr);
    img::img_transform_params params;
    params.thread_count = 4;
    frame_buffer fb;

    unsigned seed = 1;
    for (const char* name : {"Y800", "BA81", "GRBG", "RGGB", "GBRG", "Y800"}) {
        SCOPED_TRACE(name);
        const uint32_t code = img::make_fourcc(name[0], name[1], name[2], name[3]);
        camera_frame frame(seed++);
        const img::img_descriptor src = frame.view(code);
        const img::img_descriptor dst = fb.view();
        ASSERT_TRUE(img::setup_transform_pipe(*state, dst, src));

        std::vector<uint8_t> expected;
        if (code == fourcc("Y800")) {
            for (std::size_t i = 0; i < std::size_t(width) * height; ++i) {
                expected.insert(expected.end(), 3, src.data[i]);
            }
        } else {
            expected = kvr_test::reference_debayer(src, {img::default_color_matrix, false, false}, 3);
        }
        for (int frame_no = 0; frame_no < 2; ++frame_no) {
            std::memset(fb.memory.data(), 0x5a, fb.memory.size());
            img::transform_pipe(dst, src, params, *state);
            EXPECT_TRUE(kvr_test::same_bytes(fb.memory, expected)) << "frame " << frame_no;
        }
        EXPECT_TRUE(frame.unchanged());
    }
}

}  // namespace
