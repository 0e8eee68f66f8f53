/*
 * Shows the layers panel: a header with a count and a new-folder button, and a scroll list of
 * LayerRow widgets. refreshRows rebuilds the row views from TemplateModel with layerRows, then
 * updates rows that changed and deletes rows that are gone. Rows sit at fixed ROW_PITCH steps, and
 * updateWindow creates only those near the viewport, kept in m_rows under rowKey and in m_order by
 * index. A press installs an application-wide event filter. Movement past DRAG_THRESHOLD turns it
 * into a drag whose target is computed from the pointer's y. The release either drops through
 * TemplateModel, or becomes a click handled by selectionAfterClick and written to SelectionModel.
 */
#include "editor/panels/LayersPanel.h"

#include "editor/panels/LayerRow.h"
#include "editor/state/SelectionModel.h"
#include "editor/state/TemplateModel.h"
#include "kit/I18n.h"
#include "imaging/ImageCache.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>

namespace vellumo {

namespace {

// Below this vertical distance a press is still a click.
constexpr int DRAG_THRESHOLD = 5;

// The list's rows: fixed height, one pixel apart, inside these margins.
constexpr int LIST_SIDE = 4;
constexpr int LIST_TOP = 2;
constexpr int LIST_BOTTOM = 4;
constexpr int ROW_GAP = 1;
constexpr int ROW_PITCH = LayerRow::HEIGHT + ROW_GAP;

QString rowKey(const LayerHandle& handle)
{
    // The prefix keeps a folder and an element that share an id apart in m_rows and m_indexOf.
    return QString::fromLatin1(handle.genre == LayerGenre::Dossier ? "d:" : "c:") + QString::fromStdString(handle.id);
}

} // namespace

LayersPanel::LayersPanel(
    TemplateModel& document, SelectionModel& selection, QWidget* parent, ImageCache* images, QThreadPool* pool)
    : QFrame(parent)
    , m_document(document)
    , m_selection(selection)
    , m_ownImages(images ? nullptr : std::make_unique<ImageCache>())
    , m_images(images ? images : m_ownImages.get())
    , m_pool(pool)
{
    setObjectName(QStringLiteral("layers-panel"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("layers-header"));
    m_header = header;
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(10, 6, 6, 6);
    m_title = new QLabel(header);
    m_title->setObjectName(QStringLiteral("layers-title"));
    m_title->setTextFormat(Qt::PlainText);
    headerRow->addWidget(m_title, 1);
    m_newFolder = new QToolButton(header);
    m_newFolder->setObjectName(QStringLiteral("layers-new-folder"));
    m_newFolder->setText(QStringLiteral("📁+"));
    // The panels' button look: without a rule the style drew its own raised
    // box round the glyphs on hover.
    m_newFolder->setProperty("class", QStringLiteral("panel-button"));
    m_newFolder->setCursor(Qt::PointingHandCursor);
    I18n::bindToolTip(m_newFolder, Tr(QStringLiteral("layers.folderCreate")));
    I18n::bindAccessibleName(m_newFolder, Tr(QStringLiteral("layers.folderCreate")));
    connect(m_newFolder, &QToolButton::clicked, this,
        [this] { m_document.addFolder(I18n::t(QStringLiteral("layers.folderDefaultName")).toStdString()); });
    headerRow->addWidget(m_newFolder);
    layout->addWidget(header);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("layers-scroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Rows are placed by hand at fixed steps, not by a layout: only those
    // near the view exist, and the list is as tall as all of them.
    m_list = new QWidget;
    m_list->setObjectName(QStringLiteral("layers-list"));
    m_list->installEventFilter(this);
    m_empty = new QLabel(m_list);
    m_empty->setObjectName(QStringLiteral("layers-empty"));
    m_empty->setAlignment(Qt::AlignCenter);
    I18n::bindText(m_empty, Tr(QStringLiteral("panels.noLayers")));
    m_scroll->setWidget(m_list);
    layout->addWidget(m_scroll, 1);
    // Queued: a scroll may come from inside a row's own handler (the focus
    // leaving a rename field), and that row may be about to leave.
    m_window.setSingleShot(true);
    m_window.setInterval(0);
    connect(&m_window, &QTimer::timeout, this, &LayersPanel::updateWindow);
    // Every scroll change restarts the zero-interval timer, so several changes in one turn lead to
    // a single updateWindow.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, &m_window, qOverload<>(&QTimer::start));

    m_refresh.setSingleShot(true);
    m_refresh.setInterval(0);
    connect(&m_refresh, &QTimer::timeout, this, &LayersPanel::refreshRows);
    // Commits, undo and redo notify; a live preview does not, and changes
    // nothing a row shows until its gesture ends with a commit.
    connect(&m_document, &TemplateModel::documentEdited, this, &LayersPanel::scheduleRefresh);
    // templateChanged also fires without an edit. Rows are rebuilt only when lireNumeroDocument
    // differs from the number stored by the last refreshRows.
    connect(&m_document, &TemplateModel::templateChanged, this, [this] {
        if (m_document.lireNumeroDocument() != m_documentNumber)
            scheduleRefresh();
    });
    connect(&m_selection, &SelectionModel::selectionChanged, this, &LayersPanel::refreshSelection);
    I18n::bind(this, [this] { relabelTitle(); });
    refreshRows();
}

LayersPanel::~LayersPanel()
{
    // A press may still be active when the panel goes, and the application-wide filter must not
    // keep pointing at it.
    qApp->removeEventFilter(this);
}

QSize LayersPanel::minimumSizeHint() const
{
    // The height of LEAST_ROWS rows with their gaps and list margins. The last row has no gap
    // after it, hence the single ROW_GAP taken off.
    const int rows = LIST_TOP + LEAST_ROWS * ROW_PITCH - ROW_GAP + LIST_BOTTOM;
    const int height = m_header->sizeHint().height() + rows + 2 * frameWidth();
    return {QFrame::minimumSizeHint().width(), std::max(LEAST_HEIGHT, height)};
}

QSize LayersPanel::sizeHint() const
{
    return {QFrame::sizeHint().width(), minimumSizeHint().height()};
}

void LayersPanel::scheduleRefresh()
{
    m_refresh.start();
}

void LayersPanel::refreshNow()
{
    // Stopping the timer first keeps a pending refresh from repeating this work on the next turn.
    m_refresh.stop();
    refreshRows();
}

void LayersPanel::refreshRows()
{
    const Template& current = m_document.currentTemplate();
    // Stored so the templateChanged handler can tell a new document from the same one.
    m_documentNumber = m_document.lireNumeroDocument();
    m_views = layerRows(current);
    m_indexOf.clear();
    m_indexOf.reserve(int(m_views.size()));
    for (int i = 0; i < int(m_views.size()); ++i)
        m_indexOf.insert(rowKey(m_views[size_t(i)].handle), i);

    // Rows made for what is still there show its new look; the others go.
    for (auto it = m_rows.begin(); it != m_rows.end();) {
        LayerRow* row = it.value();
        const auto index = m_indexOf.constFind(it.key());
        if (index == m_indexOf.cend()) {
            // A vanishing pressed row ends the press, so m_press and m_drag never refer to a row
            // that no longer exists.
            if (m_press && rowKey(m_press->handle) == it.key())
                endPress();
            ++m_rowUpdates;
            // Deleted at once here, unlike the deleteLater used in updateWindow.
            delete row;
            it = m_rows.erase(it);
            continue;
        }
        const LayerRowView& view = m_views[size_t(*index)];
        if (!(row->view() == view)) {
            row->apply(view);
            ++m_rowUpdates;
        }
        ++it;
    }
    const int made = int(m_rows.size());
    layOutList();
    // Counts the net number of rows that layOutList's window pass added, never a negative number.
    m_rowUpdates += std::max(0, int(m_rows.size()) - made);

    const int elementCount = int(current.elements.size());
    // The title is rewritten only when the element count changes.
    if (elementCount != m_elementCount) {
        m_elementCount = elementCount;
        relabelTitle();
    }
    refreshSelection();
}

void LayersPanel::layOutList()
{
    const int count = int(m_views.size());
    // With three rows this is 2 + 3*33 - 1 + 4 = 104 pixels. An empty list has no height, and the
    // label is shown instead.
    const int content = count == 0 ? 0 : LIST_TOP + count * ROW_PITCH - ROW_GAP + LIST_BOTTOM;
    m_empty->setVisible(count == 0);
    if (count == 0)
        m_empty->setGeometry(LIST_SIDE, LIST_TOP, std::max(0, m_list->width() - 2 * LIST_SIDE), m_empty->sizeHint().height());
    // Set only when the value differs, so an unchanged list does not trigger a new layout.
    if (m_list->minimumHeight() != content)
        m_list->setMinimumHeight(content);
    updateWindow();
}

void LayersPanel::placeRow(LayerRow* row, int index) const
{
    row->setGeometry(LIST_SIDE, LIST_TOP + index * ROW_PITCH, std::max(0, m_list->width() - 2 * LIST_SIDE), LayerRow::HEIGHT);
}

void LayersPanel::updateWindow()
{
    // Until the list first shows, its height is not the one it will have:
    // its first rows are made once it shows, in a turn of their own rather
    // than within the opening of the page (see eventFilter).
    if (!m_list->isVisible() || (m_rows.isEmpty() && m_window.isActive()))
        return;
    const int count = int(m_views.size());
    const int top = m_scroll->verticalScrollBar()->value();
    const int height = std::max(m_scroll->viewport()->height(), 1);
    // With the scroll at 100, (100 - 2) / 33 = 2. OVERSCAN rows are then added on each side. Both
    // bounds are clamped to the row count, and last is never below first.
    const int first = std::clamp((top - LIST_TOP) / ROW_PITCH - OVERSCAN, 0, count);
    const int last = std::clamp((top + height - LIST_TOP) / ROW_PITCH + 1 + OVERSCAN, first, count);

    // Rows that left the window go, but never the one under a press nor
    // one holding the focus (a folder being renamed).
    const auto keptAnyway = [this](const QString& key, LayerRow* row) {
        return (m_press && rowKey(m_press->handle) == key) || row->isAncestorOf(QApplication::focusWidget());
    };
    for (auto it = m_rows.begin(); it != m_rows.end();) {
        const int index = m_indexOf.value(it.key(), -1);
        if ((index < first || index >= last) && !keptAnyway(it.key(), it.value())) {
            it.value()->hide();
            // The row is hidden now and freed after the current event, so a handler still running
            // inside it keeps its object.
            it.value()->deleteLater();
            it = m_rows.erase(it);
        } else {
            ++it;
        }
    }
    std::vector<int> indices;
    indices.reserve(size_t(last - first + 1));
    for (int i = first; i < last; ++i)
        indices.push_back(i);
    // Rows kept outside the window are merged into the sorted index list, so m_order stays in
    // display order.
    for (auto it = m_rows.cbegin(); it != m_rows.cend(); ++it) {
        const int kept = m_indexOf.value(it.key(), -1);
        if (kept >= 0 && (kept < first || kept >= last))
            indices.insert(std::lower_bound(indices.begin(), indices.end(), kept), kept);
    }
    QList<LayerRow*> order;
    order.reserve(int(indices.size()));
    const std::vector<std::string>& selected = m_selection.selectedElementIds();
    for (const int i : indices) {
        const QString key = rowKey(m_views[size_t(i)].handle);
        LayerRow* row = m_rows.value(key, nullptr);
        if (!row) {
            row = makeRow(m_views[size_t(i)]);
            if (!row->isFolder())
                row->setSelected(std::find(selected.begin(), selected.end(), row->view().handle.id) != selected.end());
            // A row that scrolls into view during a drag gets the drop highlight it would have
            // had.
            if (m_drag && m_drag->target && rowKey(*m_drag->target) == key)
                row->setDragOver(true);
            m_rows.insert(key, row);
            row->show();
        }
        placeRow(row, i);
        order << row;
    }
    m_order = std::move(order);
}

LayerRow* LayersPanel::makeRow(const LayerRowView& view)
{
    auto* row = new LayerRow(view, m_images, m_pool, m_list);
    const LayerHandle handle = view.handle;
    // The handle is captured by value, so each signal names its row's layer even after the views
    // are rebuilt.
    connect(row, &LayerRow::pressed, this, [this, handle](int y) { onPress(handle, y); });
    connect(row, &LayerRow::hideToggled, this, [this, handle] { toggleHidden(handle); });
    connect(row, &LayerRow::lockToggled, this, [this, handle] { toggleLocked(handle); });
    connect(row, &LayerRow::deleteRequested, this, [this, handle] {
        if (handle.genre == LayerGenre::Dossier)
            m_document.deleteFolder(handle.id);
        else
            m_document.deleteElement(handle.id);
    });
    connect(row, &LayerRow::collapseToggled, this, [this, handle] {
        if (const Folder* f = m_document.currentTemplate().findFolder(handle.id))
            m_document.updateFolder(handle.id, Patch().set("collapsed", !f->collapsed()));
    });
    connect(row, &LayerRow::renamed, this, [this, handle](const QString& name) {
        const Folder* f = m_document.currentTemplate().findFolder(handle.id);
        // Writes only a real change, so confirming the same name records no edit.
        if (f && f->name() != name.toStdString())
            m_document.updateFolder(handle.id, Patch().set("name", name.toStdString()));
    });
    return row;
}

void LayersPanel::relabelTitle()
{
    // The title reads as the translated name followed by the element count in brackets.
    m_title->setText(QStringLiteral("%1 (%2)").arg(I18n::t(QStringLiteral("panels.layers"))).arg(std::max(0, m_elementCount)));
}

void LayersPanel::refreshSelection()
{
    const std::vector<std::string>& ids = m_selection.selectedElementIds();
    // Only rows that exist are visited. Rows made later get their state in updateWindow.
    for (LayerRow* row : std::as_const(m_order)) {
        if (row->isFolder())
            continue;
        row->setSelected(std::find(ids.begin(), ids.end(), row->view().handle.id) != ids.end());
    }
}

LayerRow* LayersPanel::rowFor(const LayerHandle& handle) const
{
    return m_rows.value(rowKey(handle), nullptr);
}

QList<LayerRow*> LayersPanel::rows() const
{
    return m_order;
}

std::optional<LayerHandle> LayersPanel::dragSource() const
{
    if (!m_drag)
        return std::nullopt;
    return m_drag->source;
}

std::optional<LayerHandle> LayersPanel::dragTarget() const
{
    if (!m_drag)
        return std::nullopt;
    return m_drag->target;
}

void LayersPanel::toggleHidden(const LayerHandle& handle)
{
    const Template& current = m_document.currentTemplate();
    if (handle.genre == LayerGenre::Dossier) {
        if (const Folder* f = current.findFolder(handle.id))
            m_document.updateFolder(handle.id, Patch().set("hidden", !f->hidden()));
    } else if (const Element* e = current.findElement(handle.id)) {
        m_document.updateElement(handle.id, Patch().set("hidden", !e->hidden()));
    }
}

void LayersPanel::toggleLocked(const LayerHandle& handle)
{
    const Template& current = m_document.currentTemplate();
    if (handle.genre == LayerGenre::Dossier) {
        if (const Folder* f = current.findFolder(handle.id))
            m_document.updateFolder(handle.id, Patch().set("locked", !f->locked()));
    } else if (const Element* e = current.findElement(handle.id)) {
        m_document.updateElement(handle.id, Patch().set("locked", !e->locked()));
    }
}

// ---------------------------------------------------------------- press, drag, click

void LayersPanel::onPress(const LayerHandle& handle, int globalY)
{
    // Ends any earlier press first, clearing its drag highlights and the filter before the new
    // press begins.
    endPress();
    m_press = Press{handle, globalY};
    // Pointer movements anywhere are watched only while a press lasts.
    qApp->installEventFilter(this);
}

bool LayersPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_list && event->type() == QEvent::Resize) {
        layOutList();
        return false;
    }
    if (watched == m_list && event->type() == QEvent::Show) {
        m_window.start();
        return false;
    }
    // The filter is on the whole application, so moves and releases outside the panel still steer
    // the press.
    if (m_press && watched->isWidgetType()) {
        if (event->type() == QEvent::MouseMove) {
            onMove(int(static_cast<QMouseEvent*>(event)->globalPosition().y()));
        } else if (event->type() == QEvent::MouseButtonRelease) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            // Only a left-button release ends the press. Other buttons pass through.
            if (mouse->button() == Qt::LeftButton)
                onRelease(mouse->globalPosition().toPoint(), mouse->modifiers());
        }
    }
    return QFrame::eventFilter(watched, event);
}

