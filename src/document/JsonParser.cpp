/*
 * Parses JSON text into Json values with a recursive-descent parser that moves one read pointer
 * over the text and throws JsonParseError, with a position, line and column, at the first error.
 * Every value goes through parseValue, which counts nesting depth. A string takes a fast path when
 * it needs no decoding, found 16 bytes at a time with SSE2 where available. An optional taker may
 * claim long undecoded string values, seeing the key and array steps that lead to each. Keys
 * repeated in an object keep their first place and their last value, and integers stay integers
 * when they fit in 64 bits.
 */
#include "document/JsonParser.h"

#include "core/HexDigit.h"
#include "core/Utf8.h"

#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>
#include <unordered_map>
#include <vector>

#if defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64)
#include <emmintrin.h>
#define VELLUMO_JSON_SSE2 1
#endif

namespace vellumo {

// Keeps the byte offset and the 1-based line and column beside the message, for callers that point
// at the error.
JsonParseError::JsonParseError(const std::string& message, size_t position, size_t line, size_t column)
    : std::runtime_error(message)
    , m_position(position)
    , m_line(line)
    , m_column(column)
{
}

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// The first byte in [p, end) that a string cannot copy as is: a quote, a
// backslash, a control character or a non-ASCII byte.
const char* findSpecial(const char* p, const char* end)
{
#ifdef VELLUMO_JSON_SSE2
    // Tests 16 bytes per step: bit i of the movemask is set when byte i is special, so countr_zero
    // of the mask is the offset of the first such byte. For example, a mask of 0b1000 answers p +
    // 3.
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i space = _mm_set1_epi8(0x20);
    while (end - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        // Signed compare: bytes 0x80-0xFF are negative, so they are "below" 0x20 too.
        const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)),
            _mm_cmplt_epi8(v, space));
        const int mask = _mm_movemask_epi8(hit);
        if (mask != 0)
            return p + std::countr_zero(static_cast<unsigned>(mask));
        p += 16;
    }
#endif
    // Handles the fewer than 16 bytes the vector loop leaves, or the whole range without SSE2,
    // with the same test.
    for (; p < end; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80)
            return p;
    }
    return end;
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

class Parser
{
public:
    // A taker that holds nothing counts as none, so no path is kept for it.
    Parser(std::string_view text, const JsonLongStringTaker* take)
        : m_begin(text.data())
        , m_p(text.data())
        , m_end(text.data() + text.size())
        , m_take(take && *take ? take : nullptr)
    {
    }

    // The text must hold exactly one value, with only blanks around it: "" fails with an
    // unexpected end, and "1 2" fails at the 2.
    Json parseDocument()
    {
        skipBlanks();
        Json value = parseValue(0);
        skipBlanks();
        if (m_p != m_end)
            fail("Unexpected non-whitespace character after JSON", m_p);
        return value;
    }

private:
    [[noreturn]] void fail(std::string_view what, const char* at) const
    {
        const size_t position = static_cast<size_t>(at - m_begin);
        size_t line = 1;
        const char* lineStart = m_begin;
        for (const char* q = m_begin; q < at;) {
            const void* nl = std::memchr(q, '\n', static_cast<size_t>(at - q));
            if (!nl)
                break;
            ++line;
            q = static_cast<const char*>(nl) + 1;
            lineStart = q;
        }
        const size_t column = static_cast<size_t>(at - lineStart) + 1;
        std::string message(what);
        message += " in JSON at position " + std::to_string(position) + " (line " + std::to_string(line)
            + " column " + std::to_string(column) + ")";
        throw JsonParseError(message, position, line, column);
    }

    [[noreturn]] void unexpected(const char* at) const
    {
        if (at >= m_end)
            fail("Unexpected end of JSON input", at);
        std::string what = "Unexpected token ";
        const auto* u = reinterpret_cast<const unsigned char*>(at);
        size_t consumed = 1;
        const size_t len = u[0] < 0x80 ? 1 : utf8SequenceLength(u, reinterpret_cast<const unsigned char*>(m_end), consumed);
        if (len == 0)
            what += kReplacement;
        else if (u[0] < 0x20)
            what += "\\u00" + std::string(1, "0123456789abcdef"[u[0] >> 4]) + "0123456789abcdef"[u[0] & 0xF];
        else
            what.append(at, len);
        fail(what, at);
    }

