/*
 * Routes the key presses of the whole application to the editor's shortcut registry. An
 * application-wide event filter sees each press and follows one press as it travels up through
 * parent widgets, so it acts only once. It then checks the scope's window, the crop mode, any
 * modal overlay and the focused widget before running the registry with handlers built from the
 * models at that moment. A shortcut that throws is logged and its key consumed.
 */
#include "editor/canvas/EditorShortcuts.h"

#include "document/LayerModel.h"
#include "editor/state/CropModeModel.h"
#include "editor/state/HistoryModel.h"
#include "editor/state/SelectionModel.h"
#include "editor/state/TemplateModel.h"
#include "kit/OverlayHost.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace vellumo {

namespace {

// Where keys are typed or choose among items.
bool takesKeys(const QWidget* widget)
{
    // Walks from the widget up through its parents, stopping before its window, so a child inside
    // a field, such as the viewport of a list, counts as that field.
    for (const QWidget* w = widget; w && !w->isWindow(); w = w->parentWidget())
        if (qobject_cast<const QLineEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w)
            || qobject_cast<const QTextEdit*>(w) || qobject_cast<const QPlainTextEdit*>(w)
            || qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractItemView*>(w))
            return true;
    return false;
}

} // namespace

EditorShortcuts::EditorShortcuts(QWidget* scope, TemplateModel& document, SelectionModel& selection,
    HistoryModel& history, CropModeModel& crop, EditorProjectActions actions, std::function<void()> showShortcuts)
    : QObject(scope)
    , m_scope(scope)
    , m_document(document)
    , m_selection(selection)
    , m_history(history)
    , m_crop(crop)
    , m_actions(std::move(actions))
    , m_showShortcuts(std::move(showShortcuts))
{
    // Installed on the application rather than on `scope`, so presses aimed at any widget reach
    // this filter before the widget; the destructor removes it.
    qApp->installEventFilter(this);
}

EditorShortcuts::~EditorShortcuts()
{
    qApp->removeEventFilter(this);
}

ShortcutHandlers EditorShortcuts::handlers() const
{
    ShortcutHandlers h;
    // Read each time handlers() is called, which eventFilter does at every press, so the selection
    // is always the current one.
    h.selectedElementId = m_selection.selectedElementId();
    h.hasSelection = !m_selection.selectedElementIds().empty();
    h.onDelete = [this](const std::string& id) { m_document.deleteElement(id); };
    h.onDeselect = [this] { m_selection.clearSelection(); };
    h.onDuplicate = [this] { m_document.duplicateElement(); };
    h.onCopy = [this] { m_document.copyElement(); };
    h.onPaste = [this] { m_document.pasteElement(); };
    h.onUndo = [this] { m_history.undo(); };
    h.onRedo = [this] { m_history.redo(); };
    h.onMove = [this](double dx, double dy) { m_document.moveSelectedElements(dx, dy); };
    // Selects only elements that are both visible and editable within their folders; a template
    // without folders is checked against an empty list.
    h.onSelectAll = [this] {
        const Template& doc = m_document.currentTemplate();
        static const std::vector<Folder> noFolders;
        const std::vector<Folder>& folders = doc.folders ? *doc.folders : noFolders;
        std::vector<std::string> ids;
        for (const Element& e : doc.elements)
            if (isElementVisible(e, folders) && isElementEditable(e, folders))
                ids.push_back(e.id());
        m_selection.setSelectedElementIds(std::move(ids));
    };
    h.onSave = m_actions.saveProject;
    h.onDuplicateProject = m_actions.duplicateProject;
    h.onOpen = m_actions.importProject;
    h.onNew = m_actions.newProject;
    h.onShowShortcuts = m_showShortcuts;
    return h;
}

bool EditorShortcuts::listensTo(QWidget* receiver) const
{
    // A press in another window, or one arriving while the scope is destroyed or hidden, is left
    // to Qt.
    if (!m_scope || !m_scope->isVisible() || receiver->window() != m_scope->window())
        return false;
    if (m_crop.croppingElementId())
        return false;
    if (const OverlayHost* host = OverlayHost::find(m_scope); host && host->topModal())
        return false;
    return !takesKeys(receiver);
}

bool EditorShortcuts::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return false;
    auto* receiver = static_cast<QWidget*>(watched);
    // The same press handed on to the parent of the widget that ignored it.
    if (event == m_delivering && m_deliveredTo && m_deliveredTo->parentWidget() == receiver) {
        m_deliveredTo = receiver;
        return false;
    }
    // Recorded before listensTo, so a press this filter declines is still recognised when it is
    // handed on to the parents.
    m_delivering = event;
    m_deliveredTo = receiver;
    if (!listensTo(receiver))
        return false;
    try {
        const ShortcutEntry* ran = runShortcut(*static_cast<QKeyEvent*>(event), handlers());
        // With no matching entry, or one whose preventDefault is false, the key also reaches the
        // widget as usual.
        if (!ran || !ran->preventDefault)
            return false;
        event->accept();
        return true;
    } catch (const std::exception& e) {
        qWarning().noquote() << "[EditorShortcuts] raccourci en échec :" << e.what();
        // A shortcut that fails still consumes its key, so the key does not also take its usual
        // effect.
        return true;
    }
}

} // namespace vellumo

#include "moc_EditorShortcuts.cpp"
