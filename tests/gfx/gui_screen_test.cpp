// A small menu of controls driven by scripted keys through the real input reader, as the main loop drives it;
// the composed screen is left as gui_screen.png in the build tree.
#include "render_fixture.h"

#include "gui/gui.h"
#include "script_input.h"

#include <sstream>

using namespace orvgx;
using kvr_test::render_test;

namespace {

// The keys a user would press: Down, Down, Up, then Enter; then the mouse moves
// beside the menu so the cursor shows.
const char* const script_text = "at 1 key 108 down\n"
                                "at 2 key 108 up\n"
                                "at 3 key 108 down\n"
                                "at 4 key 108 up\n"
                                "at 5 key 103 down\n"
                                "at 6 key 103 up\n"
                                "at 7 key 28 down\n"
                                "at 8 key 28 up\n"
                                "at 9 rel x 600\n"
                                "at 9 rel y 360\n";

// The script, handed to the reader through a seam that can unplug the keyboard at
// the end: the reader's scan, which outlives the test, then has nothing more to
// say while the test's log capture goes away. Both live as long as the process's
// input manager.
class unpluggable_script : public input_seam {
public:
    unpluggable_script() : script([] {
        std::istringstream in(script_text);
        return kvr_sim::parse_script(in);
    }())
    {
    }
    std::string keyboard_directory() const override
    {
        ++scans;
        return unplugged ? "/nonexistent/kvr-gui-screen" : script.keyboard_directory();
    }
    std::string mouse_path() const override { return script.mouse_path(); }
    std::optional<hid_device_handle> open_input_device(const std::string& path) override
    {
        return script.open_input_device(path);
    }
    void before_update() override { script.before_update(); }

    // Returns once a whole scan ran without the keyboard.
    bool unplug()
    {
        unplugged = true;
        const int from = scans;
        return kvr_test::eventually([&] { return scans >= from + 2; });
    }

    kvr_sim::script_input script;
    mutable std::atomic<int> scans{0};
    std::atomic<bool> unplugged{false};
};

unpluggable_script& input()
{
    static unpluggable_script* const s = new unpluggable_script;
    return *s;
}

// Draws a control's frame in the style of its state, and its text left-aligned and
// centred vertically, in its parent's client coordinates as paint handlers do.
void paint_styled(const std::shared_ptr<Control>& c, Graphics& g, const std::string& state, int text_top)
{
    std::shared_ptr<Style> s = state.empty() ? c->style() : c->style()->get_state(state);
    const Vec2<int> p = c->position();
    const Vec2<int> size = c->size();
    s->draw_frame(g, Rect{p.x, p.y, p.x + size.x, p.y + size.y}, 1.0f);
    if (!s->font || c->text().empty())
        return;
    const Rect client = c->clientrect();
    g.setAlpha(1.0f);
    g.setColor(s->textcolor);
    g.setFont(s->font);
    const int top = text_top >= 0 ? text_top : (size.y - s->font->line_height) / 2;
    g.drawString(c->text(), p.x + client.x1 + 4, p.y + top);
}

std::tuple<int, int, int> rgb(const kvr_sim::rgb_image& screen, int x, int y)
{
    const uint8_t* p = screen.at(x, y);
    return {p[0], p[1], p[2]};
}

}  // namespace

