/*
 * Reads link texts with the URL standard's splitting rules. read() checks the length and raw
 * controls, splits off the scheme, drops the fragment and keeps the raw query. It then either
 * reads an authority through readAuthority and resolves the path's dot segments, or keeps an
 * opaque path. queryItems and queryValue decode the stored query on each call as form data through
 * percentDecode, while decodeUriComponentStrict refuses malformed values. Host handling depends on
 * isSpecial; "file" gets the special path rules but the non-special host check.
 */
#include "live/LinkUrl.h"

#include "core/HexDigit.h"

#include <QStringList>

namespace vellumo {

namespace {

// The standard's special schemes. For these, backslashes count as slashes, an authority is
// expected, and the host is percent-decoded, checked and lower-cased.
bool isSpecial(const QString& scheme)
{
    static const QStringList special{QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("ws"),
        QStringLiteral("wss"), QStringLiteral("ftp"), QStringLiteral("file")};
    return special.contains(scheme);
}

bool isAsciiAlpha(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
}

bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

bool isForbiddenHostCodePoint(QChar c)
{
    // Forbidden in any host; in special hosts a "%" is also refused after decoding.
    static const QString forbidden = QStringLiteral(" #/:<>?@[\\]^|");
    return forbidden.contains(c);
}

int hexValue(QChar c)
{
    // Anything outside ASCII answers -1 before the narrowing to char, so a wide character whose
    // low byte looks like a hex digit is not taken for one.
    return c.unicode() < 128 ? hexDigitValue(char(c.unicode())) : -1;
}

bool isSingleDot(const QString& s)
{
    // "%2e" is compared without case, so "%2E" counts as a dot too.
    return s == QLatin1String(".") || s.compare(QLatin1String("%2e"), Qt::CaseInsensitive) == 0;
}

bool isDoubleDot(const QString& s)
{
    static const QStringList forms{QStringLiteral(".."), QStringLiteral(".%2e"), QStringLiteral("%2e."),
        QStringLiteral("%2e%2e")};
    for (const QString& f : forms)
        if (s.compare(f, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// "/a/./b/../c" → "/a/c"; a trailing dot segment leaves a trailing "/".
QString resolveDotSegments(const QString& path)
{
    // The leading "/" is dropped before splitting, so "/a/b" gives ["a", "b"]. A ".." at the root
    // removes nothing. Example "/a/b/..": out becomes ["a"], then an empty segment is appended,
    // giving "/a/".
    const QStringList segments = path.mid(1).split(QLatin1Char('/'));
    QStringList out;
    for (qsizetype i = 0; i < segments.size(); ++i) {
        const QString& s = segments[i];
        const bool last = i + 1 == segments.size();
        if (isDoubleDot(s)) {
            if (!out.isEmpty())
                out.removeLast();
            if (last)
                out.append(QString());
        } else if (isSingleDot(s)) {
            if (last)
                out.append(QString());
        } else {
            out.append(s);
        }
    }
    return QLatin1Char('/') + out.join(QLatin1Char('/'));
}

// Percent escapes become bytes ("+" a blank in form data), everything else
// its UTF-8; the bytes are then read as UTF-8 with replacement characters. A
// "%" without two hexadecimal digits stays as it is.
QString percentDecode(const QString& text, bool plusIsBlank)
{
    // Example with plusIsBlank: "a+b%20c%zz" gives "a b c%zz". "%C3%A9" gives the two bytes of
    // "é", which fromUtf8 joins back. A lone "%FF" becomes a replacement character.
    QByteArray bytes;
    bytes.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (plusIsBlank && c == QLatin1Char('+')) {
            bytes += ' ';
        } else if (c == QLatin1Char('%') && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 &&
                   hexValue(text[i + 2]) >= 0) {
            // Two hexadecimal digits give one byte, 0 to 255, which is only read as text once all
            // bytes are collected.
            bytes += char(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            // A surrogate pair stays together.
            if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
                bytes += text.mid(i, 2).toUtf8();
                ++i;
            } else {
                bytes += QString(c).toUtf8();
            }
        }
    }
    return QString::fromUtf8(bytes);
}

// Host and port of an authority (after any user information). Answers false
// when the standard refuses them.
bool readAuthority(const QString& authority, bool special, QString& host)
{
    QString rest = authority;
    // The last "@" is used, so "a@b@host" leaves "host". The credentials are dropped, but their
    // presence is kept for the empty-host rule.
    const qsizetype at = rest.lastIndexOf(QLatin1Char('@'));
    const bool hasCredentials = at >= 0;
    if (hasCredentials)
        rest = rest.mid(at + 1);

    qsizetype colon = -1;
    // A bracketed host may be followed only by nothing or by ":" and a port; its contents are not
    // checked further.
    if (rest.startsWith(QLatin1Char('['))) {
        const qsizetype close = rest.indexOf(QLatin1Char(']'));
        if (close < 0)
            return false;
        if (close + 1 < rest.size() && rest[close + 1] != QLatin1Char(':'))
            return false;
        colon = close + 1 < rest.size() ? close + 1 : -1;
    } else {
        colon = rest.indexOf(QLatin1Char(':'));
    }
    host = colon >= 0 ? rest.left(colon) : rest;
    const QString port = colon >= 0 ? rest.mid(colon + 1) : QString();
    for (const QChar c : port)
        if (!isAsciiDigit(c))
            return false;
    // The port must be ASCII digits only. An empty port after ":" is accepted, and one read above
    // 65535 is refused.
    if (!port.isEmpty() && port.toLongLong() > 65535)
        return false;
    if (host.isEmpty())
        return !special && !hasCredentials && colon < 0;
    if (host.startsWith(QLatin1Char('[')))
        return true;
    // A special host is read after percent-decoding; what is left of a "%"
    // then is refused.
    const QString checked = special ? percentDecode(host, false) : host;
    for (const QChar c : checked)
        if (isForbiddenHostCodePoint(c) || (special && c == QLatin1Char('%')))
            return false;
    // Only special hosts are stored decoded and lower-cased; a non-special host keeps its escapes
    // and case.
    if (special)
        host = checked.toLower();
    return true;
}

} // namespace

std::optional<LinkUrl> LinkUrl::read(const QString& input, QString* error)
{
    // Each refusal returns nothing and, when error is given, writes the reason there; on success
    // error is left untouched.
    auto fail = [error](const QString& reason) -> std::optional<LinkUrl> {
        if (error)
            *error = reason;
        return std::nullopt;
    };
    if (input.size() > MAX_LENGTH)
        return fail(QStringLiteral("URL trop longue : %1 caractères (au plus %2)").arg(input.size()).arg(MAX_LENGTH));
    for (qsizetype i = 0; i < input.size(); ++i) {
        // Checked per UTF-16 unit before trimming, so a tab or newline anywhere, even at the ends,
        // is refused. The reported position is the index in the untrimmed input.
        if (input[i].category() == QChar::Other_Control)
            return fail(QStringLiteral("caractère de contrôle U+%1 à la position %2")
                            .arg(QString::number(input[i].unicode(), 16).toUpper().rightJustified(4, QLatin1Char('0')))
                            .arg(i));
    }
    const QString text = input.trimmed();

    // Scheme.
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    // colon <= 0 covers both a missing ":" and an empty scheme. The scheme must start with an
    // ASCII letter, followed by letters, digits, "+", "-" or ".".
    if (colon <= 0 || !isAsciiAlpha(text[0]))
        return fail(QStringLiteral("URL invalide : schéma absent"));
    for (qsizetype i = 1; i < colon; ++i) {
        const QChar c = text[i];
        if (!isAsciiAlpha(c) && !isAsciiDigit(c) && c != QLatin1Char('+') && c != QLatin1Char('-') &&
            c != QLatin1Char('.'))
            return fail(QStringLiteral("URL invalide : schéma absent"));
    }
    LinkUrl url;
    url.scheme = text.left(colon).toLower();
    const bool special = isSpecial(url.scheme);
    QString rest = text.mid(colon + 1);

    // Fragment, then query.
    if (const qsizetype hash = rest.indexOf(QLatin1Char('#')); hash >= 0)
        rest.truncate(hash);
    // The fragment is dropped before the query is looked for, so a "?" after "#" starts no query.
    // The query is cut out before backslashes are replaced, so backslashes inside it stay.
    if (const qsizetype question = rest.indexOf(QLatin1Char('?')); question >= 0) {
        url.query = rest.mid(question + 1);
        rest.truncate(question);
    }

    // Special schemes read backslashes as slashes and always have a host.
    if (special)
        rest.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Web schemes always have an authority; "file" and non-special schemes have one only after
    // "//". Without one, a path starting with "/" is resolved and anything else is kept as an
    // opaque path.
    const bool hasAuthority = special ? url.scheme != QLatin1String("file") || rest.startsWith(QLatin1String("//"))
                                      : rest.startsWith(QLatin1String("//"));
    if (hasAuthority) {
        // Web schemes skip any number of slashes before the host.
        const bool anySlashes = special && url.scheme != QLatin1String("file");
        qsizetype start = 0;
        while (start < rest.size() && rest[start] == QLatin1Char('/'))
            if (++start == 2 && !anySlashes)
                break;
        const qsizetype end = rest.indexOf(QLatin1Char('/'), start);
        const QString authority = rest.mid(start, end < 0 ? -1 : end - start);
        QString host;
        if (!readAuthority(authority, special && url.scheme != QLatin1String("file"), host))
            return fail(QStringLiteral("URL invalide : hôte ou port incorrect"));
        url.host = host;
        // With nothing after the host, special URLs get the path "/" and others an empty path.
        url.path = end < 0 ? (special ? QStringLiteral("/") : QString()) : resolveDotSegments(rest.mid(end));
    } else if (rest.startsWith(QLatin1Char('/'))) {
        url.path = resolveDotSegments(rest);
    } else {
        url.path = rest; // an opaque path
    }
    return url;
}

QList<QPair<QString, QString>> LinkUrl::queryItems() const
{
    QList<QPair<QString, QString>> items;
    if (!query)
        return items;
    // Empty pairs, from "a=1&&b=2" or a trailing "&", are skipped, and a pair without "=" yields
    // its name with an empty value. Names are decoded before any comparison, so "event%5Fid"
    // matches "event_id".
    for (const QString& pair : query->split(QLatin1Char('&'))) {
        if (pair.isEmpty())
            continue;
        const qsizetype eq = pair.indexOf(QLatin1Char('='));
        items.append({percentDecode(eq < 0 ? pair : pair.left(eq), true),
            eq < 0 ? QString() : percentDecode(pair.mid(eq + 1), true)});
    }
    return items;
}

std::optional<QString> LinkUrl::queryValue(const QString& name) const
{
    // The first pair with the name wins, even if its value is empty.
    for (const auto& [key, value] : queryItems())
        if (key == name)
            return value;
    return std::nullopt;
}

std::optional<QString> decodeUriComponentStrict(const QString& text)
{
    QString out;
    out.reserve(text.size());
    // Answers the byte of a "%XX" escape at i, or -1 when i holds no "%" or fewer than two
    // characters follow it.
    auto byteAt = [&text](qsizetype i) -> int {
        if (i + 2 >= text.size() || text[i] != QLatin1Char('%'))
            return -1;
        const int hi = hexValue(text[i + 1]);
        const int lo = hexValue(text[i + 2]);
        return hi < 0 || lo < 0 ? -1 : hi * 16 + lo;
    };
    for (qsizetype i = 0; i < text.size();) {
        if (text[i] != QLatin1Char('%')) {
            out += text[i++];
            continue;
        }
        const int first = byteAt(i);
        if (first < 0)
            return std::nullopt;
        i += 3;
        // A single-byte escape stands alone. Otherwise the lead byte must announce one to three
        // continuation bytes, each a further "%XX" of the form 10xxxxxx, or the whole text is
        // refused.
        if (first < 0x80) {
            out += QChar(first);
            continue;
        }
        int more = 0;
        char32_t code = 0;
        char32_t minimum = 0;
        // Example "%C3%A9": 0xC3 announces one continuation byte and gives code 0x03. Then 0xA9
        // adds its low six bits 0x29, so code = (0x03 << 6) | 0x29 = 0xE9, "é".
        if ((first & 0xE0) == 0xC0) {
            more = 1, code = first & 0x1F, minimum = 0x80;
        } else if ((first & 0xF0) == 0xE0) {
            more = 2, code = first & 0x0F, minimum = 0x800;
        } else if ((first & 0xF8) == 0xF0) {
            more = 3, code = first & 0x07, minimum = 0x10000;
        } else {
            return std::nullopt;
        }
        for (int k = 0; k < more; ++k) {
            const int next = byteAt(i);
            if (next < 0 || (next & 0xC0) != 0x80)
                return std::nullopt;
            code = (code << 6) | char32_t(next & 0x3F);
            i += 3;
        }
        // Refuses overlong forms ("%C0%80" gives 0, below the minimum 0x80), values past U+10FFFF
        // and surrogate code points.
        if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return std::nullopt;
        out += QString::fromUcs4(&code, 1);
    }
    return out;
}

} // namespace vellumo
