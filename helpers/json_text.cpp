// Bounded-depth JSON parsing.
#include "json_text.h"

#include <string>

namespace helper {

json_depth_error::json_depth_error(int max_depth)
    : std::runtime_error("JSON nested deeper than " + std::to_string(max_depth) + " levels")
{
}

nlohmann::json parse_json(std::string_view text, int max_depth)
{
    using json = nlohmann::json;
    // The parser itself keeps its nesting on the heap; the callback stops it at
    // the first container beyond the limit, before the value grows any deeper.
    // `depth` is the number of containers around the one being opened.
    const json::parser_callback_t limit = [max_depth](int depth, json::parse_event_t event, json&) {
        if ((event == json::parse_event_t::object_start || event == json::parse_event_t::array_start) &&
            depth >= max_depth)
            throw json_depth_error(max_depth);
        return true;
    };
    return json::parse(text, limit);
}

}  // namespace helper
