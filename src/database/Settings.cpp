/*
 * Queues reads and writes of settings as jobs on the library object handed to the constructor, and
 * each job first calls ensureStarted on the database. A finished write is turned into a
 * settingChanged signal, and onSettingsChanged filters that signal per subscriber through
 * concerns.
 */
#include "database/Settings.h"

#include "database/LibraryThread.h"
#include "core/Futures.h"

#include <QCoreApplication>

namespace vellumo {

Settings::Settings(LibraryThread& library, QObject* parent)
    : QObject(parent)
    , m_library(library)
{
}

QFuture<std::optional<QString>> Settings::getSetting(const QString& key)
{
    // The key is captured by value, so the queued job holds its own copy, separate from the
    // caller's argument.
    return m_library.run([key](LocalDatabase& db) {
        db.ensureStarted();
        return db.readSetting(key);
    });
}

QFuture<void> Settings::setSetting(const QString& key, const QString& value)
{
    QFuture<void> written = m_library.run([key, value](LocalDatabase& db) {
        db.ensureStarted();
        db.writeSetting(key, value);
    });
    // The emitted key is the one just written, and subscribers match it against their list through
    // concerns.
    return thenOn(written, this, "réglage enregistré", [this, key] { emit settingChanged(key); });
}

QMetaObject::Connection Settings::onSettingsChanged(
    const QStringList& keys, const QObject* context, std::function<void()> callback)
{
    // The callback is moved into the lambda. Because the connection is made with context, Qt drops
    // it when context is destroyed.
    return connect(this, &Settings::settingChanged, context, [keys, callback = std::move(callback)](const QString& key) {
        if (concerns(keys, key))
            callback();
    });
}

bool Settings::concerns(const QStringList& keys, const QString& key)
{
    // For example, with keys {"theme"}, a key of "theme" or a null QString passes, while "lang" or
    // an empty but non-null string does not.
    return key.isNull() || keys.contains(key);
}

QString Settings::getAppVersion()
{
    const QString version = QCoreApplication::applicationVersion();
    return version.isEmpty() ? QString::fromLatin1(APP_VERSION_FALLBACK) : version;
}

} // namespace vellumo

#include "moc_Settings.cpp"
