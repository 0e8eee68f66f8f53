#pragma once

#include "config/ConfigRecord.h"
#include "config/PathScope.h"

#include <QByteArray>
#include <QString>

namespace vellumo {

// Local files the interface loads by path (thumbnails, imported fonts, user
// images): only within the configuration's asset scope, judged after lexical
// normalisation. Thread-safe.
class AssetFiles
{
public:
    AssetFiles(const ConfigRecord& config, const ScopeVariables& variables, PathStyle style = nativePathStyle());

    bool allows(const QString& path) const;
    // Throws ServiceError: "forbidden path: …", NotFound or Io.
    QByteArray read(const QString& path) const;

private:
    bool m_enabled;
    PathScope m_scope;
};

} // namespace vellumo
