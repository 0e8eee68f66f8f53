/*
 * Carries out GalleryFlow's moves: each one updates the chosen source, the open collection or the
 * creation state, and the page reads step() to know what to show. The error line changes through
 * setError or the creation pair only, and changed() fires just when creating or the error changes.
 */
#include "newproject/gallery/GalleryFlow.h"

namespace vellumo {

GalleryFlow::GalleryFlow(std::optional<GallerySource> chosen, QObject* parent)
    : QObject(parent)
    , m_chosen(chosen)
{
}

GallerySource GalleryFlow::source() const
{
    return effectiveSource(m_chosen, m_hasCollections);
}

GalleryStep GalleryFlow::step() const
{
    switch (source()) {
    case GallerySource::Collections:
        // Collections shows the series list until a slug is open.
        return m_collection ? GalleryStep::Collection : GalleryStep::SeriesList;
    case GallerySource::Blank:
        return GalleryStep::Blank;
    case GallerySource::Canvas:
        return GalleryStep::Canvas;
    }
    return GalleryStep::Blank;
}

bool GalleryFlow::setSeries(bool any, bool openStillListed)
{
    m_hasCollections = any;
    // Nothing to close without an open collection; it stays only while collections exist and it is
    // still listed. Example: any false closes it even when openStillListed is true.
    if (!m_collection || (any && openStillListed))
        return false;
    m_collection.reset();
    setError(false);
    return true;
}

bool GalleryFlow::chooseSource(GallerySource source)
{
    m_chosen = source;
    setError(false);
    // The canvas tab keeps the open collection; every other tab closes it.
    const bool leaves = source != GallerySource::Canvas;
    if (leaves)
        m_collection.reset();
    emit sourceChosen(m_chosen);
    return leaves;
}

bool GalleryFlow::takeSource(std::optional<GallerySource> source)
{
    // No signal: the page mirrors the other page's source without it becoming a choice made here.
    if (source == m_chosen)
        return false;
    m_chosen = source;
    return true;
}

void GalleryFlow::freezeSource()
{
    // A source already chosen is never overwritten.
    if (m_chosen)
        return;
    m_chosen = source();
    emit sourceChosen(m_chosen);
}

void GalleryFlow::open(const QString& slug)
{
    m_chosen = GallerySource::Collections;
    m_collection = slug;
    setError(false);
}

void GalleryFlow::backToSeries()
{
    m_collection.reset();
    setError(false);
}

void GalleryFlow::setSeriesFilters(const QString& theme, const QString& occasion)
{
    m_theme = theme;
    m_occasion = occasion;
}

void GalleryFlow::clearError()
{
    setError(false);
}

std::optional<int> GalleryFlow::startCreation()
{
    if (m_creating)
        return std::nullopt;
    m_creating = true;
    m_error = false;
    // Each start gets a new number, so finishCreation ignores an answer for an older request.
    ++m_request;
    emit changed();
    return m_request;
}

bool GalleryFlow::finishCreation(int request, bool made)
{
    if (!m_creating || request != m_request)
        return false;
    m_creating = false;
    // A failed creation shows the error line.
    m_error = !made;
    emit changed();
    return true;
}

void GalleryFlow::setError(bool error)
{
    // An unchanged value emits nothing.
    if (m_error == error)
        return;
    m_error = error;
    emit changed();
}

} // namespace vellumo

#include "moc_GalleryFlow.cpp"
