// What a kernel module publishes: its feature word and one getter per kind of operation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "pipeline/by_transform_matrix_internal.h"
#include "pipeline/img_transform_params.h"
#include "pipeline/img_types.h"
#include "pipeline/tonemapping.h"

namespace img {

// Selects the polarization visualisation; other values make the kernel do nothing.
enum class polarization_visualization : int32_t {
    reduced_adx = 2,
    minimum = 3,
    reduced_reflection = 4,
};

}  // namespace img

namespace img_filter::transform::by_edge {

struct options {
    img::color_matrix color_matrix;
    bool apply_color_matrix;
    bool smooth_green;
};

}  // namespace img_filter::transform::by_edge

// A plain converter kernel: (dst, src).
using transform_func = void (*)(img::img_descriptor dst, img::img_descriptor src);

// Twelve getters in fixed slot order. A getter returns a kernel for the types of a call,
// or null to decline; a null getter means the module has no kernels of that kind.
struct kernel_func_list {
    using by_matrix_kernel = void (*)(img::img_descriptor dst, img::img_descriptor src,
                                      const img_filter::transform::by_matrix::by_alg_options& opt);
    using by_edge_kernel = void (*)(img::img_descriptor dst, img::img_descriptor src,
                                    const img_filter::transform::by_edge::options& opt);
    using sharpness_denoise_kernel = void (*)(img::img_descriptor dst, img::img_descriptor src,
                                              int sharpness, int denoise);
    using tonemapping_kernel = void (*)(img::img_descriptor img,
                                        const img_filter::tonemapping::tonemapping_factors& factors,
                                        img_filter::tonemapping::detail::pow_lookup_table& table,
                                        void* scratch, uint32_t scratch_size);
    using k520_pixelfix_kernel = void (*)(img::img_descriptor img, void* scratch,
                                          uint32_t scratch_size);
    using image_transform_kernel = transform_func;
    using smooth_2x2_y8_kernel = void (*)(img::img_descriptor img);
    using whitebalance_kernel = void (*)(const img::img_descriptor& img, uint8_t r, uint8_t gr,
                                         uint8_t b, uint8_t gb);
    using y_params_kernel = void (*)(img::img_descriptor img, float brightness, float contrast);
    using uv_params_kernel = void (*)(img::img_descriptor img, float saturation, float hue);
    using pol_visualization_kernel = void (*)(img::img_descriptor dst, img::img_descriptor src,
                                              img::polarization_visualization mode);
    using pol_accumulate_kernel = void (*)(img::img_descriptor dst, img::img_descriptor src1,
                                           img::img_descriptor src2, img::img_descriptor src3);

    template <typename K> using pair_getter = K (*)(img::img_type dst, img::img_type src);
    template <typename K> using single_getter = K (*)(img::img_type img);

    uint32_t cpu_features;  // img::cpu::cpu_features bits of the module
    pair_getter<by_matrix_kernel> by_matrix;
    pair_getter<by_edge_kernel> by_edge;
    pair_getter<sharpness_denoise_kernel> sharpness_denoise;
    single_getter<tonemapping_kernel> tonemapping;
    single_getter<k520_pixelfix_kernel> k520_pixelfix;
    pair_getter<image_transform_kernel> image_transform;
    single_getter<smooth_2x2_y8_kernel> smooth_2x2_y8;
    single_getter<whitebalance_kernel> whitebalance;
    single_getter<y_params_kernel> y_params;
    single_getter<uv_params_kernel> uv_params;
    pair_getter<pol_visualization_kernel> pol_visualization;
    single_getter<pol_accumulate_kernel> pol_accumulate;
};

// Converter getters in the image-transform chains take their types by const reference.
using transform_func_getter = transform_func (*)(const img::img_type& dst, const img::img_type& src);

namespace img_pipe {

// A module's entry: answers "get_func_list" with its list function, anything else with null.
using module_entry_func = void* (*)(const char* name);
using get_func_list_func = kernel_func_list (*)();

constexpr int kernel_slot_count = 12;

// A module entry's answer: the list function for exactly "get_func_list", else null.
inline void* answer_get_func_list(const char* name, get_func_list_func list)
{
    if (name != nullptr && std::strcmp(name, "get_func_list") == 0) {
        return reinterpret_cast<void*>(list);
    }
    return nullptr;
}

// First kernel of a converter chain that accepts the pair; null getters are skipped.
template <size_t N>
transform_func first_accepting(const transform_func_getter (&chain)[N], const img::img_type& dst,
                               const img::img_type& src)
{
    for (transform_func_getter getter : chain) {
        if (getter == nullptr) {
            continue;
        }
        if (transform_func k = getter(dst, src)) {
            return k;
        }
    }
    return nullptr;
}

}  // namespace img_pipe
