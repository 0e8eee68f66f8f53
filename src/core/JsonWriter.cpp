/*
 * Turns Json values, or a document written call by call, into JSON text in JSON.stringify's number
 * and string forms. appendEscapedPiece escapes every string: it copies runs of plain bytes and
 * valid UTF-8 in one go, escapes quotes, backslashes and control bytes, and replaces invalid UTF-8
 * by U+FFFD. JsonWriter appends to the caller's string and keeps a stack of open containers. Each
 * begin call needs its end call, and each value inside an object follows a key() call. writeValue
 * walks a Json tree through those same calls, and toJsonText wraps that walk for one whole value.
 */
#include "core/JsonWriter.h"

#include "core/Base64.h"
#include "core/Utf8.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace vellumo {

namespace {

void appendUtf8Replacement(std::string& out)
{
    out += UTF8_REPLACEMENT;
}

// Wraps utf8SequenceLength for an offset into a string_view; i must be below s.size().
size_t validSequenceLength(std::string_view s, size_t i, size_t& consumed)
{
    const auto* base = reinterpret_cast<const unsigned char*>(s.data());
    return utf8SequenceLength(base + i, base + s.size(), consumed);
}

// runStart marks the start of the pending run of bytes that need nothing, and flush copies that
// run before any escape or replacement is written. A multibyte character cut at the end of the
// piece counts as invalid, so pieces must break between characters.
void appendEscapedPiece(std::string& out, std::string_view s)
{
    static const char* const hex = "0123456789abcdef";
    size_t runStart = 0;
    size_t i = 0;
    const auto flush = [&](size_t end) {
        if (end > runStart)
            out.append(s.data() + runStart, end - runStart);
    };
    while (i < s.size()) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        // Printable ASCII other than quote and backslash; 0x7F passes unescaped, since JSON only
        // requires escaping below 0x20.
        if (c >= 0x20 && c != '"' && c != '\\' && c < 0x80) {
            ++i;
            continue;
        }
        if (c >= 0x80) {
            size_t consumed = 0;
            const size_t len = validSequenceLength(s, i, consumed);
            if (len > 0) {
                i += len;
                continue;
            }
            flush(i);
            // consumed is the maximal invalid subpart. For the bytes E2 82 'A', one U+FFFD covers
            // E2 82, and 'A' is read next.
            appendUtf8Replacement(out);
            i += consumed;
            runStart = i;
            continue;
        }
        flush(i);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 0xF];
        }
        ++i;
        runStart = i;
    }
    flush(s.size());
}

void writeValue(JsonWriter& w, const Json& v);

} // namespace

// Takes the shortest round-trip digits from to_chars in scientific form, then places the decimal
// point by ECMAScript rules. k is the count of significant digits and n the position of the point
// after the first digit.
std::string formatJsonNumber(double value)
{
    if (std::isnan(value) || std::isinf(value))
        return "null";
    // Also catches -0, which would otherwise keep its minus sign.
    if (value == 0)
        return "0";
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    std::string_view sci(buf, static_cast<size_t>(res.ptr - buf));
    // sci is [-]d[.ddd]e[+-]xx
    std::string out;
    if (sci.front() == '-') {
        out += '-';
        sci.remove_prefix(1);
    }
    const size_t ePos = sci.find('e');
    std::string digits;
    for (char ch : sci.substr(0, ePos))
        if (ch != '.')
            digits += ch;
    // Leaves only significant digits, so k counts them.
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();
    const int exp10 = std::stoi(std::string(sci.substr(ePos + 1)));
    const int k = static_cast<int>(digits.size());
    const int n = exp10 + 1;
    // Integers with n up to 21. For example, 750 arrives as 7.5e+02, which gives digits 75, k 2, n
    // 3 and one padding zero.
    if (k <= n && n <= 21) {
        out += digits;
        out.append(static_cast<size_t>(n - k), '0');
    } else if (0 < n && n <= 21) {
        out.append(digits, 0, static_cast<size_t>(n));
        out += '.';
        out.append(digits, static_cast<size_t>(n), std::string::npos);
    } else if (-6 < n && n <= 0) {
        out += "0.";
        out.append(static_cast<size_t>(-n), '0');
        out += digits;
    } else {
        out += digits[0];
        if (k > 1) {
            out += '.';
            out.append(digits, 1, std::string::npos);
        }
        out += 'e';
        out += (n - 1 >= 0) ? '+' : '-';
        out += std::to_string(std::abs(n - 1));
    }
    return out;
}

void appendJsonString(std::string& out, std::string_view text)
{
    out += '"';
    appendEscapedPiece(out, text);
    out += '"';
}

// Each piece is escaped on its own, but all of them sit between one pair of quotes.
void appendJsonString(std::string& out, std::initializer_list<std::string_view> pieces)
{
    out += '"';
    for (std::string_view p : pieces)
        appendEscapedPiece(out, p);
    out += '"';
}

bool isValidUtf8(std::string_view text)
{
    size_t i = 0;
    while (i < text.size()) {
        size_t consumed = 0;
        const size_t len = validSequenceLength(text, i, consumed);
        if (len == 0)
            return false;
        i += len;
    }
    return true;
}

std::string repairUtf8(std::string_view text)
{
    // Valid text is returned as a copy; only invalid text is rebuilt subpart by subpart.
    if (isValidUtf8(text))
        return std::string(text);
    std::string out;
    out.reserve(text.size() + 8);
    size_t i = 0;
    while (i < text.size()) {
        size_t consumed = 0;
        const size_t len = validSequenceLength(text, i, consumed);
        if (len == 0) {
            appendUtf8Replacement(out);
            i += consumed;
        } else {
            out.append(text.data() + i, len);
            i += len;
        }
    }
    return out;
}

