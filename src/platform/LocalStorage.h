#pragma once

#include <QMutex>
#include <QString>

#include <optional>

namespace vellumo {

// The interface's small preferences (keys "vellumo-…", "vellumo.…",
// "kestrane.…"), kept in one ini file and written to disk after each change.
// The page root owns the program's, over the application-data folder's
// "localstorage.ini", and hands it to whoever keeps a preference; a test or a
// benchmark makes one over a file of its scratch folder. Calls from any
// thread are safe.
//
//   LocalStorage storage(LocalStorage::defaultPath());
//   storage.setItem(QStringLiteral("vellumo-theme"), QStringLiteral("light"));
class LocalStorage
{
public:
    explicit LocalStorage(QString filePath);
    LocalStorage(const LocalStorage&) = delete;
    LocalStorage& operator=(const LocalStorage&) = delete;

    // The application-data folder's "localstorage.ini".
    static QString defaultPath();

    const QString& filePath() const { return m_filePath; }

    std::optional<QString> getItem(const QString& key) const;
    void setItem(const QString& key, const QString& value);
    void removeItem(const QString& key);

private:
    const QString m_filePath;
    mutable QMutex m_mutex;
};

} // namespace vellumo
