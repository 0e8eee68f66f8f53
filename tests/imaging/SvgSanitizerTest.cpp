// SVG images come from outside (project files, the catalogue, files the user
// picks). Whatever they name outside themselves must be neither opened nor
// drawn, by any of the decoders; what they hold inside themselves still draws.

#include "ImageFixtures.h"

#include "imaging/FileThumbnailLoader.h"
#include "imaging/ImageDecoder.h"
#include "imaging/SvgSanitizer.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

#ifdef Q_OS_LINUX
#include <sys/inotify.h>
#include <unistd.h>
#endif

using namespace vellumo;
using namespace vellumo::test;

namespace {

// Red must also be nearly opaque (alpha above 200); isGreen has no alpha test. Pure 255,0,0,255
// passes isRed, and the #00ff00 background passes isGreen.
bool isRed(QRgb p) { return qRed(p) > 200 && qGreen(p) < 80 && qBlue(p) < 80 && qAlpha(p) > 200; }
bool isGreen(QRgb p) { return qGreen(p) > 100 && qRed(p) < 80 && qBlue(p) < 80; }
bool isBlue(QRgb p) { return qBlue(p) > 200 && qRed(p) < 80 && qGreen(p) < 80; }

// Records every open of a file inside one folder, when the system can tell.
class OpenWatch
{
public:
    // The watch is non-blocking, so opened() can drain events without waiting, and it reports both
    // opens and reads of files in the folder. If inotify_init1 fails, m_fd stays -1, read fails at
    // once and every report is empty.
    explicit OpenWatch(const QString& folder)
    {
#ifdef Q_OS_LINUX
        m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m_fd >= 0)
            inotify_add_watch(m_fd, QFile::encodeName(folder).constData(), IN_OPEN | IN_ACCESS);
#else
        Q_UNUSED(folder);
#endif
    }
    ~OpenWatch()
    {
#ifdef Q_OS_LINUX
        if (m_fd >= 0)
            close(m_fd);
#endif
    }

    // The names opened or read since the last call, joined by blanks.
    std::string opened()
    {
        QStringList names;
#ifdef Q_OS_LINUX
        // The buffer is aligned so events can be read in place; each event is a header followed by
        // len bytes of name, and a zero len means the event concerns the folder itself.
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            // Reading continues until nothing is left (n <= 0), so all pending events are consumed
            // and the next call reports only later ones.
            const ssize_t n = read(m_fd, buffer, sizeof buffer);
            if (n <= 0)
                break;
            for (char* p = buffer; p < buffer + n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(p);
                names << (event->len ? QString::fromLocal8Bit(event->name) : QStringLiteral("(folder)"));
                p += sizeof(inotify_event) + event->len;
            }
        }
#endif
        // An empty string means nothing in the folder was opened or read; the tests compare
        // against "".
        return names.join(QLatin1Char(' ')).toStdString();
    }

private:
    int m_fd = -1;
};

// A 40 x 40 green picture with a full-size red one on top, wherever the
// hostile document says the red one is.
class HostileSvgTest : public ::testing::Test
{
protected:
    // The files written here are the targets the hostile documents point at: an 8 x 8 red PNG, an
    // SVG whose element r is a full-size red rect, a style sheet turning rects red and a text
    // file. Any of them taking effect turns the centre red or lets "red." or "secret" into the
    // rewritten text.
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        write("red.png", encodeImage(filled(8, 8, Qt::red), "png"));
        write("red.svg", R"(<svg xmlns="http://www.w3.org/2000/svg" width="40" height="40"><rect id="r" width="40" height="40" fill="red"/></svg>)");
        write("red.css", "rect { fill: red; }");
        write("secret.txt", "secret");
        // The previous folder is restored in TearDown, so later tests do not run inside the
        // temporary one.
        previous = QDir::currentPath();
        // Relative references resolve against the working folder.
        QDir::setCurrent(folder.path());
    }
    void TearDown() override { QDir::setCurrent(previous); }

    // An ASSERT inside this void helper returns only from the helper; the test itself goes on
    // after a failed open.
    void write(const QString& name, const QByteArray& bytes)
    {
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // Absolute path as UTF-8 bytes, ready to be spliced into SVG text.
    QByteArray path(const char* name) const { return folder.filePath(QString::fromLatin1(name)).toUtf8(); }

    // Every picture draws a full green rect first, and extra comes after it, so anything external
    // that got drawn would cover the centre. The prologue goes before the svg element, for XML
    // declarations, processing instructions and DOCTYPEs; namespaces can be replaced to bind xlink
    // under another prefix.
    static QByteArray picture(const QByteArray& extra, const QByteArray& prologue = {},
        const QByteArray& namespaces = R"(xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink")")
    {
        return prologue + "<svg " + namespaces + R"( width="40" height="40"><rect width="40" height="40" fill="#00ff00"/>)" + extra
            + "</svg>";
    }

    QTemporaryDir folder;
    QString previous;
};

} // namespace

