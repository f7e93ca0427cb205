// Bayer to RGB and Bayer to raw single-channel paths. Until they are built each path only
// opens its profiler section and leaves the destination as it was.
#include "pipeline/img_pipe_impl.h"
#include "pipeline/scope_profiler.h"

namespace img_pipe {

void transform_image_by8_or_rleby8_to_rgb(transform_state& state, img::img_descriptor dst, img::img_descriptor src,
                                          img::img_transform_params& params)
{
    scope_profiler::profiler_threaded p("transform_image_by8_or_rleby8_to_rgb", __LINE__);
    (void)state, (void)dst, (void)src, (void)params;
}

void transform_image_by10or12or16_to_rgb(transform_state& state, const img::img_descriptor& dst,
                                         img::img_descriptor src, img::img_transform_params& params)
{
    scope_profiler::profiler_threaded p("transform_image_by10or12or16_to_rgb", __LINE__);
    (void)state, (void)dst, (void)src, (void)params;
}

void transform_image_byXX_to_yXX_raw(transform_state& state, const img::img_descriptor& dst,
                                     const img::img_descriptor& src, const img::img_transform_params& params)
{
    scope_profiler::profiler_threaded p("transform_image_byXX_to_yXX_raw", __LINE__);
    (void)state, (void)dst, (void)src, (void)params;
}

}  // namespace img_pipe
