/*
 * Parses URL entries into scheme, host, port and decoded path segments, and tests parsed QUrl
 * values against them part by part. below builds entry text from a base URL and hands it to parse,
 * so parse does the work for both entry points. pathSegments is shared by parse and matches, so
 * both sides split and decode paths alike. text writes an entry back out.
 */
#include "config/UrlPattern.h"

namespace vellumo {

namespace {

int defaultPort(const QString& scheme)
{
    if (scheme == QLatin1String("https"))
        return 443;
    if (scheme == QLatin1String("http"))
        return 80;
    // Any other scheme has no default, so its entries need an explicit port or parse refuses them.
    return -1;
}

// The decoded path segments, without empty ones; nothing when a segment is
// "." or ".." (a server would resolve them and leave the pattern's folder).
std::optional<QStringList> pathSegments(const QString& decodedPath)
{
    QStringList out;
    for (const QString& seg : decodedPath.split(QLatin1Char('/'))) {
        if (seg.isEmpty())
            continue;
        if (seg == QLatin1String(".") || seg == QLatin1String(".."))
            return std::nullopt;
        out.append(seg);
    }
    return out;
}

bool isHostLabelChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('_');
}

} // namespace

std::optional<UrlPattern> UrlPattern::parse(const QString& text)
{
    const int sep = text.indexOf(QLatin1String("://"));
    // Zero or less means there is no "://" or the scheme is empty.
    if (sep <= 0)
        return std::nullopt;
    UrlPattern p;
    p.m_scheme = text.left(sep).toLower();
    QString rest = text.mid(sep + 3);
    const int slash = rest.indexOf(QLatin1Char('/'));
    QString authority = slash < 0 ? rest : rest.left(slash);
    QString path = slash < 0 ? QStringLiteral("/") : rest.mid(slash);
    if (authority.startsWith(QLatin1String("*."))) {
        p.m_wildcardLabel = true;
        authority.remove(0, 2);
    }
    // Let QUrl parse the host and port of the remaining authority.
    const QUrl url(p.m_scheme + QLatin1String("://") + authority + QLatin1Char('/'), QUrl::StrictMode);
    // A "*" left after removing a leading "*." refuses the entry, so "*.*.example.com" and
    // "a*.example.com" yield nothing; so does user info.
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty() || authority.contains(QLatin1Char('*')))
        return std::nullopt;
    p.m_host = url.host(QUrl::FullyEncoded).toLower();
    p.m_port = url.port(defaultPort(p.m_scheme));
    if (p.m_port < 0)
        return std::nullopt;
    if (path.endsWith(QLatin1String("/**"))) {
        p.m_anyBelow = true;
        path.chop(3);
    }
    if (path.contains(QLatin1Char('*')))
        return std::nullopt;
    const auto segments = pathSegments(QUrl::fromPercentEncoding(path.toUtf8()));
    if (!segments)
        return std::nullopt;
    p.m_pathSegments = *segments;
    return p;
}

std::optional<UrlPattern> UrlPattern::below(const QString& baseUrl, bool wholeHost)
{
    const QUrl url(baseUrl.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty())
        return std::nullopt;
    QString text = url.scheme() + QLatin1String("://") + url.authority(QUrl::FullyEncoded);
    if (!wholeHost) {
        QString path = url.path(QUrl::FullyEncoded);
        while (path.endsWith(QLatin1Char('/')))
            path.chop(1);
        text += path;
    }
    return parse(text + QLatin1String("/**"));
}

bool UrlPattern::matches(const QUrl& url) const
{
    if (!url.isValid() || url.isRelative() || !url.userInfo().isEmpty())
        return false;
    if (url.scheme().toLower() != m_scheme)
        return false;
    const QString host = url.host(QUrl::FullyEncoded).toLower();
    if (host.isEmpty())
        return false;
    if (m_wildcardLabel) {
        // For host "example.com", "a.example.com" passes with label "a". "a.b.example.com" fails
        // because "." is not a label character, and "example.com" itself fails the suffix test.
        if (!host.endsWith(QLatin1Char('.') + m_host))
            return false;
        const QString label = host.left(host.size() - m_host.size() - 1);
        if (label.isEmpty() || !std::all_of(label.begin(), label.end(), isHostLabelChar))
            return false;
    } else if (host != m_host) {
        return false;
    }
    if (url.port(defaultPort(m_scheme)) != m_port)
        return false;
    const auto segments = pathSegments(url.path(QUrl::FullyDecoded));
    if (!segments)
        return false;
    // The fixed segments must be a prefix of the URL's segments. Empty segments are skipped on
    // both sides, so "//api" equals "/api".
    if (segments->size() < m_pathSegments.size())
        return false;
    for (int i = 0; i < m_pathSegments.size(); ++i)
        if (segments->at(i) != m_pathSegments.at(i))
            return false;
    return m_anyBelow || segments->size() == m_pathSegments.size();
}

QString UrlPattern::text() const
{
    QString out = m_scheme + QLatin1String("://") + (m_wildcardLabel ? QLatin1String("*.") : QLatin1String("")) + m_host;
    // The default port is left out, and an exact root path is written as "/".
    if (m_port != defaultPort(m_scheme))
        out += QLatin1Char(':') + QString::number(m_port);
    for (const QString& seg : m_pathSegments)
        out += QLatin1Char('/') + seg;
    if (m_anyBelow)
        out += QLatin1String("/**");
    else if (m_pathSegments.isEmpty())
        out += QLatin1Char('/');
    return out;
}

} // namespace vellumo
