// JSON read from files and the environment, parsed with a bound on nesting.
#pragma once

#include <nlohmann/json.hpp>

#include <stdexcept>
#include <string_view>

namespace helper {

// Far beyond any file of ours. Walking, copying, printing and freeing a JSON
// value each recurse once per level, so a damaged or hostile file nested a few
// ten thousand levels deep would otherwise overflow the stack of whoever reads it.
inline constexpr int json_max_depth = 64;

// Thrown for a text nested deeper than allowed.
class json_depth_error : public std::runtime_error {
public:
    explicit json_depth_error(int max_depth);
};

// The whole text as one strict JSON value, read as nlohmann::json::parse reads
// it, with at most `max_depth` arrays and objects inside one another. Malformed
// text throws nlohmann::json::parse_error, deeper nesting json_depth_error; in
// both cases nothing of the text is returned.
nlohmann::json parse_json(std::string_view text, int max_depth = json_max_depth);

}  // namespace helper
