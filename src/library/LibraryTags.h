#pragma once

// The user's tags and the catalogue vocabulary, the colour chips of colour
// tags, and the images already prepared for placement.

#include "library/ImageUtilities.h"
#include "library/LibraryElement.h"

#include <QColor>
#include <QFuture>
#include <QHash>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace vellumo {

class ElementsRepository;
class Vocabulary;

// The chip colour of a colour tag ("Doré", "dore " → #c9a227); none for a
// colour the table lacks.
std::optional<QColor> colourOfTag(const QString& tag);

struct SplitTags
{
    QStringList tags;
    QStringList free_tags;
    bool operator==(const SplitTags&) const = default;
};

// Keeps in `tags` those whose key is the key of a vocabulary entry and moves
// the others after the existing free tags, without duplicates.
SplitTags splitTags(const QStringList& tags, const QStringList& freeTags, const QStringList& vocabularyKeys,
    const std::function<QString(const QString&)>& keyOf);

struct ReconcileResult
{
    bool skipped = false;
    QString reason;
    int moved = 0;
};

// Moves the user images' tags the vocabulary does not know to their free
// tags (logged tag by tag); does nothing with a vocabulary too small to be
// the real one.
QFuture<ReconcileResult> reconcileUserTags(ElementsRepository& elements, std::shared_ptr<const Vocabulary> vocabulary);

inline constexpr int PLACEMENT_CACHE_SIZE = 40;

// Prepared placements by element id, kept by the page's image library for
// every dialog it opens; the earliest added goes first when full. Interface
// thread.
class PlacementCache
{
public:
    std::optional<ImagePlacement> getCachedPlacement(const QString& id) const;
    void cachePlacement(const QString& id, const ImagePlacement& placement);
    void clear();

private:
    QHash<QString, ImagePlacement> m_entries;
    std::deque<QString> m_order;
};

} // namespace vellumo
