/*
 * Fills an element grid from a query: either a list given in the query, filtered and sorted here
 * at once, or an asynchronous listing from the repository. Both paths end in show(), which applies
 * the query's extra test and limit, hands one shared list to the view and switches the stacked
 * layout between the view and the empty label. A generation counter, bumped by each reload, drops
 * answers from listings that a newer reload has overtaken. After showing, it asks for thumbnails
 * of downloaded catalogue elements that still lack one and emits loaded().
 */
#include "library/ui/ElementGrid.h"

#include "kit/I18n.h"
#include "library/ElementFiltering.h"
#include "library/ElementsRepository.h"
#include "library/PieceDownloads.h"
#include "core/Futures.h"

#include <QLabel>
#include <QPointer>
#include <QStackedLayout>

#include <algorithm>

namespace vellumo {

void ElementGrid::setTextures(TextureAccess textures)
{
    m_view->setTextures(textures);
}

ElementGrid::ElementGrid(ElementsRepository& elements, PieceDownloads* downloads, FileThumbnailLoader* thumbnails,
    QWidget* parent)
    : QWidget(parent)
    , m_elements(elements)
    , m_downloads(downloads)
    , m_view(new ElementGridView(thumbnails, this))
    , m_empty(new QLabel(this))
    , m_stack(new QStackedLayout(this))
{
    setObjectName(QStringLiteral("element-grid-box"));
    m_empty->setObjectName(QStringLiteral("element-grid-empty"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setWordWrap(true);
    m_empty->setMinimumHeight(80);
    m_stack->setContentsMargins(0, 0, 0, 0);
    m_stack->addWidget(m_view);
    m_stack->addWidget(m_empty);
}

void ElementGrid::setOptions(const ElementGridOptions& options)
{
    m_view->setOptions(options);
}

void ElementGrid::setEmptyText(Tr text)
{
    I18n::bindText(m_empty, std::move(text));
}

void ElementGrid::setQuery(ElementGridQuery query)
{
    m_query = std::move(query);
    reload();
}

void ElementGrid::reload()
{
    // Clearing m_items makes isLoading() true and items() null until show() runs for this
    // generation.
    const quint64 generation = ++m_generation;
    m_items.reset();
    ElementFilters filters = m_query.filters;
    // The query's source, when set, overrides any source in its filters.
    if (m_query.source)
        filters.source = m_query.source;
    filters.sort = m_query.sort;
    // A given list never reaches the repository: it is filtered with the same filters, sorted and
    // shown synchronously.
    if (m_query.elements) {
        LibraryElements kept;
        kept.reserve(m_query.elements->size());
        for (const LibraryElement& e : *m_query.elements)
            if (matchesElementFilters(e, filters))
                kept.push_back(e);
        show(sortElements(std::move(kept), m_query.sort));
        return;
    }
    QPointer<ElementGrid> self(this);
    afterOn(m_elements.listElements(filters), this, "liste des éléments", [self, generation](QFuture<LibraryElements> done) {
        // The QPointer covers a grid destroyed before the answer arrives; the generation test
        // drops answers from a listing that a later reload superseded.
        if (!self || generation != self->m_generation)
            return;
        // The list is taken out of the answer, never copied; a failed listing
        // shows an empty grid.
        LibraryElements items;
        try {
            items = done.takeResult();
        } catch (...) {
            items.clear();
        }
        self->show(std::move(items));
    });
}

void ElementGrid::show(LibraryElements items)
{
    if (m_query.postFilter) {
        // Kept elements move down in place.
        const auto kept = std::remove_if(items.begin(), items.end(),
            [this](const LibraryElement& e) { return !m_query.postFilter(e); });
        items.erase(kept, items.end());
    }
    // The limit is cut here only when variants are not grouped; a negative limit clamps to zero,
    // so a limit of -3 empties the list.
    if (!m_view->options().groupVariants && m_query.limit && items.size() > size_t(std::max(0, *m_query.limit)))
        items.resize(size_t(std::max(0, *m_query.limit)));
    // One list, shared by the grid, its groups and whoever reads items().
    m_items = std::make_shared<const LibraryElements>(std::move(items));
    m_view->setElements(m_items);
    // The empty label replaces the view only when nothing is left after filtering and the limit.
    m_stack->setCurrentWidget(m_items->empty() ? static_cast<QWidget*>(m_empty) : m_view);
    // Only downloaded catalogue elements with no thumbnail path, and not generated backgrounds,
    // get a thumbnail generated, and only when a downloads service was given.
    if (m_downloads)
        for (const LibraryElement& e : *m_items)
            if (e.isCatalog() && e.is_downloaded && (!e.thumbnail_path || e.thumbnail_path->isEmpty())
                && !e.isGeneratedBackground())
                m_downloads->generateCatalogThumbnail(e);
    // A listener that reloads replaces m_items; the list it was given stays.
    const std::shared_ptr<const LibraryElements> shown = m_items;
    emit loaded(*shown);
}

} // namespace vellumo

#include "moc_ElementGrid.cpp"
