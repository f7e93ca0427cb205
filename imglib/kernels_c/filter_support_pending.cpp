// Stand-ins for filter support not built yet; each does nothing (or reports "no change")
// until its own unit replaces it, when its definition here is deleted.
#include "pipeline/filter_support_pending.h"

namespace img::empia_fix {
uint32_t calc_empia_wb_values(const img::img_descriptor& img, auto_alg::auto_sample_points& pts)
{
    (void)img;
    pts.count = 0;
    return 0x40404040u;
}
}  // namespace img::empia_fix
