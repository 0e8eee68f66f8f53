/*
 * Implements the wheel series with three pieces of state: m_start marks a running series and holds
 * the family it began on, m_last holds the family last previewed, and m_previewed holds a copy of
 * the element as that preview left it. step writes live previews. The timer, setSessionKey and the
 * destructor all end in commitPending. documentChanged compares the element with m_previewed, so
 * it can tell the model's echo of the class's own writes (flagged by m_writing) from a change made
 * elsewhere.
 */
#include "editor/panels/FontWheel.h"

#include "editor/state/TemplateModel.h"

#include <algorithm>

namespace vellumo {

FontWheel::FontWheel(TemplateModel& document, QObject* parent)
    : QObject(parent)
    , m_document(document)
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(COMMIT_DELAY_MS);
    // Each step restarts this single-shot timer, so the commit fires only after the wheel has been
    // still for COMMIT_DELAY_MS.
    connect(&m_timer, &QTimer::timeout, this, &FontWheel::commitPending);
    connect(&m_document, &TemplateModel::templateChanged, this, &FontWheel::documentChanged);
}

FontWheel::~FontWheel()
{
    commitPending();
}

void FontWheel::setSessionKey(const std::string& elementId)
{
    if (elementId == m_elementId)
        return;
    // Commits under the old id before switching, since commitPending looks the element up by
    // m_elementId.
    commitPending();
    m_elementId = elementId;
}

bool FontWheel::step(int delta, const QStringList& families)
{
    if (delta == 0 || m_elementId.empty())
        return false;
    const Element* element = m_document.currentTemplate().findElement(m_elementId);
    if (!element)
        return false;
    const QString current = QString::fromStdString(element->stringOr("fontFamily", DEFAULT_FONT_FAMILY));
    const int index = families.indexOf(current);
    if (index < 0)
        return false;
    // One family per event whatever the delta's size, clamped to the list; at either end next
    // equals index and true is still returned, so the event counts as handled though nothing
    // changes.
    const int next = std::clamp(index + (delta > 0 ? 1 : -1), 0, int(families.size()) - 1);
    if (next == index)
        return true;
    // Only the first step of a series records the starting family, so a series that returns to it
    // can be recognised at commit.
    if (!m_start)
        m_start = current;
    m_last = families[next];
    // Makes documentChanged ignore the templateChanged this write raises.
    m_writing = true;
    m_document.updateElementLive(m_elementId, Patch().set("fontFamily", m_last.toStdString()), false);
    m_writing = false;
    if (const Element* after = m_document.currentTemplate().findElement(m_elementId))
        m_previewed = *after;
    m_timer.start();
    return true;
}

void FontWheel::commitPending()
{
    m_timer.stop();
    if (!m_start)
        return;
    const QString start = *m_start;
    const QString last = m_last;
    // Whatever replaced the preview meanwhile (an undo, another document)
    // is what stays, whichever signal came first.
    const Element* now = m_document.currentTemplate().findElement(m_elementId);
    const bool stillOurs = now && now->identical(m_previewed);
    m_start.reset();
    m_last.clear();
    m_previewed = Element();
    // Example: Arial → Georgia → Arial leaves last equal to start, so nothing is written.
    if (stillOurs && last != start) {
        m_writing = true;
        m_document.updateElement(m_elementId, Patch().set("fontFamily", last.toStdString()));
        m_writing = false;
    }
}

void FontWheel::abandon()
{
    m_timer.stop();
    m_start.reset();
    m_last.clear();
    m_previewed = Element();
}

void FontWheel::documentChanged()
{
    if (!m_start || m_writing)
        return;
    const Element* now = m_document.currentTemplate().findElement(m_elementId);
    if (!now || !now->identical(m_previewed))
        abandon();
}

} // namespace vellumo

#include "moc_FontWheel.cpp"
