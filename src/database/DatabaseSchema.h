#pragma once

#include <QString>

#include <optional>

namespace vellumo {

class Database;

inline constexpr int SCHEMA_VERSION = 10;

// The start-up sequence of kestrane.db on a loaded database: creates the
// tables, repairs what older versions left (missing columns, duplicate
// recent files), seeds the default settings, then migrates to
// SCHEMA_VERSION. Running it again on an up-to-date database changes
// nothing. Throws SqlError when a statement that may not fail fails; the
// statements already run stay in place.
void runStartupSequence(Database& db);

// The migration steps alone (the last part of the start-up sequence).
void runMigrations(Database& db);

// The stored schema_version read as a base-10 integer the way the program
// always has: leading blanks skipped, an optional sign, the leading digits
// ("10abc" is 10); absent, not a number, or 0 reads as 1. Far too large
// numbers saturate and count as newer than this program.
qint64 readSchemaVersion(const std::optional<QString>& stored);

} // namespace vellumo
