#pragma once

// The library's folders above the project grid: a folder search, the
// folder tiles (the most recently used ones until the user asks for all),
// the trail of the open folder, and the way back to a folder a search set
// aside. A project card dragged over a tile targets it; the page asks
// tileAt() where the drag is. Shows the folders model, writes through it.

#include <QPointer>
#include <QWidget>

#include <optional>

class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vellumo {

class DossiersBibliotheque;

class LibraryFoldersPanel : public QWidget
{
    Q_OBJECT

public:
    static constexpr int TILE_MIN_WIDTH = 230;

    explicit LibraryFoldersPanel(DossiersBibliotheque& dossiers, QWidget* parent = nullptr);

    // The folder whose tile lies under `global` (screen coordinates).
    std::optional<QString> tileAt(QPoint global) const;
    // The tiles shown, in order (objectName "home-folder-tile", property
    // "dossier" the folder's name).
    QList<QWidget*> tiles() const { return m_tiles; }
    bool showingAll() const { return m_showAll; }
    QLineEdit* searchField() const { return m_search; }
    QPushButton* capButton() const { return m_capButton; }
    QLabel* capLabel() const { return m_capLabel; }

    void refresh();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* makeTile(const QString& nom, int nombre);
    void updateTile(QWidget* tile);
    void askRename(const QString& nom);
    void askDelete(const QString& nom);
    int columns() const;

    DossiersBibliotheque& m_dossiers;
    bool m_showAll = false;
    int m_laidColumns = 0;
    QLineEdit* m_search = nullptr;
    QPushButton* m_back = nullptr;
    QWidget* m_trail = nullptr;
    QLabel* m_trailName = nullptr;
    QLabel* m_trailCount = nullptr;
    QWidget* m_grid = nullptr;
    QGridLayout* m_gridLayout = nullptr;
    QWidget* m_cap = nullptr;
    QLabel* m_capLabel = nullptr;
    QPushButton* m_capButton = nullptr;
    QLabel* m_capHelp = nullptr;
    QList<QWidget*> m_tiles;
    QStringList m_shownNames;
    QList<int> m_shownCounts;
    QPointer<QWidget> m_dialog;
};

} // namespace vellumo
