#pragma once

// What the image library's filters let through, as plain functions over the
// elements and the dialog's state: the part the element store answers, the
// part checked on each listed element, the search through the vocabulary,
// the colour-adaptable pieces, the facets a view offers, and the orientation
// the canvas prefers.

#include "library/LibraryElement.h"
#include "library/UsedPieces.h"
#include "library/ui/CatalogueSync.h"
#include "library/ui/ImageLibraryTypes.h"

#include <QSet>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vellumo {

class Vocabulary;

using ElementPredicate = std::function<bool(const LibraryElement&)>;

// The search over the element's own texts, then over its tags' labels in
// `language`.
bool matchesLibrarySearch(
    const LibraryElement& e, const QString& text, const Vocabulary* vocabulary, const QString& language);

// What the element store filters for the state's view, tab and filters; a
// chosen collection (catalogue view) admits its invited pieces and its
// suggested backgrounds.
ElementFilters storeFiltersFor(const ImageLibraryState& state, const std::vector<LibraryCollection>& collections);

// The check on each listed element the store cannot make (colours, untagged,
// usage, search, no free-form pieces among the catalogue's backgrounds);
// empty when nothing is to be checked. The usage filter waits for `used`.
ElementPredicate postFilterFor(const ImageLibraryState& state, const std::optional<UsedPieces>& used,
    std::shared_ptr<const Vocabulary> vocabulary, const QString& language);

// A tintable piece that does not already carry one of `colours` (and passes
// the search): it can be tinted to the colours asked for.
bool adaptsToColours(const LibraryElement& e, const QStringList& colours, const QString& search,
    const Vocabulary* vocabulary, const QString& language);

// The tag values a view's elements carry, offered as filter choices.
struct LibraryFacets
{
    QSet<QString> motifs;
    QSet<QString> colours;
    QSet<QString> materials;
    QSet<QString> occasions;
    QSet<QString> orientations;
};
LibraryFacets facetsOf(const ImageLibraryState& state, const LibraryElements& catalog, const LibraryElements& userElements);

// The orientation the pieces are shown in first: the filter's, else the
// canvas's (layouts by their proportions, screens landscape or portrait).
QString preferredOrientationFor(
    const LibraryFilterState& filters, const QString& contentType, double canvasWidth, double canvasHeight);

} // namespace vellumo
