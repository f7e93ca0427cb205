// Software drawing into the 800x800 overlay: a menu frame, a long label, clears, fills and blends, next to pixman.
#include "drawing.h"
#include "drm_graphics.h"
#include "drm_sys.h"
#include "gui/gui.h"
#include "gui/listbox.h"
#include "gui/widgets.h"
#include "gui/window.h"
#include "helper.h"
#include "script_input.h"
#include "virtual_drm.h"

#include <benchmark/benchmark.h>
#include <spdlog/spdlog.h>
#include <pixman.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Width and height in pixels of every surface here, so one canvas holds 800*800 words and its rows
// are 3200 bytes apart.
constexpr int side = 800;

// Members are built in declaration order before the constructor body runs, so the virtual card is
// installed through use before gfx is made, and they are destroyed after the destructor body, so
// gfx is already gone when the card is removed.
struct display_env {
    display_env()
    {
        // Named after the process id so two runs at once do not share a settings directory; the
        // destructor removes it.
        settings = std::filesystem::temp_directory_path() / ("kvr-render-bench-" + std::to_string(getpid()));
        helper::setup_directory_paths(KVR_DATA_DIR, settings / "settings");
        gfx = std::make_unique<orvgx::drmGraphics>(1920, 1080, 60, true);
        font18 = gfx->createFont("arial.ttf", 18);
        font32 = gfx->createFont("OpenSans-Regular.ttf", 32);
        // A 32x32 round icon: x and y run from -16 to 15, and a pixel is opaque when x*x+y*y <
        // 200. The corner (-16,-16) gives 512 and stays transparent, and the centre (0,0) gives 0
        // and is opaque.
        icon = gfx->createImage(32, 32, orvgx::PixelFormat::RGB32, orvgx::default_texture_flags);
        auto* px = static_cast<orvgx::drmImage*>(icon.get())->data();
        for (int i = 0; i < 32 * 32; ++i) {
            const int x = i % 32 - 16, y = i / 32 - 16;
            const uint32_t a = x * x + y * y < 200 ? 255 : 0;
            // Alpha goes in the top byte and the colour 0x3080C0 in the low 24 bits; memcpy stores
            // the word in native byte order.
            const uint32_t w = a << 24 | 0x3080C0;
            std::memcpy(px + i * 4, &w, 4);
        }
    }
    // The fonts and the graphics object are released before the settings directory is deleted.
    ~display_env()
    {
        font18.reset();
        font32.reset();
        gfx.reset();
        std::filesystem::remove_all(settings);
    }
    kvr_sim::virtual_drm card;
    orvgx::scoped_drm_system use{card};
    std::filesystem::path settings;
    std::unique_ptr<orvgx::drmGraphics> gfx;
    std::shared_ptr<orvgx::ImageFont> font18, font32;
    std::shared_ptr<orvgx::Image> icon;
};

// A function-local static, built on the first call and destroyed at exit, so the canvas-only
// benchmarks that never call it pay nothing for it.
display_env& env()
{
    static display_env e;
    return e;
}