JsonWriter::JsonWriter(std::string& out, int indent)
    : m_out(out)
    , m_indent(indent)
{
}

// Indents by depth times m_indent spaces; with indent 0 or less nothing is written, which gives
// the compact form.
void JsonWriter::newline(size_t depth)
{
    if (m_indent <= 0)
        return;
    m_out += '\n';
    m_out.append(depth * static_cast<size_t>(m_indent), ' ');
}

// Writes what separates a value from the one before. Right after a key, or at the top level, it
// writes nothing. Otherwise it writes a comma unless the container is still empty, then a newline
// at the container's depth.
void JsonWriter::beforeValue()
{
    if (m_afterKey) {
        m_afterKey = false;
        return;
    }
    if (m_levels.empty())
        return;
    Level& level = m_levels.back();
    if (!level.empty)
        m_out += ',';
    level.empty = false;
    newline(m_levels.size());
}

void JsonWriter::beginObject()
{
    beforeValue();
    m_out += '{';
    // isObject is true; empty starts true and turns false at the first key or value.
    m_levels.push_back({true});
}

void JsonWriter::endObject()
{
    // An empty container closes right after its opener, giving {} or []; otherwise the closer goes
    // on its own line at the outer depth.
    const bool empty = m_levels.back().empty;
    m_levels.pop_back();
    if (!empty)
        newline(m_levels.size());
    m_out += '}';
}

void JsonWriter::beginArray()
{
    beforeValue();
    m_out += '[';
    m_levels.push_back({false});
}

void JsonWriter::endArray()
{
    // Reuses endObject's layout, then swaps the brace it just wrote, the last character of m_out,
    // for a bracket.
    endObject();
    m_out.back() = ']';
}

void JsonWriter::key(std::string_view name)
{
    beforeValue();
    appendJsonString(m_out, name);
    m_out += ':';
    if (m_indent > 0)
        m_out += ' ';
    // The following value's beforeValue sees this flag and writes no comma or newline, so the
    // value sits right after the colon.
    m_afterKey = true;
}

void JsonWriter::value(const Json& v)
{
    writeValue(*this, v);
}

void JsonWriter::stringValue(std::string_view text)
{
    beforeValue();
    appendJsonString(m_out, text);
}

void JsonWriter::stringValue(std::initializer_list<std::string_view> pieces)
{
    beforeValue();
    appendJsonString(m_out, pieces);
}

void JsonWriter::beginString()
{
    beforeValue();
    m_out += '"';
}

// No beforeValue: the piece continues the string that beginString already placed.
void JsonWriter::stringPiece(std::string_view text)
{
    appendEscapedPiece(m_out, text);
    // Runs after the piece is appended, so the handler finds it in m_out and may pass it on and
    // empty the output.
    if (m_pieceHandler)
        m_pieceHandler();
}

void JsonWriter::base64Piece(const char* bytes, size_t size)
{
    // The alphabet needs no escaping.
    appendBase64(m_out, bytes, size);
    if (m_pieceHandler)
        m_pieceHandler();
}

void JsonWriter::endString()
{
    // Only writes the closing quote; nothing checks for an earlier beginString.
    m_out += '"';
}

void JsonWriter::setPieceHandler(std::function<void()> handler)
{
    m_pieceHandler = std::move(handler);
}

void JsonWriter::numberValue(double number)
{
    beforeValue();
    m_out += formatJsonNumber(number);
}

void JsonWriter::boolValue(bool b)
{
    beforeValue();
    m_out += b ? "true" : "false";
}

void JsonWriter::nullValue()
{
    beforeValue();
    m_out += "null";
}

namespace {

// Recurses through the tree with the writer's own calls, so a Json value gets the same layout as a
// streamed document, with keys in the Json iteration order.
void writeValue(JsonWriter& w, const Json& v)
{
    switch (v.type()) {
    case Json::value_t::object:
        w.beginObject();
        for (auto it = v.begin(); it != v.end(); ++it) {
            w.key(it.key());
            writeValue(w, it.value());
        }
        w.endObject();
        break;
    case Json::value_t::array:
        w.beginArray();
        for (const Json& item : v)
            writeValue(w, item);
        w.endArray();
        break;
    case Json::value_t::string:
        w.stringValue(v.get_ref<const std::string&>());
        break;
    case Json::value_t::boolean:
        w.boolValue(v.get<bool>());
        break;
    case Json::value_t::number_integer:
        // A reader of the file sees a double, as JSON.parse would.
        w.numberValue(static_cast<double>(v.get<std::int64_t>()));
        break;
    case Json::value_t::number_unsigned:
        // Signed and unsigned integers alike become doubles, so magnitudes above 2^53 are rounded
        // to the nearest double.
        w.numberValue(static_cast<double>(v.get<std::uint64_t>()));
        break;
    case Json::value_t::number_float:
        w.numberValue(v.get<double>());
        break;
    case Json::value_t::null:
    // Kinds with no JSON text are written as null.
    case Json::value_t::discarded:
    case Json::value_t::binary:
        w.nullValue();
        break;
    }
}

} // namespace

std::string toJsonText(const Json& value, int indent)
{
    // The string starts empty, so the result holds only this value, with no trailing newline.
    std::string out;
    JsonWriter w(out, indent);
    w.value(value);
    return out;
}

} // namespace vellumo
