#pragma once

// The editor page: the toolbar on top, then three columns: on the left
// (310 px) the tools panel over the layers panel, where the window is not
// tall enough for both the tools scrolling above layers that keep a few
// rows in view, in the middle the canvas viewport, on the right (320 px)
// the properties panel, which scrolls too.
// The page also owns the editor's keyboard shortcuts.
//
// The page holds no document state: the models belong to the page root and
// outlive it, so leaving the editor and coming back keeps the document, its
// history and its selection. A piece the page is not given keeps a named,
// disabled place ("<name>Place") until it is.

#include "controls/ShortcutsModal.h"
#include "editor/canvas/CanvasStage.h"
#include "editor/canvas/EditorShortcuts.h"
#include "editor/launchers/PanelServices.h"

#include <QPointer>
#include <QWidget>

#include <functional>

namespace vellumo {

class CanvasViewport;
class CropModeModel;
class HistoryModel;
class LayersPanel;
class PageScroller;
class PropertiesPanel;
class SelectionModel;
class TemplateModel;
class ToastSlot;
class ToolsPanel;

class EditorPage : public QWidget
{
    Q_OBJECT

public:
    static constexpr int LEFT_WIDTH = 310;
    static constexpr int RIGHT_WIDTH = 320;

    // Makes the toolbar as a child of `parent`.
    using ToolbarFactory = std::function<QWidget*(QWidget* parent, bool galerieNouveauProjet)>;

    struct Context
    {
        Context(TemplateModel& document, SelectionModel& selection, HistoryModel& history, CropModeModel& crop)
            : document(document), selection(selection), history(history), crop(crop)
        {
        }

        TemplateModel& document;
        SelectionModel& selection;
        HistoryModel& history;
        CropModeModel& crop;
        PanelServices panels;
        EditorProjectActions project;
        ToolbarFactory toolbar;
        CanvasStage::Dependencies stage;
        bool importExportEnabled = true;
        bool fondIaEnabled = true;
    };

    explicit EditorPage(Context context, bool galerieNouveauProjet = false, QWidget* parent = nullptr);
    ~EditorPage() override;

    bool galerieNouveauProjet() const { return m_galerieNouveauProjet; }

    EditorShortcuts* shortcuts() const { return m_shortcuts; }
    // Opens the keyboard shortcuts help, unless it is open already.
    void showShortcuts();
    // The help while it is open.
    ShortcutsModal* shortcutsModal() const { return m_help; }

    QWidget* toolbar() const { return m_toolbar; }
    ToolsPanel* toolsPanel() const { return m_tools; }
    LayersPanel* layersPanel() const { return m_layers; }
    // The scroll of the left column's tools, for when the window is not
    // tall enough for them over the layers.
    PageScroller* leftScroll() const { return m_leftScroll; }
    CanvasViewport* viewport() const { return m_viewport; }
    PropertiesPanel* propertiesPanel() const { return m_properties; }
    // Tells that a picture of the document cannot be shown, and why.
    ToastSlot* imageToasts() const { return m_imageToasts; }

private:
    Context m_context;
    bool m_galerieNouveauProjet;
    EditorShortcuts* m_shortcuts = nullptr;
    QPointer<ShortcutsModal> m_help;
    QWidget* m_toolbar = nullptr;
    ToolsPanel* m_tools = nullptr;
    LayersPanel* m_layers = nullptr;
    PageScroller* m_leftScroll = nullptr;
    CanvasViewport* m_viewport = nullptr;
    PropertiesPanel* m_properties = nullptr;
    ToastSlot* m_imageToasts = nullptr;
};

} // namespace vellumo
