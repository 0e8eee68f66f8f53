/*
 * Checks JSON output. formatJsonNumber gives the text of a double, and toJsonText lays out a whole
 * value, indented by two spaces by default or compact with 0. Strings go through appendJsonString,
 * which quotes and escapes them and repairs bad UTF-8 the same way repairUtf8 does. JsonWriter
 * writes the same layout into a caller's string one call at a time.
 */
#include "core/JsonWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace vellumo;

TEST(JsonWriter, NumbersAreWrittenAsEcmaScriptDoes)
{
    // Plain notation is used from 1e-6 up to below 1e21; outside that range an exponent appears,
    // with an explicit "+" when positive. Digits are the shortest that read back to the same
    // double, as in 0.30000000000000004. -0 prints as "0", and NaN and both infinities print as
    // "null".
    const struct { double value; const char* text; } cases[] = {
        {750, "750"},
        {0.5, "0.5"},
        {0.00001, "0.00001"},
        {0.000001, "0.000001"},
        {1e-7, "1e-7"},
        {1.5e-7, "1.5e-7"},
        {1e21, "1e+21"},
        {1e20, "100000000000000000000"},
        {123456789012345680000.0, "123456789012345680000"},
        {-0.0, "0"},
        {-12.25, "-12.25"},
        {0.1 + 0.2, "0.30000000000000004"},
        {1.0 / 3.0, "0.3333333333333333"},
        {2.5e25, "2.5e+25"},
        {std::numeric_limits<double>::quiet_NaN(), "null"},
        {std::numeric_limits<double>::infinity(), "null"},
        {-std::numeric_limits<double>::infinity(), "null"},
        {5e-324, "5e-324"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatJsonNumber(c.value), c.text) << c.text;
}

TEST(JsonWriter, IntegersAndFloatsWithIntegralValuesLookAlike)
{
    Json j = Json::object();
    j["a"] = 750;
    j["b"] = 750.0;
    j["c"] = -3;
    // An int and a double holding 750 print alike. Indent 0 gives text without blanks.
    EXPECT_EQ(toJsonText(j, 0), R"({"a":750,"b":750,"c":-3})");
}

TEST(JsonWriter, IndentedLayoutMatchesStringify)
{
    const Json j = Json::parse(R"({"z":1,"a":[1,{"k":[]}],"e":{},"s":"x"})");
    // Empty containers stay on one line as "[]" or "{}". A key is followed by ": ", and members
    // keep their order of insertion, not alphabetical.
    EXPECT_EQ(toJsonText(j),
        "{\n"
        "  \"z\": 1,\n"
        "  \"a\": [\n"
        "    1,\n"
        "    {\n"
        "      \"k\": []\n"
        "    }\n"
        "  ],\n"
        "  \"e\": {},\n"
        "  \"s\": \"x\"\n"
        "}");
    EXPECT_EQ(toJsonText(Json::array()), "[]");
    EXPECT_EQ(toJsonText(Json(nullptr)), "null");
}

TEST(JsonWriter, StringsAreEscapedLikeStringify)
{
    const struct { std::string in; std::string out; } cases[] = {
        {"plain", "\"plain\""},
        {"a\"b\\c", "\"a\\\"b\\\\c\""},
        {"\n\r\t\b\f", "\"\\n\\r\\t\\b\\f\""},
        {std::string("\x01\x1f", 2), "\"\\u0001\\u001f\""},
        {"\x7f", "\"\x7f\""},
        {"Épreuve — ✓ 🎉", "\"Épreuve — ✓ 🎉\""},
        {"/", "\"/\""},
    };
    for (const auto& c : cases) {
        std::string out;
        appendJsonString(out, c.in);
        EXPECT_EQ(out, c.out);
    }
}

TEST(JsonWriter, InvalidUtf8IsRepairedNotThrown)
{
    // Each bad sequence becomes U+FFFD (EF BF BD). A truncated prefix such as E2 82 gives one
    // replacement, while an encoded surrogate or an overlong form gives one per byte.
    const struct { std::string in; std::string out; } cases[] = {
        {"a\xff" "b", "a\xEF\xBF\xBD" "b"},
        {"\xC3", "\xEF\xBF\xBD"},                               // truncated
        {"\xE2\x82", "\xEF\xBF\xBD"},                           // one maximal subpart
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}, // encoded surrogate
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},               // overlong
        {"ok\xC3\xA9", "ok\xC3\xA9"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(repairUtf8(c.in), c.out);
        std::string quoted;
        appendJsonString(quoted, c.in);
        EXPECT_EQ(quoted, "\"" + c.out + "\"");
    }
    Json j = Json::object();
    j["bad"] = std::string("x\xff");
    // toJsonText repairs the bad byte instead of throwing.
    EXPECT_NO_THROW(toJsonText(j));
}

TEST(JsonWriter, StreamingWriterComposesPieces)
{
    std::string out;
    JsonWriter w(out);
    w.beginObject();
    w.key("src");
    // The pieces are concatenated into a single JSON string value.
    w.stringValue({"data:", "image/png", ";base64,", "AAAA"});
    w.key("list");
    w.beginArray();
    w.endArray();
    w.key("n");
    w.numberValue(1e-7);
    w.endObject();
    EXPECT_EQ(out, "{\n  \"src\": \"data:image/png;base64,AAAA\",\n  \"list\": [],\n  \"n\": 1e-7\n}");
}
