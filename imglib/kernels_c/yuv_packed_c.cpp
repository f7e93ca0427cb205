// Packed YUV to planar "YU8p" and back. Only whole groups are converted (a row ends at its
// last complete group), so a line is never read or written past its end.
#include "kernels_c/yuv_packed_c.h"
#include "pipeline/yuv_tools.h"

#include <cstddef>

namespace {

using img::fourcc;

using img::yuv::planes_of_line;
using planes = img::yuv::line_planes8;

uint8_t* line_of(const img::img_descriptor& img, int line)
{
    return img.data + std::ptrdiff_t(line) * img.pitch;
}

// Only the source size is checked; the converters take their line count and width from src.
bool valid(const img::img_descriptor& src)
{
    return src.width > 0 && src.height > 0;
}

}  // namespace

namespace img_filter::transform::yuv {

void yuy2_row_to_yuv8p_c(planes d, const uint8_t* __restrict s, int from, int to)
{
    // Group g is pixels 2g and 2g + 1, stored as Y0 U Y1 V. Integer division drops an odd trailing
    // pixel, so a to of 5 converts pixels 0..3.
    for (int g = from / 2; g < to / 2; ++g) {
        d.y[2 * g] = s[4 * g];
        d.y[2 * g + 1] = s[4 * g + 2];
        // The pair's single U and V go to both pixels, so the planes hold full-width chroma.
        d.u[2 * g] = d.u[2 * g + 1] = s[4 * g + 1];
        d.v[2 * g] = d.v[2 * g + 1] = s[4 * g + 3];
    }
}

void yuv8p_row_to_yuy2_c(uint8_t* __restrict d, planes s, int from, int to)
{
    for (int g = from / 2; g < to / 2; ++g) {
        d[4 * g] = s.y[2 * g];
        // The pair's two chroma samples are averaged with truncation; U 100 and 103 give 101.
        d[4 * g + 1] = uint8_t((s.u[2 * g] + s.u[2 * g + 1]) >> 1);
        d[4 * g + 2] = s.y[2 * g + 1];
        d[4 * g + 3] = uint8_t((s.v[2 * g] + s.v[2 * g + 1]) >> 1);
    }
}

void y411_row_to_yuv8p_c(planes d, const uint8_t* __restrict s, int from, int to)
{
    // Each group of four pixels takes six bytes, U Y0 Y1 V Y2 Y3, as the reads below index them.
    for (int g = from / 4; g < to / 4; ++g) {
        const uint8_t* p = s + 6 * g;
        uint8_t* yy = d.y + 4 * g;
        yy[0] = p[1];
        yy[1] = p[2];
        yy[2] = p[4];
        yy[3] = p[5];
        // The group's single U and V are repeated over its four pixels.
        for (int k = 0; k < 4; ++k) {
            d.u[4 * g + k] = p[0];
            d.v[4 * g + k] = p[3];
        }
    }
}

void yuv8p_row_to_y411_c(uint8_t* __restrict d, planes s, int from, int to)
{
    for (int g = from / 4; g < to / 4; ++g) {
        const int x = 4 * g;
        uint8_t* p = d + 6 * g;
        // The four chroma samples are summed and shifted by 2, a truncating mean: 10, 11, 11, 11
        // give 43 >> 2 = 10.
        p[0] = uint8_t((s.u[x] + s.u[x + 1] + s.u[x + 2] + s.u[x + 3]) >> 2);
        p[1] = s.y[x];
        p[2] = s.y[x + 1];
        p[3] = uint8_t((s.v[x] + s.v[x + 1] + s.v[x + 2] + s.v[x + 3]) >> 2);
        p[4] = s.y[x + 2];
        p[5] = s.y[x + 3];
    }
}

void transform_YUY2_to_YUV8p_c_v0(img::img_descriptor dst, img::img_descriptor src)
{
    if (!valid(src)) {
        return;
    }
    for (int y = 0; y < src.height; ++y) {
        // Each line is converted from column 0 to src.width into the plane pointers that
        // planes_of_line returns for dst line y.
        yuy2_row_to_yuv8p_c(planes_of_line(dst, y), line_of(src, y), 0, src.width);
    }
}

void transform_YUV8p_to_YUY2_c_v0(img::img_descriptor dst, img::img_descriptor src)
{
    if (!valid(src)) {
        return;
    }
    for (int y = 0; y < src.height; ++y) {
        yuv8p_row_to_yuy2_c(line_of(dst, y), planes_of_line(src, y), 0, src.width);
    }
}

void transform_Y411_to_YUV8p_c(img::img_descriptor dst, img::img_descriptor src)
{
    if (!valid(src)) {
        return;
    }
    for (int y = 0; y < src.height; ++y) {
        // This is the same row loop as the YUY2 case, with four-pixel groups.
        y411_row_to_yuv8p_c(planes_of_line(dst, y), line_of(src, y), 0, src.width);
    }
}

void transform_YUV8p_to_Y411_c(img::img_descriptor dst, img::img_descriptor src)
{
    if (!valid(src)) {
        return;
    }
    for (int y = 0; y < src.height; ++y) {
        yuv8p_row_to_y411_c(line_of(dst, y), planes_of_line(src, y), 0, src.width);
    }
}

namespace {

// The selectors require equal sizes and a width that is a multiple of the group, so the kernels
// never drop pixels; a Y411 width of 6 (6 % 4 = 2) is refused.
bool whole_groups(const img::img_type& dst, const img::img_type& src, int group)
{
    return dst.width == src.width && dst.height == src.height && src.width % group == 0;
}

}  // namespace

transform_func get_transform_YUY2_YUV8p_c(const img::img_type& dst, const img::img_type& src)
{
    // At most one direction can match, since one side must be "YU8p" and the other the packed
    // code.
    const bool to_planar = src.fourcc == fourcc("YUY2") && dst.fourcc == fourcc("YU8p");
    const bool to_packed = src.fourcc == fourcc("YU8p") && dst.fourcc == fourcc("YUY2");
    if (!(to_planar || to_packed) || !whole_groups(dst, src, 2)) {
        return nullptr;
    }
    return to_planar ? transform_YUY2_to_YUV8p_c_v0 : transform_YUV8p_to_YUY2_c_v0;
}

transform_func get_transform_Y411_YUV8p_c(const img::img_type& dst, const img::img_type& src)
{
    const bool to_planar = src.fourcc == fourcc("Y411") && dst.fourcc == fourcc("YU8p");
    const bool to_packed = src.fourcc == fourcc("YU8p") && dst.fourcc == fourcc("Y411");
    if (!(to_planar || to_packed) || !whole_groups(dst, src, 4)) {
        return nullptr;
    }
    return to_planar ? transform_Y411_to_YUV8p_c : transform_YUV8p_to_Y411_c;
}

}  // namespace img_filter::transform::yuv
