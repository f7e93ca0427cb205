// Image views, FOURCC codes, Bayer colour order and the small value types of the image library.
#pragma once

#include <cstdint>

namespace img {

// Four ASCII characters in memory order: the first character is the lowest byte.
constexpr uint32_t make_fourcc(char c0, char c1, char c2, char c3)
{
    return uint32_t(uint8_t(c0)) | (uint32_t(uint8_t(c1)) << 8) | (uint32_t(uint8_t(c2)) << 16) |
           (uint32_t(uint8_t(c3)) << 24);
}

// fourcc("Y800"); the literal must have exactly four characters.
constexpr uint32_t fourcc(const char (&code)[5])
{
    return make_fourcc(code[0], code[1], code[2], code[3]);
}

// The key of kernel getters and scratch sizing: the first four fields of every descriptor.
struct img_type {
    uint32_t fourcc;
    int32_t width;
    int32_t height;
    int32_t buffer_size;  // never negative; for a band its lines times |pitch|
};

// A non-owning view of an image, passed by value. Line y lies at data + y * pitch.
struct img_descriptor : img_type {
    int32_t pitch;         // negative when the view walks memory upwards
    uint8_t* data;         // first byte of line 0
    int32_t plane_stride;  // planar formats: bytes from one plane to the next; 0 otherwise
    uint32_t flags;        // descriptor_flags
};

enum descriptor_flags : uint32_t {
    lines_above_valid = 1,  // lines above line 0 belong to the image and may be read
    lines_below_valid = 2,  // lines below the last line may be read
    line_order_fixed = 4,   // write an RGB view exactly as described, not bottom-up
};

// A view of `height` lines of `pitch` bytes from `data` (line y at data + y * pitch);
// buffer_size counts the lines times |pitch|.
img_descriptor make_view(uint32_t fourcc, int32_t width, int32_t height, uint8_t* data, int32_t pitch,
                         uint32_t flags = 0);

// The same lines walked the other way: line y of the result is line height - 1 - y of `view`.
img_descriptor upside_down(img_descriptor view);

// Bits per pixel of a code; 0 for a code the library does not know (whole-code match).
int get_bits_per_pixel(uint32_t fourcc);

// "BGR3", "BGR4" and "RGB6": stored bottom-up by the library's convention.
bool is_rgb_fourcc(uint32_t fourcc);

// The view a step writes RGB through when converting from non-RGB (or back): bottom-up
// unless the destination already fixes its line order.
img_descriptor flip_img_in_dst_if_needed(img_descriptor dst, const img_descriptor& src);

namespace by_transform {

// Colour order of one Bayer line from x = 0.
enum class by_pattern : int32_t { bg = 0, gb = 1, gr = 2, rg = 3 };

struct pattern_pair {
    by_pattern even;  // lines 0, 2, 4 ... of the view
    by_pattern odd;
};

// Pattern of a mosaic code; any code not in the table counts as (gb, rg).
pattern_pair pattern_of(uint32_t fourcc);

// The plain code a compressed or packed mosaic becomes when decoded ("CBY1" -> "RGGB",
// "CY60" -> "Y800", "GRCp" -> "BA16"); 0 for any other code.
uint32_t decoded_fourcc(uint32_t fourcc);

}  // namespace by_transform

// Tags that select the output pixel of a kernel template, and a 4-byte colour.
namespace pixel_type {
struct BGR24 {};   // "BGR3"
struct BGRA32 {};  // "BGR4"
struct BGRA64 {};  // "RGB6"
struct R8G8B8A8 {
    uint8_t r;
    uint8_t g;
    uint8_t b;
    uint8_t a;
};
}  // namespace pixel_type

struct dim {
    int32_t width;
    int32_t height;
};

struct point {
    int32_t x;
    int32_t y;
};

}  // namespace img
