// Images for the tests of the NEON neighbourhood kernels: a source view with two real lines of
// its own above and below it, of which the view's band flags allow some to be read, in a
// buffer that ends at an inaccessible page right after the last line the flags allow; and
// destinations that end at such a page.
#pragma once

#include <cstdint>

#include "debayer_reference.h"
#include "pipeline/img_types.h"
#include "test_image.h"

namespace kvr_test {

// w x h values of `sample` bytes in `planes` planes, random bytes throughout; two lines above
// every plane, and two below it where the flags allow them.
inline test_image band_source(int w, int h, int sample, uint32_t flags, unsigned seed, int planes = 1)
{
    const int below = (flags & img::lines_below_valid) ? 2 : 0;
    test_image img(0u, w, h,
                   {.sample = sample, .planes = planes, .lines_above = 2, .lines_below = below,
                    .memory = image_memory::page_end});
    img.fill_random(seed);
    return img;
}

// A destination of w x h pixels of `channels` values of `sample` bytes in `planes` planes,
// filled with `canary`.
inline test_image page_dst(int w, int h, int sample, int planes = 1, int channels = 1, uint8_t canary = 0x5a)
{
    return test_image(0u, w, h,
                      {.sample = sample, .channels = channels, .planes = planes, .fill = canary,
                       .memory = image_memory::page_end});
}

}  // namespace kvr_test