    void skipBlanks()
    {
        while (m_p < m_end && (*m_p == ' ' || *m_p == '\n' || *m_p == '\r' || *m_p == '\t'))
            ++m_p;
    }

    // Matches one literal letter by letter and stops at the first mismatch, so "nul" ends in an
    // unexpected end and "nulx" fails at the x.
    void expectWord(std::string_view word)
    {
        for (char c : word) {
            if (m_p >= m_end || *m_p != c)
                unexpected(m_p);
            ++m_p;
        }
    }

    // Containers add one to `depth` and scalars add nothing, so a top-level object is at depth 1
    // and a scalar is never refused for depth.
    Json parseValue(int depth)
    {
        if (m_p >= m_end)
            unexpected(m_p);
        switch (*m_p) {
        case '{':
            return parseObject(depth + 1);
        case '[':
            return parseArray(depth + 1);
        case '"':
            return Json(parseString(true));
        case 't':
            expectWord("true");
            return Json(true);
        case 'f':
            expectWord("false");
            return Json(false);
        case 'n':
            expectWord("null");
            return Json(nullptr);
        default:
            if (*m_p == '-' || isDigit(*m_p))
                return parseNumber();
            unexpected(m_p);
        }
    }

    Json parseObject(int depth)
    {
        if (depth > JSON_MAX_DEPTH)
            fail("JSON nesting too deep", m_p);
        ++m_p;  // '{'
        Json result = Json::object();
        auto& members = static_cast<Json::object_t::Container&>(result.get_ref<Json::object_t&>());
        // Duplicate keys are rare; large objects get an index so that a file
        // with many keys stays linear.
        std::unordered_map<std::string, size_t> index;
        skipBlanks();
        if (m_p < m_end && *m_p == '}') {
            ++m_p;
            return result;
        }
        for (;;) {
            if (m_p >= m_end || *m_p != '"')
                unexpected(m_p);
            std::string key = parseString(false);
            skipBlanks();
            if (m_p >= m_end || *m_p != ':')
                unexpected(m_p);
            ++m_p;
            skipBlanks();
            // The path holds the member key while its value is parsed, so a taker sees where a
            // long string sits; the key is popped before the next one is read. An array item
            // pushes a step with no index, only the mark that it is an item.
            if (m_take)
                m_path.push_back({key, false});
            Json value = parseValue(depth);
            if (m_take)
                m_path.pop_back();

            // A repeated key overwrites the earlier value in its earlier place:
            // {"a":1,"b":2,"a":3} yields a=3, then b. Below 16 members a linear scan finds the
            // key. From then on the index is built once from all members and grows with each new
            // key, recording the position that key will take.
            size_t existing = members.size();
            if (members.size() < 16) {
                for (size_t i = 0; i < members.size(); ++i)
                    if (members[i].first == key) {
                        existing = i;
                        break;
                    }
            } else {
                if (index.empty())
                    for (size_t i = 0; i < members.size(); ++i)
                        index.emplace(members[i].first, i);
                const auto [it, fresh] = index.emplace(key, members.size());
                if (!fresh)
                    existing = it->second;
            }
            if (existing < members.size())
                members[existing].second = std::move(value);
            else
                members.emplace_back(std::move(key), std::move(value));

            skipBlanks();
            if (m_p < m_end && *m_p == ',') {
                ++m_p;
                skipBlanks();
                continue;
            }
            if (m_p < m_end && *m_p == '}') {
                ++m_p;
                return result;
            }
            unexpected(m_p);
        }
    }

