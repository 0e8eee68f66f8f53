#pragma once

// The URL reader of incoming links. It follows the URL standard's rules for
// the parts links use (scheme, host, path, query) instead of QUrl's, which
// decodes and lower-cases differently: the host of a non-special URL keeps
// its case, "vellumo:///publish" has an empty host, dot segments of a path
// are resolved, and the query is read as form data ("+" is a blank,
// malformed escapes stay as they are, the first value of a name wins).
//
// It is stricter than the standard on two points, because a link is outside
// input: a text longer than MAX_LENGTH and a text holding a raw control
// character (which the standard would silently drop or re-encode, changing
// the ids the link carries) are refused.

#include <QList>
#include <QPair>
#include <QString>

#include <optional>

namespace vellumo {

struct LinkUrl
{
    static constexpr qsizetype MAX_LENGTH = 4096;

    QString scheme;              // lower case
    std::optional<QString> host; // absent without "//"
    QString path;                // as written, dot segments resolved
    std::optional<QString> query;

    // The URL, or nothing with the reason in `error`.
    static std::optional<LinkUrl> read(const QString& text, QString* error);

    // The query's pairs, decoded as form data.
    QList<QPair<QString, QString>> queryItems() const;
    // The first value of `name` in the query.
    std::optional<QString> queryValue(const QString& name) const;
};

// Percent-decoding that refuses what a URI component decoder refuses: a "%"
// without two hexadecimal digits, or escapes that are not UTF-8.
std::optional<QString> decodeUriComponentStrict(const QString& text);

} // namespace vellumo
