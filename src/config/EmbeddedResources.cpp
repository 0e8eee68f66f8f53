/*
 * Maps relative paths onto the resource root through safeRelativePath and reads them with QFile; a
 * refused path and a file that will not open both come back as no value.
 */
#include "config/EmbeddedResources.h"

#include "core/SafePath.h"

#include <QFile>
#include <QFileInfo>

namespace vellumo {

EmbeddedResources::EmbeddedResources(QString root)
    : m_root(std::move(root))
{
}

std::optional<QString> EmbeddedResources::resolve(const QString& path) const
{
    QString rel = path;
    if (rel.startsWith(QLatin1Char('/')))
        rel.remove(0, 1);
    return safeRelativePath(m_root, rel);
}

bool EmbeddedResources::contains(const QString& path) const
{
    const auto full = resolve(path);
    // A directory under the root resolves but is not a file, so it counts as absent.
    return full && QFileInfo(*full).isFile();
}

std::optional<QByteArray> EmbeddedResources::read(const QString& path) const
{
    const auto full = resolve(path);
    if (!full)
        return std::nullopt;
    QFile f(*full);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    return f.readAll();
}

} // namespace vellumo
