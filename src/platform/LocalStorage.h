#pragma once

#include <QString>

#include <optional>

namespace vellumo {

// The interface's small preferences (keys "vellumo-…", "vellumo.…",
// "kestrane.…"), kept in an ini file of the application-data folder and
// written to disk after each change.
class LocalStorage
{
public:
    static QString filePath();

    static std::optional<QString> getItem(const QString& key);
    static void setItem(const QString& key, const QString& value);
    static void removeItem(const QString& key);
};

} // namespace vellumo
