#pragma once

// The layers panel: the document's elements and folders from the top of the
// stack down. Selects (simple, toggle with Ctrl or Meta, range with Shift),
// shows and hides, locks, deletes, creates, renames and folds folders, and
// reorders by dragging rows (which also moves elements in and out of
// folders). Every change goes through TemplateModel's operations.
//
// Rows follow the document once per commit (coalesced): a live stage move
// changes nothing a row shows, so no row is touched while it lasts. Rows are
// kept per element or folder and only the ones whose look changed are
// redrawn.

#include "editor/panels/LayerRows.h"

#include <QFrame>
#include <QHash>
#include <QTimer>

#include <cstdint>
#include <optional>
#include <string>

class QLabel;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace vellumo {

class ImageCache;
class LayerRow;
class SelectionModel;
class TemplateModel;

class LayersPanel : public QFrame
{
    Q_OBJECT
public:
    // Both models must outlive the panel. Images are decoded through
    // `images` (the program's cache when null).
    LayersPanel(TemplateModel& document, SelectionModel& selection, QWidget* parent = nullptr,
        ImageCache* images = nullptr);
    ~LayersPanel() override;

    // The row of an element or a folder, or null when none is shown.
    LayerRow* rowFor(const LayerHandle& handle) const;
    // Rows top to bottom.
    QList<LayerRow*> rows() const;
    QToolButton* newFolderButton() const { return m_newFolder; }
    QLabel* titleLabel() const { return m_title; }
    QLabel* emptyLabel() const { return m_empty; }
    // Brings the rows up to date now instead of at the next turn of the loop.
    void refreshNow();
    // How many rows were created, changed or moved since the panel was made:
    // for checks that a gesture touched no row.
    int rowUpdates() const { return m_rowUpdates; }
    // A drag in progress: its source and its target.
    std::optional<LayerHandle> dragSource() const;
    std::optional<LayerHandle> dragTarget() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Press
    {
        LayerHandle handle;
        int startY = 0;
    };
    struct Drag
    {
        LayerHandle source;
        std::optional<LayerHandle> target;
    };

    void scheduleRefresh();
    void refreshRows();
    void refreshSelection();
    void relabelTitle();
    LayerRow* makeRow(const LayerRowView& view);
    void onPress(const LayerHandle& handle, int globalY);
    void onMove(int globalY);
    void onRelease(QPoint globalPos, Qt::KeyboardModifiers modifiers);
    void endPress();
    void clickRow(const LayerHandle& handle, Qt::KeyboardModifiers modifiers);
    void toggleHidden(const LayerHandle& handle);
    void toggleLocked(const LayerHandle& handle);
    void setDragTarget(std::optional<LayerHandle> target);

    TemplateModel& m_document;
    SelectionModel& m_selection;
    ImageCache* m_images;
    QLabel* m_title = nullptr;
    QToolButton* m_newFolder = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_list = nullptr;
    QVBoxLayout* m_listLayout = nullptr;
    QLabel* m_empty = nullptr;
    QTimer m_refresh;
    QHash<QString, LayerRow*> m_rows;  // by "genre:id"
    QList<LayerRow*> m_order;
    int m_elementCount = -1;
    std::uint64_t m_documentNumber = 0;
    std::optional<Press> m_press;
    std::optional<Drag> m_drag;
    std::string m_anchor;
    int m_rowUpdates = 0;
};

} // namespace vellumo