    Json parseArray(int depth)
    {
        if (depth > JSON_MAX_DEPTH)
            fail("JSON nesting too deep", m_p);
        ++m_p;  // '['
        Json result = Json::array();
        auto& items = result.get_ref<Json::array_t&>();
        skipBlanks();
        if (m_p < m_end && *m_p == ']') {
            ++m_p;
            return result;
        }
        for (;;) {
            if (m_take)
                m_path.push_back({{}, true});
            items.push_back(parseValue(depth));
            if (m_take)
                m_path.pop_back();
            skipBlanks();
            if (m_p < m_end && *m_p == ',') {
                ++m_p;
                skipBlanks();
                continue;
            }
            if (m_p < m_end && *m_p == ']') {
                ++m_p;
                return result;
            }
            unexpected(m_p);
        }
    }

    // A key, or a value (which the taker may take over).
    std::string parseString(bool value)
    {
        ++m_p;
        const char* run = m_p;
        const char* special = findSpecial(m_p, m_end);
        // The quote comes before any backslash, control or non-ASCII byte, so the bytes in between
        // are the string as is. Any escape or non-ASCII content takes the decoding loop below,
        // where the taker is never asked.
        if (special < m_end && *special == '"') {
            // The common case: nothing to decode.
            m_p = special + 1;
            const size_t length = static_cast<size_t>(special - run);
            // Short strings are copied exactly. Only values of JSON_LONG_STRING bytes or more,
            // never keys, are offered to the taker, which may answer the string to use instead.
            if (length < JSON_LONG_STRING)
                return std::string(run, length);
            if (value && m_take)
                if (std::optional<std::string> kept = (*m_take)(m_path, std::string_view(run, length)))
                    return std::move(*kept);
            std::string text;
            text.reserve(length + JSON_LONG_STRING_SPARE);
            text.append(run, length);
            return text;
        }
        std::string out;
        for (;;) {
            special = findSpecial(m_p, m_end);
            // Copies the plain run up to the next special byte, then handles that byte: a closing
            // quote, an escape, a control byte (an error) or the start of a UTF-8 sequence.
            out.append(m_p, special);
            m_p = special;
            if (m_p >= m_end)
                fail("Unterminated string", m_end);
            const unsigned char c = static_cast<unsigned char>(*m_p);
            if (c == '"') {
                ++m_p;
                return out;
            }
            if (c == '\\') {
                parseEscape(out);
                continue;
            }
            if (c < 0x20)
                fail("Bad control character in string literal", m_p);
            size_t consumed = 1;
            const size_t len = utf8SequenceLength(reinterpret_cast<const unsigned char*>(m_p),
                reinterpret_cast<const unsigned char*>(m_end), consumed);
            // A valid sequence is copied. Otherwise the `consumed` bytes that utf8SequenceLength
            // reports are replaced by one kReplacement, so bad bytes never stop the parse.
            if (len > 0) {
                out.append(m_p, len);
                m_p += len;
            } else {
                out += kReplacement;
                m_p += consumed;
            }
        }
    }

