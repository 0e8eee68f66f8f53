/*
 * Reads JSON token by token from a QIODevice through one fixed buffer. readMore moves the few
 * unread bytes to the front and appends a chunk, and ensure, atEnd and skipBlanks pull chunks as
 * the parse needs them. next() is a state machine over m_expect with a bit stack of open
 * containers. For a key or string it returns just after the opening quote and leaves m_inString
 * set, so the caller drains the string through stringPiece, readString or skipValue before the
 * following token. Every error goes through fail, which throws JsonStreamError carrying the
 * current byte offset.
 */
#include "core/JsonPullReader.h"

#include "core/HexDigit.h"
#include "core/Utf8.h"

#include <QIODevice>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64)
#include <emmintrin.h>
// Defined when the target has SSE2; it turns on the sixteen-byte scan in plainStringRun.
#define VELLUMO_PULL_READER_SSE2 1
#endif

namespace vellumo {

JsonStreamError::JsonStreamError(const std::string& message, qint64 position)
    : std::runtime_error(message)
    , m_position(position)
{
}

namespace {

// Decoded escapes are handed in pieces of about this many bytes, so that a
// string written all in escapes is not held whole either.
constexpr size_t ESCAPED_PIECE_BYTES = 4096;

// Room kept beyond a chunk for the few bytes an escape or a UTF-8 sequence
// cut by the end of the previous chunk carries over.
constexpr qsizetype CARRY_BYTES = 16;

// The first byte in [p, end) that a string cannot hand on as it stands: a
// quote, a backslash, a control character or a byte of a multi-byte UTF-8
// sequence (checked apart).
const char* plainStringRun(const char* p, const char* end)
{
#ifdef VELLUMO_PULL_READER_SSE2
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i space = _mm_set1_epi8(0x20);
    while (end - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        // A signed compare: bytes from 0x80 are negative, "below" 0x20 too.
        const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)),
            _mm_cmplt_epi8(v, space));
        // Bit i of the mask stands for byte i, so the lowest set bit is the first byte to stop at;
        // e.g. mask 0x0008 stops at p + 3.
        if (const int mask = _mm_movemask_epi8(hit))
            return p + std::countr_zero(static_cast<unsigned>(mask));
        p += 16;
    }
#endif
    for (; p < end; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80)
            return p;
    }
    return end;
}

