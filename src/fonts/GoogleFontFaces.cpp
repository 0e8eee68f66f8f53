/*
 * Reads a Google Fonts stylesheet into faces. Each @font-face block is split into declarations,
 * and its family, style, weight and unicode-range are copied. Of its src addresses, the
 * best-ranked one on the files host is kept. unicodeRangeCovers tells whether a code point falls
 * inside a face's unicode-range text.
 */
#include "fonts/GoogleFontFaces.h"

#include <QRegularExpression>

namespace vellumo {

namespace {

QString unquoted(QString text)
{
    text = text.trimmed();
    // Quotes are stripped only when both ends hold the same one: "'Open Sans'" gives "Open Sans",
    // while "'Open Sans" is kept as it is.
    if (text.size() >= 2 && (text.front() == QLatin1Char('\'') || text.front() == QLatin1Char('"'))
        && text.back() == text.front())
        text = text.mid(1, text.size() - 2);
    return text.trimmed();
}

bool sameOrigin(const QUrl& a, const QUrl& b)
{
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0
        && a.host().compare(b.host(), Qt::CaseInsensitive) == 0
        && a.port(a.scheme() == QLatin1String("https") ? 443 : 80) == b.port(b.scheme() == QLatin1String("https") ? 443 : 80);
}

// 0: TrueType or OpenType, 1: WOFF or WOFF2, -1: not a font file.
int fileRank(const QUrl& url)
{
    // Ranked by the ending of the path only, with the query ignored; a lower rank is better.
    const QString path = url.path().toLower();
    if (path.endsWith(QLatin1String(".ttf")) || path.endsWith(QLatin1String(".otf")))
        return 0;
    if (path.endsWith(QLatin1String(".woff")) || path.endsWith(QLatin1String(".woff2")))
        return 1;
    return -1;
}

} // namespace

QList<GoogleFontFace> parseGoogleFontFaces(const QString& css, const QUrl& filesHost)
{
    static const QRegularExpression rule(QStringLiteral(R"(@font-face\s*\{([^}]*)\})"),
        QRegularExpression::CaseInsensitiveOption);
    // A quote, if present, must close with the same character; capture 2 is the address without
    // its quotes or blanks.
    static const QRegularExpression source(QStringLiteral(R"(url\(\s*(['"]?)([^'")\s]+)\1\s*\))"),
        QRegularExpression::CaseInsensitiveOption);

    QList<GoogleFontFace> faces;
    for (auto it = rule.globalMatch(css); it.hasNext();) {
        GoogleFontFace face;
        QUrl best;
        // bestRank starts above both valid ranks, so the first acceptable address is taken, and a
        // later one replaces it only with a strictly lower rank. A .woff2 followed by a .ttf ends
        // on the .ttf; two .ttf addresses keep the first.
        int bestRank = 2;
        for (const QString& declaration : it.next().captured(1).split(QLatin1Char(';'))) {
            // Only the first colon splits, so a src value keeps the colon of "https:".
            const qsizetype colon = declaration.indexOf(QLatin1Char(':'));
            if (colon < 0)
                continue;
            const QString property = declaration.left(colon).trimmed().toLower();
            const QString value = declaration.mid(colon + 1).trimmed();
            if (property == QLatin1String("font-family")) {
                face.family = unquoted(value);
            } else if (property == QLatin1String("font-style")) {
                // Any style other than italic, oblique included, becomes "normal".
                face.style = value.toLower() == QLatin1String("italic") ? QStringLiteral("italic") : QStringLiteral("normal");
            } else if (property == QLatin1String("font-weight")) {
                // Only the first word is kept: a variable range "100 900" gives "100".
                face.weight = value.section(QLatin1Char(' '), 0, 0);
            } else if (property == QLatin1String("unicode-range")) {
                face.unicodeRange = value;
            } else if (property == QLatin1String("src")) {
                for (auto s = source.globalMatch(value); s.hasNext();) {
                    const QUrl url(s.next().captured(2), QUrl::StrictMode);
                    const int rank = fileRank(url);
                    // Skips addresses that are invalid in strict parsing, are not font files, rank
                    // no better than the current one, or are off the files host.
                    if (!url.isValid() || rank < 0 || rank >= bestRank || !sameOrigin(url, filesHost))
                        continue;
                    best = url;
                    bestRank = rank;
                }
            }
        }
        // A block without a family or without an acceptable address is dropped entirely.
        if (face.family.isEmpty() || !best.isValid())
            continue;
        face.file = best;
        faces.append(face);
    }
    return faces;
}

bool unicodeRangeCovers(const QString& unicodeRange, char32_t codePoint)
{
    // An empty range covers every code point.
    if (unicodeRange.trimmed().isEmpty())
        return true;
    static const QRegularExpression range(QStringLiteral(R"(^U\+([0-9A-F?]{1,6})(?:-([0-9A-F]{1,6}))?$)"),
        QRegularExpression::CaseInsensitiveOption);
    for (const QString& part : unicodeRange.split(QLatin1Char(','))) {
        const auto m = range.match(part.trimmed());
        if (!m.hasMatch())
            continue;
        QString low = m.captured(1);
        QString high = m.captured(2);
        if (high.isEmpty()) {
            high = QString(low).replace(QLatin1Char('?'), QLatin1Char('F'));
            low.replace(QLatin1Char('?'), QLatin1Char('0'));
        } else if (low.contains(QLatin1Char('?'))) {
            // A wildcard together with an explicit upper end is not read here, so the part is
            // skipped.
            continue;
        }
        bool okLow = false;
        bool okHigh = false;
        const uint first = low.toUInt(&okLow, 16);
        const uint last = high.toUInt(&okHigh, 16);
        // Parts that fail to match or parse are skipped rather than failing the whole list; the
        // first part that covers the point returns true.
        if (okLow && okHigh && codePoint >= first && codePoint <= last)
            return true;
    }
    return false;
}

} // namespace vellumo