    std::uint32_t parseHex4()
    {
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            const int h = m_p + i < m_end ? hexDigitValue(m_p[i]) : -1;
            if (h < 0)
                fail("Bad Unicode escape", m_p + i);
            value = value * 16 + static_cast<std::uint32_t>(h);
        }
        m_p += 4;
        return value;
    }

    void parseEscape(std::string& out)
    {
        ++m_p;  // '\'
        if (m_p >= m_end)
            fail("Unterminated string", m_p);
        const char c = *m_p++;
        switch (c) {
        case '"': out += '"'; return;
        case '\\': out += '\\'; return;
        case '/': out += '/'; return;
        case 'b': out += '\b'; return;
        case 'f': out += '\f'; return;
        case 'n': out += '\n'; return;
        case 'r': out += '\r'; return;
        case 't': out += '\t'; return;
        case 'u': break;
        default:
            fail("Bad escaped character", m_p - 1);
        }
        std::uint32_t cp = parseHex4();
        if (cp >= 0xD800 && cp <= 0xDBFF && m_end - m_p >= 6 && m_p[0] == '\\' && m_p[1] == 'u') {
            const char* back = m_p;
            m_p += 2;
            const std::uint32_t low = parseHex4();
            if (low >= 0xDC00 && low <= 0xDFFF) {
                appendUtf8(out, 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00));
                return;
            }
            m_p = back;  // the next escape stands on its own
        }
        // A lone surrogate has no UTF-8 form.
        if (cp >= 0xD800 && cp <= 0xDFFF)
            out += kReplacement;
        else
            appendUtf8(out, cp);
    }

    Json parseNumber()
    {
        const char* start = m_p;
        const bool negative = *m_p == '-';
        if (negative)
            ++m_p;
        if (m_p >= m_end || !isDigit(*m_p))
            fail("No number after minus sign", m_p);
        const char* intStart = m_p;
        // A leading zero ends the integer part, so "[012]" parses 0 and then fails at the 1.
        if (*m_p == '0')
            ++m_p;
        else
            while (m_p < m_end && isDigit(*m_p))
                ++m_p;
        const char* intEnd = m_p;
        bool integral = true;
        const char* fracStart = nullptr;
        const char* fracEnd = nullptr;
        if (m_p < m_end && *m_p == '.') {
            ++m_p;
            if (m_p >= m_end || !isDigit(*m_p))
                fail("Unterminated fractional number", m_p);
            fracStart = m_p;
            while (m_p < m_end && isDigit(*m_p))
                ++m_p;
            fracEnd = m_p;
            integral = false;
        }
        long long exponent = 0;
        if (m_p < m_end && (*m_p == 'e' || *m_p == 'E')) {
            ++m_p;
            bool expNegative = false;
            if (m_p < m_end && (*m_p == '+' || *m_p == '-'))
                expNegative = *m_p++ == '-';
            if (m_p >= m_end || !isDigit(*m_p))
                fail("Exponent part is missing a number", m_p);
            while (m_p < m_end && isDigit(*m_p)) {
                // Digits past the cap are still consumed but no longer added, which keeps the
                // exponent from overflowing; such values end as infinity or zero below.
                if (exponent < 1000000000)
                    exponent = exponent * 10 + (*m_p - '0');
                ++m_p;
            }
            if (expNegative)
                exponent = -exponent;
            integral = false;
        }

        // An integer text that fits becomes an int64 (negative) or uint64 value, and "-0" reads as
        // the integer 0. One that overflows, like 18446744073709551616, falls through to a double.
        if (integral) {
            if (negative) {
                std::int64_t v = 0;
                if (std::from_chars(start, m_p, v).ec == std::errc())
                    return Json(v);
            } else {
                std::uint64_t v = 0;
                if (std::from_chars(start, m_p, v).ec == std::errc())
                    return Json(v);
            }
        }
        // from_chars leaves `d` untouched when the result is out of range, so that case sets it
        // below.
        double d = 0;
        const auto res = std::from_chars(start, m_p, d);
        if (res.ec == std::errc::result_out_of_range) {
            // Decide between an overflow and an underflow from the magnitude
            // of the first significant digit.
            long long magnitude = 0;
            const char* q = intStart;
            while (q < intEnd && *q == '0')
                ++q;
            if (q < intEnd) {
                magnitude = (intEnd - q) + exponent;
            } else if (fracStart) {
                const char* f = fracStart;
                while (f < fracEnd && *f == '0')
                    ++f;
                magnitude = exponent - (f - fracStart);
            }
            // In "1e400" the first significant digit gives a magnitude of 1 + 400 = 401, hence
            // infinity; in "0.001e-400" it gives -400 - 2 = -402, hence zero.
            d = magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
            if (negative)
                d = -d;
        }
        return Json(d);
    }

    const char* m_begin;
    const char* m_p;
    const char* m_end;
    const JsonLongStringTaker* m_take;
    // The steps from the root to the value being parsed, pushed and popped in step with the
    // recursion.
    std::vector<JsonStep> m_path;   // kept only for a taker
};

} // namespace

Json parseJson(std::string_view text)
{
    return Parser(text, nullptr).parseDocument();
}

// The taker is asked about long plain string values as parseString describes; an empty taker
// leaves parsing as in the overload above.
Json parseJson(std::string_view text, const JsonLongStringTaker& takeLongString)
{
    return Parser(text, &takeLongString).parseDocument();
}

} // namespace vellumo
