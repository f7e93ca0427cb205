// A display mode as the application sees it.
#pragma once

namespace orvgx {

struct gfx_mode {
    int width = 0;
    int height = 0;
    int refresh = 0;

    friend bool operator==(const gfx_mode&, const gfx_mode&) = default;
};

}  // namespace orvgx
