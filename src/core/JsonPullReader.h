#pragma once

// A JSON reader that pulls one token at a time from a device read in
// chunks, so that a text of any size is checked and walked while holding no
// more than a chunk of it. Strings come in pieces, decoded (escapes
// resolved, UTF-8 checked): a string of megabytes (an embedded picture) can
// be fed on as it is read and never held.
//
//   JsonPullReader reader(file);
//   if (reader.next() != JsonToken::BeginObject) …
//   while (reader.next() == JsonToken::Key) {
//       if (reader.readString() == "data" && reader.next() == JsonToken::String)
//           for (std::string_view piece; reader.stringPiece(piece);)
//               digest.feed(piece);
//       else
//           reader.skipValue();
//   }
//
// The grammar is as strict as nlohmann's parser, so that both refuse the
// same texts: invalid UTF-8, an escaped surrogate without its other half, a
// control character in a string and a number beyond a double's range are
// errors; a leading UTF-8 byte order mark is skipped; nesting has no limit
// (the reader keeps a bit a level and never recurses). A text is complete
// once next() answered End: until then, whatever was read may still be
// followed by an error (a text cut short, say).

#include <QtGlobal>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

class QIODevice;

namespace vellumo {

enum class JsonToken {
    BeginObject,
    EndObject,
    BeginArray,
    EndArray,
    Key,    // a member's name: read it with stringPiece() or readString()
    String, // likewise
    Number, // its text: numberText()
    True,
    False,
    Null,
    End, // the text is whole and nothing follows it
};

// A text that is not JSON, or a device that failed. The position is the
// byte offset (from the start of the text) where reading stopped.
class JsonStreamError : public std::runtime_error
{
public:
    JsonStreamError(const std::string& message, qint64 position);
    qint64 position() const { return m_position; }

private:
    qint64 m_position;
};

class JsonPullReader
{
public:
    static constexpr qsizetype DEFAULT_CHUNK_BYTES = 512 * 1024;

    // Reads `device` (open for reading, kept by the caller) from where it
    // stands, `chunkBytes` at a time.
    explicit JsonPullReader(QIODevice& device, qsizetype chunkBytes = DEFAULT_CHUNK_BYTES);
    ~JsonPullReader();

    JsonPullReader(const JsonPullReader&) = delete;
    JsonPullReader& operator=(const JsonPullReader&) = delete;

    // The next token. A key or string not read to its end is skipped (and
    // checked) first. Throws JsonStreamError.
    JsonToken next();

    // After Key or String: the next piece of the string's UTF-8 bytes, true
    // while there is one; false once the string is over (and from then on).
    // A piece stays valid until the next call on the reader.
    bool stringPiece(std::string_view& piece);
    // After Key or String: the rest of the string, whole.
    std::string readString();
    // Skips the value whose first token next() just answered: an object or
    // array with all it holds, the rest of a string, nothing more for another
    // scalar. After Key, skips the rest of the name and the member's value.
    void skipValue();

    // After Number: its text as written.
    const std::string& numberText() const { return m_number; }
    // Objects and arrays open around the reader.
    int depth() const { return int(m_stack.size()); }
    // Bytes of the text read so far.
    qint64 position() const;

private:
    enum class Expect { Value, ValueOrEnd, Key, KeyOrEnd, Colon, CommaOrEnd, Done };

    [[noreturn]] void fail(std::string_view what) const;
    [[noreturn]] void unexpected();

    // At least `n` bytes from m_p on, reading more as needed; false when the
    // text ends first.
    bool ensure(qsizetype n);
    // Reads one chunk more after what is left; false at the end of the text.
    bool readMore();
    bool atEnd() { return m_p == m_end && !readMore(); }

    void skipBlanks();
    void closeContainer();
    void expectWord(std::string_view word);
    void readNumber();
    void decodeEscapes();
    void skipString();

    QIODevice& m_device;
    qsizetype m_chunk;
    std::unique_ptr<char[]> m_buffer;
    qsizetype m_capacity;
    const char* m_p;
    const char* m_end;
    qint64 m_bufferStart = 0; // offset in the text of m_buffer[0]
    bool m_deviceDone = false;
    bool m_started = false;

    std::vector<bool> m_stack; // true: object
    Expect m_expect = Expect::Value;
    JsonToken m_last = JsonToken::End;
    bool m_inString = false;
    std::string m_escaped; // decoded escapes handed as one piece
    std::string m_number;
};

} // namespace vellumo
