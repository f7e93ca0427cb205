// Image copy and fill over descriptors: one block where layouts allow, else line by line.
#include "pipeline/memcpy_image.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "kernels_c/bgr_to_rgb24_c.h"

namespace img {
namespace {

// The generic plane walk assumes full-size chroma planes; these formats subsample chroma,
// so walking them would run past real buffers.
bool has_subsampled_planes(uint32_t code)
{
    return code == fourcc("I420") || code == fourcc("YV16");
}

// Bytes per line of one plane: 0 for a code without a line length.
std::ptrdiff_t line_length(uint32_t code, int32_t width)
{
    // Clamping a negative width to 0 makes every code give a line length of 0 instead of a
    // negative byte count.
    const std::ptrdiff_t w = std::max(width, 0);
    // These five codes have a length per plane of 1, 2 or 4 bytes per pixel; memcpy_image copies
    // such lines once per plane.
    if (code == fourcc("YU8p") || code == fourcc("ADp1")) {
        return w;
    }
    if (code == fourcc("YUGp") || code == fourcc("ADp2")) {
        return 2 * w;
    }
    if (code == fourcc("YUfp")) {
        return 4 * w;
    }
    // Packed codes take bits per pixel times width over 8, computed in 64 bits. For example, width
    // 640 at 24 bits gives 1920 bytes; a code with 0 bits per pixel gives 0.
    return std::ptrdiff_t(int64_t(w) * get_bits_per_pixel(code) / 8);
}

// True for exactly the codes that line_length measures per plane, so the copy walks three planes
// for them.
bool is_planar(uint32_t code)
{
    return code == fourcc("YU8p") || code == fourcc("ADp1") || code == fourcc("YUGp") || code == fourcc("ADp2") ||
           code == fourcc("YUfp");
}

// Each line is addressed through its own pitch, which may be negative or differ between images;
// only line_bytes per line are written, so the gap after each line is left as it was.
void copy_lines(uint8_t* dst, std::ptrdiff_t dst_pitch, const uint8_t* src, std::ptrdiff_t src_pitch,
                std::ptrdiff_t line_bytes, int lines)
{
    for (int y = 0; y < lines; ++y) {
        std::memcpy(dst + y * dst_pitch, src + y * src_pitch, std::size_t(line_bytes));
    }
}

void copy_block(const img_descriptor& dst, const img_descriptor& src)
{
    // Taking the smaller size keeps both buffers within their stated sizes; zero or negative sizes
    // copy nothing.
    const int32_t n = std::min(dst.buffer_size, src.buffer_size);
    if (n > 0) {
        std::memcpy(dst.data, src.data, std::size_t(n));
    }
}

}  // namespace

void memcpy_image(const img_descriptor& dst, const img_descriptor& src)
{
    if (dst.fourcc != src.fourcc || dst.width != src.width || dst.height != src.height) {
        return;
    }
    if (has_subsampled_planes(src.fourcc)) {
        return;
    }
    // With no pitch on either side the images have no line layout to honour, so the buffers are
    // copied as one block.
    if (dst.pitch == 0 && src.pitch == 0) {
        copy_block(dst, src);
        return;
    }
    const std::ptrdiff_t L = line_length(src.fourcc, src.width);
    // One block is enough only when both images share a forward pitch with no gap after the line,
    // or have no line length. For example, "YU8p" of width 100 with pitch 100 on both sides
    // qualifies; pitch 128 does not.
    if (dst.pitch == src.pitch && src.pitch >= 0 && (L == 0 || L == src.pitch)) {
        copy_block(dst, src);
        return;
    }
    // Differing pitches without a line length leave no way to walk lines, so nothing is copied.
    if (L == 0) {
        return;
    }
    if (is_planar(src.fourcc)) {
        // The planes sit plane_stride apart in each image, and the two images may have different
        // strides; every plane uses its image's pitch.
        for (int k = 0; k < 3; ++k) {
            copy_lines(dst.data + std::ptrdiff_t(k) * dst.plane_stride, dst.pitch,
                       src.data + std::ptrdiff_t(k) * src.plane_stride, src.pitch, L, src.height);
        }
        return;
    }
    copy_lines(dst.data, dst.pitch, src.data, src.pitch, L, dst.height);
}

void memcpy_image(void* dst, int dst_pitch, const void* src, int src_pitch, int line_bytes, int lines, bool flip)
{
    if (lines <= 0 || line_bytes <= 0) {
        return;
    }
    auto* s = static_cast<const uint8_t*>(src);
    std::ptrdiff_t step = src_pitch;
    if (flip) {
        // Reading starts at the last source line with a negated step. For example, pitch 100 and 3
        // lines read offsets 200, 100, then 0.
        s += std::ptrdiff_t(src_pitch) * (lines - 1);
        step = -step;
    }
    // A single copy needs contiguous lines running forward on both sides; a flip of a positive
    // pitch makes step negative and forces the line walk.
    if (line_bytes == step && dst_pitch == step && step >= 0) {
        std::memcpy(dst, s, std::size_t(line_bytes) * std::size_t(lines));
        return;
    }
    copy_lines(static_cast<uint8_t*>(dst), dst_pitch, s, step, line_bytes, lines);
}

void copy_bgr_to_rgb24(void* dst, std::ptrdiff_t dst_pitch, const void* src, std::ptrdiff_t src_pitch, int width,
                       int lines, int src_pixel_bytes)
{
    using line_func = void (*)(uint8_t*, const uint8_t*, int);
    // The kernel is chosen by source pixel size; any size other than 3 or 4 leaves it null.
    const line_func line = src_pixel_bytes == 3   ? img_filter::transform::bgr24_line_to_rgb24_c
                           : src_pixel_bytes == 4 ? img_filter::transform::bgrx32_line_to_rgb24_c
                                                  : nullptr;
    if (line == nullptr || width <= 0) {
        return;
    }
    auto* d = static_cast<uint8_t*>(dst);
    const auto* s = static_cast<const uint8_t*>(src);
    // The pointers advance by the pitches, which may be negative, so bottom-up layouts work too.
    for (int y = 0; y < lines; ++y, d += dst_pitch, s += src_pitch) {
        line(d, s, width);
    }
}

void fill_image(const img_descriptor& img, unsigned char value)
{
    if (has_subsampled_planes(img.fourcc)) {
        return;
    }
    // The byte count uses 64 bits before dividing by 8; a negative pitch makes the fill walk
    // upward from data.
    const int64_t n = int64_t(std::max(img.width, 0)) * get_bits_per_pixel(img.fourcc) / 8;
    for (int y = 0; y < img.height; ++y) {
        std::memset(img.data + std::ptrdiff_t(y) * img.pitch, value, std::size_t(n));
    }
}

}  // namespace img

namespace img_lib::helper {

void memcpy_image(const img::img_descriptor& dst, const img::img_descriptor& src)
{
    img::memcpy_image(dst, src);
}

}  // namespace img_lib::helper
