#pragma once

// JSON text exactly as a browser's JSON.stringify writes it: keys in the
// record's order, numbers in ECMAScript form, raw UTF-8 (invalid sequences
// replaced by U+FFFD), "[]" and "{}" for empty containers, no trailing newline.

#include "core/Json.h"

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace vellumo {

// ECMAScript Number::toString: 750, 0.5, 0.00001, 1e-7, 1e+21; -0 gives "0".
// NaN and the infinities give "null", as JSON.stringify writes them.
std::string formatJsonNumber(double value);

// Appends `text` as a quoted JSON string.
void appendJsonString(std::string& out, std::string_view text);
// Appends the concatenation of `pieces` as one quoted JSON string.
void appendJsonString(std::string& out, std::initializer_list<std::string_view> pieces);

// Replaces every invalid UTF-8 sequence by U+FFFD (maximal subparts, as a
// decoder does); valid text is returned unchanged.
std::string repairUtf8(std::string_view text);
bool isValidUtf8(std::string_view text);

// Streaming writer, for callers that compose a document from parts without
// building one Json value first (large embedded strings stay where they are).
class JsonWriter
{
public:
    // indent 0 writes the compact form.
    explicit JsonWriter(std::string& out, int indent = 2);

    void beginObject();
    void endObject();
    void beginArray();
    void endArray();
    void key(std::string_view name);

    void value(const Json& value);
    void stringValue(std::string_view text);
    void stringValue(std::initializer_list<std::string_view> pieces);
    // A string value written in pieces, so that a long one (a picture's
    // data) is never held whole: beginString(), the pieces in order, then
    // endString(). Each piece is escaped as stringValue() escapes its text
    // (a piece ends between characters); base64Piece() writes the encoding
    // of the bytes it is given. After each piece the piece handler, when
    // set, may hand on what was written so far and empty the output.
    void beginString();
    void stringPiece(std::string_view text);
    void base64Piece(const char* bytes, size_t size);
    void endString();
    void setPieceHandler(std::function<void()> handler);
    void numberValue(double number);
    void boolValue(bool b);
    void nullValue();

private:
    struct Level
    {
        bool isObject;
        bool empty = true;
    };
    void beforeValue();
    void newline(size_t depth);

    std::string& m_out;
    std::function<void()> m_pieceHandler;
    int m_indent;
    std::vector<Level> m_levels;
    bool m_afterKey = false;
};

// The whole value as text; indent 2 is the file form, 0 the compact form.
std::string toJsonText(const Json& value, int indent = 2);

} // namespace vellumo
