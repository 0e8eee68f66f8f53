#pragma once

// The library's records as the home screen, publishing and the trash see
// them, and the conversions from the rows of the projects table.

#include "core/Json.h"
#include "database/SqlRow.h"
#include "document/Enums.h"
#include "document/EvenementEnvoye.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace vellumo {

// One project of the library.
struct ProjectEntry
{
    QString id;
    QString name;
    QString file_path;
    std::optional<QString> thumbnail_path;
    std::optional<QString> event_code;
    QStringList tags;
    qint64 canvas_width = 0;
    qint64 canvas_height = 0;
    qint64 element_count = 0;
    qint64 photo_zone_count = 0;
    QString created_at;
    QString updated_at;
    bool is_published = false;
    ProjectStatus status = ProjectStatus::Draft;
    std::optional<QString> lastPublishedEventId;
    std::optional<QString> lastPublishedEventName;
    // Absent when the project was sent nowhere, and in trash rows.
    std::optional<std::vector<EvenementEnvoye>> evenementsEnvoyes;
    ContentType content_type = ContentType::Layout;
    // Set only in active lists, for a file that is gone.
    bool file_missing = false;
    // With file_missing, for a file in a folder the program may not read: it
    // may well be there.
    bool file_unreachable = false;
    // Recent rows only.
    std::optional<QString> opened_at;
    // Trash rows only.
    std::optional<QString> deletedAt;

    bool operator==(const ProjectEntry&) const = default;
};

// How many projects outside the trash were published to one live event.
struct PublishedEventSummary
{
    QString eventId;
    QString eventName;
    qint64 count = 0;

    bool operator==(const PublishedEventSummary&) const = default;
};

// A project whose file lies outside the projects folder.
struct ExternalProjectReport
{
    enum class Kind {
        Missing,     // the file is gone
        Movable,     // the file can be brought into the projects folder
        Duplicate,   // another row points at the same file and is the one kept
        Unreachable, // the file lies in a folder the program may not read:
                     // it may well be there, so it is neither moved nor
                     // removed with the missing ones, only by its own removal
    };

    QString id;
    QStringList ids; // every row this report stands for
    QString name;
    QString filePath;
    bool exists = false;
    Kind kind = Kind::Movable;

    bool operator==(const ExternalProjectReport&) const = default;
};

// "missing", "movable", "duplicate", "unreachable".
QString toString(ExternalProjectReport::Kind kind);

// The evenements_envoyes column for a metadata list: its compact JSON text
// when it is a list with at least one entry, else NULL.
std::optional<QString> colonneEvenements(const Json* list);
// The valid entries (objects with a text id and a text nom) of the column,
// in order; nothing when there are none. Text that does not parse is
// logged and read as nothing.
std::optional<std::vector<EvenementEnvoye>> lireColonneEvenements(const std::optional<QString>& text);

// The tags column: the text entries of its JSON list; empty for NULL, empty
// or unreadable text.
QStringList lireColonneEtiquettes(const std::optional<QString>& text);

// The entry of a row of SELECT * FROM projects (and of the recent-files
// join): active rows carry their sent events, trash rows their deletedAt.
enum class RowKind { Active, Trash };
ProjectEntry projectEntryFromRow(const SqlRow& row, RowKind kind);

} // namespace vellumo
