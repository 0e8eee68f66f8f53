#pragma once

// One row of the layers panel: an element (grip, marker, name, show/hide,
// lock, delete) or a folder (chevron, icon, name renamed in place, show/hide,
// lock, delete). It shows a LayerRowView and reports what the user asks;
// the panel writes. Its buttons take their own presses, so they neither
// select the row nor start a drag.

#include "editor/panels/LayerRows.h"

#include <QFrame>
#include <QPixmap>

class QLabel;
class QLineEdit;
class QToolButton;

class QThreadPool;

namespace vellumo {

class ImageCache;

class LayerRow : public QFrame
{
    Q_OBJECT
public:
    static constexpr int HEIGHT = 32;

    LayerRow(const LayerRowView& view, ImageCache* images, QThreadPool* pool, QWidget* parent);

    const LayerRowView& view() const { return m_view; }
    bool isFolder() const { return m_view.handle.genre == LayerGenre::Dossier; }
    // Shows `view` (same handle); does nothing when nothing differs.
    void apply(const LayerRowView& view);
    void setSelected(bool selected);
    void setDragging(bool dragging);
    void setDragOver(bool dragOver);

    // Folder rows: the name becomes a field holding it, focused.
    void startRename();
    bool isRenaming() const { return m_renameField != nullptr; }

    QToolButton* hideButton() const { return m_hide; }
    QToolButton* lockButton() const { return m_lock; }
    QToolButton* deleteButton() const { return m_delete; }
    QToolButton* chevron() const { return m_chevron; }
    QLabel* nameLabel() const { return m_name; }
    // An image's picture once decoded (null until then).
    const QPixmap& picture() const { return m_picture; }
    QLineEdit* renameField() const { return m_renameField; }

signals:
    void pressed(int globalY);
    void hideToggled();
    void lockToggled();
    void deleteRequested();
    void collapseToggled();
    // Trimmed and not empty.
    void renamed(const QString& name);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    void relabel();
    void restyle();
    void loadPicture();
    void finishRename(bool write);

    LayerRowView m_view;
    ImageCache* m_images;
    QThreadPool* m_pool;
    bool m_selected = false;
    bool m_dragging = false;
    bool m_dragOver = false;
    QWidget* m_marker = nullptr;
    QLabel* m_icon = nullptr;
    QLabel* m_name = nullptr;
    QToolButton* m_chevron = nullptr;
    QToolButton* m_hide = nullptr;
    QToolButton* m_lock = nullptr;
    QToolButton* m_delete = nullptr;
    QLineEdit* m_renameField = nullptr;
    QPixmap m_picture;
};

} // namespace vellumo
