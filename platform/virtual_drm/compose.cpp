// Scan-out of the virtual card: planes scaled and blended into one picture, written as PNG.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <system_error>
#include <vector>

#include <drm_fourcc.h>
#include <spdlog/spdlog.h>
#include <stb_image_write.h>

#include "virtual_drm_storage.h"

namespace kvr_sim {

std::shared_ptr<storage> storage::create(size_t size)
{
    auto s = std::make_shared<storage>();
    s->memfd = ::memfd_create("virtual-drm-buffer", MFD_CLOEXEC);
    if (s->memfd < 0 || ::ftruncate(s->memfd, static_cast<off_t>(size)) != 0)
        return nullptr;
    void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, s->memfd, 0);
    if (p == MAP_FAILED)
        return nullptr;
    s->base = static_cast<uint8_t*>(p);
    s->size = size;
    return s;
}

storage::~storage()
{
    if (base != nullptr)
        ::munmap(base, size);
    if (memfd >= 0)
        ::close(memfd);
}

namespace {

struct bgra {
    uint8_t b, g, r, a;
};

// Reads one pixel in memory byte order: all three formats start with blue, green, red, and only
// ARGB8888 carries its own alpha; any other format is read as XRGB8888.
bgra fetch(const uint8_t* p, uint32_t format)
{
    switch (format) {
    case DRM_FORMAT_RGB888:
        return {p[0], p[1], p[2], 255};
    case DRM_FORMAT_ARGB8888:
        return {p[0], p[1], p[2], p[3]};
    default:  // XRGB8888
        return {p[0], p[1], p[2], 255};
    }
}

// Rounded mix of src over dst: a = 255 gives src, a = 0 gives dst, and src 255 over dst 0 at a =
// 128 gives (32640 + 127) / 255 = 128.
uint8_t blend(uint8_t src, uint8_t dst, uint8_t a) { return static_cast<uint8_t>((src * a + dst * (255 - a) + 127) / 255); }

// Nearest sample of destination position d (0-based inside a span of `dst_len`) in a 16.16 source span.
uint32_t sample(uint32_t d, uint32_t dst_len, uint32_t src_start, uint32_t src_len)
{
    // Samples at the centre of each destination pixel: with src_start 0, src_len 4 << 16 and
    // dst_len 2, d = 0 gives 65536 (source pixel 1) and d = 1 gives 196608 (pixel 3); 64-bit math
    // keeps (2d + 1) * src_len from overflowing.
    const uint64_t pos = uint64_t(src_start) + (uint64_t(2 * d + 1) * src_len) / (2 * uint64_t(dst_len));
    return static_cast<uint32_t>(pos >> 16);
}

void draw_plane(rgb_image& img, const plane_state& p, const virtual_drm::fb_record& fb, bool opaque)
{
    // Empty rectangles draw nothing; a zero crtc_w or crtc_h would also divide by zero in sample.
    if (p.crtc_w == 0 || p.crtc_h == 0 || p.src_w == 0 || p.src_h == 0)
        return;
    const uint32_t cpp = fb.info.format == DRM_FORMAT_RGB888 ? 3 : 4;
    // The destination is clipped to the image, so a plane at a negative position or past the right
    // or bottom edge draws only its visible part, and a plane wholly outside draws nothing.
    const int64_t x0 = std::max<int64_t>(0, p.crtc_x), x1 = std::min<int64_t>(img.width, int64_t(p.crtc_x) + p.crtc_w);
    const int64_t y0 = std::max<int64_t>(0, p.crtc_y), y1 = std::min<int64_t>(img.height, int64_t(p.crtc_y) + p.crtc_h);
    const uint8_t* base = fb.memory->base + fb.memory_offset;
    // Every row samples the same columns (a 64-bit division each, a library call on 32-bit ARM).
    std::vector<uint32_t> columns;
    columns.reserve(size_t(std::max<int64_t>(0, x1 - x0)));
    for (int64_t x = x0; x < x1; ++x)
        columns.push_back(std::min(sample(uint32_t(x - p.crtc_x), p.crtc_w, p.src_x, p.src_w), fb.info.width - 1));
    for (int64_t y = y0; y < y1; ++y) {
        const uint32_t sy = std::min(sample(uint32_t(y - p.crtc_y), p.crtc_h, p.src_y, p.src_h), fb.info.height - 1);
        const uint8_t* row = base + size_t(sy) * fb.info.pitch;
        uint8_t* out = &img.rgb[(size_t(y) * img.width + size_t(x0)) * 3];
        for (const uint32_t sx : columns) {
            bgra c = fetch(row + size_t(sx) * cpp, fb.info.format);
            // With opaque set, which compose passes for type 1 planes, an ARGB8888 buffer still
            // covers everything beneath it.
            const uint8_t a = opaque ? 255 : c.a;
            out[0] = blend(c.r, out[0], a);
            out[1] = blend(c.g, out[1], a);
            out[2] = blend(c.b, out[2], a);
            out += 3;
        }
    }
}

}  // namespace