bool isJsonBlank(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

bool isJsonDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Reads exactly four characters at p, which callers first make available with ensure. Any non-hex
// character gives -1.
int hex4(const char* p)
{
    int value = 0;
    for (int i = 0; i < 4; ++i) {
        const int h = hexDigitValue(p[i]);
        if (h < 0)
            return -1;
        value = value * 16 + h;
    }
    return value;
}

// Whether a number's text (valid JSON) stands for a value beyond a double's
// range, which a reader could only turn into an infinity. One too small for
// a double is read as zero and is no error.
bool beyondDouble(const std::string& text)
{
    // Only a result_out_of_range answer needs the digit count below; any other answer means the
    // value fits.
    double value = 0;
    if (std::from_chars(text.data(), text.data() + text.size(), value).ec != std::errc::result_out_of_range)
        return false;
    // Out of range either way: the decimal magnitude of the first
    // significant digit tells an overflow from an underflow.
    const char* p = text.data();
    const char* end = p + text.size();
    if (*p == '-')
        ++p;
    // magnitude ends as the power of ten such that the value is 0.d × 10^magnitude. For 123.4 it
    // is 3. For 0.005 it is -2: the fraction digits count down to -3, and the 5 adds one back.
    long long magnitude = 0;
    bool found = false;
    for (; p < end && isJsonDigit(*p); ++p) {
        if (found)
            ++magnitude;
        else if (*p != '0')
            found = true, magnitude = 1;
    }
    if (p < end && *p == '.') {
        for (++p; p < end && isJsonDigit(*p); ++p)
            if (!found) {
                --magnitude;
                if (*p != '0')
                    found = true, ++magnitude;
            }
    }
    long long exponent = 0;
    if (p < end && (*p == 'e' || *p == 'E')) {
        ++p;
        const bool negative = *p == '-';
        if (*p == '-' || *p == '+')
            ++p;
        for (; p < end; ++p)
            exponent = std::min(exponent * 10 + (*p - '0'), 1'000'000'000LL);
        if (negative)
            exponent = -exponent;
    }
    // An overflow has a positive total: 1e400 gives 1 + 400. 1e-400 gives 1 - 400, an underflow
    // read as zero. All-zero digits never count.
    return found && magnitude + exponent > 0;
}

} // namespace

// The chunk is at least one byte. The buffer is CARRY_BYTES larger, so carried-over bytes plus a
// full chunk still fit.
JsonPullReader::JsonPullReader(QIODevice& device, qsizetype chunkBytes)
    : m_device(device)
    , m_chunk(std::max<qsizetype>(chunkBytes, 1))
    , m_buffer(new char[size_t(m_chunk + CARRY_BYTES)])
    , m_capacity(m_chunk + CARRY_BYTES)
    , m_p(m_buffer.get())
    , m_end(m_buffer.get())
{
}

JsonPullReader::~JsonPullReader() = default;

qint64 JsonPullReader::position() const
{
    // m_bufferStart counts the bytes already moved out of the front of the buffer; adding m_p's
    // offset gives the offset in the whole text.
    return m_bufferStart + (m_p - m_buffer.get());
}

void JsonPullReader::fail(std::string_view what) const
{
    const qint64 at = position();
    throw JsonStreamError(std::string(what) + " in JSON at position " + std::to_string(at), at);
}

void JsonPullReader::unexpected()
{
    if (atEnd())
        fail("Unexpected end of JSON input");
    const auto c = static_cast<unsigned char>(*m_p);
    // Printable ASCII other than space is quoted as itself. Any other byte is shown in two
    // lower-case hex digits, e.g. 0xc3.
    if (c > 0x20 && c < 0x7F)
        fail(std::string("Unexpected token ") + char(c));
    static constexpr char DIGITS[] = "0123456789abcdef";
    fail(std::string("Unexpected byte 0x") + DIGITS[c >> 4] + DIGITS[c & 0xF]);
}

bool JsonPullReader::readMore()
{
    if (m_deviceDone)
        return false;
    // What is left (a few bytes at most) moves to the front.
    char* base = m_buffer.get();
    const qsizetype left = m_end - m_p;
    // Moving the leftover to the front keeps bytes an ensure call still needs contiguous with the
    // next chunk.
    if (m_p != base) {
        std::memmove(base, m_p, size_t(left));
        m_bufferStart += m_p - base;
        m_p = base;
        m_end = base + left;
    }
    // Reads at most one chunk and never past the buffer's end. A read of zero bytes sets
    // m_deviceDone, and no read is tried after that.
    const qint64 got = m_device.read(base + left, std::min(m_capacity - left, m_chunk));
    if (got < 0)
        fail("Cannot read the text (" + m_device.errorString().toStdString() + ")");
    if (got == 0) {
        m_deviceDone = true;
        return false;
    }
    m_end += got;
    return true;
}

bool JsonPullReader::ensure(qsizetype n)
{
    while (m_end - m_p < n)
        if (!readMore())
            return false;
    return true;
}

void JsonPullReader::skipBlanks()
{
    for (;;) {
        while (m_p < m_end && isJsonBlank(*m_p))
            ++m_p;
        // Loops when blanks ran to the end of the buffer, since more blanks or the next token may
        // sit in the next chunk.
        if (m_p < m_end || !readMore())
            return;
    }
}

void JsonPullReader::expectWord(std::string_view word)
{
    for (const char c : word) {
        if (atEnd() || *m_p != c)
            unexpected();
        ++m_p;
    }
}

void JsonPullReader::readNumber()
{
    m_number.clear();
    // Characters are copied into m_number one at a time, with atEnd pulling chunks, so a number
    // may span chunks.
    const auto take = [this] { m_number += *m_p++; };
    const auto digitHere = [this] { return !atEnd() && isJsonDigit(*m_p); };
    if (*m_p == '-')
        take();
    if (!digitHere()) {
        if (atEnd())
            fail("Unexpected end of JSON input");
        fail("No number after minus sign");
    }
    // A leading zero takes no more digits. In "01" the number is 0, and next() then refuses the 1
    // that is left.
    if (*m_p == '0')
        take();
    else
        while (digitHere())
            take();
    if (!atEnd() && *m_p == '.') {
        take();
        if (!digitHere())
            fail("Unterminated fractional number");
        while (digitHere())
            take();
    }
    if (!atEnd() && (*m_p == 'e' || *m_p == 'E')) {
        take();
        if (!atEnd() && (*m_p == '+' || *m_p == '-'))
            take();
        if (!digitHere())
            fail("Exponent part is missing a number");
        while (digitHere())
            take();
    }
    // The text is kept as written; only an overflow fails, since an underflow reads as zero.
    if (beyondDouble(m_number))
        fail("Number out of range");
}

void JsonPullReader::closeContainer()
{
    m_stack.pop_back();
    // The new top of the stack decides what follows: a comma or closer for the enclosing
    // container, or nothing at top level.
    m_expect = m_stack.empty() ? Expect::Done : Expect::CommaOrEnd;
}

JsonToken JsonPullReader::next()
{
    // A key or string the caller left unread is consumed and checked, so m_p stands after its
    // closing quote.
    if (m_inString)
        skipString();
    if (!m_started) {
        m_started = true;
        // The byte order mark is looked for only before the first token. On a text shorter than
        // three bytes, ensure answers false and nothing is skipped.
        if (ensure(3) && std::memcmp(m_p, "\xEF\xBB\xBF", 3) == 0)
            m_p += 3;
    }
    const auto afterValue = [this] { return m_stack.empty() ? Expect::Done : Expect::CommaOrEnd; };
    for (;;) {
        skipBlanks();
        // Nothing left after blanks is the end of the text, accepted only once a whole top-level
        // value was read.
        if (m_p == m_end) {
            if (m_expect == Expect::Done)
                return m_last = JsonToken::End;
            fail("Unexpected end of JSON input");
        }
        const char c = *m_p;
        switch (m_expect) {
        case Expect::Done:
            fail("Unexpected non-whitespace character after JSON");
        case Expect::Colon:
            if (c != ':')
                unexpected();
            ++m_p;
            m_expect = Expect::Value;
            continue;
        case Expect::CommaOrEnd: {
            // CommaOrEnd is set only while a container is open, so the stack has a top here.
            const bool inObject = m_stack.back();
            if (c == ',') {
                ++m_p;
                m_expect = inObject ? Expect::Key : Expect::Value;
                continue;
            }
            if (c != (inObject ? '}' : ']'))
                unexpected();
            ++m_p;
            closeContainer();
            return m_last = inObject ? JsonToken::EndObject : JsonToken::EndArray;
        }
        case Expect::KeyOrEnd:
            if (c == '}') {
                ++m_p;
                closeContainer();
                return m_last = JsonToken::EndObject;
            }
            [[fallthrough]];
        case Expect::Key:
            if (c != '"')
                unexpected();
            ++m_p;
            // The name is read by the caller, and the colon is checked by the following next().
            m_inString = true;
            m_expect = Expect::Colon;
            return m_last = JsonToken::Key;
        case Expect::ValueOrEnd:
            if (c == ']') {
                ++m_p;
                closeContainer();
                return m_last = JsonToken::EndArray;
            }
            [[fallthrough]];
        case Expect::Value:
            switch (c) {
            case '{':
                ++m_p;
                m_stack.push_back(true);
                m_expect = Expect::KeyOrEnd;
                return m_last = JsonToken::BeginObject;
            case '[':
                ++m_p;
                m_stack.push_back(false);
                m_expect = Expect::ValueOrEnd;
                return m_last = JsonToken::BeginArray;
            case '"':
                ++m_p;
                m_inString = true;
                // What follows the string is settled now, since the string itself is drained by
                // stringPiece or skipped by the next call.
                m_expect = afterValue();
                return m_last = JsonToken::String;
            case 't':
                expectWord("true");
                m_expect = afterValue();
                return m_last = JsonToken::True;
            case 'f':
                expectWord("false");
                m_expect = afterValue();
                return m_last = JsonToken::False;
            case 'n':
                expectWord("null");
                m_expect = afterValue();
                return m_last = JsonToken::Null;
            default:
                if (c != '-' && !isJsonDigit(c))
                    unexpected();
                readNumber();
                m_expect = afterValue();
                return m_last = JsonToken::Number;
            }
        }
    }
}

bool JsonPullReader::stringPiece(std::string_view& piece)
{
    if (!m_inString)
        return false;
    for (;;) {
        if (atEnd())
            fail("Unterminated string");
        const char* start = m_p;
        // A run of plain ASCII ends at a quote, backslash, control byte or non-ASCII byte. Each
        // non-ASCII sequence is validated in place and the run continues past it.
        const char* q = plainStringRun(m_p, m_end);
        // Within the last three bytes a sequence may be cut by the chunk's end, so the run stops
        // before it unless the device is done.
        while (q < m_end && static_cast<unsigned char>(*q) >= 0x80) {
            // A sequence the chunk may have cut waits for the next piece.
            if (m_end - q < 4 && !m_deviceDone)
                break;
            size_t consumed = 0;
            const size_t length = utf8SequenceLength(reinterpret_cast<const unsigned char*>(q),
                reinterpret_cast<const unsigned char*>(m_end), consumed);
            if (length == 0) {
                // m_p moves to the bad sequence so the error reports its offset.
                m_p = q;
                fail("Invalid UTF-8 in string");
            }
            q = plainStringRun(q + length, m_end);
        }
        // A non-empty run is handed out as it lies in the buffer, without copying.
        if (q > start) {
            m_p = q;
            piece = std::string_view(start, size_t(q - start));
            return true;
        }
        const auto c = static_cast<unsigned char>(*q);
        if (c == '"') {
            ++m_p;
            m_inString = false;
            return false;
        }
        if (c == '\\') {
            // Decoded escapes go out as one piece held in m_escaped.
            decodeEscapes();
            piece = m_escaped;
            return true;
        }
        // Otherwise q is a held-back non-ASCII byte. ensure(4) reads on, and on the next pass
        // utf8SequenceLength sees the whole sequence, or, with m_deviceDone set, judges the bytes
        // that remain.
        if (c < 0x20)
            fail("Bad control character in string literal");
        // A multi-byte sequence at the end of what was read: read on, then
        // check it whole (or find the text cut inside it).
        ensure(4);
    }
}

void JsonPullReader::decodeEscapes()
{
    m_escaped.clear();
    // Decodes consecutive escapes until a non-escape or until the piece reaches 4096 bytes; the
    // rest comes as further pieces.
    while (m_escaped.size() < ESCAPED_PIECE_BYTES) {
        if (!ensure(2)) {
            m_p = m_end;
            fail("Unterminated string");
        }
        // A plain character ends the run; the next stringPiece call hands it out.
        if (*m_p != '\\')
            return;
        switch (m_p[1]) {
        case '"': m_escaped += '"'; m_p += 2; continue;
        case '\\': m_escaped += '\\'; m_p += 2; continue;
        case '/': m_escaped += '/'; m_p += 2; continue;
        case 'b': m_escaped += '\b'; m_p += 2; continue;
        case 'f': m_escaped += '\f'; m_p += 2; continue;
        case 'n': m_escaped += '\n'; m_p += 2; continue;
        case 'r': m_escaped += '\r'; m_p += 2; continue;
        case 't': m_escaped += '\t'; m_p += 2; continue;
        case 'u': break;
        default:
            // m_p is left on the bad character so the error points at it.
            ++m_p;
            fail("Bad escaped character");
        }
        if (!ensure(6)) {
            m_p = m_end;
            fail("Unterminated string");
        }
        int cp = hex4(m_p + 2);
        if (cp < 0)
            fail("Bad Unicode escape");
        // A low half with no high half before it is refused.
        if (cp >= 0xDC00 && cp <= 0xDFFF)
            fail("Lone surrogate in string");
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            // Only a pair stands for a character: the low half must follow.
            if (!ensure(12) || m_p[6] != '\\' || m_p[7] != 'u')
                fail("Lone surrogate in string");
            const int low = hex4(m_p + 8);
            if (low < 0)
                fail("Bad Unicode escape");
            if (low < 0xDC00 || low > 0xDFFF)
                fail("Lone surrogate in string");
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            m_p += 12;
        } else {
            m_p += 6;
        }
        appendUtf8(m_escaped, std::uint32_t(cp));
    }
}

void JsonPullReader::skipString()
{
    std::string_view piece;
    while (stringPiece(piece)) {
    }
}

std::string JsonPullReader::readString()
{
    std::string out;
    std::string_view piece;
    while (stringPiece(piece))
        out.append(piece);
    return out;
}

void JsonPullReader::skipValue()
{
    // Works from the last token next() answered, so it must be called right after that token.
    switch (m_last) {
    case JsonToken::Key:
        skipString();
        // After a key, the rest of the name is skipped and next() checks the colon and returns the
        // value's first token. The recursive call then skips that value.
        next();
        skipValue();
        return;
    case JsonToken::String:
        skipString();
        return;
    case JsonToken::BeginObject:
    case JsonToken::BeginArray: {
        // next() already pushed the container. Reading tokens until the stack is back to its outer
        // size skips everything inside, nested levels and strings included, without recursion.
        const size_t outside = m_stack.size() - 1;
        while (m_stack.size() > outside)
            next();
        return;
    }
    default:
        // Numbers, literals and closers were consumed whole by next(), so nothing remains.
        return;
    }
}

} // namespace vellumo
