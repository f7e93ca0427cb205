// Mono, packed mono and packed YUV paths: mono corrections in place, then a copy, a sharpened
// copy or a conversion; packed YUV goes through a planar 8-bit intermediate in scratch.
#include "pipeline/filter_dispatch.h"
#include "pipeline/img_pipe_impl.h"
#include "pipeline/img_pipe_path_rules.h"
#include "pipeline/memcpy_image.h"
#include "pipeline/scope_profiler.h"

namespace img_pipe {
namespace {

using img::fourcc;
using path_rules::same_size;
using path_rules::scratch_holds;
using path_rules::sharpen;

// `image` moved into the scratch with lines of `line_bytes` and no gap: the scratch is sized
// by width and height, not by the pitch of the caller's buffer.
img::img_descriptor packed_copy_at(img::img_descriptor image, uint8_t* data, int line_bytes)
{
    image.data = data;
    image.pitch = line_bytes;
    // Bytes of the whole copy. A 640x480 8-bit picture with line_bytes 640 gives 307200, the
    // amount the callers check the scratch against.
    image.buffer_size = image.height * line_bytes;
    image.plane_stride = 0;
    return image;
}

// Mono corrections on src in place, then a copy or a sharpened copy into dst.
void mono_to_same(transform_state& state, const img::img_descriptor& dst, const img::img_descriptor& src,
                  img::img_transform_params& params)
{
    // The corrections write into src's own pixels, so the caller's buffer changes even though the
    // descriptor is const. They get the whole scratch because nothing else lives in it yet.
    transform_helper::apply_yXX_mono_inplace_params(state, src, params, state.scratch_data(),
                                                    state.scratch_size());
    if (sharpen(params)) {
        // The sharpened copy reads the already corrected src, so corrections always come before
        // sharpening.
        transform_helper::apply_sharpness_denoise(state, dst, src, params);
    } else {
        img::memcpy_image(dst, src);
    }
}

}  // namespace

void transform_mono8_to_rgb(transform_state& state, const img::img_descriptor& dst, const img::img_descriptor& src,
                            img::img_transform_params& params, uint8_t* scratch, uint32_t scratch_size)
{
    // The corrections run first, over the whole scratch given. The sharpened copy below reuses
    // that scratch only after they have finished.
    transform_helper::apply_yXX_mono_inplace_params(state, src, params, scratch, scratch_size);
    img::img_descriptor image = src;
    if (sharpen(params)) {
        // The product is taken in 64 bits so that a size such as 65536 by 65536 cannot wrap to 0
        // and pass. Too small a scratch returns with dst unwritten.
        if (uint64_t(scratch_size) < uint64_t(src.width) * uint64_t(src.height)) {
            return;
        }
        // The sharpened picture lives in the scratch with lines of width bytes, one byte per
        // pixel, and becomes the source of the conversion below.
        image = packed_copy_at(src, scratch, src.width);
        transform_helper::apply_sharpness_denoise(state, image, src, params);
    }
    functions::transform_image(state, dst, image);
}

void transform_image_y800_to_y800(transform_state& state, const img::img_descriptor& dst,
                                  const img::img_descriptor& src, img::img_transform_params& params)
{
    scope_profiler::profiler_threaded p("transform_image_y800_to_y800", __LINE__);
    // A size mismatch or an empty picture returns at once: dst is not written and src is not
    // corrected.
    if (same_size(dst, src)) {
        mono_to_same(state, dst, src, params);
    }
}

void transform_image_Mono16_to_Mono16(transform_state& state, const img::img_descriptor& dst,
                                      const img::img_descriptor& src, img::img_transform_params& params)
{
    scope_profiler::profiler_threaded p("transform_image_Mono16_to_Mono16", __LINE__);
    if (same_size(dst, src)) {
        mono_to_same(state, dst, src, params);
    }
}

void transform_image_y800_to_rgb24(transform_state& state, const img::img_descriptor& dst,
                                   const img::img_descriptor& src, img::img_transform_params& params)
{
    scope_profiler::profiler_threaded p("transform_image_y800_to_rgb24", __LINE__);
    if (same_size(dst, src)) {
        // The whole state scratch goes to the mono-to-RGB step, which may use its first
        // width*height bytes for a sharpened copy.
        transform_mono8_to_rgb(state, dst, src, params, state.scratch_data(), state.scratch_size());
    }
}

void transform_image_rle_y800_to_y800(transform_state& state, const img::img_descriptor& dst,
                                      const img::img_descriptor& src, img::img_transform_params& params)
{
    scope_profiler::profiler_threaded p("transform_image_rle_y800_to_y800", __LINE__);
    if (!same_size(dst, src)) {
        return;
    }
    // Without sharpening the frame is decoded straight into dst and corrected there, so the whole
    // scratch is free for the corrections.
    if (!sharpen(params)) {
        functions::unpack_rle_compressed(state, dst, src);
        transform_helper::apply_yXX_mono_inplace_params(state, dst, params, state.scratch_data(),
                                                        state.scratch_size());
        return;
    }
    // One byte per decoded pixel: 1920x1080 gives 2073600 bytes, which the scratch must hold
    // before anything is written.
    const uint32_t plane = uint32_t(dst.width) * uint32_t(dst.height);
    if (!scratch_holds(state, plane)) {
        return;
    }
    // The decoded copy fills the start of the scratch; the corrections get what follows it.
    const img::img_descriptor decoded = packed_copy_at(dst, state.scratch_data(), dst.width);
    functions::unpack_rle_compressed(state, decoded, src);
    transform_helper::apply_yXX_mono_inplace_params(state, decoded, params, state.scratch_data() + plane,
                                                    state.scratch_size() - plane);
    // With sharpening only this step writes dst, so a scratch too small above leaves dst
    // untouched.
    transform_helper::apply_sharpness_denoise(state, dst, decoded, params);
}

void transform_image_Mono10or12_to_Mono16(transform_state& state, const img::img_descriptor& dst,
                                          const img::img_descriptor& src, img::img_transform_params& params)
{
    scope_profiler::profiler_threaded p("transform_image_Mono10or12_to_Mono16", __LINE__);
    if (!same_size(dst, src)) {
        return;
    }
    img::img_descriptor target = dst;
    uint8_t* scratch = state.scratch_data();
    uint32_t scratch_size = state.scratch_size();
    if (sharpen(params)) {
        // Two bytes per 16-bit sample: 1280x1024 needs 2621440 scratch bytes for the unpacked
        // copy.
        const uint32_t bytes = uint32_t(src.height) * 2u * uint32_t(src.width);
        if (!scratch_holds(state, bytes)) {
            return;
        }
        target = packed_copy_at(src, scratch, 2 * src.width);
        // Described as 16-bit mono with no flags, whatever src carried, so the unpack below writes
        // Y16 samples into the copy.
        target.fourcc = fourcc("Y16 ");
        target.flags = 0;
        // The corrections are given only the scratch after the copy, so they cannot overwrite the
        // unpacked samples they work on.
        scratch += bytes;
        scratch_size -= bytes;
    }
    functions::transform_image(state, target, src);
    transform_helper::apply_yXX_mono_inplace_params(state, target, params, scratch, scratch_size);
    if (sharpen(params)) {
        transform_helper::apply_sharpness_denoise(state, dst, target, params);
    }
}

img::img_descriptor transform_fmt_to_yuv8p(transform_state& state, void* buffer, const img::img_descriptor& src,
                                           const img::img_transform_params& params)
{
    scope_profiler::profiler_threaded p("transform_fmt_to_yuv8p", __LINE__);
    img::img_descriptor yuv{};
    yuv.fourcc = fourcc("YU8p");
    yuv.width = src.width;
    yuv.height = src.height;
    yuv.pitch = src.width;
    // Three planes of one byte per pixel, back to back: 640x480 gives a plane_stride of 307200 and
    // a buffer of 921600.
    yuv.plane_stride = src.height * src.width;
    yuv.buffer_size = 3 * yuv.plane_stride;
    yuv.data = static_cast<uint8_t*>(buffer);
    // Only Y411, YUY2 and the four 8-bit Bayer codes are converted. Any other source leaves the
    // buffer unwritten, though the descriptor is still returned.
    const uint32_t s = src.fourcc;
    if (s == fourcc("Y411") || s == fourcc("YUY2")) {
        functions::transform_image(state, yuv, src);
        transform_helper::apply_img_y_or_yuv_params(state, yuv, params);
    } else if (s == fourcc("BA81") || s == fourcc("RGGB") || s == fourcc("GRBG") || s == fourcc("GBRG")) {
        transform_by_to_out(state, yuv, src, params);
    }
    return yuv;
}

void transform_image_fmt_to_fmt_via_yuv8p(transform_state& state, const img::img_descriptor& dst,
                                          const img::img_descriptor& src, img::img_transform_params& params)
{
    scope_profiler::profiler_threaded p("transform_image_fmt_to_fmt_via_yuv8p", __LINE__);
    if (!same_size(dst, src)) {
        return;
    }
    // Any parameter away from its default needs the planar round trip. Brightness 0, contrast 0,
    // saturation 1, hue 0, gamma 1 and no sharpening means a plain copy.
    const bool adjust = params.brightness != 0 || params.contrast != 0 || params.saturation != 1.0f ||
                        params.hue != 0.0f || sharpen(params) || params.gamma != 1.0f;
    if (!adjust) {
        img::memcpy_image(dst, src);
        return;
    }
    // Three width*height planes, twice that when a sharpened copy follows. 640x480 needs 921600
    // bytes, or 1843200 with sharpening, counted in 64 bits so large sizes cannot wrap.
    const uint64_t planes = 3ull * uint64_t(src.width) * uint64_t(src.height);
    if (!scratch_holds(state, sharpen(params) ? 2 * planes : planes)) {
        return;
    }
    img::img_descriptor yuv = transform_fmt_to_yuv8p(state, state.scratch_data(), src, params);
    if (sharpen(params)) {
        img::img_descriptor sharpened = yuv;
        // The sharpened planes sit right after the first intermediate, so the sharpener never
        // reads and writes the same bytes.
        sharpened.data = state.scratch_data() + yuv.buffer_size;
        transform_helper::apply_sharpness_denoise(state, sharpened, yuv, params);
        yuv = sharpened;
    }
    scope_profiler::profiler_threaded out("transform_yuvXp_to_out", __LINE__);
    functions::transform_image(state, dst, yuv);
}

}  // namespace img_pipe
