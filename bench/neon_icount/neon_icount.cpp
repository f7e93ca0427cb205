// Instructions per output pixel of the NEON kernels next to their portable twins and memcpy,
// counted under qemu-arm by icount_plugin (see run): deterministic and independent of the data.
//
// Each figure is one counted call after one uncounted warm-up, less the count of an empty
// window. With --cross-check the program instead counts a few windows on a 1920x64 strip, for
// comparison with qemu's own instruction trace.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "kernels_c/by8_edge_c.h"
#include "kernels_c/dll_export_c.h"
#include "kernels_neon/dll_export_neon.h"
#include "kernels_neon/neon_getters.h"
#include "kernels_c/sharpness_denoise_c.h"
#include "kernels_neon/neon_kernels.h"
#include "pipeline/img_transform_pipe.h"

// kvr_icount_svc(what, fd, number): the marker system call. Its own symbol lets a trace find
// the svc: it is the third instruction of every call.
extern "C" void kvr_icount_svc(int what, int fd, int number);
// Under the ARM EABI the system call number travels in r7, which the caller expects preserved, so
// r7 is pushed before r2 is moved into it. `what` and `fd` are already in r0 and r1, where the
// plugin reads them as a1 and a2. The svc is therefore the third instruction of the function. Its
// return value, whatever qemu answers for the unknown number, is ignored.
asm(R"(
    .text
    .arm
    .align 2
    .global kvr_icount_svc
    .type kvr_icount_svc, %function
kvr_icount_svc:
    push {r7, lr}
    mov r7, r2
    svc #0
    pop {r7, pc}
    .size kvr_icount_svc, . - kvr_icount_svc
)");

namespace {

// Must equal KVR_ICOUNT_SYSCALL in the plugin, or the plugin never sees a marker and every count
// comes back empty.
constexpr int marker_syscall = 0x4b56;  // as in icount_plugin.c

// Windows of counted instructions; the plugin writes each count into a pipe.
class counter {
public:
    // One pipe serves every window: the plugin writes into fds_[1] through the guest descriptor,
    // and raw() reads fds_[0].
    counter()
    {
        // On failure both descriptors stay -1, so the plugin's write and the read in raw() both
        // fail, and calibrate() reports that nothing counts.
        if (pipe(fds_) != 0) {
            std::perror("pipe");
            return;
        }
        // Without a plugin nothing is ever written, and a blocking read would hang forever.
        // Non-blocking, the read fails at once and raw() returns nullopt.
        fcntl(fds_[0], F_SETFL, O_NONBLOCK);
    }

    // Counts the empty window that net() subtracts; false when no plugin is counting.
    bool calibrate()
    {
        // The empty window still contains the marker's own instructions: the return from the
        // opening call, the setup of the closing call, and its push, mov and svc. net() removes
        // exactly this amount.
        empty_ = raw([] {});
        return empty_.has_value();
    }

    // The instructions `f` executes, or nothing when no plugin is counting.
    std::optional<uint64_t> raw(const std::function<void()>& f)
    {
        // The window opens at this svc and closes at the next one, so `f` and the marker overhead
        // between them are all that is counted.
        kvr_icount_svc(0, fds_[1], marker_syscall);
        f();
        kvr_icount_svc(1, fds_[1], marker_syscall);
        uint64_t n = 0;
        // Exactly one uint64 arrives per closed window. A short or failed read, including EAGAIN
        // when no plugin wrote, means the window was not counted.
        if (read(fds_[0], &n, sizeof n) != ssize_t(sizeof n)) {
            return std::nullopt;
        }
        return n;
    }

