// The crosshair window, the picture on the cursor plane and the settings file "crosshair_settings.txt".
#include "screens/crosshair_dialog.h"

#include "drm_graphics.h"
#include "helper.h"
#include "json_text.h"

#include <cstring>
#include <exception>
#include <utility>
#include <vector>

namespace {

constexpr const char* settings_file = "crosshair_settings.txt";

// What the cursor plane always shows: a 256 x 256 picture of 4-byte pixels.
constexpr int cursor_picture = 256;

// The pixels of a loaded picture, 4 bytes each (blue, green, red, alpha) in rows of width x 4;
// null for anything else.
std::uint8_t* pixels_of(orvgx::Image* image)
{
    auto* d = dynamic_cast<orvgx::drmImage*>(image);
    if (!d)
        return nullptr;
    const orvgx::Vec2<int> s = d->size();
    if (orvgx::drmImage::bytesPerPixel(d->getFormat()) != 4 ||
        d->size_bytes() != static_cast<std::size_t>(s.x) * static_cast<std::size_t>(s.y) * 4)
        return nullptr;
    return d->data();
}

std::shared_ptr<orvgx::Image> load_centred(orvgx::drmGraphics* gfx, const wchar_t* file, bool own_centre)
{
    std::shared_ptr<orvgx::Image> image = gfx->loadImage(file);
    if (image) {
        const orvgx::Vec2<int> s = image->size();
        if (own_centre)
            image->setHandle(static_cast<float>(s.x / 2), static_cast<float>(s.y / 2));
        else
            image->setHandle(128.0f, 128.0f);
    }
    return image;
}

}  // namespace

crosshair_menu_dialog::crosshair_menu_dialog(orvgx::drmGraphics* gfx, std::shared_ptr<orvgx::Image> icon)
    : orvgx::Window(0, 0, 384, 320, L"Crosshair", nullptr),
      colors{{L"Red", {255, 0, 0, 255}},      {L"Green", {0, 255, 0, 255}},     {L"Blue", {0, 0, 255, 255}},
             {L"Yellow", {255, 255, 0, 255}}, {L"Orange", {255, 127, 32, 255}}, {L"Pink", {255, 0, 255, 255}},
             {L"Gray", {128, 128, 128, 255}}, {L"White", {255, 255, 255, 255}}}
{
    set_icon(std::move(icon));
    canvas = load_centred(gfx, L"crosshair_test.png", true);
    shape_circle = load_centred(gfx, L"shape_circle_2x.png", false);
    shape_rectangle = load_centred(gfx, L"shape_rect_2x.png", false);
    variation_fine = load_centred(gfx, L"variation_fine_2x.png", false);
    variation_duplex = load_centred(gfx, L"variation_duplex_2x.png", false);
    variation_mildot = load_centred(gfx, L"variation_mildot_2x.png", false);
    variation_targetdot = load_centred(gfx, L"variation_targetdot_2x.png", false);
    variation_circle = load_centred(gfx, L"variation_circle_2x.png", false);
    load_crosshair_settings();
}

crosshair_menu_dialog::~crosshair_menu_dialog() = default;

