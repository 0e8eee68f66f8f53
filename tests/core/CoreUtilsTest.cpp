#include "core/Ids.h"
#include "core/ImageSource.h"
#include "core/IsoTime.h"
#include "core/SafePath.h"

#include <QRegularExpression>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace vellumo;

TEST(Ids, UuidsAreLowerCaseWithoutBraces)
{
    const std::string a = newUuid();
    const std::string b = newUuid();
    EXPECT_NE(a, b);
    const QRegularExpression re(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
    EXPECT_TRUE(re.match(QString::fromStdString(a)).hasMatch()) << a;
}

TEST(Ids, SafeIdsAreFileNameSafe)
{
    for (const char* ok : {"a", "A-b_9", "0f8fad5b-d9cb-469f-a165-70867728950e"})
        EXPECT_TRUE(isSafeId(ok)) << ok;
    for (const char* bad : {"", "../../x", "a/b", "a.b", "a b", "é", "a\\b"})
        EXPECT_FALSE(isSafeId(bad)) << bad;
    EXPECT_TRUE(isSafeId(std::string(128, 'a')));
    EXPECT_FALSE(isSafeId(std::string(129, 'a')));
}

TEST(IsoTime, UtcWithMilliseconds)
{
    const QDateTime t(QDate(2024, 5, 1), QTime(11, 30, 0, 7), QTimeZone(7200));
    EXPECT_EQ(toIsoUtc(t), "2024-05-01T09:30:00.007Z");
    EXPECT_EQ(nowIsoUtc().size(), std::string("2024-05-01T09:30:00.000Z").size());
}

TEST(SafePath, KeepsPathsUnderTheRoot)
{
    const QString root = QStringLiteral("/data/root");
    EXPECT_EQ(safeRelativePath(root, QStringLiteral("a/b.png")), QStringLiteral("/data/root/a/b.png"));
    EXPECT_EQ(safeRelativePath(root + "/", QStringLiteral("x")), QStringLiteral("/data/root/x"));
    for (const char* bad : {"", "/etc/passwd", "../x", "a/../../x", "a/./b", "a//b", "C:/x", "c:x", "a\\b",
             "..", ".", "a/"})
        EXPECT_FALSE(safeRelativePath(root, QString::fromUtf8(bad)).has_value()) << bad;
    EXPECT_FALSE(safeRelativePath(root, QString(QChar(u'\0'))).has_value());
}

TEST(ImageSource, DataUrlParts)
{
    const struct { const char* text; bool dataUrl; bool base64; const char* mediaType; const char* payload; } cases[] = {
        {"data:image/png;base64,AAAA", true, true, "image/png", "AAAA"},
        {"data:image/svg+xml;charset=utf-8;base64,PHN2Zz4=", true, true, "image/svg+xml", "PHN2Zz4="},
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
        EXPECT_EQ(s.mediaType(), c.mediaType) << c.text;
        EXPECT_EQ(s.payload(), c.payload) << c.text;
    }
    EXPECT_TRUE(ImageSource("x").sameText(ImageSource("x")));
    EXPECT_FALSE(ImageSource("x").sameText(ImageSource("y")));
}
