#pragma once

// The JSON reader of project files. Files are mostly a few very long strings
// (embedded images), which this reader copies at memory speed; everything
// else follows JSON.parse: strict grammar, the last of duplicate keys wins at
// the place of the first, numbers out of range become infinities or zeros.
// Invalid UTF-8 inside the text is replaced by U+FFFD, as a text decoder does
// when a file is read; it is never an error.

#include "core/Json.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vellumo {

// A text that is not JSON. The position is the byte offset where the parser
// stopped; line and column (both from 1, the column in bytes) locate it.
class JsonParseError : public std::runtime_error
{
public:
    JsonParseError(const std::string& message, size_t position, size_t line, size_t column);

    size_t position() const { return m_position; }
    size_t line() const { return m_line; }
    size_t column() const { return m_column; }

private:
    size_t m_position;
    size_t m_line;
    size_t m_column;
};

// Strings of at least JSON_LONG_STRING bytes are given JSON_LONG_STRING_SPARE
// bytes of spare capacity, so that a short header can be put in front of them
// in place (an embedded image becomes a data URL without a second copy).
inline constexpr size_t JSON_LONG_STRING = 64 * 1024;
inline constexpr size_t JSON_LONG_STRING_SPARE = 256;

// Nesting deeper than this is refused rather than risking the stack.
inline constexpr int JSON_MAX_DEPTH = 512;

// The value of the whole text; throws JsonParseError.
Json parseJson(std::string_view text);

// Where a value lies: the member of each object and the entry of each array
// from the root down.
struct JsonStep
{
    std::string_view key;  // an object's member
    bool item = false;     // an array's entry (no key)
};

// Takes over long strings as they are read (an embedded picture's data,
// decoded into its bytes at once, so that its text is never held): handed
// each string value of at least JSON_LONG_STRING bytes that needs no
// decoding, with where it lies, it answers the text to keep in its place,
// or nothing to keep the string as read.
using JsonLongStringTaker =
    std::function<std::optional<std::string>(const std::vector<JsonStep>& path, std::string_view text)>;

Json parseJson(std::string_view text, const JsonLongStringTaker& takeLongString);

} // namespace vellumo
