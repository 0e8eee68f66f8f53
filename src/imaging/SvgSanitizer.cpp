#include "imaging/SvgSanitizer.h"

#include <QBuffer>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace vellumo {

namespace {

// An embedded SVG may embed another; past this depth the image is dropped.
constexpr int MAX_NESTING = 8;

std::optional<QByteArray> decodable(const QByteArray& bytes, int depth);

bool isGzip(const QByteArray& bytes)
{
    return bytes.size() >= 2 && quint8(bytes[0]) == 0x1f && quint8(bytes[1]) == 0x8b;
}

// True when the first character that is not blank is "<", in UTF-8, UTF-16 or
// UTF-32 (with or without a byte-order mark): what Qt's SVG reader and any XML
// parser would take for a document.
bool isMarkup(const QByteArray& bytes)
{
    const auto encoding = QStringConverter::encodingForData(bytes, u'<');
    QStringDecoder decoder(encoding.value_or(QStringConverter::Utf8));
    const QString head = decoder.decode(bytes.left(256));
    for (const QChar c : head) {
        if (c == QChar(0xFEFF) || c.isSpace())
            continue;
        return c == QLatin1Char('<');
    }
    return false;
}

bool isFragment(QStringView target)
{
    return target.trimmed().startsWith(QLatin1Char('#'));
}

// CSS text with every url() that names something other than a fragment of
// this document turned into "none", and @import rules removed.
QString withoutExternalUrls(const QString& css)
{
    if (!css.contains(QLatin1String("url"), Qt::CaseInsensitive) && !css.contains(QLatin1String("@import"), Qt::CaseInsensitive))
        return css;
    static const QRegularExpression importRule(QStringLiteral(R"(@import\b[^;]*;?)"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression url(QStringLiteral(R"re(url\(\s*(?:"([^"]*)"|'([^']*)'|([^)]*))\s*\))re"),
        QRegularExpression::CaseInsensitiveOption);
    QString text = css;
    text.remove(importRule);
    QString out;
    qsizetype last = 0;
    auto it = url.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(text).mid(last, m.capturedStart() - last);
        const QString target = m.captured(1) + m.captured(2) + m.captured(3);
        out += isFragment(target) ? m.captured(0) : QStringLiteral("none");
        last = m.capturedEnd();
    }
    out += QStringView(text).mid(last);
    return out;
}

// An href that may stay: a fragment as it is, a data: image rewritten as a
// base64 data URL of decodable bytes (QtSvg reads no other form, and takes any
// other text for a file name). Empty when the reference must go.
std::optional<QString> keptHref(const QString& value, int depth)
{
    const QString target = value.trimmed();
    if (target.startsWith(QLatin1Char('#')))
        return target;
    if (!target.startsWith(QLatin1String("data:"), Qt::CaseInsensitive))
        return std::nullopt;
    const qsizetype comma = target.indexOf(QLatin1Char(','));
    if (comma < 0)
        return std::nullopt;
    const QString meta = target.mid(5, comma - 5);
    const QStringList parts = meta.split(QLatin1Char(';'));
    const QString mediaType = parts.front().trimmed();
    const bool base64 = parts.size() > 1 && parts.back().trimmed().compare(QLatin1String("base64"), Qt::CaseInsensitive) == 0;
    const QByteArray payload = target.mid(comma + 1).toLatin1();
    const QByteArray bytes = base64 ? QByteArray::fromBase64(payload) : QByteArray::fromPercentEncoding(payload);
    const std::optional<QByteArray> safe = decodable(bytes, depth + 1);
    if (!safe || safe->isEmpty())
        return std::nullopt;
    const QString type = mediaType.isEmpty() || mediaType.contains(QLatin1Char('"')) ? QStringLiteral("image/png") : mediaType;
    return QStringLiteral("data:") + type + QStringLiteral(";base64,") + QString::fromLatin1(safe->toBase64());
}

QStringView localName(QStringView qualifiedName)
{
    const qsizetype colon = qualifiedName.lastIndexOf(QLatin1Char(':'));
    return colon < 0 ? qualifiedName : qualifiedName.mid(colon + 1);
}

std::optional<QByteArray> rewrite(const QByteArray& svg, int depth)
{
    if (depth > MAX_NESTING)
        return std::nullopt;
    QXmlStreamReader xml(svg);
    // Prefixes stay as written, so the copy declares exactly what the
    // original declared.
    xml.setNamespaceProcessing(false);

    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QXmlStreamWriter writer(&buffer);

    int open = 0;
    int inStyle = 0;   // depth of open <style> elements
    bool sawRoot = false;
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartDocument:
            writer.writeStartDocument();
            break;
        case QXmlStreamReader::StartElement: {
            const QString name = xml.qualifiedName().toString();
            writer.writeStartElement(name);
            sawRoot = true;
            ++open;
            if (localName(name) == QLatin1String("style") || inStyle > 0)
                ++inStyle;
            for (const QXmlStreamAttribute& attribute : xml.attributes()) {
                const QString attributeName = attribute.qualifiedName().toString();
                const QStringView local = localName(attributeName);
                QString value = attribute.value().toString();
                if (local.compare(QLatin1String("href"), Qt::CaseInsensitive) == 0) {
                    const std::optional<QString> kept = keptHref(value, depth);
                    if (!kept)
                        continue;
                    value = *kept;
                } else if (attributeName == QLatin1String("xml:base")) {
                    continue;
                } else {
                    value = withoutExternalUrls(value);
                }
                writer.writeAttribute(attributeName, value);
            }
            break;
        }
        case QXmlStreamReader::EndElement:
            writer.writeEndElement();
            --open;
            if (inStyle > 0)
                --inStyle;
            break;
        case QXmlStreamReader::Characters: {
            if (open == 0)
                break;   // blanks around the root element
            const QString text = inStyle > 0 ? withoutExternalUrls(xml.text().toString()) : xml.text().toString();
            if (xml.isCDATA())
                writer.writeCDATA(text);
            else
                writer.writeCharacters(text);
            break;
        }
        case QXmlStreamReader::DTD:                     // entity declarations, external subsets
        case QXmlStreamReader::EntityReference:         // an entity the reader did not expand
        case QXmlStreamReader::ProcessingInstruction:   // xml-stylesheet and the like
        case QXmlStreamReader::Comment:
        case QXmlStreamReader::EndDocument:
        case QXmlStreamReader::NoToken:
        case QXmlStreamReader::Invalid:
            break;
        }
    }
    if (xml.hasError() || !sawRoot || open != 0)
        return std::nullopt;
    writer.writeEndDocument();
    return out;
}

std::optional<QByteArray> decodable(const QByteArray& bytes, int depth)
{
    if (isGzip(bytes))
        return std::nullopt;
    if (isMarkup(bytes))
        return rewrite(bytes, depth);
    return bytes;
}

} // namespace

std::optional<QByteArray> sanitizeSvg(const QByteArray& svg)
{
    return rewrite(svg, 0);
}

std::optional<QByteArray> decodableImageBytes(const QByteArray& bytes)
{
    return decodable(bytes, 0);
}

} // namespace vellumo
