#pragma once

// The pure rules of the template collections: reading the index and the
// manifests, building the gallery items, looking items up, the collection
// name for a language, and whether a document has a built-in layout's
// canvas and photo zones.

#include "core/Json.h"
#include "document/ProjectFile.h"
#include "document/Template.h"
#include "library/TemplateCollectionItems.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <string_view>
#include <vector>

namespace vellumo {

// Throw CollectionManifestError (see its messages in the .cpp). Entries and
// groups whose slug or files are not safe to name cache paths with are
// dropped with a warning.
std::vector<CollectionIndexEntry> parseCollectionsIndex(const QByteArray& text);
CollectionManifest parseCollectionManifest(const QByteArray& text);

// A slug usable as a cache folder ([A-Za-z0-9_-]{1,128}).
bool isSafeCollectionSlug(const QString& slug);
// The relative path "template-collections/<slug>/<file>", or nothing when
// the slug or the file would leave the collection's folder.
std::optional<QString> collectionRelativePath(const QString& slug, const QString& file);

struct CollectionItems
{
    std::vector<CollectionTemplateItem> cards;
    std::vector<CollectionFormatItem> screens;
    std::vector<CollectionFormatItem> videos;
};

// The items of the manifests, in order. Thumbnails naming a layout id that
// `builtins` lacks give no item (one warning each).
CollectionItems buildCollectionItems(
    const std::vector<CollectionManifest>& manifests, const std::vector<TemplateCatalogEntry>& builtins);

// The text for `language` exactly, else for its first two letters in lower
// case, when not empty; else the "en" text when not empty; else `fallback`.
QString localizedText(const LocalizedNames& texts, const QString& fallback, const QString& language);

std::optional<CollectionCardMatch> findCollectionCard(
    const std::vector<CollectionTemplateItem>& items, const QString& slug, const QString& layoutId);
std::optional<CollectionFormatMatch> findCollectionFormat(
    const std::vector<CollectionFormatItem>& items, const QString& slug, const QString& formatId);

// Whether the document (editor or file form) has exactly the entry's canvas
// size and, within small tolerances, its photo zones. Rotations compare on
// the circle (359.9 and 0.1 are 0.2 degree apart).
bool matchesCatalogLayout(const Template& document, const TemplateCatalogEntry& entry);
bool matchesCatalogLayout(const ProjectFile& document, const TemplateCatalogEntry& entry);

// Background variants: the orientations they may declare and their aspects.
struct OrientedVariant
{
    std::optional<QString> orientation; // "square", "landscape", "portrait", "screen-landscape", "screen-portrait"
};
// The index of the variant whose orientation's aspect is nearest the
// canvas's (on a log scale); the first on a tie; nothing when no variant has
// a known orientation.
std::optional<size_t> pickVariantForCanvas(const std::vector<OrientedVariant>& variants, double width, double height);

} // namespace vellumo