rgb_image virtual_drm::compose_locked() const
{
    rgb_image img;
    const crtc_state& c = crtcs_.at(active_crtc);
    if (!c.mode_valid)
        return img;
    img.width = c.mode.hdisplay;
    img.height = c.mode.vdisplay;
    img.rgb.assign(size_t(img.width) * img.height * 3, 0);
    // The hardware's z-order: video at the bottom, GUI above it, crosshair on top.
    for (uint32_t type : {1u, 0u, 2u}) {
        for (const auto& [id, p] : planes_) {
            // Planes without a framebuffer or on another CRTC are skipped, and a plane whose fb_id
            // is no longer in fbs_ is skipped by the find below.
            if (p.type != type || p.crtc_id != active_crtc || p.fb_id == 0)
                continue;
            auto fb = fbs_.find(p.fb_id);
            if (fb != fbs_.end())
                draw_plane(img, p, fb->second, type == 1);
        }
    }
    return img;
}

bool write_png_file(const rgb_image& image, const std::filesystem::path& path)
{
    if (image.width <= 0 || image.height <= 0)
        return false;
    // The pictures are for tests and eyes: one row filter and stb's least effort write a 1080p
    // screen in a third of the default time, which counts under qemu-arm and the sanitizers.
    static std::once_flag fast;
    // The stb settings are process-wide globals, set once and shared by every later write,
    // including write_png's.
    std::call_once(fast, [] {
        stbi_write_png_compression_level = 5;
        stbi_write_force_png_filter = 0;
    });
    return stbi_write_png(path.c_str(), image.width, image.height, 3, image.rgb.data(), image.width * 3) != 0;
}

png_writer::png_writer(std::filesystem::path dir, bool series)
    : dir_(std::move(dir)), series_(series), thread_([this] { run(); })
{
}

png_writer::~png_writer()
{
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    cv_.notify_all();
    thread_.join();
}

// A picture at the back that need not be kept is replaced by the new one, so a writer that falls
// behind writes only the newest such picture and series numbers can skip; kept pictures always
// stay queued.
void png_writer::submit(rgb_image image, uint64_t number, bool keep)
{
    {
        std::lock_guard lock(mutex_);
        if (!pending_.empty() && !pending_.back().keep)
            pending_.pop_back();
        pending_.push_back({std::move(image), number, keep});
    }
    cv_.notify_all();
}

size_t png_writer::kept_waiting() const
{
    return static_cast<size_t>(std::ranges::count(pending_, true, &picture::keep));
}

void png_writer::wait_for_kept()
{
    std::unique_lock lock(mutex_);
    // Returns once at most one kept picture is still queued, so a presenter runs at most one kept
    // picture ahead of the disk; run's notify after each take wakes it.
    cv_.wait(lock, [this] { return kept_waiting() <= 1; });
}

void png_writer::run()
{
    for (;;) {
        std::unique_lock lock(mutex_);
        cv_.wait(lock, [this] { return stop_ || !pending_.empty(); });
        // Waking with stop_ set still writes whatever is queued; the thread ends only on an empty
        // queue, so the destructor's join waits for every submitted picture.
        if (pending_.empty())
            return;  // stopping, everything written
        const picture taken = std::move(pending_.front());
        pending_.pop_front();
        lock.unlock();
        cv_.notify_all();  // a presenter may wait for it
        try {
            // Written aside and renamed, so a viewer never sees half a picture.
            const auto tmp = dir_ / "screen.png.tmp";
            if (!write_png_file(taken.image, tmp)) {
                spdlog::warn("virtual display: could not write {}", tmp.string());
                continue;
            }
            if (series_) {
                char name[32];
                std::snprintf(name, sizeof name, "frame-%06llu.png", static_cast<unsigned long long>(taken.number));
                // The series copy is taken from the temporary file before the rename, so each
                // frame file holds the same picture that screen.png gets.
                std::filesystem::copy_file(tmp, dir_ / name, std::filesystem::copy_options::overwrite_existing);
            }
            std::filesystem::rename(tmp, dir_ / "screen.png");
        } catch (const std::exception& e) {
            spdlog::warn("virtual display: writing a picture failed: {}", e.what());
        }
    }
}

}  // namespace kvr_sim
