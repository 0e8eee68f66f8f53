// The JSON reader that walks a text a chunk at a time: every text read
// whole at every chunk size, long strings handed in pieces, and the same
// texts refused as the program's JSON parser refuses.

#include "core/Json.h"
#include "core/JsonPullReader.h"

#include <QBuffer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace vellumo {
namespace {

// Chunk sizes that cut escapes, surrogate pairs and UTF-8 sequences at each
// of their bytes, and the size the program reads with.
const std::vector<qsizetype> PULL_CHUNKS = {1, 2, 3, 4, 5, 7, 11, 13, 64, JsonPullReader::DEFAULT_CHUNK_BYTES};

// The value the tokens stand for, kept as a parsed document keeps it (a key
// met twice holds its last value at its first place).
Json pulledValue(JsonPullReader& reader, JsonToken token)
{
    // Each call reads one whole value. The caller has already pulled that value's first token and
    // passes it in, so recursion goes one level down for each nested container.
    switch (token) {
    case JsonToken::BeginObject: {
        Json object = Json::object();
        // The loop takes members for as long as next() answers Key. Any other token ends the
        // object and must then be EndObject.
        while ((token = reader.next()) == JsonToken::Key) {
            const std::string key = reader.readString();
            // The key's name is read before next() moves on to the value. The value's first token
            // is pulled inside the same statement, after readString has returned.
            object[key] = pulledValue(reader, reader.next());
        }
        EXPECT_EQ(token, JsonToken::EndObject);
        return object;
    }
    case JsonToken::BeginArray: {
        Json array = Json::array();
        // Any token other than EndArray starts an element, so a stray closer or End reaches
        // pulledValue and falls to its default branch.
        while ((token = reader.next()) != JsonToken::EndArray)
            array.push_back(pulledValue(reader, token));
        return array;
    }
    case JsonToken::String:
        return reader.readString();
    case JsonToken::Number:
        // The reader's raw number text goes through Json::parse, so each number is built exactly
        // as the parser builds it. For example, "1e-400" and "123456789012345678901234567890" land
        // on the same value both ways.
        return Json::parse(reader.numberText());
    case JsonToken::True:
        return true;
    case JsonToken::False:
        return false;
    case JsonToken::Null:
        return nullptr;
    default:
        // Closers, keys or End where a value should start are recorded as a failure, and a null
        // value comes back so the comparison still runs.
        ADD_FAILURE() << "unexpected token " << int(token);
        return {};
    }
}

// The text sits in an in-memory QBuffer that outlives the reader, and the reader takes it chunk
// bytes at a time. Requiring End after the top value makes trailing text count as an error.
Json pulledWhole(const QByteArray& text, qsizetype chunk)
{
    QBuffer device;
    device.setData(text);
    device.open(QIODevice::ReadOnly);
    JsonPullReader reader(device, chunk);
    Json value = pulledValue(reader, reader.next());
    EXPECT_EQ(reader.next(), JsonToken::End);
    return value;
}

TEST(JsonPullReaderTest, ReadsWhatTheParserReadsAtEveryChunkSize)
{
    // Each of the 2000 rounds opens an array and then an object, giving 4000 open containers. The
    // closers are appended in reverse order, and pulledValue recurses 4000 deep as well.
    std::string deep;
    for (int i = 0; i < 2000; ++i)
        deep += "[{\"k\":";
    deep += "0";
    for (int i = 0; i < 2000; ++i)
        deep += "}]";
    // One string of 3000 parts. When i is a multiple of 3 the part is escapes, including a
    // surrogate pair; the other two parts in three are the same characters written as raw UTF-8.
    // With the small chunk sizes, every byte of both forms falls on a chunk edge somewhere.
    std::string longText = "\"";
    for (int i = 0; i < 3000; ++i)
        longText += i % 3 ? "plain text é€😀 " : R"(\n\"\u00e9\ud83d\ude00\\ )";
    longText += "\"";

    const std::vector<std::pair<const char*, std::string>> cases = {
        {"empty containers", " { } "},
        {"blanks", " \n\t\r[ \n]\r\n"},
        {"nesting", R"({"a":1,"b":[true,false,null],"c":{"d":"e","f":[[],{}]}})"},
        {"numbers", "[0,-0,12,-12.5,1.5e3,2E-2,1e+2,0.000123,123456789012345678901234567890,1e-400,-1.7976931348623157e308]"},
        {"simple escapes", R"(["\"\\\/\b\f\n\r\t"])"},
        {"unicode escapes", R"(["\u00e9\u20AC \u00E9", "\ud83d\ude00", "a\u0000b", "\uFFFF\u0041"])"},
        {"UTF-8 as written", "[\"é € 😀 \xF4\x8F\xBF\xBF\"]"},
        {"escapes and text between", R"({"k\u00e9y":"x\ty","":""})"},
        {"byte order mark", "\xEF\xBB\xBF{\"a\":1}"},
        {"a key met twice", R"({"a":1,"b":2,"a":{"c":3}})"},
        {"scalars at the top", "\"text\""},
        {"number at the top", "42"},
        {"literal at the top", " true "},
        {"deep nesting", deep},
        {"long string", longText},
    };
    for (const auto& [name, text] : cases) {
        const Json expected = Json::parse(text);
        for (const qsizetype chunk : PULL_CHUNKS) {
            // A refusal is caught and reported with the case name and chunk size, so the remaining
            // chunks and cases still run.
            try {
                EXPECT_EQ(pulledWhole(QByteArray::fromStdString(text), chunk), expected) << name << ", chunk " << chunk;
            } catch (const JsonStreamError& e) {
                ADD_FAILURE() << name << ", chunk " << chunk << ": " << e.what();
            }
        }
    }
}

