// The overlay and cursor planes on the virtual card: double buffering, commits, placement and flip.
#include "render_fixture.h"

#include "linux_input.h"

using namespace orvgx;
using kvr_test::render_test;
using probe = orvgx::drm_graphics_probe;

namespace {

// Copies the virtual card's state for its plane of libdrm plane type 0, the overlay type; the
// result is dereferenced unchecked, so the card must offer such a plane.
kvr_sim::plane_state overlay(const kvr_sim::virtual_drm& card) { return *card.plane_of_type(0); }
// Same for libdrm plane type 2, the cursor type.
kvr_sim::plane_state cursor(const kvr_sim::virtual_drm& card) { return *card.plane_of_type(2); }

}  // namespace

TEST_F(render_test, RendersAlternateBetweenTheTwoBuffers)
{
    // The display holds two overlay buffers; both are fetched once so each render's target can be
    // compared by address.
    drm_buffer* first = probe::overlay_buffer(*gfx, 0);
    drm_buffer* second = probe::overlay_buffer(*gfx, 1);
    EXPECT_EQ(target(), nullptr);
    // end_render and flip before any begin_render must commit nothing, so the overlay's update
    // count stays 0.
    gfx->end_render();  // nothing drawn yet: nothing finished
    gfx->flip(true);
    EXPECT_EQ(overlay(card).updates, 0u);

    // The first begin_render picks buffer 1, and each finished render then alternates: 1, 0, 1.
    const drm_buffer* expected[] = {second, first, second};
    for (const drm_buffer* b : expected) {
        gfx->begin_render();
        // A second begin_render without end_render must keep the buffer already chosen instead of
        // advancing.
        gfx->begin_render();  // twice without end_render: the same buffer
        EXPECT_EQ(target(), b);
        gfx->end_render();
        gfx->flip(true);
        // After each flip the overlay scans out the buffer just finished.
        EXPECT_EQ(overlay(card).fb_id, b->fb_id);
    }
}

TEST_F(render_test, FlipCommitsOnlyAFinishedBuffer)
{
    gfx->begin_render();
    gfx->end_render();
    gfx->flip(true);
    const kvr_sim::plane_state shown = overlay(card);
    EXPECT_EQ(shown.updates, 1u);
    // With no rectangle set, the commit covers the whole 800 x 600 buffer at the origin; source
    // values are in DRM's 16.16 fixed point, so 800 is sent as 800 << 16.
    EXPECT_EQ(std::tie(shown.crtc_x, shown.crtc_y, shown.crtc_w, shown.crtc_h), std::make_tuple(0, 0, 800u, 600u));
    EXPECT_EQ(std::tie(shown.src_x, shown.src_y, shown.src_w, shown.src_h),
              std::make_tuple(0u, 0u, 800u << 16, 600u << 16));

    gfx->set_overlay_dst_rect(100, 50, 400, 300);  // stored; reaches the screen with the next commit
    // This flip has no newly finished render, so nothing is committed and the stored rectangle
    // waits.
    gfx->flip(true);
    gfx->begin_render();
    // A render begun but not ended is not finished either: updates stays 1.
    gfx->flip(true);
    EXPECT_EQ(overlay(card).updates, 1u);
    gfx->end_render();
    // Only this flip has a finished buffer, and its commit carries the stored x = 100.
    gfx->flip(true);
    EXPECT_EQ(overlay(card).updates, 2u);
    EXPECT_EQ(overlay(card).crtc_x, 100);
}

TEST_F(render_test, ASwitchedOffOverlayMovesLeftByItsWidth)
{
    gfx->set_overlay_dst_rect(100, 50, 400, 300);
    gfx->set_overlay_src_rect(10, 20, 400, 300);
    gfx->begin_render();
    gfx->end_render();
    gfx->flip(true);
    gfx->set_overlay_enabled(false);
    EXPECT_FALSE(gfx->get_overlay_enabled());
    // Disabling only stores the choice; without a new finished render the plane keeps x = 100.
    gfx->flip(true);
    EXPECT_EQ(overlay(card).crtc_x, 100) << "without a render the overlay stays";

    gfx->begin_render();
    gfx->end_render();
    gfx->flip(true);
    const kvr_sim::plane_state off = overlay(card);
    // Switched off, the plane is still committed, but its x becomes minus its width (-400), just
    // past the left edge, while y, size and the 10,20 source offset are kept.
    EXPECT_EQ(std::tie(off.crtc_x, off.crtc_y, off.crtc_w, off.crtc_h), std::make_tuple(-400, 50, 400u, 300u));
    EXPECT_EQ(std::tie(off.src_x, off.src_y), std::make_tuple(10u << 16, 20u << 16));

    // Enabling again and rendering brings back the stored x.
    gfx->set_overlay_enabled(true);
    gfx->begin_render();
    gfx->end_render();
    gfx->flip(true);
    EXPECT_EQ(overlay(card).crtc_x, 100);
}

namespace {

// An image of w x h four-byte pixels, every byte set to value.
std::vector<uint8_t> cursor_image(int w, int h, uint8_t value) { return std::vector<uint8_t>(w * h * 4, value); }

// Reads the first byte of cursor pixel (x, y) through the cursor buffer's mapping, at row pitch
// and 4 bytes per pixel, and unmaps before returning.
uint8_t cursor_byte(drmGraphics& g, int x, int y)
{
    drm_buffer* b = probe::cursor_buffer(g);
    auto* p = static_cast<uint8_t*>(b->dump.map());
    const uint8_t v = p[y * b->pitch() + x * 4];
    b->dump.unmap();
    return v;
}

}  // namespace

