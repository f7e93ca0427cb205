// The display's frame converter over the image library.
#pragma once

#include "pipeline/img_transform_params.h"
#include "pipeline/img_types.h"

namespace img_pipe {
struct transform_state;
}

namespace orvgx {

class mipos_img_helper {
public:
    mipos_img_helper();
    ~mipos_img_helper();
    mipos_img_helper(const mipos_img_helper&) = delete;
    mipos_img_helper& operator=(const mipos_img_helper&) = delete;

    // False when the library gave no transform state: nothing can be converted.
    bool usable() const { return state != nullptr; }

    // Converts src into dst. A bottom-up RGB destination ("BGR3", "BGR4",
    // "RGB6") is described upside down first, so the picture lands top-down in
    // dst's memory. The pipeline is set up again only when the type pair changes.
    void transform(img::img_descriptor dst, img::img_descriptor src);

private:
    img_pipe::transform_state* state = nullptr;
    img::img_type dst_type{};
    img::img_type src_type{};
    img::img_transform_params params{};
};

}  // namespace orvgx
