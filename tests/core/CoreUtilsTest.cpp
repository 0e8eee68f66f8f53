/*
 * Checks the core helpers: UUIDs and safe ids, UTC time text, path joining under a root, and
 * ImageSource, which holds a data URL either as its text or, for an exact base64 payload, as the
 * decoded bytes. The ImageSource cases show that the way a source is held does not change what
 * toText, size, sameText or hash give. The base64 encoder is checked against QByteArray::toBase64.
 * The last test shows a source streaming its text into a JsonWriter through its piece handler, so
 * the text is never held whole.
 */
#include "core/Base64.h"
#include "core/Ids.h"
#include "core/ImageSource.h"
#include "core/JsonWriter.h"
#include "core/IsoTime.h"
#include "core/SafePath.h"

#include <QRegularExpression>
#include <QTimeZone>

#include <algorithm>
#include <cstring>

#include <gtest/gtest.h>

using namespace vellumo;

TEST(Ids, UuidsAreLowerCaseWithoutBraces)
{
    const std::string a = newUuid();
    const std::string b = newUuid();
    EXPECT_NE(a, b);
    // The version-4 form: lower-case hex groups of 8-4-4-4-12 digits, a version digit of 4, a
    // variant digit of 8 to b, and no braces.
    const QRegularExpression re(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
    EXPECT_TRUE(re.match(QString::fromStdString(a)).hasMatch()) << a;
}

TEST(Ids, SafeIdsAreFileNameSafe)
{
    // In these cases only ASCII letters, digits, '-' and '_' pass; empty ids, slashes,
    // backslashes, dots, spaces and non-ASCII characters fail.
    for (const char* ok : {"a", "A-b_9", "0f8fad5b-d9cb-469f-a165-70867728950e"})
        EXPECT_TRUE(isSafeId(ok)) << ok;
    for (const char* bad : {"", "../../x", "a/b", "a.b", "a b", "é", "a\\b"})
        EXPECT_FALSE(isSafeId(bad)) << bad;
    // 128 characters is the longest id that passes; 129 fails.
    EXPECT_TRUE(isSafeId(std::string(128, 'a')));
    EXPECT_FALSE(isSafeId(std::string(129, 'a')));
}

TEST(IsoTime, UtcWithMilliseconds)
{
    // QTimeZone(7200) is a fixed offset of +2 hours in seconds, so 11:30:00.007 local time becomes
    // 09:30:00.007Z, with the milliseconds always written as three digits.
    const QDateTime t(QDate(2024, 5, 1), QTime(11, 30, 0, 7), QTimeZone(7200));
    EXPECT_EQ(toIsoUtc(t), "2024-05-01T09:30:00.007Z");
    // The current time can only be checked by its length, 24 characters.
    EXPECT_EQ(nowIsoUtc().size(), std::string("2024-05-01T09:30:00.000Z").size());
}

TEST(SafePath, KeepsPathsUnderTheRoot)
{
    const QString root = QStringLiteral("/data/root");
    EXPECT_EQ(safeRelativePath(root, QStringLiteral("a/b.png")), QStringLiteral("/data/root/a/b.png"));
    // A trailing slash on the root does not double the separator.
    EXPECT_EQ(safeRelativePath(root + "/", QStringLiteral("x")), QStringLiteral("/data/root/x"));
    // Rejected: empty paths, absolute paths, drive letters, backslashes, "." or ".." segments,
    // empty segments and a trailing slash. A NUL character is rejected below.
    for (const char* bad : {"", "/etc/passwd", "../x", "a/../../x", "a/./b", "a//b", "C:/x", "c:x", "a\\b",
             "..", ".", "a/"})
        EXPECT_FALSE(safeRelativePath(root, QString::fromUtf8(bad)).has_value()) << bad;
    EXPECT_FALSE(safeRelativePath(root, QString(QChar(u'\0'))).has_value());
}

TEST(ImageSource, DataUrlParts)
{
    // A base64 payload is held as its bytes: its text is no longer held.
    const struct { const char* text; bool dataUrl; bool base64; const char* mediaType; const char* textPayload; } cases[] = {
        {"data:image/png;base64,AAAA", true, true, "image/png", ""},
        {"data:image/svg+xml;charset=utf-8;base64,PHN2Zz4=", true, true, "image/svg+xml", ""},
        {"data:image/svg+xml;utf8,<svg/>", true, false, "image/svg+xml", "<svg/>"},
        {"data:,abc", false, false, "", "abc"},
        {"data:image/png", false, false, "", ""},
        {"asset://x", false, false, "", ""},
        {"https://example.org/a.png", false, false, "", ""},
    };
    for (const auto& c : cases) {
        const ImageSource s(c.text);
        EXPECT_EQ(s.isDataUrl(), c.dataUrl) << c.text;
        EXPECT_EQ(s.isBase64DataUrl(), c.base64) << c.text;
        EXPECT_EQ(s.holdsBytes(), c.base64) << c.text;
        EXPECT_EQ(s.mediaType(), c.mediaType) << c.text;
        EXPECT_EQ(s.textPayload(), c.textPayload) << c.text;
        // Whatever the case, toText gives back the input and size is its length.
        EXPECT_EQ(s.toText(), c.text);
        EXPECT_EQ(s.size(), std::strlen(c.text)) << c.text;
    }
    EXPECT_TRUE(ImageSource("x").sameText(ImageSource("x")));
    EXPECT_FALSE(ImageSource("x").sameText(ImageSource("y")));
}

// Only a payload an encoder would write is held as bytes, so that the text
// written back is the text read, byte for byte; any other is kept as text.
TEST(ImageSource, Base64IsHeldAsBytesOnlyWhenItsTextComesBack)
{
    // A payload is held as bytes only when re-encoding the decoded bytes gives the same text; the
    // empty payload qualifies.
    const struct { const char* payload; bool bytes; } cases[] = {
        {"", true},
        {"AAAA", true},
        {"iVBORw0KGgo=", true},
        {"AA==", true},
        {"AAA=", true},
        {"AAA", false},     // padding missing
        {"AB==", false},    // bits set past the last byte
        {"AAB=", false},
        {"AA=A", false},
        {"=AAA", false},
        {"AA AA===", false},
        {"AAAA\n", false},
        {"AA-_", false},    // the URL alphabet
    };
    for (const auto& c : cases) {
        // An upper-case BASE64 marker and an extra parameter before it are both recognised.
        for (const char* header : {"data:image/png;base64,", "data:image/png;name=a.png;BASE64,"}) {
            const std::string text = std::string(header) + c.payload;
            const ImageSourcePtr s = ImageSource::make(text);
            EXPECT_EQ(s->holdsBytes(), c.bytes) << text;
            // Whether the source is held as text or as bytes, its text, size, payload size,
            // equality and hash are those of the input text.
            EXPECT_EQ(s->toText(), text);
            EXPECT_EQ(s->size(), text.size()) << text;
            EXPECT_EQ(s->payloadSize(), std::strlen(c.payload)) << text;
            EXPECT_TRUE(s->sameText(*ImageSource::make(text))) << text;
            EXPECT_EQ(s->hash(), ImageSource::make(text)->hash()) << text;
            if (c.bytes) {
                EXPECT_EQ(s->bytes(), QByteArray::fromBase64(c.payload)) << text;
            }
        }
    }
}

TEST(ImageSource, EncodesAsQtDoesAndDecodesOnlyItsOwnText)
{
    QByteArray bytes;
    // Lengths 0 to 299 cover every remainder modulo 3 many times. Each byte is appended after the
    // check, so the first round encodes empty input.
    for (int n = 0; n < 300; ++n) {
        std::string text;
        appendBase64(text, bytes.constData(), size_t(bytes.size()));
        ASSERT_EQ(QByteArray::fromStdString(text), bytes.toBase64()) << n;
        ASSERT_EQ(decodeExactBase64(text), bytes) << n;
        bytes.append(char((n * 131 + 7) & 0xff));
    }
}

// A picture read from a file keeps that file's bytes; the source it makes
// is the one a data URL of the same text makes.
TEST(ImageSource, BytesAreSharedAndEqualTheSameText)
{
    const QByteArray file("\x89PNG\r\n\x1a\n and the rest of a picture", 30);
    const ImageSourcePtr s = ImageSource::fromBytes("image/png", file);
    ASSERT_TRUE(s->holdsBytes());
    // The source shares the file's buffer instead of copying its data.
    EXPECT_TRUE(s->bytes().isSharedWith(file));
    const std::string text = "data:image/png;base64," + file.toBase64().toStdString();
    EXPECT_EQ(s->toText(), text);
    EXPECT_EQ(s->mediaType(), "image/png");
    EXPECT_TRUE(s->startsWith("data:image/png;"));
    // startsWith compares only within the header; a prefix that reaches into the payload returns
    // false.
    EXPECT_FALSE(s->startsWith("data:image/png;base64,iVBOR"));   // past the header: not read
    const ImageSourcePtr fromText = ImageSource::make(text);
    EXPECT_TRUE(s->sameText(*fromText));
    EXPECT_TRUE(fromText->sameText(*s));
    EXPECT_EQ(s->hash(), fromText->hash());
    // A different media type, or one byte fewer, makes the text differ.
    EXPECT_FALSE(s->sameText(*ImageSource::fromBytes("image/jpeg", file)));
    EXPECT_FALSE(s->sameText(*ImageSource::fromBytes("image/png", file.left(29))));

    // A media type that would read otherwise gives the source its text does.
    for (const char* type : {"", "image/a,b", ";x"}) {
        const ImageSourcePtr odd = ImageSource::fromBytes(type, file);
        const std::string oddText = "data:" + std::string(type) + ";base64," + file.toBase64().toStdString();
        EXPECT_EQ(odd->toText(), oddText) << type;
        EXPECT_TRUE(odd->sameText(*ImageSource::make(oddText))) << type;
    }
}

// Written into a JSON text, a picture's data is encoded piece by piece and
// can be handed on between pieces: its text is never held whole.
TEST(ImageSource, WritesItsTextInPieces)
{
    // Just over 3 MiB of bytes encodes to about 4 MiB of text, so a largest piece below 2 MiB
    // together with at least 4 pieces shows the text was written in parts.
    QByteArray picture(3 * 1024 * 1024 + 2, Qt::Uninitialized);
    char* at = picture.data();
    for (qsizetype i = 0; i < picture.size(); ++i)
        at[i] = char((i * 7919) >> 3);
    const ImageSourcePtr s = ImageSource::fromBytes("image/jpeg", picture);
    for (const bool payloadOnly : {false, true}) {
        std::string buffer, written;
        size_t largest = 0;
        int pieces = 0;
        JsonWriter w(buffer, 0);
        // The handler moves each piece from buffer into written and clears buffer, recording the
        // largest piece seen.
        w.setPieceHandler([&] {
            largest = std::max(largest, buffer.size());
            written += buffer;
            buffer.clear();
            ++pieces;
        });
        w.beginArray();
        payloadOnly ? s->writePayload(w) : s->write(w);
        w.endArray();
        // The tail left after the last piece is appended by hand, since the handler only runs on
        // pieces.
        written += buffer;
        const std::string text = s->toText();
        // With payloadOnly, only the part after the first comma is written; either way it appears
        // as one JSON string inside the array.
        const std::string expected = "[\"" + (payloadOnly ? text.substr(text.find(',') + 1) : text) + "\"]";
        EXPECT_EQ(written, expected);
        EXPECT_GE(pieces, 4);
        EXPECT_LT(largest, size_t(2 * 1024 * 1024));
    }
}
