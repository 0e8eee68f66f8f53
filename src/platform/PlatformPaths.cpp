/*
 * Resolves the user folders. Each one first looks under the scratch root named by
 * VELLUMO_SCRATCH_ROOT. Only when that variable is empty or unset does it fall back to
 * QStandardPaths or QDir. scopeVariables gathers all seven folders into the capability set's path
 * variables.
 */
#include "platform/PlatformPaths.h"

#include <QDir>
#include <QStandardPaths>

namespace vellumo {

namespace {

QString underScratch(const char* sub)
{
    const QString root = PlatformPaths::scratchRoot();
    // An empty root means no redirect, and the caller then takes the system folder.
    if (root.isEmpty())
        return {};
    return QDir::cleanPath(root + QLatin1Char('/') + QLatin1String(sub));
}

QString standard(QStandardPaths::StandardLocation location)
{
    return QDir::cleanPath(QStandardPaths::writableLocation(location));
}

} // namespace

QString PlatformPaths::scratchRoot()
{
    const QString root = qEnvironmentVariable(kScratchRootVariable);
    // A relative root is made absolute against the current folder and cleaned: "scratch/../tmp"
    // run from /work gives /work/tmp.
    return root.isEmpty() ? QString() : QDir::cleanPath(QDir(root).absolutePath());
}

QString PlatformPaths::documents()
{
    const QString s = underScratch("Documents");
    return s.isEmpty() ? standard(QStandardPaths::DocumentsLocation) : s;
}

QString PlatformPaths::appData()
{
    const QString s = underScratch("AppData");
    if (!s.isEmpty())
        return s + QLatin1Char('/') + QLatin1String(kIdentifier);
#ifdef Q_OS_WIN
    // On Windows the APPDATA folder comes before QStandardPaths; its backslashes are turned into
    // forward slashes before cleaning.
    const QString roaming = qEnvironmentVariable("APPDATA");
    if (!roaming.isEmpty())
        return QDir::cleanPath(QDir::fromNativeSeparators(roaming)) + QLatin1Char('/') + QLatin1String(kIdentifier);
#endif
    // The generic data folder, with the identifier appended here.
    return standard(QStandardPaths::GenericDataLocation) + QLatin1Char('/') + QLatin1String(kIdentifier);
}

QString PlatformPaths::home()
{
    // The scratch root itself, so that every other folder lies inside the
    // home folder as it does on Windows.
    const QString s = scratchRoot();
    return s.isEmpty() ? QDir::cleanPath(QDir::homePath()) : s;
}

QString PlatformPaths::desktop()
{
    const QString s = underScratch("Desktop");
    return s.isEmpty() ? standard(QStandardPaths::DesktopLocation) : s;
}

QString PlatformPaths::downloads()
{
    const QString s = underScratch("Downloads");
    return s.isEmpty() ? standard(QStandardPaths::DownloadLocation) : s;
}

QString PlatformPaths::pictures()
{
    const QString s = underScratch("Pictures");
    return s.isEmpty() ? standard(QStandardPaths::PicturesLocation) : s;
}

QString PlatformPaths::temp()
{
    const QString s = underScratch("Temp");
    return s.isEmpty() ? QDir::cleanPath(QDir::tempPath()) : s;
}

ScopeVariables PlatformPaths::scopeVariables()
{
    ScopeVariables v;
    v.home = home();
    v.document = documents();
    v.appData = appData();
    v.desktop = desktop();
    v.download = downloads();
    v.picture = pictures();
    v.temp = temp();
    return v;
}

} // namespace vellumo
