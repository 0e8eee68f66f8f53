#pragma once

// What the image library shows around a catalogue collection besides its
// pieces: a few preview pieces, the fonts its designer recommends and the
// plain backgrounds that match its colours. Pure functions over elements the
// dialog already listed.

#include "library/CatalogParsers.h"
#include "library/LibraryElement.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace vellumo {

inline constexpr char FONDS_LIBRE_COLLECTION[] = "fonds-libre";
inline constexpr int PREVIEW_BACKGROUNDS = 3;
inline constexpr int PREVIEW_ORNAMENTS = 6;
inline constexpr int PALETTE_COLOURS = 6;
inline constexpr int SUGGESTED_BACKGROUNDS = 10;

// Up to 3 backgrounds then up to 6 ornaments of the collection (and its
// invited pieces), one per group, those named by the preview order first,
// then those that can be shown without a download.
LibraryElements collectionPreviewPieces(const LibraryElements& catalog, const QString& collectionId,
    const QStringList& invitedIds, const CollectionPreview& order = {});

struct RecommendedFont
{
    QString role; // "titre" or "texte"
    QString name;
    QString family;
    bool operator==(const RecommendedFont&) const = default;
};

// The collection's fonts that this machine can show: built-in ones (any
// case) or an imported family of exactly that name.
std::vector<RecommendedFont> recommendedFonts(
    const std::optional<CollectionFonts>& polices, const QStringList& importedFamilies);

// The plain "fonds-libre" backgrounds in the collection's six main colours,
// one per distinct colour value, at most 10.
LibraryElements suggestedBackgrounds(const std::optional<QString>& collectionId, const LibraryElements& catalog);

// The `couleur` of a generated background's fond, empty without one.
QString fondColour(const LibraryElement& element);

} // namespace vellumo