void crosshair_menu_dialog::initialize_component()
{
    orvgx::Window::initialize_component();
    const orvgx::Rect client = clientrect();
    grid = orvgx::Control::create_new<orvgx::PropertyGrid>(0, 0, client.width(), client.height(), self.lock());
    std::shared_ptr<orvgx::Style> look = grid->style()->copy();
    look->border = {0, -1, 0, 1};
    look->borderColor = orvgx::Color{63, 63, 70, 0};
    grid->set_style(look);
    grid->update_size();

    // Each handler stores what was chosen, marks the picture for the next pass and saves.
    grid->add_list_paramater(L"Visible:", visible ? L"Yes" : L"No", {L"Yes", L"No"}, [this](const std::wstring& v) {
        visible = v == L"Yes";
        save_crosshair_settings();
    });
    grid->add_list_paramater(L"Shape:", helper::utf8_to_wstring(shape), {L"None", L"Circle", L"Rectangle"},
                             [this](const std::wstring& v) {
                                 shape = helper::wstring_to_utf8(v);
                                 needs_update = true;
                                 save_crosshair_settings();
                             });
    grid->add_list_paramater(L"Variation:", helper::utf8_to_wstring(variation),
                             {L"Fine", L"Duplex", L"Mil-Dot", L"Target-Dot", L"Circle"}, [this](const std::wstring& v) {
                                 variation = helper::wstring_to_utf8(v);
                                 needs_update = true;
                                 save_crosshair_settings();
                             });
    std::vector<std::wstring> color_names;
    for (const auto& entry : colors)
        color_names.push_back(entry.first);
    grid->add_list_paramater(L"Color:", helper::utf8_to_wstring(colorKey), color_names, [this](const std::wstring& v) {
        take_color(helper::wstring_to_utf8(v));
        needs_update = true;
        save_crosshair_settings();
    });
    grid->add_list_paramater(L"Size:", helper::utf8_to_wstring(size), {L"Small", L"Medium", L"Large"},
                             [this](const std::wstring& v) {
                                 size = helper::wstring_to_utf8(v);
                                 size_of(size, cursor_size);
                                 needs_update = true;
                                 save_crosshair_settings();
                             });
    set_size(orvgx::Vec2<int>(orvgx::Control::size().x, grid->size().y + clientrect().y1));
}

void crosshair_menu_dialog::set_visible(bool v)
{
    if (grid)
        grid->set_focus(true);
    orvgx::Control::set_visible(v);
}

void crosshair_menu_dialog::send_message(orvgx::Message& m)
{
    if (grid && m.control == grid && m.type == orvgx::MessageType::key_press &&
        (m.key == orvgx::KEY_ESC || m.key == orvgx::KEY_BACKSPACE)) {
        on_close();
        m.handled = true;  // the grid's own key events do not get it
    }
    orvgx::Window::send_message(m);
}

void crosshair_menu_dialog::toggle_overlay()
{
    visible = !visible;
    save_crosshair_settings();
}

bool crosshair_menu_dialog::size_of(const std::string& name, orvgx::Vec2<int>& out)
{
    static const std::pair<const char*, int> sizes[] = {{"Small", 160}, {"Medium", 256}, {"Large", 384}};
    for (const auto& [n, edge] : sizes) {
        if (name == n) {
            out = {edge, edge};
            return true;
        }
    }
    return false;
}

void crosshair_menu_dialog::take_color(const std::string& key)
{
    // A name the table lacks is white, and from now on listed with the others.
    color = colors.emplace(helper::utf8_to_wstring(key), orvgx::Color{255, 255, 255, 255}).first->second;
    colorKey = key;
}

void crosshair_menu_dialog::draw_crosshair_overlay(orvgx::drmGraphics* gfx)
{
    const orvgx::Vec2<int> centre{gfx->width() / 2, gfx->height() / 2};
    const bool moved = centre.x != last_center.x || centre.y != last_center.y;
    if (needs_update || moved) {
        last_center = centre;
        gfx->set_cursor_dst(centre.x - cursor_size.x / 2, centre.y - cursor_size.y / 2, cursor_size.x, cursor_size.y);
    }
    const bool upload = needs_update;
    if (needs_update) {
        update_crosshair();
        needs_update = false;
        // The plane shows 256 x 256 source pixels: another canvas would be shown cut or read short.
        std::uint8_t* argb = pixels_of(canvas.get());
        const orvgx::Vec2<int> s = argb ? canvas->size() : orvgx::Vec2<int>{0, 0};
        if (s.x == cursor_picture && s.y == cursor_picture)
            gfx->set_cursor_data(argb, s.x, s.y, s.x * 4);
    }
    // The plane takes a new rectangle only when it is uploaded or shown: after a mode change the
    // crosshair is placed again at the new centre.
    if (visible != gfx->get_cursor_enabled() || (moved && !upload))
        gfx->set_cursor_enabled(visible);
}

