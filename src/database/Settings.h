#pragma once

#include "config/Version.h"

#include <QFuture>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace vellumo {

class LibraryThread;

// The user's settings: string values in the settings table of kestrane.db,
// read and written on the library thread. Every write is announced by
// settingChanged(key), also when the database could not be loaded and the
// value was dropped.
class Settings : public QObject
{
    Q_OBJECT

public:
    // The version answered when the application does not state one.
    static constexpr const char* APP_VERSION_FALLBACK = VELLUMO_VERSION;

    Settings(LibraryThread& library, QObject* parent);

    // The stored value, or nullopt when absent or when the database could
    // not be loaded (each reader then applies its own fallback). Starts the
    // database's start-up run when nobody has, waits for it when it runs,
    // and never starts it again after it failed. A failing query fails the
    // future.
    QFuture<std::optional<QString>> getSetting(const QString& key);
    // Stores the value (INSERT OR REPLACE) and then emits settingChanged.
    // Without a database nothing is stored and the change is still
    // announced; when the statement fails the future fails and nothing is
    // announced. The returned future ends after the announcement.
    QFuture<void> setSetting(const QString& key, const QString& value);

    // Calls `callback` for each change of one of `keys` (or a change that
    // names no key) while `context` lives. Disconnect the answer to stop.
    QMetaObject::Connection onSettingsChanged(
        const QStringList& keys, const QObject* context, std::function<void()> callback);
    // Whether a change of `key` concerns a subscriber to `keys`; a null key
    // means "some setting changed" and concerns everyone.
    static bool concerns(const QStringList& keys, const QString& key);

    // The application's version, APP_VERSION_FALLBACK when it states none.
    static QString getAppVersion();

signals:
    void settingChanged(const QString& key);

private:
    LibraryThread& m_library;
};

} // namespace vellumo
