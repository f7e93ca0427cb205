// The display's frame converter over the image library.
#include "img_helper.h"

#include "pipeline/img_transform_pipe.h"


namespace orvgx {
namespace {

img::img_type type_of(const img::img_descriptor& d)
{
    return img::img_type{d.fourcc, d.width, d.height, d.buffer_size};
}

bool same_type(const img::img_type& a, const img::img_type& b)
{
    return a.fourcc == b.fourcc && a.width == b.width && a.height == b.height && a.buffer_size == b.buffer_size;
}

}  // namespace

mipos_img_helper::mipos_img_helper() : state(img::allocate_transform_state())
{
    params.thread_count = 4;
}

mipos_img_helper::~mipos_img_helper()
{
    img::deallocate_transform_state(state);
}

void mipos_img_helper::transform(img::img_descriptor dst, img::img_descriptor src)
{
    if (!state)
        return;
    // The library writes RGB bottom-up and the screen is top-down: the view is turned
    // here and the pipeline's own turn puts the picture upright in memory.
    if (img::is_rgb_fourcc(dst.fourcc))
        dst = img::upside_down(dst);
    const img::img_type dt = type_of(dst);
    const img::img_type st = type_of(src);
    if (!same_type(dt, dst_type) || !same_type(st, src_type)) {
        img::setup_transform_pipe(*state, dt, st);
        dst_type = dt;
        src_type = st;
    }
    img::transform_pipe(dst, src, params, *state);
}

}  // namespace orvgx
