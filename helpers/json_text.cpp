// Bounded-depth JSON parsing.
#include "json_text.h"

#include <string>

namespace helper {

namespace {

using json = nlohmann::json;

// The library's own DOM builder (the one json::parse uses), behind a count of the
// containers open around the next value. A parser callback would do the count as
// well, but the callback parser rescans each container after every member, which
// turns a wide file quadratic.
class depth_limited_builder {
public:
    depth_limited_builder(json& result, int max_depth) : dom_(result, true), max_depth_(max_depth) {}

    bool null() { return dom_.null(); }
    bool boolean(bool value) { return dom_.boolean(value); }
    bool number_integer(json::number_integer_t value) { return dom_.number_integer(value); }
    bool number_unsigned(json::number_unsigned_t value) { return dom_.number_unsigned(value); }
    bool number_float(json::number_float_t value, const json::string_t& text) { return dom_.number_float(value, text); }
    bool string(json::string_t& value) { return dom_.string(value); }
    bool binary(json::binary_t& value) { return dom_.binary(value); }
    bool key(json::string_t& name) { return dom_.key(name); }

    bool start_object(std::size_t members)
    {
        enter();
        return dom_.start_object(members);
    }
    bool end_object()
    {
        --depth_;
        return dom_.end_object();
    }
    bool start_array(std::size_t elements)
    {
        enter();
        return dom_.start_array(elements);
    }
    bool end_array()
    {
        --depth_;
        return dom_.end_array();
    }

    // Throws the library's own error (parse_error, out_of_range) as json::parse does: the
    // builder throws what it is given, so its exact type must come through.
    template <class Error>
    bool parse_error(std::size_t position, const std::string& token, const Error& error)
    {
        return dom_.parse_error(position, token, error);
    }

private:
    void enter()
    {
        if (depth_ >= max_depth_) {
            throw json_depth_error(max_depth_);
        }
        ++depth_;
    }

    nlohmann::detail::json_sax_dom_parser<json> dom_;
    int max_depth_;
    int depth_ = 0;
};

}  // namespace

json_depth_error::json_depth_error(int max_depth)
    : std::runtime_error("JSON nested deeper than " + std::to_string(max_depth) + " levels")
{
}

nlohmann::json parse_json(std::string_view text, int max_depth)
{
    // The parser keeps its own nesting on the heap; the builder stops it at the
    // first container beyond the limit, before the value grows any deeper.
    json result;
    depth_limited_builder builder(result, max_depth);
    json::sax_parse(text, &builder);
    return result;
}

}  // namespace helper
