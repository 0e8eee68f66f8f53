/*
 * Checks parseJson by comparing its result, written compactly by toJsonText, against expected
 * text, so each case covers both reading and writing. It also checks which number types are
 * chosen, key order in a large object with a repeated key, and the position, line, column and
 * message of each parse error.
 */
#include "core/JsonWriter.h"
#include "document/JsonParser.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vellumo;

TEST(JsonParser, ReadsWhatJsonParseReads)
{
    // A repeated key keeps the first key's place and the last value. -0 prints as 0, a 30-digit
    // integer becomes a double, and numbers beyond double range are written as null while those
    // below it become 0. Lone surrogate escapes become U+FFFD, and invalid UTF-8 is replaced
    // rather than rejected, each bad byte on its own.
    const struct { const char* text; const char* compact; } cases[] = {
        {R"( {"b":1,"a":[true,false,null],"c":{}} )", R"({"b":1,"a":[true,false,null],"c":{}})"},
        {R"({"a":1,"b":2,"a":3})", R"({"a":3,"b":2})"},  // last value, first place
        {R"([0,-0,1.5,-2e3,1E-7,123456789012345678901234567890])", "[0,0,1.5,-2000,1e-7,1.2345678901234568e+29]"},
        {R"([1e400,-1e400,1e-400,0.0000e99999999999999])", "[null,null,0,0]"},
        {R"(["\"\\\/\b\f\n\r\t","\u00e9\u20AC","\ud83d\ude00","\ud800x","\udc00"])",
            "[\"\\\"\\\\/\\b\\f\\n\\r\\t\",\"é€\",\"😀\",\"\xEF\xBF\xBDx\",\"\xEF\xBF\xBD\"]"},
        {"\"caf\xC3\xA9 \xE2\x80\x94 ok\"", "\"café — ok\""},
        {"\"bad \xC3( \xFF \xED\xA0\x80 end\"", "\"bad \xEF\xBF\xBD( \xEF\xBF\xBD \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD end\""},
        {"\"0123456789abcdef0123456789abcdef\xC3\xA9\\n\"", "\"0123456789abcdef0123456789abcdefé\\n\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(toJsonText(parseJson(c.text), 0), c.compact) << c.text;

    // Non-negative integers are unsigned, negatives signed, a written fraction stays float, and
    // the largest uint64 is kept exactly.
    const Json n = parseJson("[7,-7,7.0,18446744073709551615]");
    EXPECT_TRUE(n[0].is_number_unsigned());
    EXPECT_TRUE(n[1].is_number_integer());
    EXPECT_TRUE(n[2].is_number_float());
    EXPECT_EQ(n[3].get<std::uint64_t>(), 18446744073709551615ull);
    // Parsing keeps infinity as a double, even though the writer prints it as null.
    EXPECT_TRUE(std::isinf(parseJson("1e999").get<double>()));
}

TEST(JsonParser, ManyKeysAndDuplicatesInALargeObject)
{
    std::string text = "{";
    for (int i = 0; i < 100; ++i)
        text += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
    // 100 distinct keys and then k5 again: the size stays 100, and k5 keeps its fifth place with
    // the new value.
    text += "\"k5\":\"again\"}";
    const Json v = parseJson(text);
    EXPECT_EQ(v.size(), 100u);
    EXPECT_EQ(v.begin().key(), "k0");
    EXPECT_EQ(v.at("k5"), "again");
    EXPECT_EQ(std::next(v.begin(), 5).key(), "k5");
}

TEST(JsonParser, ErrorsCarryTheirPosition)
{
    const struct { std::string text; size_t position, line, column; const char* message; } cases[] = {
        {"", 0, 1, 1, "Unexpected end of JSON input"},
        {"   ", 3, 1, 4, "Unexpected end of JSON input"},
        {"{\"a\":1,}", 7, 1, 8, "Unexpected token }"},
        {"[1,\n 2,\n x]", 9, 3, 2, "Unexpected token x"},
        {"{\"a\" 1}", 5, 1, 6, "Unexpected token 1"},
        {"\"abc", 4, 1, 5, "Unterminated string"},
        {"\"a\x01\"", 2, 1, 3, "Bad control character in string literal"},
        {"\"a\\x\"", 3, 1, 4, "Bad escaped character"},
        {"\"\\u12G4\"", 5, 1, 6, "Bad Unicode escape"},
        {"-", 1, 1, 2, "No number after minus sign"},
        {"01", 1, 1, 2, "Unexpected non-whitespace character after JSON"},
        {"1.", 2, 1, 3, "Unterminated fractional number"},
        {"1e+", 3, 1, 4, "Exponent part is missing a number"},
        {"tru", 3, 1, 4, "Unexpected end of JSON input"},
        {"NaN", 0, 1, 1, "Unexpected token N"},
        {"[1] [2]", 4, 1, 5, "Unexpected non-whitespace character after JSON"},
        {"\xC3\xA9", 0, 1, 1, "Unexpected token é"},
        {std::string(600, '[') + std::string(600, ']'), 512, 1, 513, "JSON nesting too deep"},
    };
    for (const auto& c : cases) {
        try {
            parseJson(c.text);
            ADD_FAILURE() << "parsed " << c.text;
        } catch (const JsonParseError& e) {
            EXPECT_EQ(e.position(), c.position) << c.text;
            EXPECT_EQ(e.line(), c.line) << c.text;
            EXPECT_EQ(e.column(), c.column) << c.text;
            EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
        }
    }
    // 600 open brackets fail at byte 512, the 513th bracket, while JSON_MAX_DEPTH levels still
    // parse.
    EXPECT_NO_THROW(parseJson(std::string(JSON_MAX_DEPTH, '[') + std::string(JSON_MAX_DEPTH, ']')));
}
