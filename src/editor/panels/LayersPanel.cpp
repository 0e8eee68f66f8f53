#include "editor/panels/LayersPanel.h"

#include "editor/panels/LayerRow.h"
#include "editor/state/SelectionModel.h"
#include "editor/state/TemplateModel.h"
#include "frame/base/I18n.h"
#include "imaging/ImageCache.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>

namespace vellumo {

namespace {

// Below this vertical distance a press is still a click.
constexpr int DRAG_THRESHOLD = 5;

QString rowKey(const LayerHandle& handle)
{
    return QString::fromLatin1(handle.genre == LayerGenre::Dossier ? "d:" : "c:") + QString::fromStdString(handle.id);
}

} // namespace

LayersPanel::LayersPanel(TemplateModel& document, SelectionModel& selection, QWidget* parent, ImageCache* images)
    : QFrame(parent)
    , m_document(document)
    , m_selection(selection)
    , m_images(images ? images : &ImageCache::instance())
{
    setObjectName(QStringLiteral("layers-panel"));
    setMinimumHeight(120);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("layers-header"));
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(10, 6, 6, 6);
    m_title = new QLabel(header);
    m_title->setObjectName(QStringLiteral("layers-title"));
    m_title->setTextFormat(Qt::PlainText);
    headerRow->addWidget(m_title, 1);
    m_newFolder = new QToolButton(header);
    m_newFolder->setObjectName(QStringLiteral("layers-new-folder"));
    m_newFolder->setText(QStringLiteral("📁+"));
    m_newFolder->setAutoRaise(true);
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
    m_list = new QWidget;
    m_list->setObjectName(QStringLiteral("layers-list"));
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(4, 2, 4, 4);
    m_listLayout->setSpacing(1);
    m_empty = new QLabel(m_list);
    m_empty->setObjectName(QStringLiteral("layers-empty"));
    m_empty->setAlignment(Qt::AlignCenter);
    I18n::bindText(m_empty, Tr(QStringLiteral("panels.noLayers")));
    m_listLayout->addWidget(m_empty);
    m_listLayout->addStretch(1);
    m_scroll->setWidget(m_list);
    layout->addWidget(m_scroll, 1);

    m_refresh.setSingleShot(true);
    m_refresh.setInterval(0);
    connect(&m_refresh, &QTimer::timeout, this, &LayersPanel::refreshRows);
    // Commits, undo and redo notify; a live preview does not, and changes
    // nothing a row shows until its gesture ends with a commit.
    connect(&m_document, &TemplateModel::documentEdited, this, &LayersPanel::scheduleRefresh);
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
    qApp->removeEventFilter(this);
}

void LayersPanel::scheduleRefresh()
{
    m_refresh.start();
}

void LayersPanel::refreshNow()
{
    m_refresh.stop();
    refreshRows();
}

void LayersPanel::refreshRows()
{
    const Template& current = m_document.currentTemplate();
    m_documentNumber = m_document.lireNumeroDocument();
    const std::vector<LayerRowView> views = layerRows(current);

    QHash<QString, LayerRow*> kept;
    QList<LayerRow*> order;
    order.reserve(int(views.size()));
    for (const LayerRowView& view : views) {
        const QString key = rowKey(view.handle);
        LayerRow* row = m_rows.take(key);
        if (!row) {
            row = makeRow(view);
            ++m_rowUpdates;
        } else if (!(row->view() == view)) {
            row->apply(view);
            ++m_rowUpdates;
        }
        kept.insert(key, row);
        order << row;
    }
    for (LayerRow* gone : std::as_const(m_rows)) {
        if (m_press && rowKey(m_press->handle) == rowKey(gone->view().handle))
            endPress();
        ++m_rowUpdates;
        delete gone;
    }
    m_rows = std::move(kept);
    if (order != m_order) {
        for (LayerRow* row : std::as_const(order))
            m_listLayout->removeWidget(row);
        for (int i = 0; i < order.size(); ++i)
            m_listLayout->insertWidget(i, order[i]);
        m_order = std::move(order);
    }
    m_empty->setVisible(m_order.isEmpty());

    const int elementCount = int(current.elements.size());
    if (elementCount != m_elementCount) {
        m_elementCount = elementCount;
        relabelTitle();
    }
    refreshSelection();
}

LayerRow* LayersPanel::makeRow(const LayerRowView& view)
{
    auto* row = new LayerRow(view, m_images, m_list);
    const LayerHandle handle = view.handle;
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
        if (f && f->name() != name.toStdString())
            m_document.updateFolder(handle.id, Patch().set("name", name.toStdString()));
    });
    return row;
}

void LayersPanel::relabelTitle()
{
    m_title->setText(QStringLiteral("%1 (%2)").arg(I18n::t(QStringLiteral("panels.layers"))).arg(std::max(0, m_elementCount)));
}

void LayersPanel::refreshSelection()
{
    const std::vector<std::string>& ids = m_selection.selectedElementIds();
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
    endPress();
    m_press = Press{handle, globalY};
    // Pointer movements anywhere are watched only while a press lasts.
    qApp->installEventFilter(this);
}

bool LayersPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (m_press && watched->isWidgetType()) {
        if (event->type() == QEvent::MouseMove) {
            onMove(int(static_cast<QMouseEvent*>(event)->globalPosition().y()));
        } else if (event->type() == QEvent::MouseButtonRelease) {
            auto* mouse = static_cast<QMouseEvent*>(event);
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
        if (std::abs(globalY - m_press->startY) < DRAG_THRESHOLD)
            return;
        m_drag = Drag{m_press->handle, std::nullopt};
        if (LayerRow* source = rowFor(m_press->handle))
            source->setDragging(true);
        return;
    }
    std::optional<LayerHandle> target;
    for (LayerRow* row : std::as_const(m_order)) {
        if (row->view().handle == m_drag->source || !row->isVisible())
            continue;
        const int top = row->mapToGlobal(QPoint(0, 0)).y();
        if (globalY >= top && globalY < top + row->height()) {
            target = row->view().handle;
            break;
        }
    }
    setDragTarget(target);
}

void LayersPanel::setDragTarget(std::optional<LayerHandle> target)
{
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
    if (handle.genre == LayerGenre::Dossier)
        return;
    const std::vector<std::string> visible
        = visibleOrder(buildLayerTree(m_document.currentTemplate().elements, m_document.currentTemplate().folderList()));
    ClickSelection next = selectionAfterClick(
        selectModeFor(modifiers), handle.id, m_selection.selectedElementIds(), m_anchor, visible);
    m_anchor = std::move(next.anchor);
    m_selection.setSelectedElementIds(std::move(next.ids));
}

} // namespace vellumo