TEST(JsonPullReaderTest, RefusesWhatTheParserRefuses)
{
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"nothing", ""},
        {"blanks only", " \n "},
        {"object cut after its brace", "{"},
        {"array cut after its bracket", "["},
        {"cut after a key", R"({"a")"},
        {"cut after a colon", R"({"a":)"},
        {"cut after a value", R"({"a":1)"},
        {"cut after a comma", R"({"a":1,)"},
        {"cut inside a string", R"({"a":"bc)"},
        {"cut inside an escape", R"(["\u00)"},
        {"cut inside a surrogate pair", R"(["\ud83d\ude)"},
        {"cut inside a UTF-8 sequence", "[\"\xE2\x82"},
        {"cut inside a literal", "[tru"},
        {"comma before a brace", R"({"a":1,})"},
        {"comma before a bracket", "[1,]"},
        {"comma first", "[,1]"},
        {"comma alone in an object", "{,}"},
        {"missing comma", "[1 2]"},
        {"missing colon", R"({"a" 1})"},
        {"key not a string", "{1:2}"},
        {"wrong closer", R"({"a":1])"},
        {"wrong closer of an array", "[1}"},
        {"closer alone", "]"},
        {"leading zero", "01"},
        {"point without digits", "1."},
        {"minus alone", "-"},
        {"exponent without digits", "1e"},
        {"exponent sign without digits", "1e+"},
        {"leading point", ".5"},
        {"leading plus", "+1"},
        {"number beyond a double", "1e999"},
        {"negative number beyond a double", "[-1e400]"},
        {"integer beyond a double", "[" + std::string(400, '9') + "]"},
        {"misspelt literal", "nul"},
        {"literal run on", "truex"},
        {"unknown escape", R"(["\x"])"},
        {"short unicode escape", R"(["\u12"])"},
        {"unicode escape not hexadecimal", R"(["\u12G4"])"},
        {"high surrogate alone", R"(["\ud800"])"},
        {"high surrogate then text", R"(["\ud800x"])"},
        {"high surrogate then no low one", R"(["\ud800\u0041"])"},
        {"low surrogate alone", R"(["\udc00"])"},
        {"control character", "[\"a\x01\"]"},
        {"raw line feed", "[\"a\nb\"]"},
        {"invalid UTF-8", "[\"\xC3\x28\"]"},
        {"encoded surrogate", "[\"\xED\xA0\x80\"]"},
        {"overlong encoding", "[\"\xC0\xAF\"]"},
        {"beyond U+10FFFF", "[\"\xF5\x80\x80\x80\"]"},
        {"sequence cut before the quote", "[\"\xE2\x82\"]"},
        {"byte outside a string", "[\x80]"},
        {"text after the value", "{} x"},
        {"two values", "[] []"},
        {"broken byte order mark", "\xEF\xBB{}"},
    };
    for (const auto& [name, text] : cases) {
        // The parser may throw anything, but the pull reader must throw JsonStreamError at every
        // chunk size.
        EXPECT_ANY_THROW(Json::parse(text)) << name << " (the parser reads it)";
        for (const qsizetype chunk : PULL_CHUNKS)
            EXPECT_THROW(pulledWhole(QByteArray::fromStdString(text), chunk), JsonStreamError)
                << name << ", chunk " << chunk;
    }
}

