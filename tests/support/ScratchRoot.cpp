/*
 * Points the platform's scratch-root environment variable at a temporary folder for the object's
 * lifetime. The constructor records the variable's old state and then overrides it; the destructor
 * either restores the old value or unsets the variable.
 */
#include "support/ScratchRoot.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace vellumo::test {

ScratchRoot::ScratchRoot()
    : m_previous(qgetenv(PlatformPaths::kScratchRootVariable))
    , m_hadPrevious(qEnvironmentVariableIsSet(PlatformPaths::kScratchRootVariable))
{
    qputenv(PlatformPaths::kScratchRootVariable, m_dir.path().toUtf8());
}

ScratchRoot::~ScratchRoot()
{
    if (m_hadPrevious)
        qputenv(PlatformPaths::kScratchRootVariable, m_previous);
    else
        qunsetenv(PlatformPaths::kScratchRootVariable);
}

void ScratchRoot::writeFile(const QString& path, const QByteArray& content) const
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // A failed open records a non-fatal test failure and the test continues.
    if (!f.open(QIODevice::WriteOnly))
        ADD_FAILURE() << "cannot write " << path.toStdString();
    f.write(content);
}

} // namespace vellumo::test
