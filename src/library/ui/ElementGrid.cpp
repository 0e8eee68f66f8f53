#include "library/ui/ElementGrid.h"

#include "frame/base/I18n.h"
#include "library/ElementFiltering.h"
#include "library/ElementsRepository.h"
#include "library/PieceDownloads.h"

#include <QLabel>
#include <QPointer>
#include <QStackedLayout>

namespace vellumo {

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
    const quint64 generation = ++m_generation;
    m_items.reset();
    ElementFilters filters = m_query.filters;
    if (m_query.source)
        filters.source = m_query.source;
    filters.sort = m_query.sort;
    if (m_query.elements) {
        LibraryElements kept;
        for (const LibraryElement& e : *m_query.elements)
            if (matchesElementFilters(e, filters))
                kept.push_back(e);
        show(sortElements(std::move(kept), m_query.sort));
        return;
    }
    QPointer<ElementGrid> self(this);
    m_elements.listElements(filters)
        .then(this,
            [self, generation](const LibraryElements& items) {
                if (self && generation == self->m_generation)
                    self->show(items);
            })
        .onFailed(this, [self, generation] {
            if (self && generation == self->m_generation)
                self->show({});
        });
}

void ElementGrid::show(LibraryElements items)
{
    if (m_query.postFilter) {
        LibraryElements kept;
        kept.reserve(items.size());
        for (LibraryElement& e : items)
            if (m_query.postFilter(e))
                kept.push_back(std::move(e));
        items = std::move(kept);
    }
    if (!m_view->options().groupVariants && m_query.limit && items.size() > size_t(std::max(0, *m_query.limit)))
        items.resize(size_t(std::max(0, *m_query.limit)));
    m_items = items;
    m_view->setElements(items);
    m_stack->setCurrentWidget(items.empty() ? static_cast<QWidget*>(m_empty) : m_view);
    if (m_downloads)
        for (const LibraryElement& e : items)
            if (e.isCatalog() && e.is_downloaded && (!e.thumbnail_path || e.thumbnail_path->isEmpty())
                && !e.isGeneratedBackground())
                m_downloads->generateCatalogThumbnail(e);
    emit loaded(items);
}

} // namespace vellumo
