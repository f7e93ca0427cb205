// The style-sheet reader and the look-ups of fonts, colours and styles by name.
#include "gui/style_sheet.h"

#include "graphics.h"
#include "gui/gui_state.h"

#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include <string>
#include <vector>

namespace orvgx::gui {

namespace {

using json = nlohmann::json;

// The members of an object in byte order of their names (the library's own object
// order); null counts as empty. Anything else raises the library's type error.
const json::object_t& members(const json& value)
{
    static const json::object_t none;
    if (value.is_null())
        return none;
    return value.get_ref<const json::object_t&>();
}

// The first four integers; a shorter array leaves the rest at 0.
Insets read_insets(const json& value)
{
    const auto values = value.get<std::vector<int>>();
    Insets v{};
    for (size_t i = 0; i < v.size() && i < values.size(); ++i)
        v[i] = values[i];
    return v;
}

const json& member_or_null(const json& sheet, const char* name)
{
    static const json null_value;
    if (!sheet.is_object())
        return null_value;
    const auto it = sheet.find(name);
    return it == sheet.end() ? null_value : *it;
}

}  // namespace

// A name already in the colour table wins over reading the text as hex, so a colors entry may name
// another entry that sorts before it. Otherwise the text is read two hex digits at a time:
// "ff8000" gives 255, 128, 0 with alpha 255, and "12345678" gives 0x12, 0x34, 0x56 because a
// fourth pair is counted but dropped. Fewer than three pairs, or a pair that stol cannot read,
// gives opaque white.
Color gui_state::read_color(const std::string& s)
{
    if (auto it = colors.find(s); it != colors.end())
        return it->second;
    constexpr Color white{255, 255, 255, 255};
    int values[3] = {};
    size_t count = 0;
    for (size_t at = 0; at < s.size(); at += 2) {
        long v = 0;
        try {
            v = std::stol(s.substr(at, 2), nullptr, 16);
        } catch (const std::exception&) {
            return white;
        }
        if (count < 3)
            values[count] = static_cast<int>(v & 0xFF);
        ++count;
    }
    if (count < 3)
        return white;
    return Color{static_cast<uint8_t>(values[0]), static_cast<uint8_t>(values[1]), static_cast<uint8_t>(values[2]),
                 255};
}

// Keys arrive sorted, so "states" is read before "textcolor". A state variant made here therefore
// copies every other base value already read, but not the base text colour. Keys that are not
// listed below are ignored.
void gui_state::read_style(const json& object, Style& style)
{
    for (const auto& [key, value] : members(object)) {
        if (key == "font") {
            // A non-string font value throws the library's type error out of the reader. A name
            // from the sheet's fonts section is checked before the name is tried as a file.
            const std::string n = value.get<std::string>();
            if (auto it = fonts.find(n); it != fonts.end()) {
                style.font = it->second;
                continue;
            }
            // A file name: loaded once and shared; a file that fails is tried
            // again by the next style that names it.
            try {
                auto font = graphics->createFont(n, 12);
                fonts[n] = font;
                style.font = font;
            } catch (const std::exception&) {
                style.font = default_font;
            }
        } else if (key == "padding") {
            style.padding = read_insets(value);
        } else if (key == "border") {
            style.border = read_insets(value);
        } else if (key == "margin") {
            style.margin = read_insets(value);
        } else if (key == "borderColor") {
            style.borderColor = read_color(value.get<std::string>());
        } else if (key == "backgroundColor") {
            style.backgroundColor = read_color(value.get<std::string>());
        } else if (key == "skinColor") {
            style.skinColor = read_color(value.get<std::string>());
        } else if (key == "textcolor") {
            style.textcolor = read_color(value.get<std::string>());
        } else if (key == "states") {
            // Each state's own keys are read over its copy of the base style, so the state
            // overrides only what it names.
            for (const auto& [state, state_object] : members(value))
                read_style(state_object, *style.get_state(state));
        }
    }
}

// Sections are read in the order fonts, colours, styles, so styles can name fonts and colours from
// the same sheet. Entries overwrite those of the same name, and entries from earlier sheets are
// kept.
void gui_state::read_sheet(const json& sheet)
{
    if (!sheet.is_null() && !sheet.is_object())
        members(sheet);  // raises the library's type error
    for (const auto& [name, entry] : members(member_or_null(sheet, "fonts")))
        fonts[name] = graphics->createFont(entry.at("file").get<std::string>(), entry.at("size").get<unsigned>());
    for (const auto& [name, value] : members(member_or_null(sheet, "colors")))
        colors[name] = read_color(value.get<std::string>());
    for (const auto& [name, object] : members(member_or_null(sheet, "styles"))) {
        auto style = std::make_shared<Style>();
        // Named before reading, so state variants made by get_state carry this name plus "_".
        style->name = name;
        read_style(object, *style);
        // Replacing a style leaves controls that hold the old pointer with the old look.
        styles[name] = style;
    }
}

// The fallback style is made new on every miss and never stored, so changes to it do not last.
std::shared_ptr<Style> get_style(const std::string& name)
{
    auto& st = gui_state::get_state();
    if (auto it = st.styles.find(name); it != st.styles.end())
        return it->second;
    spdlog::error("Unknown style: {}", name);
    return std::make_shared<Style>();
}

Color get_color(const std::string& name)
{
    auto& st = gui_state::get_state();
    if (auto it = st.colors.find(name); it != st.colors.end())
        return it->second;
    spdlog::error("Unknown color: {}", name);
    return Color{255, 255, 255, 255};
}

// A null result is allowed downstream: measure gives 0 by 0, and Label and Button skip drawing
// text.
std::shared_ptr<ImageFont> get_font(const std::string& name)
{
    auto& st = gui_state::get_state();
    if (auto it = st.fonts.find(name); it != st.fonts.end())
        return it->second;
    spdlog::error("Unknown font: {}", name);
    return nullptr;
}

}  // namespace orvgx::gui
