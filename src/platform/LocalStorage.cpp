#include "platform/LocalStorage.h"

#include "platform/PlatformPaths.h"

#include <QDir>
#include <QMutex>
#include <QSettings>

namespace vellumo {

namespace {

QMutex& storageMutex()
{
    static QMutex mutex;
    return mutex;
}

} // namespace

QString LocalStorage::filePath()
{
    return PlatformPaths::appData() + QStringLiteral("/localstorage.ini");
}

std::optional<QString> LocalStorage::getItem(const QString& key)
{
    QMutexLocker lock(&storageMutex());
    QSettings settings(filePath(), QSettings::IniFormat);
    const QVariant v = settings.value(key);
    if (!v.isValid())
        return std::nullopt;
    return v.toString();
}

void LocalStorage::setItem(const QString& key, const QString& value)
{
    QMutexLocker lock(&storageMutex());
    QDir().mkpath(PlatformPaths::appData());
    QSettings settings(filePath(), QSettings::IniFormat);
    settings.setValue(key, value);
    settings.sync();
}

void LocalStorage::removeItem(const QString& key)
{
    QMutexLocker lock(&storageMutex());
    QSettings settings(filePath(), QSettings::IniFormat);
    settings.remove(key);
    settings.sync();
}

} // namespace vellumo