TEST_F(render_test, ScriptedKeysDriveAMenuOnTheScreen)
{
    for (const char* f : {"windows10.json", "cursor.png"})
        std::filesystem::copy_file(kvr_test::build_data_dir() / f, data_file(f));
    scoped_input_system use_script(input());
    gfx.reset();
    std::unique_ptr<drmGraphics> display(create_graphics(1920, 1080, 60, false, true));
    display->set_overlay_dst_rect(0, 0, 800, 800);
    display->set_overlay_src_rect(0, 0, 800, 800);

    // A picture on the primary plane to see the menu over: a soft diagonal gradient.
    std::vector<uint8_t> frame(1920 * 1080 * 4);
    for (int y = 0; y < 1080; ++y)
        for (int x = 0; x < 1920; ++x) {
            uint8_t* q = &frame[(static_cast<size_t>(y) * 1920 + x) * 4];
            q[0] = static_cast<uint8_t>(60 + 120 * y / 1080);   // blue
            q[1] = static_cast<uint8_t>(90 + 60 * x / 1920);    // green
            q[2] = static_cast<uint8_t>(140 - 100 * y / 1080);  // red
            q[3] = 255;
        }
    display->set_plane_data(frame.data(), 1920, 1080, 1920 * 4, PixelFormat::RGB32);

    gui::initialize(*display);

    // A menu window with three entries and a line that says what was chosen.
    auto menu = Control::create_new<Control>(40, 40, 420, 300, std::wstring(L"Main menu"), nullptr);
    menu->load_style("window");
    menu->paint += [](std::shared_ptr<Control> self, const paint_event_args& e) {
        paint_styled(self, *e.graphics, "", 6);
    };
    const wchar_t* names[] = {L"Camera properties", L"Video format", L"Display mode"};
    std::vector<std::shared_ptr<Control>> entries;
    for (int i = 0; i < 3; ++i) {
        auto entry = Control::create_new<Control>(16, 16 + 52 * i, 388, 40, std::wstring(names[i]), menu);
        entry->load_style("button");
        entry->paint += [](std::shared_ptr<Control> self, const paint_event_args& e) {
            paint_styled(self, *e.graphics, self->focus() ? "focus" : "", -1);
        };
        entries.push_back(entry);
    }
    auto chosen = Control::create_new<Control>(16, 200, 388, 40, std::wstring(L"Nothing chosen"), menu);
    chosen->load_style("label");
    chosen->paint += [](std::shared_ptr<Control> self, const paint_event_args& e) {
        paint_styled(self, *e.graphics, "", -1);
    };

    std::vector<int> focus_moves;
    for (int i = 0; i < 3; ++i) {
        entries[i]->got_focus += [&focus_moves, i](std::shared_ptr<Control>, const event_args&) {
            focus_moves.push_back(i);
        };
        entries[i]->key_press += [&, i](std::shared_ptr<Control> self, const key_event_args& e) {
            if (e.key == KEY_DOWN)
                entries[(i + 1) % 3]->set_focus(true);
            else if (e.key == KEY_UP)
                entries[(i + 2) % 3]->set_focus(true);
            else if (e.key == KEY_ENTER)
                chosen->set_text(L"Chosen: " + self->text());
        };
    }
    entries[0]->set_focus(true);

    // The main loop's pass: the toolkit, drawing when it asks for it, then flip,
    // which shows the overlay and reads the input. The bound only ends a broken run.
    int after_script = 0;
    for (int pass = 0; pass < 1200 && after_script < 3; ++pass) {
        if (gui::update()) {
            display->begin_render();
            display->clear(0, 0, 0, 0);
            display->setScissor(0, 0, 800, 800);
            gui::render(*display);
            display->end_render();
        }
        display->flip(true);
        if (input().script.finished())
            ++after_script;
    }
    ASSERT_TRUE(input().script.finished()) << "the keyboard was never opened";

    const auto out = std::filesystem::path(std::getenv("KVR_BINARY_DIR")) / "gui_screen.png";
    ASSERT_TRUE(card.write_png(out));

    EXPECT_EQ(focus_moves, (std::vector<int>{0, 1, 2, 1}));
    EXPECT_EQ(gui::get_focus_ctrl(), entries[1]);
    EXPECT_EQ(chosen->text(), L"Chosen: Video format");

    const kvr_sim::rgb_image screen = card.compose();
    // The menu's own colours on the screen: the window's border and body, the
    // focused entry's wide blue border, the others' grey one and their padding.
    const int mx = 40, my = 40;
    const int body_x = mx + 1, body_y = my + 36 + 1;  // inside the border and the title bar
    EXPECT_EQ(rgb(screen, mx, my + 150), std::make_tuple(0, 122, 204));
    EXPECT_EQ(rgb(screen, body_x + 8, body_y + 8), std::make_tuple(30, 30, 30));
    for (int i = 0; i < 3; ++i) {
        const int ex = body_x + 16, ey = body_y + 16 + 52 * i;
        const auto border = i == 1 ? std::make_tuple(0, 122, 204) : std::make_tuple(63, 63, 70);
        EXPECT_EQ(rgb(screen, ex, ey + 20), border) << "entry " << i;
        EXPECT_EQ(rgb(screen, ex + 1, ey + 20), i == 1 ? border : std::make_tuple(51, 51, 55)) << "entry " << i;
        EXPECT_EQ(rgb(screen, ex + 3, ey + 20), std::make_tuple(51, 51, 55)) << "entry " << i;
    }
    // Text was drawn: bright pixels on each entry and on the line below them.
    auto bright = [&](int x0, int y0, int w, int h) {
        int n = 0;
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x)
                n += std::get<0>(rgb(screen, x, y)) > 180;
        return n;
    };
    for (int i = 0; i < 3; ++i)
        EXPECT_GT(bright(body_x + 16 + 8, body_y + 16 + 52 * i + 6, 200, 28), 40) << "entry " << i;
    EXPECT_GT(bright(body_x + 16 + 4, body_y + 200 + 6, 250, 28), 40);
    // Beside the menu the picture shows through the transparent overlay, and the
    // cursor sits at the mouse: white inside its dark outline.
    EXPECT_EQ(rgb(screen, 700, 100), std::make_tuple(140 - 100 * 100 / 1080, 90 + 60 * 700 / 1920,
                                                     60 + 120 * 100 / 1080));
    const auto [r, g, b] = rgb(screen, 603, 369);
    EXPECT_GE(std::min({r, g, b}), 250);

    gui::deinitialize();
    ASSERT_TRUE(input().unplug());
    input().script.remove_directory();
}
