// Two recording kernel modules for dispatch tests: a "NEON" one (feature word 2) whose
// getters decline images narrower than 32 pixels and lack the k520 and polarization slots,
// and a "portable" one (feature word 1) that serves every slot.
#pragma once

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "pipeline/function_loader.h"
#include "pipeline/kernel_func_list.h"

namespace fake_modules {

// Each value is also the template argument M, so every kernel and getter instantiation knows which
// fake it belongs to and names itself through module_name.
enum module_id { neon = 0, portable = 1 };

// One entry for each getter question or kernel run. Getters leave dst and src empty, and each
// kernel fills only the fields its slot takes, so the others stay at their zero defaults.
struct record {
    std::string what;  // "get:neon:by_edge" for a getter, "run:portable:by_edge" for a kernel
    img::img_descriptor dst;
    img::img_descriptor src;
    float f1 = 0, f2 = 0;
    int i1 = 0, i2 = 0;
    uint8_t bytes[4] = {};
    img_filter::transform::by_matrix::by_alg_options matrix_options{};
    img_filter::transform::by_edge::options edge_options{};
};

// The function-local statics give one mutex and one list, shared by every instantiation of both
// fakes and built on first use.
inline std::mutex& records_mutex()
{
    static std::mutex m;
    return m;
}

inline std::vector<record>& records()
{
    static std::vector<record> r;
    return r;
}

// Appends under the lock, so records from kernels running on several threads at once are not lost.
// Their order between threads is whatever the locking gives.
inline void add(record r)
{
    std::lock_guard lock(records_mutex());
    records().push_back(std::move(r));
}

// Hands back everything recorded so far and leaves an empty list behind, so each test sees only
// the calls made since its last take.
inline std::vector<record> take()
{
    std::lock_guard lock(records_mutex());
    return std::exchange(records(), {});
}

// Only the record names, in order.
inline std::vector<std::string> take_names()
{
    std::vector<std::string> out;
    for (const auto& r : take()) {
        out.push_back(r.what);
    }
    return out;
}

// Any value other than neon is named "portable".
inline const char* module_name(int m)
{
    return m == neon ? "neon" : "portable";
}

// For example, run_name(neon, "by_edge") gives "run:neon:by_edge", the same text a test compares
// against.
inline std::string run_name(int m, const char* slot)
{
    return std::string("run:") + module_name(m) + ":" + slot;
}

// The fake portable module declines this one pair in its image-transform slot.
inline bool declined_pair(const img::img_type& dst, const img::img_type& src)
{
    return src.fourcc == img::fourcc("YUY2") && dst.fourcc == img::fourcc("BGR3");
}

// These kernels touch no pixels. Each stores its arguments in a record, so tests can check which
// module ran and what it was given.
template <int M> void k_by_matrix(img::img_descriptor d, img::img_descriptor s,
                                  const img_filter::transform::by_matrix::by_alg_options& o)
{
    record r{run_name(M, "by_matrix"), d, s};
    r.matrix_options = o;
    add(r);
}
template <int M> void k_by_edge(img::img_descriptor d, img::img_descriptor s,
                                const img_filter::transform::by_edge::options& o)
{
    record r{run_name(M, "by_edge"), d, s};
    r.edge_options = o;
    add(r);
}
template <int M> void k_sharpness(img::img_descriptor d, img::img_descriptor s, int sh, int dn)
{
    record r{run_name(M, "sharpness_denoise"), d, s};
    r.i1 = sh;
    r.i2 = dn;
    add(r);
}
// Only the factors' scale and exponent and the scratch size are kept. The lookup table and the
// scratch pointer are ignored.
template <int M> void k_tonemapping(img::img_descriptor i, const img_filter::tonemapping::tonemapping_factors& f,
                                    img_filter::tonemapping::detail::pow_lookup_table&, void*, uint32_t size)
{
    record r{run_name(M, "tonemapping"), i, {}};
    r.f1 = f.scale;
    r.f2 = f.exponent;
    r.i1 = int(size);
    add(r);
}
template <int M> void k_k520(img::img_descriptor i, void*, uint32_t size)
{
    record r{run_name(M, "k520_pixelfix"), i, {}};
    r.i1 = int(size);
    add(r);
}
template <int M> void k_transform(img::img_descriptor d, img::img_descriptor s)
{
    add({run_name(M, "image_transform"), d, s});
}
template <int M> void k_smooth(img::img_descriptor i)
{
    add({run_name(M, "smooth_2x2_y8"), i, {}});
}
// The four bytes are stored in argument order: r0, gr, b, gb.
template <int M> void k_wb(const img::img_descriptor& i, uint8_t r0, uint8_t gr, uint8_t b, uint8_t gb)
{
    record r{run_name(M, "whitebalance"), i, {}};
    const uint8_t v[4] = {r0, gr, b, gb};
    std::memcpy(r.bytes, v, 4);
    add(r);
}
template <int M> void k_y(img::img_descriptor i, float b, float c)
{
    record r{run_name(M, "y_params"), i, {}};
    r.f1 = b;
    r.f2 = c;
    add(r);
}
template <int M> void k_uv(img::img_descriptor i, float s, float h)
{
    record r{run_name(M, "uv_params"), i, {}};
    r.f1 = s;
    r.f2 = h;
    add(r);
}
template <int M> void k_pol_vis(img::img_descriptor d, img::img_descriptor s, img::polarization_visualization v)
{
    record r{run_name(M, "pol_visualization"), d, s};
    r.i1 = int(v);
    add(r);
}
template <int M> void k_pol_accu(img::img_descriptor d, img::img_descriptor s1, img::img_descriptor,
                                 img::img_descriptor)
{
    add({run_name(M, "pol_accumulate"), d, s1});
}

// Getters: record the question, then decline narrow images for the NEON module.
template <int M, const char* Slot, auto Kernel> auto pair_get(img::img_type dst, img::img_type src)
{
    // The question is recorded before any decline, so a declined request still appears. A NEON
    // getter asked about a 16-pixel-wide source records "get:neon:<slot>" and then returns null.
    add({std::string("get:") + module_name(M) + ":" + Slot, {}, {}});
    using K = decltype(Kernel);
    if (M == neon && src.width < 32) {
        return K(nullptr);
    }
    // For the portable fake only the pair named by declined_pair is refused; width plays no part
    // here.
    if (M == portable && declined_pair(dst, src)) {
        return K(nullptr);
    }
    return Kernel;
}
// Images are judged with the same NEON width rule as pair_get, and there is no pair check.
template <int M, const char* Slot, auto Kernel> auto single_get(img::img_type img)
{
    add({std::string("get:") + module_name(M) + ":" + Slot, {}, {}});
    using K = decltype(Kernel);
    if (M == neon && img.width < 32) {
        return K(nullptr);
    }
    return Kernel;
}

// A const char* template argument must point to an object with static storage, and a string
// literal cannot be used. Each slot name is therefore a named array.
inline constexpr char s_by_matrix[] = "by_matrix", s_by_edge[] = "by_edge", s_sharp[] = "sharpness_denoise",
                      s_tone[] = "tonemapping", s_k520[] = "k520_pixelfix", s_transform[] = "image_transform",
                      s_smooth[] = "smooth_2x2_y8", s_wb[] = "whitebalance", s_y[] = "y_params",
                      s_uv[] = "uv_params", s_vis[] = "pol_visualization", s_accu[] = "pol_accumulate";

// The list is value-initialised, so any slot not assigned below stays null.
template <int M> kernel_func_list make_list()
{
    kernel_func_list l{};
    l.cpu_features = M == neon ? 2u : 1u;
    l.by_matrix = pair_get<M, s_by_matrix, &k_by_matrix<M>>;
    l.by_edge = pair_get<M, s_by_edge, &k_by_edge<M>>;
    l.sharpness_denoise = pair_get<M, s_sharp, &k_sharpness<M>>;
    l.tonemapping = single_get<M, s_tone, &k_tonemapping<M>>;
    l.image_transform = pair_get<M, s_transform, &k_transform<M>>;
    l.smooth_2x2_y8 = single_get<M, s_smooth, &k_smooth<M>>;
    l.whitebalance = single_get<M, s_wb, &k_wb<M>>;
    l.y_params = single_get<M, s_y, &k_y<M>>;
    l.uv_params = single_get<M, s_uv, &k_uv<M>>;
    // The NEON list keeps these three slots null, so the NEON fake never offers them.
    if (M == portable) {
        l.k520_pixelfix = single_get<M, s_k520, &k_k520<M>>;
        l.pol_visualization = pair_get<M, s_vis, &k_pol_vis<M>>;
        l.pol_accumulate = single_get<M, s_accu, &k_pol_accu<M>>;
    }
    return l;
}

// Each call builds a new list; nothing is cached between calls.
template <int M> kernel_func_list get_list()
{
    return make_list<M>();
}

// Only the name "get_func_list" is answered, with get_list<M>'s address cast to void*. Every other
// name gives null.
template <int M> void* entry(const char* name)
{
    if (std::strcmp(name, "get_func_list") != 0) {
        return nullptr;
    }
    return reinterpret_cast<void*>(&get_list<M>);
}

// Registers the NEON fake first and the portable fake second; the built-in modules are
// then left out, as the list is no longer empty.
inline void register_both()
{
    // call_once makes repeated calls, from any test or thread, register the two fakes only once.
    static std::once_flag once;
    std::call_once(once, [] {
        img_pipe::modules::register_module_for_test(8, entry<neon>);
        img_pipe::modules::register_module_for_test(1, entry<portable>);
    });
}

}  // namespace fake_modules
