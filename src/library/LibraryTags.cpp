/*
 * Maps colour tags to chip colours and sorts user tags into vocabulary tags and free tags. It also
 * reconciles stored user elements with the catalogue vocabulary and keeps a bounded cache of
 * prepared placements. reconcileUserTags runs inside the repository's store call: it lists user
 * elements, splits each one's tags with splitTags, logs every planned move, then upserts each
 * changed record. PlacementCache pairs a hash with a deque of ids in order of first addition, so
 * the earliest id is evicted first.
 */
#include "library/LibraryTags.h"

#include "library/CatalogVocabulary.h"
#include "library/ElementStore.h"
#include "library/ElementsRepository.h"

#include <QSet>

namespace vellumo {

namespace {

QString swatchKey(const QString& tag)
{
    // NFD decomposition splits an accented letter into a base letter plus a combining mark.
    // Removing U+0300 to U+036F drops the marks, so "Doré " becomes "dore".
    QString text = tag.toLower().normalized(QString::NormalizationForm_D);
    text.removeIf([](QChar c) { return c.unicode() >= 0x0300 && c.unicode() <= 0x036F; });
    return text.trimmed();
}

} // namespace

std::optional<QColor> colourOfTag(const QString& tag)
{
    // The keys are already in swatchKey form: lower-case and unaccented. "argent" and "argente"
    // share one colour.
    static const QHash<QString, QColor> swatches = {
        {QStringLiteral("blanc"), QColor(0xffffff)},
        {QStringLiteral("creme"), QColor(0xf3ead2)},
        {QStringLiteral("beige"), QColor(0xe6d8bf)},
        {QStringLiteral("noir"), QColor(0x1f1f1f)},
        {QStringLiteral("gris"), QColor(0x9aa0a6)},
        {QStringLiteral("argente"), QColor(0xc0c4c8)},
        {QStringLiteral("argent"), QColor(0xc0c4c8)},
        {QStringLiteral("rose"), QColor(0xe3a7b0)},
        {QStringLiteral("rouge"), QColor(0xc0392b)},
        {QStringLiteral("corail"), QColor(0xe57f6a)},
        {QStringLiteral("bordeaux"), QColor(0x7b2d3a)},
        {QStringLiteral("dore"), QColor(0xc9a227)},
        {QStringLiteral("jaune"), QColor(0xe3c04a)},
        {QStringLiteral("orange"), QColor(0xd98032)},
        {QStringLiteral("marron"), QColor(0x8a5a3c)},
        {QStringLiteral("vert"), QColor(0x6a8f5f)},
        {QStringLiteral("sauge"), QColor(0x9caf88)},
        {QStringLiteral("turquoise"), QColor(0x47a6a0)},
        {QStringLiteral("bleu"), QColor(0x4a7ba6)},
        {QStringLiteral("bleu ciel"), QColor(0x8ec9e6)},
        {QStringLiteral("bleu marine"), QColor(0x2c3e5c)},
        {QStringLiteral("violet"), QColor(0x8e6fae)},
        {QStringLiteral("lavande"), QColor(0xb9a7d6)},
    };
    const auto it = swatches.constFind(swatchKey(tag));
    if (it == swatches.constEnd())
        return std::nullopt;
    return *it;
}

SplitTags splitTags(const QStringList& tags, const QStringList& freeTags, const QStringList& vocabularyKeys,
    const std::function<QString(const QString&)>& keyOf)
{
    QSet<QString> known;
    // Vocabulary keys pass through keyOf just as tags do, so both sides of the comparison are
    // normalised keys.
    for (const QString& k : vocabularyKeys)
        known.insert(keyOf(k));
    SplitTags out;
    QStringList moved;
    for (const QString& t : tags)
        (known.contains(keyOf(t)) ? out.tags : moved) << t;
    // Existing free tags come first, then moved ones, with exact duplicates dropped. Example: tags
    // ["a","x"], free tags ["x"] and only "a" known give tags ["a"] and free tags ["x"].
    for (const QString& t : freeTags + moved)
        if (!out.free_tags.contains(t))
            out.free_tags << t;
    return out;
}

QFuture<ReconcileResult> reconcileUserTags(ElementsRepository& elements, std::shared_ptr<const Vocabulary> vocabulary)
{
    return elements.run([vocabulary](ElementStore& store, Database&) {
        ReconcileResult result;
        // A missing or implausible vocabulary would make every tag look unknown and move them all.
        // The run therefore stops, reporting skipped with reason "vocab-not-loaded" and nothing
        // moved.
        if (!vocabulary || !vocabulary->isVocabularyUsable()) {
            qInfo().noquote() << QStringLiteral(
                "[reconciliation] dico non plausible (%1 cles) → abstention, on rejouera plus tard")
                                     .arg(vocabulary ? vocabulary->vocabularySize() : 0);
            return ReconcileResult {true, QStringLiteral("vocab-not-loaded"), 0};
        }
        const Vocabulary& vocab = *vocabulary;
        // An alias is resolved before normalising, so an alias of a vocabulary entry counts as
        // known.
        auto keyOf = [&vocab](const QString& t) { return normaliseTagKey(vocab.resolveTagAlias(t)); };
        const QStringList keys = vocab.vocabularyKeys();
        ElementFilters filters;
        filters.source = QString::fromLatin1(ELEMENT_SOURCE_USER);
        const LibraryElements users = store.listElements(filters);
        struct Rewrite
        {
            LibraryElement element;
            QStringList moved;
        };
        std::vector<Rewrite> rewrites;
        int movedTotal = 0;
        for (const LibraryElement& e : users) {
            if (e.tags.isEmpty())
                continue;
            const SplitTags split = splitTags(e.tags, e.free_tags, keys, keyOf);
            // splitTags only ever removes from tags, so an unchanged size means nothing moved and
            // the record is not rewritten.
            if (split.tags.size() == e.tags.size())
                continue;
            Rewrite r {e, {}};
            // The moved list is rebuilt from the element's own tags, not from split.free_tags,
            // which also holds the free tags that were already there.
            for (const QString& t : e.tags)
                if (!split.tags.contains(t))
                    r.moved << t;
            r.element.tags = split.tags;
            r.element.free_tags = split.free_tags;
            movedTotal += int(r.moved.size());
            rewrites.push_back(std::move(r));
        }
        // Every move is counted and logged before any write, so the log shows the intended change
        // even when writes later fail.
        qInfo().noquote() << QStringLiteral("[reconciliation] pre-count AVANT ecriture : %1 tag(s) basculeraient en "
                                            "free_tags, sur %2 element(s) utilisateur")
                                 .arg(movedTotal)
                                 .arg(users.size());
        for (const Rewrite& r : rewrites)
            for (const QString& t : r.moved)
                qInfo().noquote()
                    << QStringLiteral("[reconciliation]   → free_tags : element=%1 cle=\"%2\"").arg(r.element.id, t);
        for (const Rewrite& r : rewrites) {
            try {
                // Each record is written on its own, and a failing write is logged and skipped.
                // Only successful writes add to result.moved, so it can fall below the logged
                // pre-count.
                store.upsertElement(r.element);
                result.moved += int(r.moved.size());
            } catch (const std::exception& e) {
                qWarning().noquote() << QStringLiteral("[reconciliation] echec mise a jour element=%1 (ignore) -")
                                            .arg(r.element.id)
                                     << QString::fromUtf8(e.what());
            }
        }
        return result;
    });
}

std::optional<ImagePlacement> PlacementCache::getCachedPlacement(const QString& id) const
{
    const auto it = m_entries.constFind(id);
    if (it == m_entries.constEnd())
        return std::nullopt;
    return *it;
}

void PlacementCache::cachePlacement(const QString& id, const ImagePlacement& placement)
{
    // Caching an id again replaces its value but keeps its place in the queue. Eviction therefore
    // follows first addition, not last use.
    if (!m_entries.contains(id))
        m_order.push_back(id);
    m_entries.insert(id, placement);
    // Adding a 41st distinct id evicts the front one, the earliest added, leaving 40.
    while (m_order.size() > size_t(PLACEMENT_CACHE_SIZE)) {
        m_entries.remove(m_order.front());
        m_order.pop_front();
    }
}

void PlacementCache::clear()
{
    // Both containers are cleared together so the order queue keeps matching the entries.
    m_entries.clear();
    m_order.clear();
}

} // namespace vellumo