TEST(JsonPullReaderTest, ErrorsSayWhereReadingStopped)
{
    // Positions are 0-based byte offsets. For "[1,]" it is 3, the ']'. For the cut string it is 8,
    // the end of the 8-byte text. For the bad sequence it is 4, the lead byte 0xC3 after "[\"ab".
    // For "{} x" it is 3, the 'x'.
    const std::vector<std::pair<std::string, qint64>> cases = {
        {"[1,]", 3},
        {R"({"a":"bc)", 8},
        {"[\"ab\xC3\x28\"]", 4},
        {"{} x", 3},
    };
    for (const auto& [text, position] : cases)
        for (const qsizetype chunk : {qsizetype(1), qsizetype(3), JsonPullReader::DEFAULT_CHUNK_BYTES}) {
            try {
                pulledWhole(QByteArray::fromStdString(text), chunk);
                ADD_FAILURE() << text << " read";
            } catch (const JsonStreamError& e) {
                EXPECT_EQ(e.position(), position) << text << ", chunk " << chunk << ": " << e.what();
                // The message itself must name the same offset as position().
                EXPECT_NE(std::string(e.what()).find("at position " + std::to_string(position)), std::string::npos);
            }
        }
}

// A string is never held whole: it comes in pieces no longer than a chunk.
TEST(JsonPullReaderTest, HandsALongStringInPieces)
{
    std::string expected;
    std::string text = R"({"before":1,"data":")";
    // The loop runs until the decoded text reaches 3,000,000 bytes. Every 1000th part is written
    // as escapes (14 bytes of text) that decode to "\n😀" (5 bytes). Every other part is 24 bytes,
    // identical in text and value.
    for (int i = 0; expected.size() < 3'000'000; ++i) {
        const bool escaped = i % 1000 == 999;
        expected += escaped ? "\n😀" : "ABCDEFGHIJ+/0123456789é";
        text += escaped ? R"(\n\ud83d\ude00)" : "ABCDEFGHIJ+/0123456789é";
    }
    text += R"(","after":[true]})";
    constexpr qsizetype chunk = 64 * 1024;
    QBuffer device;
    device.setData(QByteArray::fromStdString(text));
    device.open(QIODevice::ReadOnly);
    JsonPullReader reader(device, chunk);
    ASSERT_EQ(reader.next(), JsonToken::BeginObject);
    ASSERT_EQ(reader.next(), JsonToken::Key);
    // skipValue while the reader stands on a key drops that whole member, so the next token is the
    // following key.
    reader.skipValue();
    ASSERT_EQ(reader.next(), JsonToken::Key);
    ASSERT_EQ(reader.readString(), "data");
    ASSERT_EQ(reader.next(), JsonToken::String);
    std::string read;
    size_t longest = 0;
    int pieces = 0;
    // stringPiece fills piece and returns true while the string has more to give, and returns
    // false when it ends. Each piece is copied into read before the next call.
    for (std::string_view piece; reader.stringPiece(piece); ++pieces) {
        read.append(piece);
        longest = std::max(longest, piece.size());
    }
    // EXPECT_TRUE is used so a mismatch does not print two strings of several megabytes.
    EXPECT_TRUE(read == expected);
    EXPECT_LE(longest, size_t(chunk));
    // The text is a little over 3,000,000 bytes and chunk is 65536 bytes, so at least 45 pieces
    // are required.
    EXPECT_GE(pieces, int(text.size() / chunk));
    // The rest of the text reads on.
    ASSERT_EQ(reader.next(), JsonToken::Key);
    EXPECT_EQ(reader.readString(), "after");
    EXPECT_EQ(reader.next(), JsonToken::BeginArray);
    // Depth 2: the outer object and the array just begun.
    EXPECT_EQ(reader.depth(), 2);
}