// A menu as the application draws one: transparent clear, a window with a
// title bar and icon, twelve rows of text, one highlighted, a status line.
void BM_MenuFrame(benchmark::State& state)
{
    auto& e = env();
    orvgx::drmGraphics& g = *e.gfx;
    const wchar_t* rows[] = {L"Exposure", L"Gain", L"White balance", L"Gamma", L"Video format", L"Frame rate",
                             L"Display mode", L"Zoom", L"Histogram", L"Crosshair", L"Snapshot", L"About"};
    // Each iteration is one whole frame from begin_render to end_render; ClobberMemory keeps the
    // drawing from being optimised away.
    for (auto _ : state) {
        g.begin_render();
        g.clear(0, 0, 0, 0);
        g.setScissor(0, 0, side, side);
        g.setAlpha(0.85f);
        g.setColor(orvgx::Color{37, 37, 38, 255});
        g.drawRectangle(100, 60, 600, 680);
        g.setAlpha(1.0f);
        g.setColor(orvgx::Color{63, 63, 70, 255});
        g.drawRectangle(100, 60, 600, 48);
        g.drawImage(e.icon, 108.0f, 68.0f);
        g.setFont(e.font32);
        g.setColor(255.0f, 255.0f, 255.0f);
        g.drawString(L"Camera settings", 150, 66);
        g.setFont(e.font18);
        for (int i = 0; i < 12; ++i) {
            // Each row's translation is pushed and popped so it does not add up: row i starts at y
            // = 130 + 48*i, which puts row 0 at 130 and row 11 at 658, inside the window's
            // 60..740.
            g.push_transform();
            g.translate(120.0f, 130.0f + 48.0f * i);
            // The highlight bar is drawn in row-local coordinates, starting 10 pixels left of and
            // 8 above the text origin. White is set again afterwards so the text of row 3 and the
            // rows after it stay white.
            if (i == 3) {
                g.setAlpha(0.5f);
                g.setColor(orvgx::Color{0, 122, 204, 255});
                g.drawRectangle(-10, -8, 560, 40);
                g.setAlpha(1.0f);
                g.setColor(255.0f, 255.0f, 255.0f);
            }
            g.drawString(rows[i], 0, 0);
            g.drawString(L"12.5 ms", 380, 0);
            g.pop_transform();
        }
        g.end_render();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MenuFrame)->Unit(benchmark::kMicrosecond);

// The toolkit on the bench's display, the mouse switched off as the application has it.
void start_gui(orvgx::drmGraphics& g)
{
    // The current level is saved, raised to warn only around initialize, and then put back.
    const auto level = spdlog::default_logger()->level();
    spdlog::set_level(spdlog::level::warn);  // the sheet's loading note, once per run
    orvgx::gui::initialize(g);
    spdlog::set_level(level);
    orvgx::gui::set_mouse_enabled(false);
}

// The drawing half of a main-loop pass: the overlay cleared, then the control tree.
void draw_gui(orvgx::drmGraphics& g)
{
    g.begin_render();
    g.clear(0, 0, 0, 0);
    orvgx::gui::render(g);
    g.end_render();
    benchmark::ClobberMemory();
}

// The toolkit's part of a main-loop pass with a menu open: gui::update, then the overlay cleared and
// gui::render of a window holding a 10-row list, the mouse switched off as the application has it.
void BM_MenuWindow(benchmark::State& state)
{
    auto& e = env();
    orvgx::drmGraphics& g = *e.gfx;
    // An empty key script with its input system installed for the whole function, so gui::update
    // finds no keys; the input manager is kept alive until the function returns.
    kvr_sim::script_input no_keys({});
    orvgx::scoped_input_system use_keys(no_keys);
    const auto input = orvgx::create_input_manager(1920, 1080);
    start_gui(g);
    // The window has no parent and the list is its child, 570x460 at offset 10,10 inside the
    // 600x520 window.
    auto menu = orvgx::Control::create_new<orvgx::Window>(100, 60, 600, 520, std::wstring(L"Camera settings"), nullptr);
    auto list = orvgx::Control::create_new<orvgx::ListBox>(10, 10, 570, 460, menu);
    const wchar_t* rows[] = {L"Exposure", L"Gain", L"White balance", L"Gamma", L"Video format",
                             L"Frame rate", L"Display mode", L"Zoom", L"Histogram", L"Crosshair"};
    for (const wchar_t* r : rows)
        list->add_item(r);
    // Row 3 is selected and the list focused, so the selected-row drawing is part of each frame.
    list->set_selected_index(3);
    list->set_focus(true);
    for (auto _ : state) {
        orvgx::gui::update();
        draw_gui(g);
    }
    orvgx::gui::deinitialize();
}
BENCHMARK(BM_MenuWindow)->Unit(benchmark::kMicrosecond);

// A property grid's value label drawing a text of state.range(0) characters that is far wider than
// the label: a text from outside (a colour name, a format name) can be that long.
void BM_LongLabel(benchmark::State& state)
{
    auto& g = *env().gfx;
    start_gui(g);
    std::wstring text;
    // Letters cycle a to z: i = 0 gives 'a', i = 25 gives 'z' and i = 26 gives 'a' again. With
    // Arg(100000) the text is 100000 characters long for a label 128 pixels wide.
    for (int64_t i = 0; i < state.range(0); ++i)
        text += static_cast<wchar_t>(L'a' + i % 26);
    auto label = orvgx::Control::create_new<orvgx::Label>(100, 60, 128, 32, text, nullptr);
    for (auto _ : state)
        draw_gui(g);
    orvgx::gui::deinitialize();
}
BENCHMARK(BM_LongLabel)->Arg(100)->Arg(100000)->Unit(benchmark::kMicrosecond);

// Plain memory for both sides of the comparisons.
struct canvas {
    canvas() : words(static_cast<size_t>(side) * side)
    {
        std::mt19937 rng(3);
        for (auto& w : words)
            w = rng();
    }
    orvgx::drawing::surface surface() { return {reinterpret_cast<uint8_t*>(words.data()), side, side, side * 4}; }
    pixman_image_t* pixman()
    {
        // pixman draws straight into words; the caller must unref the image before the canvas is
        // destroyed.
        return pixman_image_create_bits(PIXMAN_a8r8g8b8, side, side, words.data(), side * 4);
    }
    std::vector<uint32_t> words;
};

// With the full viewport and the identity transform, every draw below covers all 800x800 pixels
// without clipping.
const orvgx::Viewport whole{0, 0, side, side};
const orvgx::Transform2d identity;

// begin_render runs once before the loop, so only the clear is timed.
void BM_ClearOverlay(benchmark::State& state)
{
    auto& g = *env().gfx;
    g.begin_render();
    for (auto _ : state) {
        g.clear(0, 0, 0, 0);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ClearOverlay)->Unit(benchmark::kMicrosecond);

void BM_FillRectangle(benchmark::State& state)
{
    canvas c;
    const auto s = c.surface();
    for (auto _ : state) {
        orvgx::drawing::drawRectangle(0, 0, side, side, s, identity, whole, orvgx::Color{10, 20, 30, 255}, 1.0f);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FillRectangle)->Unit(benchmark::kMicrosecond);

void BM_PixmanFill(benchmark::State& state)
{
    canvas c;
    for (auto _ : state) {
        // pixman_fill takes its stride in 32-bit words (800), not bytes. 0xFF0A141E is
        // Color{10,20,30,255} in a8r8g8b8, the same fill as BM_FillRectangle.
        pixman_fill(c.words.data(), side, 32, 0, 0, side, side, 0xFF0A141E);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PixmanFill)->Unit(benchmark::kMicrosecond);

// Dividing by 256 through the shift: c=200, a=127, d=100 gives (25400 + 12800) >> 8 = 149.
uint8_t blend(unsigned c, unsigned a, unsigned d) { return static_cast<uint8_t>((c * a + (255 - a) * d) >> 8); }

void BM_BlendRectangle(benchmark::State& state)
{
    canvas c;
    const auto s = c.surface();
    const orvgx::Color color{200, 100, 50, 255};
    // One pixel (index 12345, row 15, column 345) is checked before timing. Alpha 0.5 must blend
    // each byte with A = 127, and bytes are taken low to high as b, g, r, a, so the colour's alpha
    // byte is blended too.
    const uint32_t before = c.words[12345];
    orvgx::drawing::drawRectangle(0, 0, side, side, s, identity, whole, color, 0.5f);
    const uint32_t after = c.words[12345];
    const uint8_t cb[4] = {color.b, color.g, color.r, color.a};
    for (int k = 0; k < 4; ++k)
        if ((after >> (8 * k) & 0xFF) != blend(cb[k], 127, before >> (8 * k) & 0xFF))
            state.SkipWithError("blend differs from (c*A + (255-A)*d) >> 8");
    for (auto _ : state) {
        orvgx::drawing::drawRectangle(0, 0, side, side, s, identity, whole, color, 0.5f);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_BlendRectangle)->Unit(benchmark::kMicrosecond);

void BM_PixmanOverSolid(benchmark::State& state)
{
    canvas c;
    pixman_image_t* dst = c.pixman();
    // 0x6464, 0x3232 and 0x1919 are 100, 50 and 25 in 8 bits, half of BM_BlendRectangle's 200, 100
    // and 50.
    const pixman_color_t half{0x6464, 0x3232, 0x1919, 0x7f7f};  // premultiplied, alpha 0.5
    pixman_image_t* src = pixman_image_create_solid_fill(&half);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_OVER, src, nullptr, dst, 0, 0, 0, 0, 0, 0, side, side);
        benchmark::ClobberMemory();
    }
    // Both images are released before the canvas that dst points into goes out of scope.
    pixman_image_unref(src);
    pixman_image_unref(dst);
}
BENCHMARK(BM_PixmanOverSolid)->Unit(benchmark::kMicrosecond);

std::shared_ptr<orvgx::Image> random_image()
{
    // Random bytes from seed 5, so the alpha bytes spread over 0..255 and the blend meets
    // transparent, partial and opaque pixels.
    std::vector<uint8_t> rgba(static_cast<size_t>(side) * side * 4);
    std::mt19937 rng(5);
    for (auto& b : rgba)
        b = static_cast<uint8_t>(rng());
    auto img = env().gfx->createImage(side, side, orvgx::PixelFormat::RGB32, orvgx::default_texture_flags);
    img->updateContent(rgba.data(), side, side, side * 4, orvgx::PixelFormat::RGB32);
    return img;
}

void BM_BlendImage(benchmark::State& state)
{
    canvas c;
    const auto s = c.surface();
    auto img = random_image();
    const auto* src = static_cast<orvgx::drmImage*>(img.get())->data();
    // Pixel 777 is checked. Its source alpha A is byte 3 of the source pixel, and source byte k is
    // compared with destination byte k, so both must use the same channel order. When A is 0 the
    // destination pixel must stay unchanged; otherwise every byte, alpha included, follows blend.
    const uint32_t before = c.words[777];
    orvgx::drawing::drawImage(img.get(), 0.0f, 0.0f, s, identity, whole, {}, 1.0f);
    const uint32_t after = c.words[777];
    const unsigned A = src[777 * 4 + 3];
    for (int k = 0; k < 4; ++k) {
        const unsigned expected = A == 0 ? (before >> (8 * k) & 0xFF) : blend(src[777 * 4 + k], A, before >> (8 * k) & 0xFF);
        if ((after >> (8 * k) & 0xFF) != expected)
            state.SkipWithError("image blend differs from (s*A + (255-A)*d) >> 8");
    }
    for (auto _ : state) {
        orvgx::drawing::drawImage(img.get(), 0.0f, 0.0f, s, identity, whole, {}, 1.0f);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_BlendImage)->Unit(benchmark::kMicrosecond);

void BM_PixmanOverImage(benchmark::State& state)
{
    canvas c;
    // Both canvases use seed 3, so source and destination start with the same pixels.
    canvas source;
    pixman_image_t* dst = c.pixman();
    pixman_image_t* src = source.pixman();
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_OVER, src, nullptr, dst, 0, 0, 0, 0, 0, 0, side, side);
        benchmark::ClobberMemory();
    }
    pixman_image_unref(src);
    pixman_image_unref(dst);
}
BENCHMARK(BM_PixmanOverImage)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
