#pragma once

// The template collections as the galleries use them: the index and the
// manifests published on the catalogue server, and the items built from
// them (one print design per covered built-in layout, one item per screen or
// video format). Plain values.

#include "newproject/TemplateCatalogEntry.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace vellumo {

// A collection's name per interface language; absent when the manifest has
// none.
using LocalizedNames = std::optional<QHash<QString, QString>>;

// One entry of template-collections.json.
struct CollectionIndexEntry
{
    QString slug;
    std::optional<QString> nom;
    QString chemin;
    // `chemin` up to its last "/" ("" when it has none).
    QString dir;
    std::optional<double> nbVignettes;

    bool operator==(const CollectionIndexEntry&) const = default;
};

struct CollectionGroup
{
    QString groupe;
    QString patron; // "" when none
    // Built-in layout id → file, in the manifest's order.
    std::vector<std::pair<QString, QString>> vignettes;
    std::vector<std::pair<QString, QString>> realises;
};

struct CollectionFormatSpec
{
    QString formatId;
    QString patron;
    QString vignette;
    double width = 0;
    double height = 0;
};

// One collection.json.
struct CollectionManifest
{
    QString slug;
    QString nom;
    LocalizedNames i18n;
    double version = 1;
    QStringList occasions;
    std::optional<QString> mode; // "telquel" or "completer"
    QString themeSlug;
    QString themeNom;
    std::vector<CollectionGroup> groupes;
    std::vector<CollectionFormatSpec> screens;
    std::vector<CollectionFormatSpec> videos;
};

// One print design of a collection, for one built-in layout.
struct CollectionTemplateItem
{
    QString collectionSlug;
    QString collectionNom;
    QString themeSlug;
    QString themeNom;
    QStringList occasions;
    QString groupe;
    QString patron; // "" when the group has none
    QString thumbnail;
    TemplateCatalogEntry entry;
    QString provenance; // "realise" or "decline"
    std::optional<QString> realisePath;
    LocalizedNames i18n;
    std::optional<QString> mode;
};

// One screen or video format of a collection.
struct CollectionFormatItem
{
    QString collectionSlug;
    QString collectionNom;
    QString themeSlug;
    QString themeNom;
    QStringList occasions;
    QString formatId;
    double width = 0;
    double height = 0;
    QString patron;
    QString thumbnail;
    LocalizedNames i18n;
    std::optional<QString> mode;
};

inline constexpr char COLLECTIONS_MOTIF_OK[] = "ok";
inline constexpr char COLLECTIONS_MOTIF_SCOPE[] = "hote-non-autorise";
inline constexpr char COLLECTIONS_MOTIF_OFFLINE[] = "offline";

struct CollectionsSyncResult
{
    int collections = 0;
    int cards = 0;
    bool offline = false;
    bool checked = false;
    QString motif;

    bool operator==(const CollectionsSyncResult&) const = default;
};

// What findCollectionCard answers.
struct CollectionCardMatch
{
    QString collectionSlug;
    QString groupe;
    QString patron;
    TemplateCatalogEntry gabarit;
    QString provenance;
    std::optional<QString> realisePath;
};

// What findCollectionFormat answers.
struct CollectionFormatMatch
{
    QString collectionSlug;
    QString patron;
    double width = 0;
    double height = 0;
};

// An index or a manifest that cannot be used. The message starts with
// "[collectionManifest] ".
class CollectionManifestError : public std::runtime_error
{
public:
    static constexpr const char* NAME = "CollectionManifestError";
    explicit CollectionManifestError(const QString& detail);
};

// A collection file or image the server would not give: the message names
// the path and the status ("patron introuvable (…) : HTTP 404").
class CollectionFileError : public std::runtime_error
{
public:
    CollectionFileError(const QString& message, int status);
    int status() const { return m_status; }

private:
    int m_status;
};

} // namespace vellumo