void crosshair_menu_dialog::update_crosshair()
{
    std::uint8_t* target = pixels_of(canvas.get());
    if (!target)
        return;
    const orvgx::Vec2<int> s = canvas->size();
    std::memset(target, 0, static_cast<std::size_t>(s.x) * static_cast<std::size_t>(s.y) * 4);
    if (shape == "Circle")
        combine_image(shape_circle.get(), canvas.get());
    else if (shape == "Rectangle")
        combine_image(shape_rectangle.get(), canvas.get());

    const std::pair<const char*, orvgx::Image*> variations[] = {
        {"Fine", variation_fine.get()},      {"Duplex", variation_duplex.get()},
        {"Mil-Dot", variation_mildot.get()}, {"Target-Dot", variation_targetdot.get()},
        {"Circle", variation_circle.get()},
    };
    for (const auto& [name, mask] : variations)
        if (variation == name)
            combine_image(mask, canvas.get());
}

void crosshair_menu_dialog::combine_image(orvgx::Image* mask, orvgx::Image* target)
{
    const std::uint8_t* m = pixels_of(mask);
    std::uint8_t* t = pixels_of(target);
    // The resource files can be replaced on the device: a mask of another size is left out.
    if (!m || !t)
        return;
    const orvgx::Vec2<int> ms = mask->size(), ts = target->size();
    if (ms.x != ts.x || ms.y != ts.y)
        return;
    const int r = color.r, g = color.g, b = color.b;
    const std::size_t n = static_cast<std::size_t>(ms.x) * static_cast<std::size_t>(ms.y);
    for (std::size_t i = 0; i < n; ++i, m += 4, t += 4) {
        const int a = m[3];
        // A shift, not a division by 255: a full mask gives 254.
        t[0] = static_cast<std::uint8_t>((b * a + (255 - a) * t[0]) >> 8);
        t[1] = static_cast<std::uint8_t>((g * a + (255 - a) * t[1]) >> 8);
        t[2] = static_cast<std::uint8_t>((r * a + (255 - a) * t[2]) >> 8);
        t[3] = static_cast<std::uint8_t>((255 * a + (255 - a) * t[3]) >> 8);
    }
}

void crosshair_menu_dialog::save_crosshair_settings()
{
    try {
        // nlohmann's objects are sorted by key: the members come out in byte order.
        const nlohmann::json file = {{"settings",
                                      {{"colorKey", colorKey},
                                       {"shape", shape},
                                       {"size", size},
                                       {"variation", variation},
                                       {"visible", visible}}}};
        helper::save_propstore_text_file(settings_file, file.dump(2));
    } catch (const std::exception&) {
        // The settings stay in effect until the next start; the helper logged why the write failed.
    }
}

void crosshair_menu_dialog::load_crosshair_settings()
{
    const std::string text = helper::load_propstore_text_file(settings_file);
    if (text.empty())
        return;
    // Each member is taken only with its own type; the first error ends the reading, and what was
    // taken before it stays.
    try {
        const nlohmann::json file = helper::parse_json(text);
        const nlohmann::json& s = file.at("settings");
        auto string_of = [&s](const char* key, std::string& out) {
            const auto it = s.find(key);
            if (it != s.end() && it->is_string()) {
                out = it->get<std::string>();
                return true;
            }
            return false;
        };
        if (const auto it = s.find("visible"); it != s.end() && it->is_boolean())
            visible = it->get<bool>();
        string_of("shape", shape);
        string_of("variation", variation);
        std::string key;
        if (string_of("colorKey", key))
            take_color(key);
        if (string_of("size", size))
            size_of(size, cursor_size);
    } catch (const std::exception&) {
    }
}