void LayersPanel::onMove(int globalY)
{
    if (!m_press)
        return;
    if (!m_drag) {
        // Only vertical distance counts. From a start at y 200, a move to 204 is still a click,
        // and a move to 205 starts a drag.
        if (std::abs(globalY - m_press->startY) < DRAG_THRESHOLD)
            return;
        // A drag begins with no target until the pointer is over another row.
        m_drag = Drag{m_press->handle, std::nullopt};
        if (LayerRow* source = rowFor(m_press->handle))
            source->setDragging(true);
        return;
    }
    // The row under the pointer, made or not: rows sit at fixed steps.
    std::optional<LayerHandle> target;
    const int y = m_list->mapFromGlobal(QPoint(0, globalY)).y() - LIST_TOP;
    // The gap pixel between rows belongs to no row. For example, y 40 gives index 1, while y 65
    // leaves remainder 32 and gives no target.
    if (y >= 0 && y % ROW_PITCH < LayerRow::HEIGHT) {
        const size_t index = size_t(y / ROW_PITCH);
        // A row cannot be its own target, and positions past the last row give none.
        if (index < m_views.size() && !(m_views[index].handle == m_drag->source))
            target = m_views[index].handle;
    }
    setDragTarget(target);
}

void LayersPanel::setDragTarget(std::optional<LayerHandle> target)
{
    // An unchanged target leaves the highlights alone.
    if (!m_drag || m_drag->target == target)
        return;
    if (m_drag->target)
        if (LayerRow* old = rowFor(*m_drag->target))
            old->setDragOver(false);
    m_drag->target = std::move(target);
    if (m_drag->target)
        if (LayerRow* now = rowFor(*m_drag->target))
            now->setDragOver(true);
}

