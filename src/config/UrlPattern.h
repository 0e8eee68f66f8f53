#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace vellumo {

// One URL entry of the capability set: a scheme, a host (exact, or "*." and a
// suffix meaning exactly one more label in front), a port (the scheme's
// default when the text has none) and a path: "/**" or a folder followed by
// "/**" (anything below), or an exact path.
//
// URLs are compared on their parsed parts, never as text, so neither
// "https://host.example@evil.net" nor "https://host.example.evil.net" passes
// for host.example.
class UrlPattern
{
public:
    // "https://*.s3.fr-par.scw.cloud/**", "http://127.0.0.1:17420/**".
    static std::optional<UrlPattern> parse(const QString& text);
    // A base URL turned into an entry for everything below its path, or for
    // the whole host when `wholeHost` is true.
    static std::optional<UrlPattern> below(const QString& baseUrl, bool wholeHost = false);

    bool matches(const QUrl& url) const;

    QString text() const;

    const QString& scheme() const { return m_scheme; }
    const QString& host() const { return m_host; }
    bool wildcardLabel() const { return m_wildcardLabel; }
    int port() const { return m_port; }

private:
    QString m_scheme;
    QString m_host; // lower case, without the "*." of a wildcard
    bool m_wildcardLabel = false;
    int m_port = -1;
    QStringList m_pathSegments; // the fixed part of the path
    bool m_anyBelow = false;    // "/**" after the fixed part
};

} // namespace vellumo
