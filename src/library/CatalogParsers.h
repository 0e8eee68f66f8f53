#pragma once

// Readers of the catalogue server's files: the index (catalog.json), the
// collection files and the patterned backgrounds pieces may carry. Pure:
// they log what they skip and throw CatalogManifestError on a file they
// cannot use. Paths and ids from the server are checked here, where they
// enter: an entry that would lead outside the mirror is skipped.

#include "core/Json.h"
#include "library/LibraryElement.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

namespace vellumo {

inline constexpr char CATALOG_SCHEMA_VERSION[] = "1.0";

// A catalogue file that cannot be used. The message is "[catalogManifest] "
// and the reason.
class CatalogManifestError : public std::runtime_error
{
public:
    static constexpr const char* NAME = "CatalogManifestError";
    explicit CatalogManifestError(const QString& reason);
};

struct CatalogIndexEntry
{
    QString slug;
    QString chemin;
    QString dir; // chemin up to its last "/", "" without one
    std::optional<QString> famille;
    std::optional<double> nb_pieces;
    std::optional<QString> kind;
    std::optional<QString> type;

    bool operator==(const CatalogIndexEntry&) const = default;
};

struct CollectionFonts
{
    std::optional<QString> titre;
    std::optional<QString> texte;
    bool operator==(const CollectionFonts&) const = default;
};

struct CollectionPreview
{
    QStringList fonds;
    QStringList ornements;
    bool operator==(const CollectionPreview&) const = default;
};

// What the library shows of a collection besides its pieces.
struct CatalogCollectionMeta
{
    std::optional<QString> nom;
    std::optional<QString> famille;
    std::optional<QString> type;
    std::optional<QString> description;
    QStringList pieces_invitees;
    std::optional<CollectionFonts> polices;
    CollectionPreview apercu;
    std::optional<QString> publie_le;

    bool operator==(const CatalogCollectionMeta&) const = default;

    Json toJson() const;
    static CatalogCollectionMeta fromJson(const Json& value);
};

std::vector<CatalogIndexEntry> parseCatalogIndex(std::string_view text);

// The pieces of one collection file as catalogue records; `dir` is the
// collection file's folder.
LibraryElements parseCatalogPieces(std::string_view text, const QString& dir);

// The collection's slug and meta (the pieces are not required).
std::pair<QString, CatalogCollectionMeta> parseCatalogCollectionMeta(std::string_view text);

// A piece's patterned background; empty when it lacks what its type needs.
std::optional<Json> parsePieceFond(const Json& value);

// "boheme_fond_grand-cadre_2" of collection "boheme" → "Grand cadre 2".
QString pieceNameFromId(const QString& id, const QString& slug);

} // namespace vellumo