void LayersPanel::onRelease(QPoint globalPos, Qt::KeyboardModifiers modifiers)
{
    // Copies are taken because endPress clears both fields.
    const Press press = *m_press;
    const std::optional<Drag> drag = m_drag;
    endPress();
    if (drag) {
        // A drop that would leave the order and the folders as they are is
        // no edit: nothing to undo, the project stays unmodified.
        if (drag->target && dropChangesLayers(m_document.currentTemplate(), drag->source, *drag->target))
            m_document.dropInPanel(drag->source, *drag->target);
        return;
    }
    LayerRow* row = rowFor(press.handle);
    // It is a click only if the release lands inside the pressed row. If that row is gone, nothing
    // happens.
    if (row && row->rect().contains(row->mapFromGlobal(globalPos)))
        clickRow(press.handle, modifiers);
}

void LayersPanel::endPress()
{
    qApp->removeEventFilter(this);
    if (m_drag) {
        if (LayerRow* source = rowFor(m_drag->source))
            source->setDragging(false);
        if (m_drag->target)
            if (LayerRow* target = rowFor(*m_drag->target))
                target->setDragOver(false);
    }
    m_press.reset();
    m_drag.reset();
}

void LayersPanel::clickRow(const LayerHandle& handle, Qt::KeyboardModifiers modifiers)
{
    // Clicking a folder row never changes the element selection.
    if (handle.genre == LayerGenre::Dossier)
        return;
    // The visible order is rebuilt from the current document, so a range never reaches into
    // collapsed folders.
    const std::vector<std::string> visible
        = visibleOrder(buildLayerTree(m_document.currentTemplate().elements, m_document.currentTemplate().folderList()));
    ClickSelection next = selectionAfterClick(
        selectModeFor(modifiers), handle.id, m_selection.selectedElementIds(), m_anchor, visible);
    // The anchor is stored here, so the next Shift-click ranges from it.
    m_anchor = std::move(next.anchor);
    m_selection.setSelectedElementIds(std::move(next.ids));
}

} // namespace vellumo

#include "moc_LayersPanel.cpp"
