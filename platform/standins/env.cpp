// Reading the environment variables that select stand-ins.
#include "env.h"

#include <charconv>
#include <cstdlib>

#include <spdlog/spdlog.h>

namespace standins {

std::optional<std::string> env_text(const char* name)
{
    const char* v = std::getenv(name);
    if (v == nullptr || *v == 0)
        return std::nullopt;
    return std::string(v);
}

std::optional<unsigned> env_count(const char* name)
{
    const auto text = env_text(name);
    if (!text)
        return std::nullopt;
    unsigned value = 0;
    const char* end = text->data() + text->size();
    // from_chars takes no sign or spaces: "12abc" stops early and fails the end check, "-1" is
    // rejected, and values beyond unsigned's range report out of range.
    const auto [ptr, ec] = std::from_chars(text->data(), end, value);
    if (ec != std::errc{} || ptr != end) {
        spdlog::warn("{}='{}' is not a whole number; ignored", name, *text);
        return std::nullopt;
    }
    return value;
}

}  // namespace standins
