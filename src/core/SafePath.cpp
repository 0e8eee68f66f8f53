/*
 * Checks a relative path from outside, segment by segment, then joins it under a root and requires
 * the cleaned result to still start with the root.
 */
#include "core/SafePath.h"

#include <QDir>

namespace vellumo {

std::optional<QString> safeRelativePath(const QString& root, const QString& relative)
{
    if (relative.isEmpty() || root.isEmpty())
        return std::nullopt;
    if (relative.contains(QLatin1Char('\\')) || relative.contains(QChar(u'\0')))
        return std::nullopt;
    if (relative.startsWith(QLatin1Char('/')))
        return std::nullopt;
    // A colon as second character marks a drive form such as C:dir; colons elsewhere are refused
    // per segment below.
    if (relative.size() >= 2 && relative.at(1) == QLatin1Char(':'))
        return std::nullopt;
    const QStringList segments = relative.split(QLatin1Char('/'));
    for (const QString& seg : segments) {
        if (seg.isEmpty() || seg == QLatin1String(".") || seg == QLatin1String(".."))
            return std::nullopt;
        if (seg.contains(QLatin1Char(':')))
            return std::nullopt;
    }
    const QString cleanRoot = QDir::cleanPath(root);
    const QString joined = QDir::cleanPath(cleanRoot + QLatin1Char('/') + relative);
    // The prefix ends in a slash so that root /data/ab refuses /data/abc; a root of / already ends
    // in one after cleaning.
    const QString prefix = cleanRoot.endsWith(QLatin1Char('/')) ? cleanRoot : cleanRoot + QLatin1Char('/');
    if (!joined.startsWith(prefix))
        return std::nullopt;
    return joined;
}

} // namespace vellumo
