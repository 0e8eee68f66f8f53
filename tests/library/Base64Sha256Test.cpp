// The digest of a base64 text fed in pieces agrees with Qt's strict
// decoding of the whole text: the same texts refused, the same bytes
// digested, wherever the pieces are cut.

#include "library/Base64Sha256.h"
#include "library/ImageUtilities.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace vellumo {
namespace {

std::optional<QString> wholeDecodeDigest(const QByteArray& text)
{
    const auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return sha256Hex(*decoded);
}

// `text` fed in pieces of `piece` bytes, the first one `first` bytes long.
std::optional<QString> fedDigest(const QByteArray& text, qsizetype first, qsizetype piece)
{
    Base64Sha256 digest;
    const std::string_view all(text.constData(), size_t(text.size()));
    digest.feed(all.substr(0, size_t(first)));
    for (size_t at = size_t(first); at < all.size(); at += size_t(piece))
        digest.feed(all.substr(at, size_t(piece)));
    return digest.finish();
}

TEST(Base64Sha256Test, AgreesWithQtsStrictDecodingWhereverCut)
{
    std::mt19937 random(3);
    QByteArray bytes(100'003, Qt::Uninitialized);
    for (char& byte : bytes)
        byte = char(random());
    const std::vector<QByteArray> cases = {
        "", "QQ==", "QQ=", "QQ", "Q", "QUJD", "QUJDRA==", "QUJDRA=", "QUJDRA", "QUJDREU=", "QUJDREU", "QUJDREU==",
        "QQ==QQ==", "Q===", "=", "==", "===", "====", "QQ=A", "A=AA", "AAA=", "AA=", "AA==\n", "QQ\n==", " QQ==",
        "QUJD\r\n", "-_-_", "+/+/", "QUJD!", "QU\xC3\xA9", QByteArray("QU\0D", 4), bytes.toBase64(),
        bytes.left(100'001).toBase64(), bytes.left(100'002).toBase64(),
        bytes.toBase64(QByteArray::OmitTrailingEquals), bytes.left(100'001).toBase64(QByteArray::OmitTrailingEquals),
        bytes.toBase64(QByteArray::Base64UrlEncoding),
    };
    for (const QByteArray& text : cases) {
        const std::optional<QString> expected = wholeDecodeDigest(text);
        const QString name = QString::fromLatin1(text.left(24).toPercentEncoding());
        EXPECT_EQ(fedDigest(text, text.size(), 1), expected) << qPrintable(name);
        EXPECT_EQ(fedDigest(text, 0, 1), expected) << qPrintable(name) << " byte by byte";
        EXPECT_EQ(fedDigest(text, 0, 4093), expected) << qPrintable(name) << " in pieces";
        if (text.size() < 64) {
            for (qsizetype cut = 0; cut <= text.size(); ++cut)
                EXPECT_EQ(fedDigest(text, cut, text.size()), expected) << qPrintable(name) << " cut at " << cut;
        }
    }
}

// Short texts of the characters where decoders differ: the alphabet's
// edges, padding, a blank, the URL alphabet.
TEST(Base64Sha256Test, AgreesWithQtsStrictDecodingOnRandomTexts)
{
    std::mt19937 random(11);
    const QByteArray alphabet = "AQw+/==\n-";
    for (int i = 0; i < 20000; ++i) {
        QByteArray text(qsizetype(random() % 13), Qt::Uninitialized);
        for (char& c : text)
            c = alphabet[qsizetype(random() % alphabet.size())];
        EXPECT_EQ(fedDigest(text, 0, 1), wholeDecodeDigest(text)) << text.constData();
    }
}

} // namespace
} // namespace vellumo
