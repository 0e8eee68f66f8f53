/*
 * Reads local asset files only when the asset protocol is enabled and the configured scope admits
 * the path, turning failures into ServiceError kinds.
 */
#include "platform/AssetFiles.h"

#include "config/ServiceError.h"

#include <QFile>
#include <QFileInfo>

namespace vellumo {

AssetFiles::AssetFiles(const ConfigRecord& config, const ScopeVariables& variables, PathStyle style)
    : m_enabled(config.assetProtocolEnabled)
    , m_scope(config.assetScope, {}, variables, style)
{
}

bool AssetFiles::allows(const QString& path) const
{
    return m_enabled && m_scope.allows(path);
}

QByteArray AssetFiles::read(const QString& path) const
{
    // The scope is checked before any file access, so a refused path reads as forbidden even if it
    // does not exist.
    if (!allows(path))
        throw ServiceError::forbiddenPath(path);
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        // Existence is checked only after open fails, separating NotFound from an existing but
        // unreadable file (Io).
        if (!QFileInfo::exists(path))
            throw ServiceError(ServiceError::Kind::NotFound, QStringLiteral("no such file or directory: ") + path);
        throw ServiceError(ServiceError::Kind::Io, QStringLiteral("cannot read ") + path + QStringLiteral(": ") + f.errorString());
    }
    return f.readAll();
}

} // namespace vellumo