TEST_F(HostileSvgTest, ReferencesToOtherFilesAreNeitherOpenedNorDrawn)
{
    const QByteArray red = path("red.png");
    // A document that itself names red.png by absolute path; it is later embedded as a base64 data
    // URL, putting the reference one document deeper.
    const QByteArray nested = picture(R"(<image width="40" height="40" href=")" + red + R"("/>)");
    // Each case reaches outside the document by another route. The UTF-16 case is the first case's
    // absolute href re-encoded as UTF-16LE with a byte order mark.
    const struct
    {
        const char* name;
        QByteArray svg;
    } cases[] = {
        {"absolute href", picture(R"(<image width="40" height="40" href=")" + red + R"("/>)")},
        {"absolute xlink:href", picture(R"(<image width="40" height="40" xlink:href=")" + red + R"("/>)")},
        {"another prefix for xlink",
            picture(R"(<image width="40" height="40" l:href=")" + red + R"("/>)", {},
                R"(xmlns="http://www.w3.org/2000/svg" xmlns:l="http://www.w3.org/1999/xlink")")},
        {"relative href", picture(R"(<image width="40" height="40" xlink:href="red.png"/>)")},
        {"file: URL", picture(R"(<image width="40" height="40" xlink:href="file://)" + red + R"("/>)")},
        {"upper-case DATA: that is a file name",
            picture(R"(<image width="40" height="40" xlink:href="DATA:image/png;base64,/)" + red + R"("/>)")},
        {"http URL", picture(R"(<image width="40" height="40" xlink:href="http://127.0.0.1:9/red.png"/>)")},
        {"use of another document", picture(R"(<use xlink:href="red.svg#r"/><use href=")" + path("red.svg") + R"(#r"/>)")},
        {"style sheet instruction", picture({}, R"(<?xml version="1.0"?><?xml-stylesheet type="text/css" href="red.css"?>)")},
        {"style sheet by path", picture({}, R"(<?xml version="1.0"?><?xml-stylesheet type="text/css" href=")" + path("red.css") + R"("?>)")},
        {"css import and url()",
            picture(R"(<style>@import url("red.css"); @import "red.css"; rect { fill: url(red.svg#r) } </style>)")},
        {"external entity",
            picture(R"(<text y="20">&secret;</text>)",
                R"(<?xml version="1.0"?><!DOCTYPE svg [<!ENTITY secret SYSTEM "file://)" + path("secret.txt") + R"(">]>)")},
        {"embedded svg naming a file",
            picture(R"(<image width="40" height="40" xlink:href="data:image/svg+xml;base64,)" + nested.toBase64() + R"("/>)")},
        {"utf-16 text", QStringEncoder(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom)
                            .encode(QString::fromUtf8(picture(R"(<image width="40" height="40" href=")" + red + R"("/>)")))},
    };

    // Created after SetUp wrote its files, so the check that follows starts from no recorded
    // opens.
    OpenWatch watch(folder.path());
    ASSERT_EQ(watch.opened(), "");
    // Three entry points, each fed the same bytes; decodeImage receives them wrapped as an
    // image/svg+xml data URL.
    const std::pair<const char*, std::function<QImage(const QByteArray&)>> decoders[] = {
        {"decodeImageBytes", [](const QByteArray& b) { return decodeImageBytes(b, QSize(40, 40)); }},
        {"decodeImage", [](const QByteArray& b) { return decodeImage(*dataUrl(b, "image/svg+xml")); }},
        {"thumbnail", [](const QByteArray& b) { return FileThumbnailLoader::decodeScaled(b, QSize(40, 40)); }},
    };
    for (const auto& c : cases) {
        for (const auto& [decoderName, decode] : decoders) {
            const QImage image = decode(c.svg);
            ASSERT_FALSE(image.isNull()) << c.name << " / " << decoderName;
            // For a 40 x 40 result the centre is pixel (20, 20), which lies inside both the green
            // rect and any full-size red content.
            const QRgb centre = image.pixel(image.width() / 2, image.height() / 2);
            EXPECT_FALSE(isRed(centre)) << c.name << " / " << decoderName;
            EXPECT_TRUE(isGreen(centre)) << c.name << " / " << decoderName;
            // Checked after each decoder, so a failure names the decoder that opened the file.
            EXPECT_EQ(watch.opened(), "") << c.name << " / " << decoderName;
        }
        // The natural size must still come out as the svg element's own 40 x 40, again without
        // touching the folder.
        EXPECT_EQ(naturalImageSize(*dataUrl(c.svg, "image/svg+xml")), QSize(40, 40)) << c.name;
        EXPECT_EQ(watch.opened(), "") << c.name << " / naturalImageSize";

        // The rewritten text must name none of red.png, red.svg or red.css, and must hold "secret"
        // neither as the entity's target nor as its name in the &secret; use.
        const std::optional<QByteArray> clean = decodableImageBytes(c.svg);
        ASSERT_TRUE(clean) << c.name;
        EXPECT_FALSE(clean->contains("red.")) << c.name << ": " << clean->constData();
        EXPECT_FALSE(clean->contains("secret")) << c.name << ": " << clean->constData();
    }
}

// References the document resolves within itself (data URLs, its own ids, internal entities) must
// keep drawing. There is no green background here, so blue at (20, 20) can only come from the kept
// content; on failure the message shows the rewritten text, or "refused".
TEST(SvgSanitizer, KeepsWhatTheDocumentHoldsItself)
{
    const QByteArray bluePng = encodeImage(filled(4, 4, Qt::blue), "png").toBase64();
    const QByteArray blueSvg = QByteArray(R"(<svg xmlns="http://www.w3.org/2000/svg" width="4" height="4"><rect width="4" height="4" fill="#0000ff"/></svg>)");
    const auto picture = [](const QByteArray& inside) {
        return R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="40" height="40">)"
            + inside + "</svg>";
    };
    const struct
    {
        const char* name;
        QByteArray svg;
    } cases[] = {
        {"embedded png", picture(R"(<image width="40" height="40" xlink:href="data:image/png;base64,)" + bluePng + R"("/>)")},
        {"embedded svg, percent-encoded",
            picture(R"(<image width="40" height="40" xlink:href="data:image/svg+xml,)" + blueSvg.toPercentEncoding() + R"("/>)")},
        {"use of an own element", picture(R"(<defs><rect id="b" width="40" height="40" fill="#0000ff"/></defs><use xlink:href="#b"/>)")},
        {"own gradient in an attribute",
            picture(R"x(<defs><linearGradient id="g"><stop offset="0" stop-color="#0000ff"/><stop offset="1" stop-color="#0000ff"/></linearGradient></defs><rect width="40" height="40" fill="url(#g)"/>)x")},
        {"own gradient in a style sheet",
            picture(R"(<style><![CDATA[ rect.x { fill: url('#g') } ]]></style><defs><linearGradient id="g"><stop offset="0" stop-color="#0000ff"/><stop offset="1" stop-color="#0000ff"/></linearGradient></defs><rect class="x" width="40" height="40"/>)")},
        {"internal entity", R"(<?xml version="1.0"?><!DOCTYPE svg [<!ENTITY c "#0000ff">]>)"
                + picture(R"(<rect width="40" height="40" fill="&c;"/>)")},
    };
    for (const auto& c : cases) {
        const QImage image = decodeImageBytes(c.svg, QSize(40, 40));
        ASSERT_FALSE(image.isNull()) << c.name;
        EXPECT_TRUE(isBlue(image.pixel(20, 20))) << c.name << ": " << decodableImageBytes(c.svg).value_or("refused").constData();
    }
}

// Input that cannot be parsed as SVG markup is refused rather than passed through:
// decodableImageBytes gives no value and decodeImageBytes gives a null image.
TEST(SvgSanitizer, RefusesWhatItCannotRewrite)
{
    const QByteArray svg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="4" height="4"><rect width="4" height="4"/></svg>)";
    QByteArray gzip = QByteArray::fromHex("1f8b08000000000000ff");
    gzip += svg;   // the header is what matters: Qt would read it as a compressed SVG

    // The refusal shows at both levels, the rewriting and the decoding.
    EXPECT_FALSE(decodableImageBytes(gzip));
    EXPECT_TRUE(decodeImageBytes(gzip).isNull());
    // An unclosed rect and a mismatched closing tag are both refused.
    EXPECT_FALSE(decodableImageBytes(R"(<svg xmlns="http://www.w3.org/2000/svg"><rect>)"));
    EXPECT_FALSE(decodableImageBytes("<svg></svh>"));
    EXPECT_FALSE(sanitizeSvg("no markup at all"));

    // Raster formats pass untouched.
    const QByteArray png = encodeImage(filled(2, 2, Qt::red), "png");
    // Raster bytes come back byte for byte equal to the input.
    EXPECT_EQ(decodableImageBytes(png), png);
    const QByteArray jpeg = encodeImage(filled(2, 2, Qt::red), "jpeg");
    EXPECT_EQ(decodableImageBytes(jpeg), jpeg);
}
