// Run-length decoding: a test-side encoder round-trips seeded random frames of every layout;
// the worked examples; corrupt tables; and seeded corruptions read and write nothing outside
// their buffers (the source ends at an inaccessible page, the destination has guard bytes).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "kernels_c/rle_compressed_c.h"
#include "testutil.h"

namespace {

using img::fourcc;
using kvr_test::guarded_buffer;
using kvr_test::page_end_buffer;

// Round-trips run-length-coded 8-bit frames: a nibble writer builds the code, the decoder writes
// into a guarded Y800 destination, and the result is compared byte for byte. encode draws a random
// frame, places its pixels for the chosen layout and lets encode_seq code them as random token
// kinds; decode copies the code so that it ends at a page edge and calls unpack or
// decompress_by8_v0. stream codes all height*pitch bytes as one sequence, line codes each line's
// even columns and then its odd columns, and v0 sends a line's first half of entries to even
// columns and the rest to odd ones.
enum class layout { stream, line, v0 };

// Nibble writer, low nibble of a byte first.
struct nibble_writer {
    // One 4-bit value per entry; bytes() packs two entries into each byte.
    std::vector<uint8_t> nib;
    void put(unsigned v) { nib.push_back(uint8_t(v & 15)); }
    void byte(unsigned v)
    {
        put(v);
        put(v >> 4);
    }
    // A single pixel is its value as a byte followed by count nibble 0, with no delta nibbles.
    void single(unsigned v)
    {
        byte(v);
        put(0);
    }
    // Run of values from base; long_count forces the 8-bit count.
    void run(unsigned base, const std::vector<uint8_t>& v, bool long_count)
    {
        // Token layout: base byte, then count c = pixels - 1 as one nibble or, after the marker
        // 15, as a byte, then one delta nibble per pixel added to the base modulo 256; five pixels
        // from base 20 take 2 + 1 + 5 nibbles.
        byte(base);
        const unsigned count = unsigned(v.size()) - 1;
        // Counts above 14 need the byte form, because nibble 15 is the marker and 14 after base
        // 254 is the raw escape.
        if (long_count || count > 14) {
            put(15);
            byte(count);
        } else {
            put(count);
        }
        for (uint8_t p : v) put(unsigned(uint8_t(p - base)));
    }
    void raw_escape(const std::vector<uint8_t>& v)
    {
        // Base 254 with count nibble 14 opens the raw tail, in which every following pixel is a
        // full byte.
        byte(254);
        put(14);
        for (uint8_t p : v) byte(p);
    }
    std::vector<uint8_t> bytes() const
    {
        // An odd nibble count leaves the high nibble of the last byte at 0.
        std::vector<uint8_t> b((nib.size() + 1) / 2, 0);
        for (size_t k = 0; k < nib.size(); ++k) b[k / 2] |= uint8_t(nib[k] << (k % 2 * 4));
        return b;
    }
};

// Codes `v` as random tokens; a raw tail is allowed when it may end the whole frame.
// Returns false when it ended the frame with a raw tail (the caller stops encoding).
bool encode_seq(nibble_writer& w, const std::vector<uint8_t>& v, std::mt19937& rng, bool raw_allowed,
                std::vector<uint8_t>* raw_rest = nullptr)
{
    // Pick 0 (one draw in 16) ends everything with a raw tail of the remaining pixels plus
    // raw_rest; picks 1 to 4 use the byte count for 1 to 256 pixels, and the rest use the nibble
    // count for 2 to 15 pixels.
    size_t i = 0;
    while (i < v.size()) {
        const unsigned pick = rng() % 16;
        if (raw_allowed && raw_rest && pick == 0) {
            std::vector<uint8_t> tail(v.begin() + long(i), v.end());
            tail.insert(tail.end(), raw_rest->begin(), raw_rest->end());
            w.raw_escape(tail);
            return false;
        }
        const bool long_count = pick < 5;
        const size_t want = long_count ? 1 + rng() % 256 : 2 + rng() % 14;
        size_t len = 0;
        unsigned lo = 255, hi = 0;
        // Grows the run while its spread stays within 15, the largest delta a nibble holds; e.g.
        // 100, 104, 116 stops before 116, since 116 - 100 = 16.
        while (len < want && i + len < v.size()) {
            const unsigned nlo = std::min<unsigned>(lo, v[i + len]), nhi = std::max<unsigned>(hi, v[i + len]);
            if (nhi - nlo > 15) break;
            lo = nlo;
            hi = nhi;
            ++len;
        }
        // Count nibble 0 already means a single pixel with no delta, so a one-pixel run using the
        // nibble count is written as a single instead.
        if (len <= 1 && !long_count) {
            w.single(v[i]);
            ++i;
            continue;
        }
        // 254 opens an escape with a nonzero code; 253 covers the same values.
        unsigned base = lo == 254 ? 253 : lo;
        w.run(base, std::vector<uint8_t>(v.begin() + long(i), v.begin() + long(i + len)), long_count);
        i += len;
    }
    return true;
}

// Smooth ramps with noise and flat patches, so that every token kind occurs.
std::vector<uint8_t> random_frame(std::mt19937& rng, size_t n)
{
    std::vector<uint8_t> v(n);
    // level drifts by -3 to +3 on 39 draws in 64, jumps on 1 and stays flat on the other 24; draw
    // 1 also produces a random spike pixel.
    int level = int(rng() % 256);
    for (auto& p : v) {
        const unsigned r = rng() % 64;
        if (r == 0) level = int(rng() % 256);
        else if (r < 40) level += int(rng() % 7) - 3;
        level = std::clamp(level, 0, 255);
        p = uint8_t(r == 1 ? rng() % 256 : unsigned(level));
    }
    return v;
}

struct frame {
    int width, height, pitch;
    std::vector<uint8_t> expect;  // height * pitch, with the fill where nothing is written
    std::vector<uint8_t> code;
};

constexpr uint8_t fill = 0x5a;

frame encode(layout l, int width, int height, int pitch, std::mt19937& rng)
{
    // Bytes that no layout writes keep the fill, so the comparison also proves the padding is
    // untouched.
    frame f{width, height, pitch, std::vector<uint8_t>(size_t(height) * size_t(pitch), fill), {}};
    nibble_writer w;
    const std::vector<uint8_t> px = random_frame(rng, f.expect.size());
    if (l == layout::stream) {
        // The stream layout covers the padding bytes too, so every byte is expected.
        f.expect = px;
        std::vector<uint8_t> none;
        encode_seq(w, px, rng, true, &none);
    } else if (l == layout::line) {
        for (int y = 0; y < height; ++y) {
            // Pass 0 takes columns 0, 2, 4 and so on, pass 1 columns 1, 3 and so on; each pass is
            // coded on its own, with raw tails disallowed.
            for (int start = 0; start < 2; ++start) {
                std::vector<uint8_t> pass;
                for (int x = start; x < width; x += 2) {
                    f.expect[size_t(y) * size_t(pitch) + size_t(x)] = px[size_t(y) * size_t(pitch) + size_t(x)];
                    pass.push_back(px[size_t(y) * size_t(pitch) + size_t(x)]);
                }
                encode_seq(w, pass, rng, false);
            }
        }
    } else {
        const int half = width / 2;
        for (int y = 0; y < height; ++y) {
            std::vector<uint8_t> entries[2];
            for (int e = 0; e < width; ++e) {
                // For width 5 (half 2), entries 0 and 1 go to columns 0 and 2, and entries 2, 3
                // and 4 to columns 1, 3 and 5; column 5 is outside, so that entry is dropped and
                // column 4 keeps the fill.
                const int col = e < half ? 2 * e : 2 * (e - half) + 1;
                const uint8_t v = px[size_t(y) * size_t(pitch) + size_t(e)];
                if (col < width) f.expect[size_t(y) * size_t(pitch) + size_t(col)] = v;
                entries[e < half ? 0 : 1].push_back(v);
            }
            // Entries of every later line follow a raw tail, placed by the same rule.
            std::vector<uint8_t> rest;
            for (int yy = y + 1; yy < height; ++yy)
                rest.insert(rest.end(), px.begin() + long(size_t(yy) * size_t(pitch)),
                            px.begin() + long(size_t(yy) * size_t(pitch) + size_t(width)));
            // A raw tail in the first half must carry the second half and then all later lines.
            std::vector<uint8_t> rest1 = entries[1];
            rest1.insert(rest1.end(), rest.begin(), rest.end());
            bool going = encode_seq(w, entries[0], rng, true, &rest1);
            if (going) going = encode_seq(w, entries[1], rng, true, &rest);
            // After a raw tail, the remaining lines are expected with the same column placement,
            // and encoding stops.
            if (!going) {
                for (int yy = y + 1; yy < height; ++yy)
                    for (int e = 0; e < width; ++e) {
                        const int col = e < half ? 2 * e : 2 * (e - half) + 1;
                        if (col < width)
                            f.expect[size_t(yy) * size_t(pitch) + size_t(col)] =
                                px[size_t(yy) * size_t(pitch) + size_t(e)];
                    }
                break;
            }
        }
    }
    f.code = w.bytes();
    return f;
}

// Decodes `code` (copied to the end of a page) into a guarded destination.
int decode(layout l, const std::vector<uint8_t>& code, int width, int height, int pitch, guarded_buffer& dst)
{
    // At least one byte is allocated; the code is placed so that its last byte touches the
    // inaccessible page, so any read past it faults.
    page_end_buffer src(std::max<size_t>(code.size(), 1));
    uint8_t* s = src.data() + (src.size() - code.size());
    if (!code.empty()) std::memcpy(s, code.data(), code.size());
    // pitch may exceed width; buffer_size tells the decoder how much it may write.
    img::img_descriptor d = img::make_view(fourcc("Y800"), width, height, dst.data(), pitch);
    d.buffer_size = int32_t(dst.size());
    // v0 goes straight to the detail function with the code's byte count.
    if (l == layout::v0) return img::rle_compressed::detail::decompress_by8_v0(d, s, unsigned(code.size()));
    img::img_descriptor sd{};
    // The source fourcc selects the layout that unpack decodes.
    sd.fourcc = l == layout::line ? fourcc("CY60") : fourcc("CBY0");
    sd.buffer_size = int32_t(code.size());
    sd.data = s;
    return img::rle_compressed::unpack(d, sd);
}

int decode_into(layout l, const std::vector<uint8_t>& code, int width, int height, std::vector<uint8_t>* out = nullptr)
{
    // Pitch equals width here; the guard bytes around the destination must survive the decode.
    guarded_buffer dst(size_t(width) * size_t(height), fill);
    const int r = decode(l, code, width, height, width, dst);
    EXPECT_TRUE(dst.intact());
    if (out) out->assign(dst.data(), dst.data() + dst.size());
    return r;
}

TEST(RleCompressed, WorkedExamples)
{
    struct row {
        const char* name;
        layout l;
        int width, height;
        std::vector<uint8_t> code;
        int result;
        std::vector<uint8_t> pixels;  // checked when not empty
    };
    nibble_writer long_run;
    // Base 7 with 256 deltas of 2 gives 256 pixels of 9, with count byte 255.
    long_run.run(7, std::vector<uint8_t>(256, 9), true);
    std::vector<uint8_t> long_run_pixels(256, 9);
    nibble_writer past_width;
    // Pass 0 gets three singles for columns 0, 2 and 4; pass 1 holds only columns 1 and 3, so the
    // 3-pixel run overruns it.
    for (unsigned v : {1, 2, 3}) past_width.single(v);
    past_width.run(0x10, {0x10, 0x11, 0x12}, false);
    // In the wrap row, nibbles a, f, 1, f, 0, 0 give base 250, count 1 and deltas 15 and 0, so 265
    // wraps to 9. A height of 0 succeeds with no code, while a width of 0 in the line layout is
    // rejected.
    const std::vector<row> rows = {
        // Base 0x10, c = 2, deltas 5, 0, 0; the next token (single 0x77) starts at nibble 6.
        {"stream run then single", layout::stream, 4, 1, {0x10, 0x52, 0x00, 0x77, 0x00}, 1, {0x15, 0x10, 0x10, 0x77}},
        {"base 250 + 15 wraps", layout::stream, 2, 1, {0xfa, 0xf1, 0x00}, 1, {9, 250}},
        {"254 single, stream", layout::stream, 1, 1, {0xfe, 0x00}, 1, {254}},
        {"254 single, line", layout::line, 1, 1, {0xfe, 0x00}, 1, {254}},
        // Raw pixels at nibbles 3, 5, 7, 9: bytes 0x11, 0x22, 0x33, 0x44.
        {"raw tail fits", layout::stream, 4, 1, {0xfe, 0x1e, 0x21, 0x32, 0x43, 0x04}, 1, {0x11, 0x22, 0x33, 0x44}},
        {"raw tail one nibble short", layout::stream, 4, 1, {0xfe, 0x1e, 0x21, 0x32, 0x43}, 0, {}},
        // Single 0x05, then the raw escape at nibble 3; the tail ends exactly at nibble 9 of 10.
        {"raw tail exact fit", layout::stream, 3, 1, {0x05, 0xe0, 0xef, 0xaa, 0xbb}, 1, {0x05, 0xaa, 0xbb}},
        {"v0 raw tail exact fit", layout::v0, 2, 1, {0x05, 0xe0, 0xef, 0xaa}, 1, {0x05, 0xaa}},
        {"8-bit count 255", layout::stream, 256, 1, long_run.bytes(), 1, long_run_pixels},
        // Width 5, pass 0 single pixels at 0, 2, 4; pass 1 a 3-pixel run from column 1.
        {"line run past the width", layout::line, 5, 1, past_width.bytes(), 0, {}},
        {"line width 0", layout::line, 0, 1, {0x00, 0x00}, 0, {}},
        {"line height 0", layout::line, 4, 0, {}, 1, {}},
        {"stream height 0", layout::stream, 4, 0, {}, 1, {}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        std::vector<uint8_t> out;
        EXPECT_EQ(decode_into(r.l, r.code, r.width, r.height, &out), r.result);
        if (!r.pixels.empty()) {
            EXPECT_EQ(out, r.pixels);
        }
    }
}

TEST(RleCompressed, CorruptTablesReturnZero)
{
    struct row {
        const char* name;
        layout l;
        int width;
        std::vector<uint8_t> code;
    };
    // Base 254 with count nibble 3, 15 or 5 is corrupt, as is 14 in the line layout, which has no
    // raw tail; the other rows overrun their source, pass, half or destination.
    const std::vector<row> rows = {
        {"stream escape 254 c=3", layout::stream, 4, {0xfe, 0x03, 0x00, 0x00}},
        {"stream escape 254 c=15", layout::stream, 4, {0xfe, 0x0f, 0x00, 0x00, 0x00}},
        {"line escape 254 c=14", layout::line, 4, {0xfe, 0x0e, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {"line escape 254 c=15", layout::line, 4, {0xfe, 0x0f, 0x00, 0x00, 0x00, 0x00}},
        {"v0 escape 254 c=5", layout::v0, 4, {0xfe, 0x05, 0x00, 0x00, 0x00, 0x00}},
        {"stream deltas past N", layout::stream, 4, {0x10, 0x03, 0x00}},
        {"stream run past dst", layout::stream, 2, {0x10, 0x02, 0x00}},
        {"line run past the line", layout::line, 4, {0x10, 0x02, 0x00, 0x00}},
        {"v0 run past its half", layout::v0, 4, {0x10, 0x02, 0x00, 0x00}},
        {"v0 raw tail short", layout::v0, 2, {0xfe, 0x1e, 0x21}},
        {"8-bit count header cut", layout::stream, 4, {0x10, 0x0f}},
        {"empty source", layout::stream, 1, {}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(decode_into(r.l, r.code, r.width, 1), 0);
    }
}

class RleLayouts : public ::testing::TestWithParam<layout> {};

TEST_P(RleLayouts, SeededFramesRoundTrip)
{
    // The seeds differ per layout but are fixed, so a failure repeats.
    std::mt19937 rng(1234 + unsigned(GetParam()));
    for (int i = 0; i < 100; ++i) {
        const int width = 1 + int(rng() % 70), height = 1 + int(rng() % 9);
        // v0 keeps pitch equal to width; the other layouts sometimes add up to four padding bytes.
        const int pitch = width + (GetParam() == layout::v0 || rng() % 2 ? 0 : int(rng() % 5));
        const frame f = encode(GetParam(), width, height, pitch, rng);
        SCOPED_TRACE(testing::Message() << "frame " << i << ": " << width << "x" << height << " pitch " << pitch);
        guarded_buffer dst(f.expect.size(), fill);
        ASSERT_EQ(decode(GetParam(), f.code, width, height, pitch, dst), 1);
        ASSERT_TRUE(dst.intact());
        ASSERT_TRUE(std::equal(f.expect.begin(), f.expect.end(), dst.data()));
        // Every shorter source misses a nibble the frame needs.
        for (size_t cut = 0; cut < f.code.size(); cut += 1 + f.code.size() / 24) {
            // Cuts step by about a 24th of the code, so each frame tries up to 24 prefixes,
            // starting with the empty one.
            std::vector<uint8_t> part(f.code.begin(), f.code.begin() + long(cut));
            guarded_buffer d2(f.expect.size(), fill);
            ASSERT_EQ(decode(GetParam(), part, width, height, pitch, d2), 0) << "cut at " << cut;
            ASSERT_TRUE(d2.intact());
        }
    }
}

TEST_P(RleLayouts, HeaderCutAtEachNibble)
{
    // A frame of one 8-bit-count run after 0..1 single pixels, cut at every nibble of the header.
    for (unsigned lead = 0; lead < 2; ++lead) {
        nibble_writer w;
        for (unsigned k = 0; k < lead; ++k) w.single(3);
        const size_t header = w.nib.size();
        w.run(10, std::vector<uint8_t>(4, 12), true);
        // Five nibbles are cut in turn: two for the base, the marker 15 and two for the count
        // byte.
        for (size_t keep = header; keep < header + 5; ++keep) {
            nibble_writer cut;
            cut.nib.assign(w.nib.begin(), w.nib.begin() + long(keep));
            // An odd nibble count leaves a zero high nibble in the last byte: pad with a value
            // that would be an 8-bit count header, so only the bounds check stops it.
            std::vector<uint8_t> code = cut.bytes();
            if (keep % 2) code.back() = uint8_t(code.back() | 0xf0);
            SCOPED_TRACE(testing::Message() << "lead " << lead << " keep " << keep);
            // The run covers 4 pixels after the lead singles; line and v0 put them all in one pass
            // or half, so their line is twice as wide.
            const int width = GetParam() == layout::stream ? int(lead + 4) : int(2 * (lead + 4));
            EXPECT_EQ(decode_into(GetParam(), code, width, 1), 0);
        }
    }
}

TEST_P(RleLayouts, SeededCorruptionsStayInside)
{
    std::mt19937 rng(99 + unsigned(GetParam()));
    for (int i = 0; i < 100; ++i) {
        const int width = 1 + int(rng() % 40), height = 1 + int(rng() % 6);
        frame f = encode(GetParam(), width, height, width, rng);
        const unsigned flips = 1 + rng() % 4;
        // Each flip XORs with a value from 1 to 255, so the byte always changes.
        for (unsigned k = 0; k < flips && !f.code.empty(); ++k) f.code[rng() % f.code.size()] ^= uint8_t(1 + rng() % 255);
        // Half the frames are also truncated, possibly to nothing.
        if (rng() % 2 && !f.code.empty()) f.code.resize(rng() % f.code.size());
        guarded_buffer dst(f.expect.size(), fill);
        const int r = decode(GetParam(), f.code, width, height, width, dst);
        // Corrupt input may decode or be rejected, but it must not touch bytes outside either
        // buffer.
        EXPECT_TRUE(r == 0 || r == 1);
        ASSERT_TRUE(dst.intact()) << "frame " << i;
    }
}

// Names the instances Stream, Line and V0.
INSTANTIATE_TEST_SUITE_P(Layouts, RleLayouts, ::testing::Values(layout::stream, layout::line, layout::v0),
                         [](const auto& info) {
                             return std::string(info.param == layout::stream ? "Stream"
                                                : info.param == layout::line ? "Line"
                                                                             : "V0");
                         });

}  // namespace
