// Empia pattern fix: each cell position raised to the level of the brightest one.
#include "pipeline/empia_fix.h"

#include <algorithm>

namespace img::empia_fix {
namespace {

// Four gain bytes of 64 each, that is 1.0 at every position.
constexpr uint32_t unity = 0x40404040u;

uint32_t gains_from(const auto_alg::auto_sample_points& pts)
{
    // An empty sample set returns unity before any division by the count.
    if (pts.count <= 0) return unity;
    uint64_t r = 0, gr = 0, b = 0, gb = 0, g = 0;
    for (int i = 0; i < pts.count; ++i) {
        const auto& p = pts.points[i];
        r += p.r;
        gr += p.gr;
        b += p.b;
        gb += p.gb;
        g += p.g;
    }
    const uint64_t n = uint64_t(pts.count);
    // Indices 0..3 are r, gr, b, gb. The fifth mean, g, only takes part in the zero check.
    const uint64_t mean[5] = {r / n, gr / n, b / n, gb / n, g / n};
    // Any zero mean returns unity, which also keeps the divisions below from dividing by zero.
    if (std::find(mean, mean + 5, 0u) != mean + 5) return unity;
    // Only the four cell means count. The brightest gets 64 and darker ones more; means 100, 200,
    // 100, 200 give gains 128, 64, 128, 64, packed 0x40804080.
    const uint64_t top = *std::max_element(mean, mean + 4);
    uint32_t out = 0;
    for (int k = 0; k < 4; ++k) {
        // An 8-bit gain: a quotient above 255 saturates rather than wrapping to a dark site.
        const uint64_t gain = std::min<uint64_t>(64 * top / mean[k], 255);
        out |= uint32_t(gain) << (8 * k);
    }
    return out;
}

}  // namespace

namespace detail {

uint32_t calc_empia_y8_wb_values(const img::img_descriptor& img, auto_alg::auto_sample_points& pts)
{
    // A copy of the descriptor relabelled "RGGB" goes to the 8-bit Bayer sampler, which fills pts;
    // the caller's descriptor keeps its code.
    img::img_descriptor bayer = img;
    bayer.fourcc = img::fourcc("RGGB");
    auto_alg::auto_sample_by8img(bayer, pts);
    return gains_from(pts);
}

uint32_t calc_empia_y16_wb_values(const img::img_descriptor& img, auto_alg::auto_sample_points& pts)
{
    // The same for 16-bit samples, with the copy relabelled "RG16".
    img::img_descriptor bayer = img;
    bayer.fourcc = img::fourcc("RG16");
    auto_alg::auto_sample_by16img(bayer, pts);
    return gains_from(pts);
}

}  // namespace detail

uint32_t calc_empia_wb_values(const img::img_descriptor& img, auto_alg::auto_sample_points& pts)
{
    // Only "Y16 " and "Y800" are sampled; every other code returns unity and leaves pts untouched.
    if (img.fourcc == img::fourcc("Y16 ")) return detail::calc_empia_y16_wb_values(img, pts);
    if (img.fourcc == img::fourcc("Y800")) return detail::calc_empia_y8_wb_values(img, pts);
    return unity;
}

}  // namespace img::empia_fix
