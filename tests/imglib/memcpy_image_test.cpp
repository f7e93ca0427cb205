// Image copy and fill: block and line copies, bottom-up views, planar images, guard bytes; the
// blue-first to red-first copy of the snapshot writer.
#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <vector>

#include "pipeline/memcpy_image.h"
#include "testutil.h"

namespace {

using img::fourcc;
using kvr_test::guarded_buffer;

// Tests img::memcpy_image on described views and on raw pointers, img::fill_image, and
// img::copy_bgr_to_rgb24, each writing into guarded buffers whose guard bytes intact() checks
// after every call. The desc helper builds each described view through make_view and then sets the
// buffer size and plane stride; the tests show the copy using these to pick one block copy of the
// smaller buffer, a line-by-line walk, a plane walk, or no copy at all. Sources hold a ramp so
// misplaced bytes show, and destinations start at 0xEE (0x11 for fills) so bytes that were never
// written can be told apart.
img::img_descriptor desc(uint32_t code, int w, int h, int pitch, uint8_t* data, int size, int plane_stride = 0)
{
    img::img_descriptor d = img::make_view(code, w, h, data, pitch);
    d.buffer_size = size;
    d.plane_stride = plane_stride;
    return d;
}

// The step 7 is odd, so the byte pattern repeats only every 256 bytes and any copy from a shifted
// offset that is not a multiple of 256 produces different bytes; bytes 0, 1, 2 hold 1, 8, 15.
void fill_ramp(guarded_buffer& b)
{
    for (std::size_t i = 0; i < b.size(); ++i) {
        b.data()[i] = uint8_t(i * 7 + 1);
    }
}

TEST(MemcpyImageTest, EqualPitchesCopyOneBlockOfTheSmallerSize)
{
    // A 64x10 image at pitch 64 fills exactly the 640-byte source, while the destination is 900
    // bytes, so the copy must be bounded by the smaller buffer size.
    guarded_buffer src(640), dst(900, 0xEE);
    fill_ramp(src);
    img::memcpy_image(desc(fourcc("Y800"), 64, 10, 64, dst.data(), 900), desc(fourcc("Y800"), 64, 10, 64, src.data(), 640));
    EXPECT_EQ(std::memcmp(dst.data(), src.data(), 640), 0);
    // Byte 640 is the first one past the smaller buffer and must keep the destination fill.
    EXPECT_EQ(dst.data()[640], 0xEE);
    EXPECT_TRUE(dst.intact());
    EXPECT_TRUE(src.intact());
}

TEST(MemcpyImageTest, DifferentPitchesCopyLineByLine)
{
    // A BGR3 line of 100 pixels is 300 bytes; the source pitch of 304 leaves 4 unused bytes per
    // line, which must not reach the destination, so one block copy would shift every later line.
    guarded_buffer src(100 * 304), dst(100 * 300, 0xEE);
    fill_ramp(src);
    img::memcpy_image(desc(fourcc("BGR3"), 100, 100, 300, dst.data(), 30000),
                      desc(fourcc("BGR3"), 100, 100, 304, src.data(), 30400));
    for (int y = 0; y < 100; ++y) {
        ASSERT_EQ(std::memcmp(dst.data() + y * 300, src.data() + y * 304, 300), 0) << y;
    }
    EXPECT_TRUE(dst.intact());
}

TEST(MemcpyImageTest, BottomUpSourceIntoTopDownDestination)
{
    guarded_buffer src(100 * 300), dst(100 * 300, 0xEE);
    fill_ramp(src);
    // The source view names its last memory line first.
    auto s = desc(fourcc("BGR3"), 100, 100, -300, src.data() + 99 * 300, 30000);
    img::memcpy_image(desc(fourcc("BGR3"), 100, 100, 300, dst.data(), 30000), s);
    for (int y = 0; y < 100; ++y) {
        ASSERT_EQ(std::memcmp(dst.data() + y * 300, src.data() + (99 - y) * 300, 300), 0) << y;
    }
    EXPECT_TRUE(dst.intact());
    EXPECT_TRUE(src.intact());
}

TEST(MemcpyImageTest, TwoBottomUpViewsOfEqualPitchCopyLineByLine)
{
    guarded_buffer src(10 * 32), dst(10 * 32, 0xEE);
    fill_ramp(src);
    // Both views flip in the same way, so view line y of each sits at the same memory offset 288 -
    // 32 * y and the whole 320 bytes end up identical.
    img::memcpy_image(desc(fourcc("Y16 "), 16, 10, -32, dst.data() + 9 * 32, 320),
                      desc(fourcc("Y16 "), 16, 10, -32, src.data() + 9 * 32, 320));
    EXPECT_EQ(std::memcmp(dst.data(), src.data(), 320), 0);
    EXPECT_TRUE(dst.intact());
    EXPECT_TRUE(src.intact());
}

TEST(MemcpyImageTest, PlanarImageCopiesThreePlanes)
{
    // YU8p 8 x 2, pitch 16: three planes of two 8-byte lines, 32 bytes apart.
    guarded_buffer src(96), dst(96, 0xEE);
    fill_ramp(src);
    img::memcpy_image(desc(fourcc("YU8p"), 8, 2, 16, dst.data(), 96, 32), desc(fourcc("YU8p"), 8, 2, 16, src.data(), 96, 32));
    for (int k = 0; k < 3; ++k) {
        for (int y = 0; y < 2; ++y) {
            const int off = k * 32 + y * 16;
            EXPECT_EQ(std::memcmp(dst.data() + off, src.data() + off, 8), 0);
            EXPECT_EQ(dst.data()[off + 8], 0xEE) << "the gap after a line is not copied";
        }
    }
    EXPECT_TRUE(dst.intact());
}

// A named pair of views for which memcpy_image is expected to write nothing.
struct refusal_case {
    const char* name;
    img::img_descriptor dst;
    img::img_descriptor src;
};

TEST(MemcpyImageTest, CopiesNothingWhenRulesSayNothing)
{
    guarded_buffer src(4096), dst(4096, 0xEE);
    fill_ramp(src);
    const uint32_t unknown = fourcc("ZZZZ");
    const refusal_case cases[] = {
        {"height differs", desc(fourcc("Y800"), 8, 4, 8, dst.data(), 32), desc(fourcc("Y800"), 8, 5, 8, src.data(), 40)},
        {"fourcc differs", desc(fourcc("Y800"), 8, 4, 8, dst.data(), 32), desc(fourcc("BY8 "), 8, 4, 8, src.data(), 32)},
        {"unknown code, pitches differ", desc(unknown, 8, 4, 8, dst.data(), 32), desc(unknown, 8, 4, 16, src.data(), 64)},
        // Subsampled chroma: the plane walk would address full-size planes past the buffer.
        {"I420", desc(fourcc("I420"), 8, 4, 16, dst.data(), 48, 64), desc(fourcc("I420"), 8, 4, 16, src.data(), 48, 64)},
        {"YV16", desc(fourcc("YV16"), 8, 4, 16, dst.data(), 64, 64), desc(fourcc("YV16"), 8, 4, 16, src.data(), 64, 64)},
        {"I420 block", desc(fourcc("I420"), 8, 4, 0, dst.data(), 48), desc(fourcc("I420"), 8, 4, 0, src.data(), 48)},
    };
    // Every case must leave the destination untouched, so one buffer serves all of them and a
    // stray write fails under the name of the case that made it.
    for (const auto& c : cases) {
        img::memcpy_image(c.dst, c.src);
        for (std::size_t i = 0; i < dst.size(); ++i) {
            ASSERT_EQ(dst.data()[i], 0xEE) << c.name << " byte " << i;
        }
    }
    EXPECT_TRUE(dst.intact());
}

// An unknown code with equal pitches of 16 still copies, bounded by the 50-byte source, whereas
// the same code with unequal pitches copies nothing.
TEST(MemcpyImageTest, UnknownCodeWithEqualPitchesCopiesTheSmallerBuffer)
{
    guarded_buffer src(50), dst(64, 0xEE);
    fill_ramp(src);
    img::memcpy_image(desc(fourcc("ZZZZ"), 8, 4, 16, dst.data(), 64), desc(fourcc("ZZZZ"), 8, 4, 16, src.data(), 50));
    EXPECT_EQ(std::memcmp(dst.data(), src.data(), 50), 0);
    EXPECT_EQ(dst.data()[50], 0xEE);
    EXPECT_TRUE(dst.intact());
}

TEST(MemcpyImageTest, RawCopyBlockAndFlipped)
{
    guarded_buffer src(12), dst(12, 0xEE), flipped(12, 0xEE);
    fill_ramp(src);
    img::memcpy_image(dst.data(), 4, src.data(), 4, 4, 3, false);
    EXPECT_EQ(std::memcmp(dst.data(), src.data(), 12), 0);
    img::memcpy_image(flipped.data(), 4, src.data(), 4, 4, 3, true);
    for (int y = 0; y < 3; ++y) {
        EXPECT_EQ(std::memcmp(flipped.data() + y * 4, src.data() + (2 - y) * 4, 4), 0) << y;
    }
    // Only the guard bytes are checked after the zero and negative heights, so these calls show
    // that such heights do not write outside the buffers.
    img::memcpy_image(flipped.data(), 4, src.data(), 4, 4, 0, true);
    img::memcpy_image(flipped.data(), 4, src.data(), 4, 4, -1, false);
    EXPECT_TRUE(dst.intact());
    EXPECT_TRUE(flipped.intact());
    EXPECT_TRUE(src.intact());
}

TEST(FillImageTest, FillsPixelBytesAndKeepsLineGaps)
{
    guarded_buffer b(96, 0x11);
    // Y16 at width 10 is 20 bytes per line, so bytes 20 to 31 of each 32-byte line are gap and
    // keep 0x11.
    img::fill_image(desc(fourcc("Y16 "), 10, 3, 32, b.data(), 96), 0xFF);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 32; ++x) {
            EXPECT_EQ(b.data()[y * 32 + x], x < 20 ? 0xFF : 0x11) << y << "," << x;
        }
    }
    EXPECT_TRUE(b.intact());
}

