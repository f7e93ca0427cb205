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

// An image in its own buffer, its bytes 0x5a; planar codes get three planes.
inline test_image pipe_image(const char* code, int w, int h, int bytes_per_line, bool planar = false)
{
    return test_image(code, w, h, {.line_bytes = bytes_per_line, .planes = planar ? 3 : 1, .fill = 0x5a});
}

// 12-bit lines of w pixels from the values of `v` (row-major): LSB-first ("..Cp", p0 = b0 +
// 256 (b1 & 15)) or packed ("..CP", b0 and b2 the high bytes, both low nibbles in b1).
inline test_image pack12(const std::vector<int>& v, int w, int h, const char* code)
{
    const bool lsb_first = code[3] == 'p';
    const int pitch = (w * 12 + 7) / 8;
    test_image out = pipe_image(code, w, h, pitch);
    out.fill(0);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const int s = v[std::size_t(y) * w + x];
            uint8_t* g = out.data() + y * pitch + 3 * (x / 2);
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
    std::vector<std::string> convert(const test_image& dst, const test_image& src)
    {
        return convert(dst.view(), src.view());
    }
    std::vector<std::string> convert(const img::img_descriptor& dst, const img::img_descriptor& src)
    {
        EXPECT_TRUE(img::setup_transform_pipe(*state, dst, src));
        img_pipe::enable_profile_info(true);
        img::transform_pipe(dst, src, params, *state);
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
