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
// redrawn. Row widgets exist only for the rows in view and a margin of
// OVERSCAN rows around them, so a layout of thousands of elements opens as
// fast as a small one; scrolling makes the rows it brings into view.

#include "editor/panels/LayerRows.h"

#include <QFrame>
#include <QHash>
#include <QTimer>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QScrollArea;
class QToolButton;

class QThreadPool;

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
    // `images` (the page's cache; one of the panel's own when null).
    // Row markers decode on `pool`, the stage's (inside the call without it).
    LayersPanel(TemplateModel& document, SelectionModel& selection, QWidget* parent = nullptr,
        ImageCache* images = nullptr, QThreadPool* pool = nullptr);
    ~LayersPanel() override;

    // Rows made beyond each end of the visible part of the list.
    static constexpr int OVERSCAN = 10;
    // The panel is never lower than this, nor than its header over this
    // many rows: a column short of room gives the layers that much first.
    static constexpr int LEAST_HEIGHT = 120;
    static constexpr int LEAST_ROWS = 3;

    // The row of an element or a folder, or null when none is shown (or
    // when it lies too far out of view to be made).
    LayerRow* rowFor(const LayerHandle& handle) const;
    // The rows made, top to bottom.
    QList<LayerRow*> rows() const;
    // Every row of the document, made or not, top to bottom.
    const std::vector<LayerRowView>& rowViews() const { return m_views; }
    QScrollArea* scrollArea() const { return m_scroll; }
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

    // The header over LEAST_ROWS rows: the panel asks for no more, and its
    // list scrolls in whatever room it is given beyond that.
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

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
    // The rows made follow the part of the list in view.
    void updateWindow();
    void placeRow(LayerRow* row, int index) const;
    void layOutList();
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
    // A cache of the panel's own when none is given.
    std::unique_ptr<ImageCache> m_ownImages;
    ImageCache* m_images;
    QThreadPool* m_pool;
    QWidget* m_header = nullptr;
    QLabel* m_title = nullptr;
    QToolButton* m_newFolder = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_list = nullptr;
    QLabel* m_empty = nullptr;
    QTimer m_refresh;
    QTimer m_window;   // brings the rows made in line with a scroll
    std::vector<LayerRowView> m_views;  // every row, top to bottom
    QHash<QString, int> m_indexOf;      // by "genre:id", into m_views
    QHash<QString, LayerRow*> m_rows;   // the rows made, by "genre:id"
    QList<LayerRow*> m_order;           // the rows made, top to bottom
    int m_elementCount = -1;
    std::uint64_t m_documentNumber = 0;
    std::optional<Press> m_press;
    std::optional<Drag> m_drag;
    std::string m_anchor;
    int m_rowUpdates = 0;
};

} // namespace vellumo