TEST(FillImageTest, BottomUpViewAndRefusedCodes)
{
    guarded_buffer b(96, 0x11);
    img::fill_image(desc(fourcc("Y800"), 8, 3, -32, b.data() + 64, 96), 0x22);
    for (int y = 0; y < 3; ++y) {
        EXPECT_EQ(b.data()[y * 32 + 7], 0x22);
        EXPECT_EQ(b.data()[y * 32 + 8], 0x11);
    }
    guarded_buffer planar(24, 0x11);
    // The planar codes I420 and YV16 and the unknown code are all refused, so all 24 bytes keep
    // 0x11.
    img::fill_image(desc(fourcc("I420"), 8, 2, 8, planar.data(), 24, 16), 0x33);
    img::fill_image(desc(fourcc("YV16"), 4, 2, 4, planar.data(), 16, 8), 0x33);
    img::fill_image(desc(fourcc("ZZZZ"), 8, 2, 8, planar.data(), 16), 0x33);
    for (std::size_t i = 0; i < planar.size(); ++i) {
        EXPECT_EQ(planar.data()[i], 0x11) << i;
    }
    EXPECT_TRUE(b.intact());
    EXPECT_TRUE(planar.intact());
}

// Every width up to a few vector steps, so each one ends in another mix of whole shuffles and
// single pixels; the destination lines are packed and the last ends at the guard bytes.
TEST(CopyBgrToRgb24Test, ExchangesBlueAndRedAndDropsTheFourthByteAtEveryWidth)
{
    // in is the source bytes per pixel; source lines carry 5 spare bytes, while destination lines
    // are packed at w * 3, so for in 4 and width 40 the source pitch is 165 and the destination
    // spans 360 bytes ending at the guard.
    for (int in : {3, 4}) {
        for (int w = 1; w <= 40; ++w) {
            SCOPED_TRACE(::testing::Message() << in << " bytes in, width " << w);
            const int lines = 3, src_pitch = w * in + 5;
            guarded_buffer src(std::size_t(src_pitch) * lines), dst(std::size_t(w) * 3 * lines, 0xEE);
            fill_ramp(src);
            img::copy_bgr_to_rgb24(dst.data(), w * 3, src.data(), src_pitch, w, lines, in);
            for (int y = 0; y < lines; ++y) {
                for (int x = 0; x < w; ++x) {
                    const uint8_t* s = src.data() + y * src_pitch + x * in;
                    const uint8_t* d = dst.data() + (y * w + x) * 3;
                    // Source byte 2 goes to destination byte 0 and byte 0 to byte 2, with the
                    // middle byte kept and any fourth source byte dropped.
                    ASSERT_TRUE(d[0] == s[2] && d[1] == s[1] && d[2] == s[0]) << x << "," << y;
                }
            }
            EXPECT_TRUE(dst.intact());
        }
    }
}

TEST(CopyBgrToRgb24Test, OtherPixelSizesAndEmptyImagesCopyNothing)
{
    guarded_buffer src(64), dst(64, 0xEE);
    fill_ramp(src);
    // Pixel sizes 1 and 2, then width 0 and height 0, are all expected to write nothing.
    img::copy_bgr_to_rgb24(dst.data(), 24, src.data(), 24, 8, 2, 1);
    img::copy_bgr_to_rgb24(dst.data(), 24, src.data(), 32, 8, 2, 2);
    img::copy_bgr_to_rgb24(dst.data(), 24, src.data(), 32, 0, 2, 3);
    img::copy_bgr_to_rgb24(dst.data(), 24, src.data(), 32, 8, 0, 3);
    for (std::size_t i = 0; i < dst.size(); ++i) {
        EXPECT_EQ(dst.data()[i], 0xEE) << i;
    }
    EXPECT_TRUE(dst.intact());
}

}  // namespace