TEST_F(render_test, CursorBufferIsKeptForTheSameSizeAndRemadeForAnother)
{
    gfx->set_cursor_dst(10, 20, 128, 128);
    // Enabling with a destination but no image yet sends no plane request.
    gfx->set_cursor_enabled(true);  // no image yet: no request
    EXPECT_TRUE(gfx->get_cursor_enabled());
    EXPECT_EQ(cursor(card).updates, 0u);

    auto red = cursor_image(256, 256, 0x40);
    // The 256 x 256 image is scaled into the 128 x 128 destination: source 256 << 16, crtc 128.
    gfx->set_cursor_data(red.data(), 256, 256, 1024);
    const kvr_sim::plane_state shown = cursor(card);
    EXPECT_EQ(std::tie(shown.crtc_x, shown.crtc_y, shown.crtc_w, shown.crtc_h), std::make_tuple(10, 20, 128u, 128u));
    EXPECT_EQ(std::tie(shown.src_w, shown.src_h), std::make_tuple(256u << 16, 256u << 16));
    const size_t dumbs = card.dumb_buffers();

    auto blue = cursor_image(256, 256, 0x80);
    gfx->set_cursor_data(blue.data(), 256, 256, 1024);
    // Same size: buffer and framebuffer are reused and only the contents change, so byte (255,
    // 255) now reads 0x80.
    EXPECT_EQ(cursor(card).fb_id, shown.fb_id);
    EXPECT_EQ(card.dumb_buffers(), dumbs);
    EXPECT_EQ(cursor_byte(*gfx, 255, 255), 0x80);

    // Another size while shown: off, remade, on. The plane refuses a 64 x 64
    // buffer with its 256 x 256 source, and says so.
    auto small = cursor_image(64, 64, 0x11);
    const uint64_t before = cursor(card).updates;
    gfx->set_cursor_data(small.data(), 64, 64, 256);
    EXPECT_EQ(cursor(card).updates, before + 1) << "only the switch-off was accepted";
    EXPECT_EQ(cursor(card).fb_id, 0u);
    EXPECT_TRUE(log.contains("[error] failed to update plane: Invalid argument"));
    // The buffer itself was remade at 64 x 64 even though showing it failed.
    EXPECT_EQ(probe::cursor_buffer(*gfx)->width(), 64u);

    // Back to 256 x 256 means another remake, so a new framebuffer id, placed at the stored x =
    // 10.
    gfx->set_cursor_data(red.data(), 256, 256, 1024);
    EXPECT_NE(cursor(card).fb_id, 0u);
    EXPECT_NE(cursor(card).fb_id, shown.fb_id);
    EXPECT_EQ(cursor(card).crtc_x, 10);

    gfx->set_cursor_enabled(false);
    // Switched off, the cursor moves to x = -128, its own width left of the screen edge.
    EXPECT_EQ(cursor(card).crtc_x, 10 - 138);
    gfx->set_cursor_dst(300, 200, 64, 64);  // stored only
    EXPECT_EQ(cursor(card).crtc_y, 20);
    // Enabling commits the destination stored while the cursor was off.
    gfx->set_cursor_enabled(true);
    EXPECT_EQ(std::make_tuple(cursor(card).crtc_x, cursor(card).crtc_y), std::make_tuple(300, 200));
}

// The copy takes what both the caller's image and the buffer hold: the source
// ends at an inaccessible page, the buffer's mapping too.
TEST_F(render_test, AWrongSizeCursorIsCutNotOverrun)
{
    struct size_case {
        int w, h, pitch;
    };
    // Every source byte holds its row number, so the first byte of pixel (w-1, h-1) reads h - 1
    // only if rows were taken at the caller's pitch; a read or write past either end meets an
    // inaccessible page.
    for (const size_case c : {size_case{64, 64, 256}, size_case{64, 64, 1024}, size_case{32, 300, 128}}) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " pitch " + std::to_string(c.pitch));
        kvr_test::page_end_buffer source(static_cast<size_t>(c.pitch) * c.h);
        for (size_t i = 0; i < source.size(); ++i)
            source.data()[i] = static_cast<uint8_t>(i / c.pitch);
        gfx->set_cursor_data(source.data(), c.w, c.h, c.pitch);
        EXPECT_EQ(cursor_byte(*gfx, c.w - 1, c.h - 1), static_cast<uint8_t>(c.h - 1));
    }
}

namespace {

// Counts input updates; lives as long as the process's input manager.
class counting_seam : public input_seam {
public:
    // Both paths lead nowhere and open_input_device returns no device, so the input manager finds
    // no keyboard or mouse.
    std::string keyboard_directory() const override { return "/nonexistent/kvr-test-input"; }
    std::string mouse_path() const override { return "/nonexistent/kvr-test-mouse"; }
    std::optional<hid_device_handle> open_input_device(const std::string&) override { return std::nullopt; }
    // Runs once per input update; the count is atomic because the test thread reads it.
    void before_update() override { ++updates; }
    std::atomic<int> updates{0};
};

}  // namespace

TEST_F(render_test, FlipReadsTheInputOncePerPass)
{
    static counting_seam* const seam = new counting_seam;  // the input manager outlives the test
    scoped_input_system use_seam(*seam);
    // The fixture's display is destroyed first, then a new 1920 x 1080 display at 60 is made while
    // the seam is in use.
    gfx.reset();
    std::unique_ptr<drmGraphics> display(create_graphics(1920, 1080, 60, false, true));
    const int before = seam->updates;
    display->flip(true);
    display->flip(true);
    // Each flip reads the input exactly once, so two flips add 2.
    EXPECT_EQ(seam->updates - before, 2);
}
