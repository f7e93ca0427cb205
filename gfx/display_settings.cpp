// Reading and writing the display's settings files.
#include "display_settings.h"

#include "helper.h"

#include <spdlog/spdlog.h>

#include <exception>
#include <vector>

namespace orvgx {
namespace {

// Only ASCII letters, digits, '.', '_' and '-' pass; any other byte fails, and so does each byte
// of a multi-byte UTF-8 character.
bool is_safe_id_char(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '-';
}

}  // namespace

std::string make_display_id_filename(const std::string& id)
{
    // The check runs on the raw id, before any replacement, so an id such as "/" still gives a
    // name: "display-info-_.txt".
    if (id.empty() || id == "." || id == "..")
        return {};
    // For example "DEL A/1" becomes "DEL_A_1", giving "display-info-DEL_A_1.txt", which holds no
    // path separator.
    std::string safe = id;
    for (char& c : safe) {
        if (!is_safe_id_char(c))
            c = '_';
    }
    return "display-info-" + safe + ".txt";
}

std::optional<gfx_mode> parse_display_mode(const std::string& text)
{
    // Every piece is converted before the count is looked at, so a damaged
    // file of any length is an error rather than "no saved mode".
    std::vector<int> numbers;
    for (const std::string& piece : helper::split(text, ','))
        numbers.push_back(std::stoi(piece));
    // For example "1920,1080,60" gives {1920, 1080, 60}, while "1920,1080" gives no mode.
    if (numbers.size() != 3)
        return std::nullopt;
    return gfx_mode{numbers[0], numbers[1], numbers[2]};
}

std::string format_display_mode(const gfx_mode& mode)
{
    // Writes the form parse_display_mode reads back; for example {1920, 1080, 60} becomes
    // "1920,1080,60".
    return std::to_string(mode.width) + "," + std::to_string(mode.height) + "," + std::to_string(mode.refresh);
}

std::optional<gfx_mode> load_display_mode(const std::string& id)
{
    const std::string file = make_display_id_filename(id);
    if (file.empty())
        return std::nullopt;
    const std::string text = helper::load_propstore_text_file(file);
    // Empty text gives no saved mode, not a parse error.
    if (text.empty())
        return std::nullopt;
    return parse_display_mode(text);
}

void save_display_mode(const std::string& id, const gfx_mode& mode)
{
    const std::string file = make_display_id_filename(id);
    if (file.empty())
        throw std::runtime_error("no usable display id for the display-info file");
    helper::save_propstore_text_file(file, format_display_mode(mode));
}

gfx_mode startup_display_mode(const gfx_mode& requested, const std::string& id)
{
    std::optional<gfx_mode> saved;
    try {
        saved = load_display_mode(id);
    } catch (const std::exception& e) {
        spdlog::warn("Ignoring malformed display-info file '{}': {}", make_display_id_filename(id), e.what());
        return requested;
    }
    // Only a landscape or square mode replaces the request. A saved 1920x1080 is used, but a saved
    // 1080x1920 falls back to `requested`.
    if (saved && saved->width >= saved->height)
        return *saved;
    return requested;
}

bool parse_async_flag(const std::string& text)
{
    if (text.empty())
        return false;
    // std::stoi skips leading whitespace and stops at the first non-digit, so "1\n" is on and "2"
    // is off.
    return std::stoi(text) == 1;
}

}  // namespace orvgx
