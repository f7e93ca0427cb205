// A display object on the virtual DRM card, with its own settings directory and a log capture.
#pragma once

#include "drm_graphics.h"
#include "drm_sys.h"
#include "helper.h"
#include "log_capture.h"
#include "testutil.h"
#include "virtual_drm.h"

#include <spdlog/spdlog.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

namespace orvgx {

// Reaches the display's buffer bookkeeping, which has no public accessor.
struct drm_graphics_probe {
    static size_t free_count(drmGraphics& g)
    {
        std::lock_guard lock(g.pool_mutex);
        return g.free_buffers.size();
    }
    static std::deque<std::shared_ptr<drm_buffer>> take_pool(drmGraphics& g)
    {
        std::lock_guard lock(g.pool_mutex);
        return std::exchange(g.free_buffers, {});
    }
    static void give_pool(drmGraphics& g, std::deque<std::shared_ptr<drm_buffer>> buffers)
    {
        std::lock_guard lock(g.pool_mutex);
        for (auto& b : buffers)
            g.free_buffers.push_back(std::move(b));
    }
    static std::shared_ptr<drm_buffer> pending(drmGraphics& g)
    {
        std::lock_guard lock(g.pending_mutex);
        return g.pending_buffer;
    }
    static bool plane_thread_running(drmGraphics& g) { return g.plane_thread_running; }
    static std::shared_ptr<drm_buffer> current(drmGraphics& g) { return g.current_buffer; }
    static std::shared_ptr<drm_buffer> shown(drmGraphics& g) { return g.shown_buffer; }
    static drm_buffer* draw_buffer(drmGraphics& g) { return g.draw_buffer; }
    static drm_buffer* overlay_buffer(drmGraphics& g, int i) { return g.overlay_buffers[i].get(); }
    static drm_buffer* cursor_buffer(drmGraphics& g) { return g.cursor_buffer.get(); }
};

}  // namespace orvgx

namespace kvr_test {

// Polls `done` for up to `limit`; true once it held. The limit only bounds a failing
// test: sanitizer builds on a busy machine are slow.
inline bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(30))
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

class display_test : public ::testing::Test {
protected:
    display_test() { helper::setup_directory_paths(dir.path() / "data", dir.path() / "settings"); }
    // Derived fixtures' displays are gone by now: nothing of the card is left held or freed twice.
    ~display_test() override
    {
        EXPECT_EQ(card.records(), 0u);
        EXPECT_EQ(card.foreign_frees(), 0u);
        EXPECT_EQ(card.mappings(), 0u);
    }

    std::filesystem::path settings_file(const std::string& name) const { return dir.path() / "settings" / name; }
    void write_setting(const std::string& name, const std::string& text) { write_file(settings_file(name), text); }
    std::string read_setting(const std::string& name) const { return read_file(settings_file(name)); }

    std::unique_ptr<orvgx::drmGraphics> open_display(int w = 1920, int h = 1080, int r = 60)
    {
        return std::make_unique<orvgx::drmGraphics>(w, h, r, true);
    }

    kvr_sim::plane_state primary() const { return *card.plane_of_type(1); }

    stub_env stubs;
    temp_dir dir;
    log_capture log;
    kvr_sim::virtual_drm card;
    orvgx::scoped_drm_system use_card{card};
};

}  // namespace kvr_test
