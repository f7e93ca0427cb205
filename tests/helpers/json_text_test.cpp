// Bounded-depth JSON parsing: the limit counts nested containers only, and a text beyond it is refused whole.
#include "json_text.h"
#include "testutil.h"

#include <gtest/gtest.h>

#include <string>

using kvr_test::nested;
using json = nlohmann::json;

namespace {

// One row of the depth table: the text, the limit passed to parse_json, and whether it must be
// read exactly as json::parse reads it or be refused with json_depth_error.
struct depth_case {
    const char* name;
    std::string text;
    int max_depth;
    bool accepted;
};

}  // namespace

TEST(ParseJson, NestingUpToTheLimitIsReadAsTheLibraryReadsItBeyondItRefused)
{
    // The default limit, used by every row that does not pass its own smaller one.
    const int limit = helper::json_max_depth;
    // Only containers count toward depth. The 1000 '[' characters inside a string literal are
    // accepted, and two sibling arrays each limit deep inside one outer array reach only the
    // limit. A smaller limit of 1 accepts "[1]" but refuses "[[1]]", and a limit of 0 refuses even
    // "{}". The 100,000-deep rows, one of them unclosed, must still end in json_depth_error.
    const depth_case cases[] = {
        {"scalar document", "5", limit, true},
        {"empty object", "{}", limit, true},
        {"arrays at the limit", nested("", "[", limit, "", "]"), limit, true},
        {"arrays one over", nested("", "[", limit + 1, "", "]"), limit, false},
        {"objects at the limit", nested("", "{\"a\":", limit, "1", "}"), limit, true},
        {"objects one over", nested("", "{\"a\":", limit, "{}", "}"), limit, false},
        {"mixed one over", nested("", "{\"a\":[", limit / 2, "[]", "]}"), limit, false},
        {"deep member after shallow ones", nested(R"({"x":1,"y":[2,3],"z":)", "[", limit, "", "]", "}"), limit, false},
        {"siblings do not add up", "[" + nested("", "[", limit - 1, "", "]") + "," + nested("", "[", limit - 1, "", "]") + "]", limit, true},
        {"brackets inside a string do not count", "[\"" + std::string(1000, '[') + "\"]", limit, true},
        {"a smaller limit", "[[1]]", 1, false},
        {"a smaller limit, met", "[1]", 1, true},
        {"no containers allowed", "{}", 0, false},
        {"100,000 deep", nested("", "[", 100000, "", "]"), limit, false},
        {"100,000 deep objects, unclosed", nested("", "{\"a\":", 100000, "", ""), limit, false},
    };
    // Accepted rows must equal the library's own result. Refused rows must throw json_depth_error
    // naming the limit they were given, e.g. a limit of 1 gives "JSON nested deeper than 1
    // levels".
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.accepted) {
            EXPECT_EQ(helper::parse_json(c.text, c.max_depth), json::parse(c.text));
        } else {
            // Any exception other than json_depth_error leaves the loop and fails the test. A
            // return without throwing is reported as "accepted".
            try {
                helper::parse_json(c.text, c.max_depth);
                ADD_FAILURE() << "accepted";
            } catch (const helper::json_depth_error& e) {
                EXPECT_EQ(std::string(e.what()), "JSON nested deeper than " + std::to_string(c.max_depth) + " levels");
            }
        }
    }
}

// For malformed input, parse_json must surface the library's parse_error with the same message the
// library gives.
TEST(ParseJson, MalformedTextKeepsTheLibrarysOwnError)
{
    // Empty, unclosed, a trailing comma, trailing garbage, an invalid UTF-8 byte in a string, a
    // comment, and single-quoted keys.
    const char* const texts[] = {"", "{", "[1,]", "{\"a\":1} x", "\"\xff\"", "// comment\n1", "{'a':1}"};
    // Returns the parse_error's what() text, or "no parse_error" if parsing succeeded. Any other
    // exception type propagates and fails the test.
    const auto error_of = [](const auto& parse) {
        try {
            parse();
        } catch (const json::parse_error& e) {
            return std::string(e.what());
        }
        return std::string("no parse_error");
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        // Both sides go through the same lambda, so the messages must match exactly, not just the
        // exception type.
        EXPECT_EQ(error_of([&] { helper::parse_json(text); }), error_of([&] { const json value = json::parse(text); }));
    }
    // An unclosed text within the limit is malformed, not too deep.
    EXPECT_THROW(helper::parse_json(nested("", "[", 10, "", "")), json::parse_error);
}

// Breadth must not count toward depth: 3000 members side by side, read with the default limit,
// must give the library's own result.
TEST(ParseJson, WideDocumentsReadAsTheLibraryReadsThem)
{
    // Many members side by side: the shape a large device-state file or style sheet has.
    std::string object = "{", array = "[";
    for (int i = 0; i < 3000; ++i) {
        // The ternary puts a comma before every member but the first. For example, i = 0 appends
        // "k0":{"v":[0,true,null]} and i = 1 appends ,"k1":{"v":[1,true,null]}.
        object += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":{\"v\":[" + std::to_string(i) + ",true,null]}";
        array += (i ? "," : "") + std::string("{\"id\":") + std::to_string(i) + ",\"f\":" + std::to_string(i) + ".5}";
    }
    object += "}";
    array += "]";
    // The object text is three containers deep (object, member object, array) and the array text
    // two, both well inside the default limit.
    for (const std::string& text : {object, array}) {
        EXPECT_EQ(helper::parse_json(text), json::parse(text));
    }
}
