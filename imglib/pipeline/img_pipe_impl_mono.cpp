// Mono, packed mono and packed YUV paths. Until they are built each path only opens its
// profiler section and leaves the destination as it was.
#include "pipeline/img_pipe_impl.h"
#include "pipeline/scope_profiler.h"

namespace img_pipe {

void transform_image_y800_to_y800(transform_state& state, const img::img_descriptor& dst,
                                  const img::img_descriptor& src, img::img_transform_params& params)
{
    scope_profiler::profiler_threaded p("transform_image_y800_to_y800", __LINE__);
    (void)state, (void)dst, (void)src, (void)params;
}

void transform_image_y800_to_rgb24(transform_state& state, const img::img_descriptor& dst,
                                   const img::img_descriptor& src, img::img_transform_params& params)
{
    scope_profiler::profiler_threaded p("transform_image_y800_to_rgb24", __LINE__);
    (void)state, (void)dst, (void)src, (void)params;
}

void transform_image_rle_y800_to_y800(transform_state& state, const img::img_descriptor& dst,
                                      const img::img_descriptor& src, img::img_transform_params& params)
{
    scope_profiler::profiler_threaded p("transform_image_rle_y800_to_y800", __LINE__);
    (void)state, (void)dst, (void)src, (void)params;
}

void transform_image_Mono16_to_Mono16(transform_state& state, const img::img_descriptor& dst,
                                      const img::img_descriptor& src, img::img_transform_params& params)
{
    scope_profiler::profiler_threaded p("transform_image_Mono16_to_Mono16", __LINE__);
    (void)state, (void)dst, (void)src, (void)params;
}

void transform_image_Mono10or12_to_Mono16(transform_state& state, const img::img_descriptor& dst,
                                          const img::img_descriptor& src, img::img_transform_params& params)
{
    scope_profiler::profiler_threaded p("transform_image_Mono10or12_to_Mono16", __LINE__);
    (void)state, (void)dst, (void)src, (void)params;
}

img::img_descriptor transform_fmt_to_yuv8p(transform_state& state, void* buffer, const img::img_descriptor& src,
                                           const img::img_transform_params& params)
{
    scope_profiler::profiler_threaded p("transform_fmt_to_yuv8p", __LINE__);
    (void)state, (void)buffer, (void)params;
    return src;
}

void transform_image_fmt_to_fmt_via_yuv8p(transform_state& state, const img::img_descriptor& dst,
                                          const img::img_descriptor& src, img::img_transform_params& params)
{
    scope_profiler::profiler_threaded p("transform_image_fmt_to_fmt_via_yuv8p", __LINE__);
    (void)state, (void)dst, (void)src, (void)params;
}

}  // namespace img_pipe