    // After one uncounted call, the instructions of one call less those of an empty window.
    std::optional<uint64_t> net(const std::function<void()>& f)
    {
        // The warm-up runs outside any window, so work done only on a first call, such as the
        // tone-mapping table, stays out of the count.
        f();
        const auto n = raw(f);
        if (!n || !empty_) {
            return std::nullopt;
        }
        // For example, a raw count of 6,220,840 with an empty window of 40 gives 6,220,800.
        return *n - *empty_;
    }

private:
    int fds_[2] = {-1, -1};
    // Stays empty until calibrate() succeeds, and net() yields nothing while it is empty.
    std::optional<uint64_t> empty_;
};

struct image {
    std::vector<uint8_t> bytes;
    img::img_descriptor d{};

    // The buffer holds w*h*bytes_per_sample*planes bytes, e.g. 1920*1080*3*1 = 6,220,800 for
    // "BGR3".
    image(const char (&code)[5], int w, int h, int bytes_per_sample, int planes, uint32_t flags = 0)
        : bytes(std::size_t(w) * h * bytes_per_sample * planes)
    {
        // Seeded from the geometry, so every run fills an image with the same bytes.
        std::mt19937 rng(w + h + planes);
        for (auto& b : bytes) {
            b = uint8_t(rng());
        }
        // The pitch is w*bytes_per_sample; callers with packed formats overwrite it afterwards.
        d = img::make_view(img::fourcc(code), w, h, bytes.data(), w * bytes_per_sample, flags);
        // Covers every plane, not just the first one that the view starts at.
        d.buffer_size = int32_t(bytes.size());
        // Planes lie back to back, e.g. 1920*1080*1 = 2,073,600 bytes apart for "YU8p". A zero
        // stride marks a single plane.
        d.plane_stride = planes > 1 ? w * h * bytes_per_sample : 0;
    }
};

std::string per_pixel(std::optional<uint64_t> n, double pixels)
{
    if (!n) {
        return "n/a";
    }
    char s[32];
    // For example, 20,736,000 instructions over 2,073,600 pixels prints 10.000.
    std::snprintf(s, sizeof s, "%.3f", double(*n) / pixels);
    return s;
}

std::string ratio(std::optional<uint64_t> a, std::optional<uint64_t> b)
{
    // "n/a" when either side was not counted, or when the divisor is zero.
    if (!a || !b || *b == 0) {
        return "n/a";
    }
    char s[32];
    std::snprintf(s, sizeof s, "%.3f", double(*a) / double(*b));
    return s;
}

// The options passed to every by_edge demosaic call below, for both the NEON and the portable
// kernels.
const img_filter::transform::by_edge::options plain{img::default_color_matrix, false, false};

// The two counted calls of a row; an absent kernel counts as nothing.
struct row {
    const char* name;
    // An empty std::function marks a kernel the list did not provide.
    std::function<void()> neon, portable;
};

struct counts {
    std::optional<uint64_t> neon, portable;
};

counts print_row(counter& c, const row& r, double pixels)
{
    // NEON is counted first, then portable, each after its own warm-up inside net(); an absent
    // kernel is never called and prints "n/a".
    const auto n = r.neon ? c.net(r.neon) : std::nullopt;
    const auto p = r.portable ? c.net(r.portable) : std::nullopt;
    std::printf("%-34s %10s %10s %10s\n", r.name, per_pixel(n, pixels).c_str(),
                per_pixel(p, pixels).c_str(), ratio(n, p).c_str());
    return {n, p};
}

std::string difference(std::optional<uint64_t> a, std::optional<uint64_t> b)
{
    // Signed, so a second count smaller than the first shows as a negative difference.
    return a && b ? std::to_string(int64_t(*a) - int64_t(*b)) : "n/a";
}

// The lambda holds references to the images, so they must outlive it; here both live until table()
// returns.
std::function<void()> converter(transform_func k, const image& dst, const image& src)
{
    if (k == nullptr) {
        return {};
    }
    return [k, &dst, &src] { k(dst.d, src.d); };
}

std::function<void()> demosaic(kernel_func_list::by_edge_kernel k, const image& dst, const image& src)
{
    if (k == nullptr) {
        return {};
    }
    return [k, &dst, &src] { k(dst.d, src.d, plain); };
}

// Hue 0.1 so the counted calls take the combined colour path.
const img_filter::transform::by_matrix::by_alg_options hue_shift{img::default_color_matrix, false, 0.0f, 0.0f, 1.0f,
                                                                 0.1f};

std::function<void()> matrix_demosaic(kernel_func_list::by_matrix_kernel k, const image& dst, const image& src)
{
    if (k == nullptr) {
        return {};
    }
    return [k, &dst, &src] { k(dst.d, src.d, hue_shift); };
}

// In-place filters on `img`, an absent kernel counting as nothing.
template <class Kernel, class... Args> std::function<void()> in_place(Kernel k, const image& img, Args... args)
{
    if (k == nullptr) {
        return {};
    }
    return [k, &img, args...] { k(img.d, args...); };
}

// Tone mapping in place with a table built by the uncounted warm-up call.
std::function<void()> tone_map(kernel_func_list::tonemapping_kernel k, const image& img,
                               img_filter::tonemapping::detail::pow_lookup_table& lut, std::vector<uint8_t>& scratch)
{
    if (k == nullptr) {
        return {};
    }
    // Built once and shared by the NEON and portable calls, so both map with the same factors.
    static const img_filter::tonemapping::tonemapping_factors f{1.0f, 0.5f, 0.3f, 0.7f, 1.4f, -0.2f};
    // The table and the scratch buffer are shared between the two kernels, so whichever call runs
    // first with no key builds the table.
    return [k, &img, &lut, &scratch] { k(img.d, f, lut, scratch.data(), uint32_t(scratch.size())); };
}

std::function<void()> sharpen(kernel_func_list::sharpness_denoise_kernel k, const image& dst, const image& src)
{
    if (k == nullptr) {
        return {};
    }
    return [k, &dst, &src] { k(dst.d, src.d, 5, 10); };
}

// Returns 2 when no plugin counts, 1 when the transform state cannot be set up, and 0 after
// printing the table.
int table(counter& c)
{
    if (!c.calibrate()) {
        std::fprintf(stderr, "nothing counts the instructions: run under qemu-arm -plugin icount_plugin.so\n");
        return 2;
    }
    constexpr int w = 1920, h = 1080;
    // The divisor for every row, 2,073,600, including the in-place filters and memcpy.
    const double pixels = double(w) * h;
    image bgr3("BGR3", w, h, 3, 1, img::line_order_fixed);
    image ba81("BA81", w, h, 1, 1);
    image y800("Y800", w, h, 1, 1);
    image yu8p("YU8p", w, h, 1, 3);
    image yugp("YUGp", w, h, 2, 3);
    image ba16("BA16", w, h, 2, 1);
    image rgb6("RGB6", w, h, 8, 1);
    image yuy2("YUY2", w, h, 2, 1);
    image y411("Y411", w, h, 2, 1);  // 1.5 bytes per pixel
    // 1920/4*6 = 2880 bytes per line; the buffer was sized at 2 bytes per pixel, so it is larger
    // than the lines need.
    y411.d.pitch = w / 4 * 6;
    image y800_out("Y800", w, h, 1, 1);
    image y12p("Y12P", w, h, 2, 1);  // 1.5 bytes per pixel
    // 1920/2*3 = 2880 bytes per line, packing two 12-bit samples into three bytes.
    y12p.d.pitch = w / 2 * 3;
    image y16("Y16 ", w, h, 2, 1);
    image y16_out("Y16 ", w, h, 2, 1);
    image yugp_out("YUGp", w, h, 2, 3);
    image yu8p_out("YU8p", w, h, 1, 3);
    auto tone_lut = std::make_unique<img_filter::tonemapping::detail::pow_lookup_table>();
    tone_lut->intensity = -1.0f;  // no key yet
    std::vector<uint8_t> tone_scratch(img_filter::tonemapping::get_scratch_space_size(ba16.d));
    const kernel_func_list neon = neon_get_func_list();
    const kernel_func_list portable = c_get_func_list();

    // The display's call: its frame buffer described from the last line up, one band.
    image display("BGR3", w, h, 3, 1);
    display.d = img::upside_down(display.d);
    // Released at the end of table().
    img_pipe::transform_state* state = img::allocate_transform_state();
    if (state == nullptr || !img::setup_transform_pipe(*state, display.d, ba81.d)) {
        std::fprintf(stderr, "no transform state\n");
        return 1;
    }
    auto pipe_with = [&](uint32_t features) {
        return [&, features] {
            img::img_transform_params p;
            // One thread keeps the whole call on the counted thread, as the plugin's single
            // counter requires.
            p.thread_count = 1;
            p.cpu_features = features;
            img::transform_pipe(display.d, ba81.d, p, *state);
        };
    };

    std::printf("instructions per output pixel, %dx%d, one band, under qemu-arm\n", w, h);
    std::printf("%-34s %10s %10s %10s\n", "conversion", "NEON", "portable", "ratio");
    // Order matters: found[0] must be the direct "BA81" demosaic and found[1] the transform_pipe
    // call, because the summary lines below index them. In-place rows change images that later
    // rows read, which leaves the counts unchanged only because they do not depend on the data.
    const row rows[] = {
        {"\"BA81\" -> \"BGR3\"", demosaic(neon.by_edge(bgr3.d, ba81.d), bgr3, ba81),
         demosaic(portable.by_edge(bgr3.d, ba81.d), bgr3, ba81)},
        {"\"BA81\" -> \"BGR3\" transform_pipe", pipe_with(img::cpu::armv7_neon | img::cpu::arm_c),
         pipe_with(img::cpu::arm_c)},
        {"\"Y800\" -> \"BGR3\"", converter(neon.image_transform(bgr3.d, y800.d), bgr3, y800),
         converter(portable.image_transform(bgr3.d, y800.d), bgr3, y800)},
        {"\"YU8p\" -> \"BGR3\"", converter(neon.image_transform(bgr3.d, yu8p.d), bgr3, yu8p),
         converter(portable.image_transform(bgr3.d, yu8p.d), bgr3, yu8p)},
        {"\"YUGp\" -> \"BGR3\"", converter(neon.image_transform(bgr3.d, yugp.d), bgr3, yugp),
         converter(portable.image_transform(bgr3.d, yugp.d), bgr3, yugp)},
        {"\"BA81\" -> \"BGR3\" matrix", matrix_demosaic(neon.by_matrix(bgr3.d, ba81.d), bgr3, ba81),
         matrix_demosaic(portable.by_matrix(bgr3.d, ba81.d), bgr3, ba81)},
        {"\"BA81\" -> \"YU8p\" matrix", matrix_demosaic(neon.by_matrix(yu8p.d, ba81.d), yu8p, ba81),
         matrix_demosaic(portable.by_matrix(yu8p.d, ba81.d), yu8p, ba81)},
        {"\"BA16\" -> \"RGB6\" matrix", matrix_demosaic(neon.by_matrix(rgb6.d, ba16.d), rgb6, ba16),
         matrix_demosaic(portable.by_matrix(rgb6.d, ba16.d), rgb6, ba16)},
        {"\"BA16\" -> \"YUGp\" matrix", matrix_demosaic(neon.by_matrix(yugp.d, ba16.d), yugp, ba16),
         matrix_demosaic(portable.by_matrix(yugp.d, ba16.d), yugp, ba16)},
        {"\"YUY2\" -> \"YU8p\"", converter(neon.image_transform(yu8p.d, yuy2.d), yu8p, yuy2),
         converter(portable.image_transform(yu8p.d, yuy2.d), yu8p, yuy2)},
        {"\"YU8p\" -> \"YUY2\"", converter(neon.image_transform(yuy2.d, yu8p.d), yuy2, yu8p),
         converter(portable.image_transform(yuy2.d, yu8p.d), yuy2, yu8p)},
        {"\"Y411\" -> \"YU8p\"", converter(neon.image_transform(yu8p.d, y411.d), yu8p, y411),
         converter(portable.image_transform(yu8p.d, y411.d), yu8p, y411)},
        {"\"YU8p\" -> \"Y411\"", converter(neon.image_transform(y411.d, yu8p.d), y411, yu8p),
         converter(portable.image_transform(y411.d, yu8p.d), y411, yu8p)},
        {"white balance \"BA81\"", in_place(neon.whitebalance(ba81.d), ba81, uint8_t(80), uint8_t(64), uint8_t(96), uint8_t(72)),
         in_place(portable.whitebalance(ba81.d), ba81, uint8_t(80), uint8_t(64), uint8_t(96), uint8_t(72))},
        {"white balance \"BA16\"", in_place(neon.whitebalance(ba16.d), ba16, uint8_t(80), uint8_t(64), uint8_t(96), uint8_t(72)),
         in_place(portable.whitebalance(ba16.d), ba16, uint8_t(80), uint8_t(64), uint8_t(96), uint8_t(72))},
        {"tone mapping \"BA16\"", tone_map(neon.tonemapping(ba16.d), ba16, *tone_lut, tone_scratch),
         tone_map(portable.tonemapping(ba16.d), ba16, *tone_lut, tone_scratch)},
        {"2x2 smoothing \"Y800\"", in_place(neon.smooth_2x2_y8(y800.d), y800), in_place(portable.smooth_2x2_y8(y800.d), y800)},
        {"brightness/contrast \"Y800\"", in_place(neon.y_params(y800.d), y800, 0.25f, 0.5f),
         in_place(portable.y_params(y800.d), y800, 0.25f, 0.5f)},
        {"brightness/contrast \"YUGp\"", in_place(neon.y_params(yugp.d), yugp, 0.25f, 0.5f),
         in_place(portable.y_params(yugp.d), yugp, 0.25f, 0.5f)},
        {"saturation/hue \"YU8p\"", in_place(neon.uv_params(yu8p.d), yu8p, 0.5f, 0.1f),
         in_place(portable.uv_params(yu8p.d), yu8p, 0.5f, 0.1f)},
        {"saturation/hue \"YUGp\"", in_place(neon.uv_params(yugp.d), yugp, 0.5f, 0.1f),
         in_place(portable.uv_params(yugp.d), yugp, 0.5f, 0.1f)},
        {"\"Y12P\" -> \"Y16 \"", converter(neon.image_transform(y16.d, y12p.d), y16, y12p),
         converter(portable.image_transform(y16.d, y12p.d), y16, y12p)},
        {"sharpness 5 denoise 10 \"Y800\"", sharpen(neon.sharpness_denoise(y800.d, y800.d), y800_out, y800),
         sharpen(portable.sharpness_denoise(y800.d, y800.d), y800_out, y800)},
        {"sharpness 5 denoise 10 \"YU8p\"", sharpen(neon.sharpness_denoise(yu8p.d, yu8p.d), yu8p_out, yu8p),
         sharpen(portable.sharpness_denoise(yu8p.d, yu8p.d), yu8p_out, yu8p)},
        {"sharpness 5 denoise 10 \"Y16 \"", sharpen(neon.sharpness_denoise(y16.d, y16.d), y16_out, y16),
         sharpen(portable.sharpness_denoise(y16.d, y16.d), y16_out, y16)},
        {"sharpness 5 denoise 10 \"YUGp\"", sharpen(neon.sharpness_denoise(yugp.d, yugp.d), yugp_out, yugp),
         sharpen(portable.sharpness_denoise(yugp.d, yugp.d), yugp_out, yugp)},
        {"5x5 average \"Y800\"", [&] { img_filter::sharpness_denoise::detail::apply_y8_plane_5x5_avg_neon_v0(y800_out.d, y800.d); },
         [&] { img_filter::sharpness_denoise::detail::apply_y8_plane_5x5_avg_c(y800_out.d, y800.d); }},
        {"5x5 average \"YU8p\" chroma", [&] { img_filter::sharpness_denoise::detail::apply_y8_plane_5x5_avg_neon_v0(yu8p_out.d, yu8p.d); },
         [&] { img_filter::sharpness_denoise::detail::apply_y8_plane_5x5_avg_c(yu8p_out.d, yu8p.d); }},
        {"5x5 average \"Y16 \"", [&] { img_filter::sharpness_denoise::detail::apply_y16_plane_5x5_avg_neon_v0(y16_out.d, y16.d); },
         [&] { img_filter::sharpness_denoise::detail::apply_y16_plane_5x5_avg_c(y16_out.d, y16.d); }},
    };
    std::vector<counts> found;
    for (const row& r : rows) {
        found.push_back(print_row(c, r, pixels));
    }
    // Copies the 6,220,800 bytes of a BGR3 frame, the size of the demosaic's output, as a
    // baseline; it runs after every row and overwrites bgr3.
    const auto copy = c.net([&] { std::memcpy(bgr3.bytes.data(), display.bytes.data(), bgr3.bytes.size()); });
    std::printf("%-34s %10s  (%zu bytes)\n", "memcpy of the output", per_pixel(copy, pixels).c_str(),
                bgr3.bytes.size());
    // What transform_pipe adds to the direct demosaic call of the same frame, in whole
    // instructions rather than per pixel.
    std::printf("%-34s %10s %10s\n", "transform_pipe, added per frame",
                difference(found[1].neon, found[0].neon).c_str(),
                difference(found[1].portable, found[0].portable).c_str());
    std::printf("%-34s %10s\n", "NEON demosaic / memcpy", ratio(found[0].neon, copy).c_str());
    img::deallocate_transform_state(state);
    return 0;
}

// Raw window counts on a 1920x64 strip; a trace of the same run must count the same.
int cross_check(counter& c)
{
    // A strip of 64 lines keeps the run short enough for a full instruction trace of it.
    constexpr int w = 1920, h = 64;
    image bgr3("BGR3", w, h, 3, 1, img::line_order_fixed);
    image ba81("BA81", w, h, 1, 1);
    const auto neon = demosaic(neon_get_func_list().by_edge(bgr3.d, ba81.d), bgr3, ba81);
    const auto portable = demosaic(c_get_func_list().by_edge(bgr3.d, ba81.d), bgr3, ba81);
    // Both kernels are needed for the comparison, so either one missing ends with 1.
    if (!neon || !portable) {
        std::fprintf(stderr, "no demosaic kernel for %dx%d\n", w, h);
        return 1;
    }
    // The warm-ups run outside any window, which is why the windows below use raw() rather than
    // net().
    neon();
    portable();
    const std::pair<const char*, std::function<void()>> windows[] = {
        {"empty", [] {}}, {"neon_demosaic_1920x64", neon}, {"portable_demosaic_1920x64", portable}};
    // Raw counts include the marker overhead; the "empty" window is printed so the trace side can
    // subtract the same amount.
    for (const auto& [name, f] : windows) {
        const auto n = c.raw(f);
        // Without a plugin every window prints "uncounted", and the function still returns 0.
        std::printf("window %s %s\n", name, n ? std::to_string(*n).c_str() : "uncounted");
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    counter c;
    // Only an exact first argument "--cross-check" selects the strip check; anything else prints
    // the table.
    const bool check = argc > 1 && std::strcmp(argv[1], "--cross-check") == 0;
    return check ? cross_check(c) : table(c);
}
