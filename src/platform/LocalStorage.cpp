/*
 * Keeps string preferences in one ini file through QSettings. Each call opens a fresh QSettings
 * while holding the mutex, so every read sees the file as it is on disk, and every write is synced
 * to disk before the lock is released.
 */
#include "platform/LocalStorage.h"

#include "platform/PlatformPaths.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace vellumo {

LocalStorage::LocalStorage(QString filePath)
    : m_filePath(std::move(filePath))
{
}

QString LocalStorage::defaultPath()
{
    return PlatformPaths::appData() + QStringLiteral("/localstorage.ini");
}

std::optional<QString> LocalStorage::getItem(const QString& key) const
{
    QMutexLocker lock(&m_mutex);
    QSettings settings(m_filePath, QSettings::IniFormat);
    // value() gives an invalid QVariant for a missing key, which keeps a stored empty string apart
    // from no item at all.
    const QVariant v = settings.value(key);
    if (!v.isValid())
        return std::nullopt;
    return v.toString();
}

void LocalStorage::setItem(const QString& key, const QString& value)
{
    QMutexLocker lock(&m_mutex);
    QDir().mkpath(QFileInfo(m_filePath).absolutePath());
    QSettings settings(m_filePath, QSettings::IniFormat);
    settings.setValue(key, value);
    settings.sync();
}

void LocalStorage::removeItem(const QString& key)
{
    QMutexLocker lock(&m_mutex);
    QSettings settings(m_filePath, QSettings::IniFormat);
    settings.remove(key);
    settings.sync();
}

} // namespace vellumo
