// A transform state and parameter block for tests that send images through the transform pipe
// with the portable module pinned, and the route (profiler sections) each call takes.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "debayer_reference.h"
#include "pipeline/img_transform_pipe.h"
#include "pipeline/scope_profiler.h"

namespace kvr_test {

// An image in its own buffer; planar codes get three planes. A copy views its own bytes.
struct pipe_image {
    img::img_descriptor d{};
    std::vector<uint8_t> bytes;
    pipe_image(const char* code, int w, int h, int bytes_per_line, bool planar = false)
        : bytes(std::size_t(bytes_per_line) * h * (planar ? 3 : 1), 0x5a)
    {
        d = img::make_view(img::make_fourcc(code[0], code[1], code[2], code[3]), w, h, bytes.data(), bytes_per_line);
        if (planar) {
            d.plane_stride = bytes_per_line * h;
            d.buffer_size = 3 * d.plane_stride;
        }
    }
    pipe_image(const pipe_image& o) : d(o.d), bytes(o.bytes) { d.data = bytes.data(); }
    pipe_image& operator=(const pipe_image&) = delete;
    // The picture of a bottom-up RGB image, top line first.
    std::vector<uint8_t> picture(int line_bytes) const
    {
        return read_lines(d.data + std::ptrdiff_t(d.height - 1) * d.pitch, -d.pitch, d.height, line_bytes);
    }
};

// 12-bit lines of w pixels from the values of `v` (row-major): LSB-first ("..Cp", p0 = b0 +
// 256 (b1 & 15)) or packed ("..CP", b0 and b2 the high bytes, both low nibbles in b1).
inline pipe_image pack12(const std::vector<int>& v, int w, int h, const char* code)
{
    const bool lsb_first = code[3] == 'p';
    const int pitch = (w * 12 + 7) / 8;
    pipe_image out(code, w, h, pitch);
    std::fill(out.bytes.begin(), out.bytes.end(), 0);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const int s = v[std::size_t(y) * w + x];
            uint8_t* g = out.bytes.data() + y * pitch + 3 * (x / 2);
            const bool odd = x % 2 == 1;
            if (lsb_first) {
                g[odd ? 2 : 0] = uint8_t(odd ? s >> 4 : s);
                g[1] |= uint8_t(odd ? (s & 15) << 4 : s >> 8);
            } else {
                g[odd ? 2 : 0] = uint8_t(s >> 4);
                g[1] |= uint8_t(odd ? (s & 15) << 4 : s & 15);
            }
        }
    }
    return out;
}

class pipe_paths_test : public testing::Test {
protected:
    struct state_deleter {
        void operator()(img_pipe::transform_state* s) const { img::deallocate_transform_state(s); }
    };

    void SetUp() override
    {
        state.reset(img::allocate_transform_state());
        ASSERT_NE(state, nullptr);
        params.cpu_features = 1;
        params.thread_count = 4;
    }

    // Sets up for the pair, converts and returns every profiler section the call opened.
    std::vector<std::string> convert(const pipe_image& dst, const pipe_image& src)
    {
        EXPECT_TRUE(img::setup_transform_pipe(*state, dst.d, src.d));
        img_pipe::enable_profile_info(true);
        img::transform_pipe(dst.d, src.d, params, *state);
        std::vector<std::string> lines;
        img_pipe::dump_and_reset_profile_info(
            [](void* ctx, const char* line) { static_cast<std::vector<std::string>*>(ctx)->push_back(line); }, &lines);
        img_pipe::enable_profile_info(false);
        std::vector<std::string> sections;
        for (const std::string& l : lines) {
            const auto open = l.find('{'), close = l.find('}');
            if (open != std::string::npos && close != std::string::npos) {
                sections.push_back(l.substr(open + 1, close - open - 1));
            }
        }
        return sections;
    }

    static bool has(const std::vector<std::string>& route, const char* section)
    {
        return std::find(route.begin(), route.end(), section) != route.end();
    }

    std::unique_ptr<img_pipe::transform_state, state_deleter> state;
    img::img_transform_params params;
};

}  // namespace kvr_test