TEST(JsonPullReaderTest, SkipsValuesWholeAndReadsOn)
{
    // The raw literal holds a line break between members, so blanks between tokens are crossed
    // too.
    const QByteArray text = R"({"object":{"a":[1,{"b":"c"}],"d":"e"},"string":"long \" text","array":[1,[2,[3]],{}],
        "number":-1.5e3,"keep":true,"after":"x"})";
    for (const qsizetype chunk : PULL_CHUNKS) {
        QBuffer device;
        device.setData(text);
        device.open(QIODevice::ReadOnly);
        JsonPullReader reader(device, chunk);
        ASSERT_EQ(reader.next(), JsonToken::BeginObject);
        // A member skipped from its key, its name unread.
        ASSERT_EQ(reader.next(), JsonToken::Key);
        reader.skipValue();
        // A string skipped part way.
        ASSERT_EQ(reader.next(), JsonToken::Key);
        ASSERT_EQ(reader.readString(), "string");
        ASSERT_EQ(reader.next(), JsonToken::String);
        std::string_view piece;
        ASSERT_TRUE(reader.stringPiece(piece));
        // After one piece has been taken, skipValue drops the rest of the string, including its
        // escaped quote.
        reader.skipValue();
        // An array skipped from its bracket.
        ASSERT_EQ(reader.next(), JsonToken::Key);
        ASSERT_EQ(reader.readString(), "array");
        ASSERT_EQ(reader.next(), JsonToken::BeginArray);
        // depth() counts open containers. It is 2 right after the array's bracket and drops back
        // to 1 once the whole array has been skipped.
        EXPECT_EQ(reader.depth(), 2);
        reader.skipValue();
        EXPECT_EQ(reader.depth(), 1);
        // A number: nothing more to skip.
        ASSERT_EQ(reader.next(), JsonToken::Key);
        ASSERT_EQ(reader.next(), JsonToken::Number);
        EXPECT_EQ(reader.numberText(), "-1.5e3");
        // The number was already consumed by next(), so skipValue has nothing left to do here.
        reader.skipValue();
        ASSERT_EQ(reader.next(), JsonToken::Key);
        EXPECT_EQ(reader.readString(), "keep") << "chunk " << chunk;
        EXPECT_EQ(reader.next(), JsonToken::True);
        ASSERT_EQ(reader.next(), JsonToken::Key);
        // The next token skips a name left unread.
        EXPECT_EQ(reader.next(), JsonToken::String);
        EXPECT_EQ(reader.readString(), "x");
        EXPECT_EQ(reader.next(), JsonToken::EndObject);
        EXPECT_EQ(reader.next(), JsonToken::End);
        // After End, position() equals the full byte length of the text.
        EXPECT_EQ(reader.position(), text.size());
    }
}

// A device that fails part way through the text.
class FailingDevice : public QIODevice
{
public:
    // Unbuffered opening sends every read the reader makes straight to readData, so the failure
    // comes exactly when the head runs out.
    explicit FailingDevice(QByteArray head) : m_head(std::move(head)) { open(QIODevice::ReadOnly | QIODevice::Unbuffered); }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        // Once the head is used up, every read fails with an error string.
        if (m_head.isEmpty()) {
            setErrorString(QStringLiteral("disk gone"));
            return -1;
        }
        // Hands over at most maxSize bytes and drops them from the head.
        const qint64 n = std::min<qint64>(maxSize, m_head.size());
        std::memcpy(data, m_head.constData(), size_t(n));
        m_head.remove(0, n);
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray m_head;
};

TEST(JsonPullReaderTest, ADeviceThatFailsIsAnError)
{
    FailingDevice device(R"({"data":"abc)");
    // With 4-byte chunks the reader gets `{"data":"abc` and then meets the failure inside the
    // string. The JsonStreamError text must carry the device's error string.
    JsonPullReader reader(device, 4);
    try {
        pulledValue(reader, reader.next());
        ADD_FAILURE() << "read";
    } catch (const JsonStreamError& e) {
        EXPECT_NE(std::string(e.what()).find("disk gone"), std::string::npos) << e.what();
    }
}

} // namespace
} // namespace vellumo
